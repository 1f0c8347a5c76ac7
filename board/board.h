// The virtual S3CEV40: an ARMv4T core, ROM with our monitor, SDRAM, the chip's devices
// and the board's, one virtual clock, and the run loop that ties them together.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/bus/scheduler.h"
#include "board/bus/services.h"
#include "board/bus/state.h"
#include "board/bus/trace.h"
#include "board/core/cpu.h"
#include "board/debug/debug_agent.h"
#include "devices/clock_power.h"
#include "devices/interrupt_controller.h"
#include "devices/io_ports.h"
#include "devices/keypad.h"
#include "devices/lcd_controller.h"
#include "devices/memory_controller.h"
#include "devices/push_buttons.h"
#include "devices/pwm_timers.h"
#include "devices/rtc.h"
#include "devices/segs.h"
#include "devices/system_registers.h"
#include "devices/uart.h"
#include "devices/watchdog.h"
#include "loader.h"
#include "report_limiter.h"
#include "semihosting.h"

namespace board {

class Bus;

struct BoardConfig {
    std::string monitor_elf; // the ROM monitor, linked at 0
    std::string firmware_elf; // the firmware image; empty for none
    // False: only the image's symbols are read and SDRAM starts empty, for a debugger to
    // load the image as on the real board.
    bool load_firmware = true;
    // A raw image loaded instead of the firmware ELF (which is then empty), when set.
    std::optional<BinaryImage> firmware_bin;
    std::vector<ExtraFile> extra_files; // raw files placed at addresses (screen bitmaps)
    // SWI 0x123456 (ARM) and 0xAB (Thumb) served by the host (semihosting.h).
    bool semihosting = false;
    bool idle_skip = true;
    // Interrupts and device-access times exact to the instruction (slower); see Cpu.
    bool exact_timing = true;
    CpuKind cpu = CpuKind::INTERPRETER;
    // How instructions take time (CoreTiming); under ARM7TDMI the monitor also sets the
    // memory controller up as the board's monitor does before it starts the image.
    CoreTiming timing = DEFAULT_TIMING;
    // Under ARM7TDMI: our interpreter steps and times every instruction on its own, the
    // reference its fast path (costs kept per instruction) is held to.
    bool step_cycle_timing = false;
};

// What ended a run.
enum class StopReason { TIME_REACHED, STOP_REQUESTED, CALL_RETURNED, CPU_ERROR, COUNT_REACHED };

// Names of the interrupt sources by their INTPND bit ("BIT_TICK").
const char* interrupt_source_name(int bit);

class Board final : public Services {
public:
    static constexpr std::uint32_t ROM_BASE = 0x00000000, ROM_SIZE = 0x00200000;
    static constexpr std::uint32_t RAM_BASE = 0x0c000000, RAM_SIZE = 0x00800000;
    static constexpr std::uint32_t SRAM_BASE = 0x10000000, SRAM_SIZE = 0x00002000;
    static constexpr std::uint32_t FIRMWARE_ENTRY = 0x0c100000;

    // Loads monitor, firmware and extra files and resets the core; throws LoadError.
    explicit Board(const BoardConfig& config);
    ~Board() override;

    // Services for the device models.
    Scheduler& scheduler() override { return scheduler_; }
    InterruptController& intc() override { return *intc_; }
    std::uint32_t mclk_hz() const override { return clock_power_->mclk_hz(); }
    void interrupt_lines(bool irq, bool fiq) override;
    void report(ReportKind kind, const std::string& text, std::uint32_t address) override;
    using Services::report;
    void interrupt_requested() override;
    bool read_memory(std::uint32_t address, void* data, std::size_t size) override;
    std::uint64_t written_version(std::uint32_t address, std::uint32_t size) override;
    void enter_idle_mode() override;
    bool clock_on(std::uint32_t clkcon_bit) const override
    {
        return (clock_power_->clkcon() & clkcon_bit) != 0;
    }
    void clocks_changed() override;
    void reset_board() override { reset(); }

    // Time.
    Cycles now() const { return scheduler_.now(); }
    Cycles cycles_from_seconds(double seconds) const;
    double seconds_from_cycles(Cycles cycles) const;
    std::uint64_t instructions() const;

    // Runs until the clock reaches `until`, `stop` returns true (checked after every
    // slice and event) or request_stop is called.
    StopReason run_until(Cycles until, const std::function<bool()>& stop = {});
    void request_stop();
    void set_idle_skip(bool on);
    // Runs until instructions() is `count` exactly, then returns COUNT_REACHED with the
    // events due then run and nothing else done (an interrupt due is entered by the next
    // run, or by enter_due_interrupt); also stops as run_until does. A skipped wait counts
    // as the instructions it stands for and stops at the count too. Throws
    // std::logic_error on a core that cannot stop at a count.
    StopReason run_to_instruction(std::uint64_t count, const std::function<bool()>& stop = {});
    // Enters an interrupt that is due now and unmasked, as the end of a step does.
    void enter_due_interrupt() { take_pending_interrupts(); }
    // Called at every turn of the run loop, after the events due ran: the state there is
    // one a run can be resumed from (checkpoints are taken there). One hook; {} for none.
    void set_turn_hook(std::function<void()> hook) { turn_hook_ = std::move(hook); }

