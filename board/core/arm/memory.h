// The core's view of the address space: ROM, SDRAM and on-chip SRAM as host arrays with
// inline fast paths, device windows through the bus, and nothing elsewhere (a bus error).
// Memory is kept in 1 KB pages, each with a write counter (so a device that reads memory
// can tell whether it changed) and, once code has run from it, the pre-decoded
// instructions that a write to the page invalidates.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "board/bus/bus.h"
#include "board/idle_skip/access_observer.h"
#include "cycle_costs.h"
#include "decoded.h"

namespace board::arm {

// Brings the board's clock up to the executing instruction before a device sees an
// access (a core that advances the clock in bulk between device accesses), and tells
// after it whether the access scheduled an event before the run's deadline.
class ClockSync {
public:
    virtual void sync_clock() = 0;
    virtual bool deadline_moved() = 0;

protected:
    ~ClockSync() = default;
};

class Memory {
public:
    static constexpr unsigned PAGE_BITS = 10;
    static constexpr std::uint32_t PAGE_BYTES = 1u << PAGE_BITS;

    // Set in the flags word given to the constructor when a device register access may
    // have scheduled an event before the run's deadline (without a clock sync: after
    // every access).
    static constexpr std::uint32_t DEVICE_ACCESSED = 1u << 0;
    // Set when a write reached a page that holds decoded code.
    static constexpr std::uint32_t CODE_WRITTEN = 1u << 1;

    Memory(Bus& bus, std::uint32_t& flags);

    void map_ram(std::uint32_t base, std::uint32_t size);
    // Memory the core reads and runs but whose stores leave it unchanged (a flash bank):
    // they go to the bus, which reports them. Debugger and loader writes still change it.
    void map_rom(std::uint32_t base, std::uint32_t size);
    void map_mmio(std::uint32_t base, std::uint32_t size);
    // Closes `size` bytes from `base` of a RAM region to the core's loads and stores (0:
    // none), which then go to the bus, a device there answering; the range reopens with
    // its bytes as they were. Fetches, the debugger and the loader still reach the bytes.
    void close_range(std::uint32_t base, std::uint32_t size);

    // The fast paths alone, with no call: false, having done nothing, when the access needs
    // the full one (not plain memory, a pass is watched, or a store to a page with code).
    template <unsigned WIDTH>
    __attribute__((always_inline)) bool read_fast(std::uint32_t address, std::uint32_t& value) const
    {
        if (const Region* r = fast_[address >> 24]) {
            std::uint32_t offset = address - r->base;
            if (offset <= r->size - WIDTH) {
                value = load<WIDTH>(r->data.get() + offset);
                return true;
            }
        }
        return false;
    }
    template <unsigned WIDTH>
    __attribute__((always_inline)) bool write_fast(std::uint32_t address, std::uint32_t value)
    {
        if (Region* r = fast_store_[address >> 24]; r && !observer_) {
            std::uint32_t offset = address - r->base;
            if (offset <= r->size - WIDTH) {
                Page& page = r->pages[offset >> PAGE_BITS];
                if (page.has_code)
                    return false;
                store<WIDTH>(r->data.get() + offset, value);
                ++page.version;
                return true;
            }
        }
        return false;
    }

    // Accesses by the core. `address` is aligned to `width` by the caller. False: nothing
    // is there (the access was reported to the bus); the instruction aborts.
    template <unsigned WIDTH>
    __attribute__((always_inline)) bool read(std::uint32_t address, std::uint32_t& value)
    {
        return read_fast<WIDTH>(address, value) || read_slow(address, WIDTH, value);
    }
    // Stores a pass watches, or to a page with code, keep an inline path of their own:
    // through write_slow they cost a sale 3 % more host instructions.
    template <unsigned WIDTH>
    __attribute__((always_inline)) bool write(std::uint32_t address, std::uint32_t value)
    {
        if (Region* r = fast_store_[address >> 24]) {
            std::uint32_t offset = address - r->base;
            if (offset <= r->size - WIDTH) {
                if (observer_)
                    observe_store(address, load<WIDTH>(r->data.get() + offset), WIDTH);
                store<WIDTH>(r->data.get() + offset, value);
                Page& page = r->pages[offset >> PAGE_BITS];
                ++page.version;
                if (page.has_code)
                    invalidate(*r, offset, WIDTH);
                return true;
            }
        }
        return write_slow(address, WIDTH, value);
    }

    // The decoded instructions of the page holding `address` (ARM: one a word, Thumb: one a
    // halfword), created on first use; nullptr when the address is not memory.
    Decoded* code_page(std::uint32_t address, bool thumb);
    // The same page's instruction costs, for a core timed by cycle types: one for each
    // decoded entry, unpriced (version 0) until then and after a write to the instruction.
    InstructionCost* cost_page(std::uint32_t address, bool thumb);
    // A fetch of `width` bytes from where no memory is: reported through the bus unless it
    // is a device window (whose registers a report would read).
    void report_fetch(std::uint32_t address, unsigned width);
    // The instruction word or halfword at an address known to be memory.
    std::uint32_t fetch_raw(std::uint32_t address, bool thumb) const;

