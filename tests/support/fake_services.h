// Services for testing one device model on its own: a real scheduler and interrupt
// controller, memory as a plain array that knows which ranges were poked, and reports
// collected in a list.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board/bus/services.h"
#include "board/devices/interrupt_controller.h"

namespace test {

class FakeServices : public board::Services {
public:
    FakeServices()
        : intc_(*this)
    {
    }
    board::Scheduler& scheduler() override { return scheduler_; }
    board::InterruptController& intc() override { return intc_; }
    std::uint32_t mclk_hz() const override { return 64000000; }
    void interrupt_lines(bool irq, bool fiq) override
    {
        irq_line = irq;
        fiq_line = fiq;
    }
    void report(board::ReportKind, const std::string& text, std::uint32_t) override
    {
        reports.push_back(text);
    }
    void interrupt_requested() override { }
    bool read_memory(std::uint32_t address, void* data, std::size_t size) override
    {
        if (address < memory_base || address - memory_base + size > memory.size())
            return false;
        std::copy_n(memory.begin() + (address - memory_base), size, static_cast<std::uint8_t*>(data));
        return true;
    }
    // The last poke that touched the range, 0 for none; pokes are seen in units of
    // write_granularity bytes, as a core that tracks pages sees them.
    std::uint64_t written_version(std::uint32_t address, std::uint32_t size) override
    {
        std::uint64_t version = 0;
        const std::uint32_t unit = write_granularity;
        for (const Poke& poke : pokes_) {
            std::uint32_t first = poke.address / unit * unit;
            std::uint32_t end = (poke.address + poke.size + unit - 1) / unit * unit;
            if (first < address + size && address < end)
                version = std::max(version, poke.serial);
        }
        return version;
    }
    void enter_idle_mode() override { }
    bool clock_on(std::uint32_t clkcon_bit) const override { return (clkcon & clkcon_bit) != 0; }
    void clocks_changed() override { }
    void reset_board() override { ++board_resets; }

    // Runs the scheduled events up to `when`, calling `seen` after each.
    void advance(
        board::Cycles when, const std::function<void()>& seen = [] {})
    {
        while (scheduler_.next_time() <= when) {
            scheduler_.advance_to(scheduler_.next_time());
            scheduler_.run_due();
            seen();
        }
        scheduler_.advance_to(when);
    }

    // Places bytes in the memory that read_memory serves.
    void poke(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), memory.begin() + (address - memory_base));
        pokes_.push_back({ address, static_cast<std::uint32_t>(bytes.size()), pokes_.size() + 1 });
    }

    bool reported(const std::string& part) const
    {
        for (const std::string& text : reports) {
            if (text.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    std::vector<std::string> reports;
    bool irq_line = false, fiq_line = false;
    std::uint32_t clkcon = 0x7ff8; // every peripheral clock on
    int board_resets = 0;
    std::uint32_t memory_base = 0x0c000000;
    std::uint32_t write_granularity = 1;
    std::vector<std::uint8_t> memory;

private:
    struct Poke {
        std::uint32_t address, size;
        std::uint64_t serial;
    };
    std::vector<Poke> pokes_;
    board::Scheduler scheduler_;
    board::InterruptController intc_;
};

} // namespace test