    // Every input from outside (keys, buttons, serial text from a script or a window, a
    // state loaded) enters through here, stamped with the virtual time it came at, so a
    // run can be recorded. `apply` may be kept and called again to replay the input (going
    // back in a debugger and forward again), so it owns what it uses, the board aside.
    void input(const std::string& description, const std::function<void()>& apply);
    using InputListener = std::function<void(Cycles when, const std::string& description)>;
    void add_input_listener(InputListener listener) { input_listeners_.push_back(std::move(listener)); }
    // Gets every input's `apply` after it took effect, to replay it later, with the
    // instruction count and time before it (a state loaded changes them). One keeper; {}
    // for none.
    using InputKeeper
        = std::function<void(const std::function<void()>& apply, std::uint64_t instructions, Cycles when)>;
    void set_input_keeper(InputKeeper keeper) { input_keeper_ = std::move(keeper); }

    // The firmware's symbols and memory, for tests and debuggers.
    std::optional<std::uint32_t> symbol(const std::string& name) const;
    std::uint32_t symbol_or_throw(const std::string& name) const;
    std::vector<std::uint8_t> read_bytes(std::uint32_t address, std::size_t size);
    void write_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
    std::uint32_t read_u32(std::uint32_t address);
    void write_u32(std::uint32_t address, std::uint32_t value);

    // What the reset pin does: every device back to its reset values with its scheduled
    // events cancelled, and the core at address 0 in SVC mode with IRQ and FIQ off. ROM and
    // SDRAM keep their contents; keys and buttons held stay held. Callable between runs
    // and from a device event during one (the watchdog's reset).
    void reset();

    // The whole machine's state: the core, memory, every device with its pending events,
    // the scheduler and the clock, inputs held. load_state reads what save_state wrote
    // (throws StateError) and leaves the board as it was when it refuses a state.
    void save_state(StateWriter& out) const;
    void load_state(StateReader& in);
    // A hash of the firmware image's loadable bytes and their addresses (the same for an
    // image loaded or only identified, BoardConfig::load_firmware), which a snapshot names.
    std::uint64_t image_identity() const { return image_identity_; }

    // Runs the core from reset until it reaches the firmware's main.
    void run_to_main();
    // Calls a firmware function with word arguments (AAPCS: r0..r3, then the stack), running until it
    // returns or `timeout` cycles pass; returns r0. Throws std::runtime_error on timeout.
    std::uint32_t call(std::uint32_t address, const std::vector<std::uint32_t>& args = {},
        Cycles timeout = 64000000ull * 60);
    std::uint32_t call(const std::string& function, const std::vector<std::uint32_t>& args = {},
        Cycles timeout = 64000000ull * 60);

    // Core registers (0..15), CPSR and the current mode's SPSR.
    std::uint32_t reg(int n) const;
    void set_reg(int n, std::uint32_t value);
    std::uint32_t cpsr() const;
    std::uint32_t pc() const { return reg(15); }

    // Device register accesses as they happen.
    Trace& trace() { return trace_; }
    const std::vector<std::string>& reports() const { return reports_; }
    // Reports are shown a few of each kind (ReportLimiter); the end of a run prints how many
    // more there were.
    ReportLimiter& report_limiter() { return report_limiter_; }
    void print_report_summary() const;
    // Exceptions the core took: (time, vector address).
    const std::vector<std::pair<Cycles, std::uint32_t>>& exceptions() const { return exceptions_; }

    // Debugging. With an agent set the run loop polls it between slices and calls its
    // halted() wherever the core stops for it; halt requests and steps take effect at the
    // next instruction boundary.
    void set_debug_agent(DebugAgent* agent) { debug_ = agent; }
    DebugAgent* debug_agent() const { return debug_; }
    void request_halt(const Halt& halt) { pending_halt_ = halt; }
    // The next run executes one instruction (and enters the exception it raises, or an
    // interrupt that falls due at it), then halts.
    void step_once() { step_ = true; }
    Cpu& cpu() { return *cpu_; }
    Bus& bus() { return *bus_; }
    // The semihosting calls' server, with BoardConfig::semihosting; nullptr without.
    Semihosting* semihosting() { return semihosting_.get(); }
    // Where the monitor starts the image (bit 0 set for Thumb).
    std::uint32_t entry() const { return entry_; }
    using ExceptionListener = std::function<void(const ExceptionEntry&)>;
    void add_exception_listener(ExceptionListener listener)
    {
        exception_listeners_.push_back(std::move(listener));
    }
    // Sees every instruction (exact timing only).
    void add_flow_observer(FlowObserver& observer);
    // While a debugger runs the past again the host hears nothing twice: serial port 0's
    // sinks, the exception listeners, the flow observers and the register trace are muted.
    void set_replaying(bool replaying);