    // Debugger and loader access: memory only, never devices. Writes invalidate code.
    bool write_block(std::uint32_t address, const void* data, std::size_t size);
    bool read_block(std::uint32_t address, void* data, std::size_t size) const;
    bool is_ram(std::uint32_t address, std::size_t size) const;
    // The sum of the write counters of the pages a range covers; nullopt-like false when
    // the range is not all memory.
    bool written_sum(std::uint32_t address, std::uint32_t size, std::uint64_t& sum) const;

    // Every region's bytes and pages' write counters, for a snapshot (pages all zero take
    // no room). A load drops the decoded code, and refuses a state of other regions.
    void save_state(StateWriter& out) const;
    void load_state(StateReader& in);

    void set_observer(AccessObserver* observer) { observer_ = observer; }
    void set_clock_sync(ClockSync* sync) { clock_sync_ = sync; }

private:
    struct Page {
        std::uint64_t version = 0;
        bool has_code = false;
        std::unique_ptr<Decoded[]> arm, thumb;
    };
    // A page's instruction costs (kept apart from Page, which stays 32 bytes for the stores'
    // fast path).
    struct PageCosts {
        std::unique_ptr<InstructionCost[]> arm, thumb;
    };
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    struct Region {
        std::uint32_t base = 0, size = 0;
        // From calloc: the system hands out zeroed pages as they are first touched.
        std::unique_ptr<std::uint8_t[], FreeDeleter> data;
        std::vector<Page> pages;
        std::vector<PageCosts> costs; // one for each page once a core timed by cycle types runs there
        bool read_only = false;
        bool fast = false; // the block's fast region while no range of it is closed
        std::uint32_t closed_base = 0, closed_size = 0;
        bool closes(std::uint32_t address) const { return address - closed_base < closed_size; }
        bool holds(std::uint32_t address, std::size_t size) const
        {
            return address >= base && address - base + size <= this->size;
        }
    };
    struct Window {
        std::uint32_t base, size;
    };

    template <unsigned WIDTH> static std::uint32_t load(const std::uint8_t* p)
    {
        if constexpr (WIDTH == 1) {
            return *p;
        } else if constexpr (WIDTH == 2) {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        } else {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
    template <unsigned WIDTH> static void store(std::uint8_t* p, std::uint32_t value)
    {
        if constexpr (WIDTH == 1) {
            *p = static_cast<std::uint8_t>(value);
        } else if constexpr (WIDTH == 2) {
            std::uint16_t v = static_cast<std::uint16_t>(value);
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &value, 4);
        }
    }

    bool read_slow(std::uint32_t address, unsigned width, std::uint32_t& value);
    bool write_slow(std::uint32_t address, unsigned width, std::uint32_t value);
    // The decoded code and costs of the bytes at `offset` of `region`, within one page.
    void invalidate(Region& region, std::uint32_t offset, std::uint32_t size);
    void forget_code(Page& page);
    static void save_region(StateWriter& out, const Region& region);
    static void load_region(StateReader& in, Region& region);
    // The region holding the bytes: the block's fast region, or one of the others where
    // regions share the block.
    Region* region_at(std::uint32_t address, std::size_t size)
    {
        if (Region* r = fast_[address >> 24]; r && r->holds(address, size))
            return r;
        return shared_[address >> 24] ? search_regions(address, size) : nullptr;
    }
    const Region* region_at(std::uint32_t address, std::size_t size) const
    {
        return const_cast<Memory*>(this)->region_at(address, size);
    }
    Region* search_regions(std::uint32_t address, std::size_t size);
    bool in_window(std::uint32_t address) const
    {
        const WindowCover cover = cover_[address >> COVER_BITS];
        return cover == WindowCover::PART ? in_some_window(address) : cover == WindowCover::WHOLE;
    }
    bool in_some_window(std::uint32_t address) const;
    void sync_clock()
    {
        if (clock_sync_)
            clock_sync_->sync_clock();
    }
    __attribute__((noinline)) void observe_store(std::uint32_t address, std::uint32_t old, unsigned width)
    {
        observer_->stores.push_back({ address, old, width });
    }
    void device_accessed()
    {
        if (!clock_sync_ || clock_sync_->deadline_moved())
            flags_ |= DEVICE_ACCESSED;
    }

    Bus& bus_;
    std::uint32_t& flags_;
    AccessObserver* observer_ = nullptr;
    ClockSync* clock_sync_ = nullptr;
    std::vector<std::unique_ptr<Region>> regions_;
    std::vector<Window> windows_;
    // The memory region in each 16 MB block of the address space, for the fast paths.
    Region* fast_[256] {};
    Region* fast_store_[256] {}; // the same without read-only regions
    // The blocks that another region shares or crosses into: only there does an access the
    // block's fast region misses search the others.
    bool shared_[256] {};
    // What each 1 MB of the address space holds of the device windows.
    enum class WindowCover : std::uint8_t { NONE, WHOLE, PART };
    static constexpr unsigned COVER_BITS = 20;
    WindowCover cover_[1u << (32 - COVER_BITS)] {};
};

} // namespace board::arm