    // Devices. Those on the bus in reset order, for walking their register tables (each
    // row's address is its device's base() plus its offset).
    const std::vector<Device*>& devices() const { return devices_; }
    InterruptController& interrupt_controller() { return *intc_; }
    ClockPower& clock_power() { return *clock_power_; }
    IoPorts& ports() { return *ports_; }
    Uart& uart0() { return *uart0_; }
    Segs& segs() { return *segs_; }
    PwmTimers& timers() { return *timers_; }
    RealTimeClock& rtc() { return *rtc_; }
    LcdController& lcd() { return *lcd_; }
    Keypad& keypad() { return *keypad_; }
    PushButtons& push_buttons() { return *push_buttons_; }
    Watchdog& watchdog() { return *watchdog_; }

private:
    class FlowFanOut;
    void reset_core();
    void close_cache_part(CacheMode mode);
    void load_images(const BoardConfig& config);
    void set_monitor_entry(const Symbols& monitor, const MemoryWriter& write, bool set_up_memory);
    bool serves_semihosting(const PendingException& pending, const ExceptionEffect& effect);
    bool take_pending_interrupts();
    void take_exception();
    void notify(const ExceptionEntry& entry);
    void halt(const Halt& halt);
    void poll_debugger();
    void finish_step();

    // The devices on the bus, in reset order (see board.cpp).
    std::vector<Device*> bus_devices() const;
    void map_mmio_windows();
    void read_state(StateReader& in);

    Scheduler scheduler_;
    Trace trace_;
    std::vector<std::string> reports_;
    std::set<std::string> reported_;
    // The devices, built in this order before the bus and the core: a model's constructor
    // may use the scheduler, MCLK (the clock and power block) and reports, nothing else.
    // One on the bus also takes a row in bus_devices.
    std::unique_ptr<InterruptController> intc_ = std::make_unique<InterruptController>(*this);
    std::unique_ptr<ClockPower> clock_power_ = std::make_unique<ClockPower>(*this);
    std::unique_ptr<IoPorts> ports_ = std::make_unique<IoPorts>(*this);
    std::unique_ptr<Uart> uart0_ = std::make_unique<Uart>(*this);
    std::unique_ptr<Segs> segs_ = std::make_unique<Segs>(*this);
    std::unique_ptr<PwmTimers> timers_ = std::make_unique<PwmTimers>(*this);
    std::unique_ptr<RealTimeClock> rtc_ = std::make_unique<RealTimeClock>(*this);
    std::unique_ptr<LcdController> lcd_ = std::make_unique<LcdController>(*this);
    std::unique_ptr<Keypad> keypad_ = std::make_unique<Keypad>(*this, *ports_);
    std::unique_ptr<PushButtons> push_buttons_ = std::make_unique<PushButtons>(*this, *ports_);
    std::unique_ptr<Watchdog> watchdog_ = std::make_unique<Watchdog>(*this);
    std::unique_ptr<SystemConfiguration> syscfg_ = std::make_unique<SystemConfiguration>(*this);
    std::unique_ptr<CacheDataRam> cache_data_ = std::make_unique<CacheDataRam>(*this);
    std::unique_ptr<CacheTagRam> cache_tags_ = std::make_unique<CacheTagRam>(*this, syscfg_->cache());
    std::unique_ptr<SystemBus> sbuscon_ = std::make_unique<SystemBus>(*this);
    std::unique_ptr<MemoryController> memory_controller_ = std::make_unique<MemoryController>(*this);
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<Cpu> cpu_;
    std::vector<Device*> devices_;
    Symbols symbols_;
    std::uint32_t call_return_ = 0;
    std::uint32_t entry_ = FIRMWARE_ENTRY;
    std::uint64_t image_identity_ = 0;
    std::unique_ptr<Semihosting> semihosting_;
    ReportLimiter report_limiter_;
    std::vector<std::pair<Cycles, std::uint32_t>> exceptions_;
    std::vector<InputListener> input_listeners_;
    InputKeeper input_keeper_;
    std::function<void()> turn_hook_;
    static constexpr std::uint64_t NO_COUNT_GOAL = UINT64_MAX;
    std::uint64_t count_goal_ = NO_COUNT_GOAL; // run_to_instruction's
    bool idle_mode_ = false; // CLKCON's IDLE: the core waits for an interrupt request
    bool stop_requested_ = false;

    DebugAgent* debug_ = nullptr;
    std::optional<Halt> pending_halt_;
    bool step_ = false;
    std::vector<ExceptionListener> exception_listeners_;
    std::unique_ptr<FlowFanOut> flow_;
    bool replaying_ = false;
};

} // namespace board
