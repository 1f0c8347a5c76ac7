// The virtual S3CEV40: the table of its devices, their MMIO windows, reset, the run loop
// that ties the core, the clock and the devices together, and calls into the firmware.
#include "board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "board/bus/bus.h"
#include "board/core/cpu.h"
#include "board/core/exceptions.h"
#include "board/core/registers.h"
#include "board/util/fnv1a.h"

namespace board {

namespace {
constexpr std::uint32_t CPSR_I = 1u << 7, CPSR_F = 1u << 6;
constexpr std::uint32_t RESET_CPSR = 0xd3; // SVC mode, IRQ and FIQ off
constexpr std::uint32_t UART_PIN_FUNCTION = 2; // PCONE code of PE1 as TxD0 and PE2 as RxD0

// The record of an exception entered with `effect` from CPSR `cpsr`.
ExceptionEntry entry_of(
    Cycles when, std::uint32_t vector, const ExceptionEffect& effect, std::uint32_t cpsr, int source = -1)
{
    return { when, vector, static_cast<Cpu::Mode>(effect.mode), effect.raising_pc, effect.resume_pc, cpsr,
        source };
}

// Enters an interrupt before the instruction at the PC, which is where it returns to.
ExceptionEffect enter_interrupt(Cpu& cpu, ExceptionKind kind, std::uint32_t vector)
{
    const std::uint32_t cpsr = cpu.cpsr();
    const std::uint32_t link = exception_link(kind, cpu.reg(15), (cpsr & arm::FLAG_T) != 0);
    cpu.enter_exception(kind, vector, link);
    return exception_effect(kind, link, cpsr);
}
} // namespace

const char* interrupt_source_name(int bit)
{
    static const char* const NAMES[] = { "BIT_ADC", "BIT_RTC", "BIT_UTXD1", "BIT_UTXD0", "BIT_SIO", "BIT_IIC",
        "BIT_URXD1", "BIT_URXD0", "BIT_TIMER5", "BIT_TIMER4", "BIT_TIMER3", "BIT_TIMER2", "BIT_TIMER1",
        "BIT_TIMER0", "BIT_UERR01", "BIT_WDT", "BIT_BDMA1", "BIT_BDMA0", "BIT_ZDMA1", "BIT_ZDMA0", "BIT_TICK",
        "BIT_EINT4567", "BIT_EINT3", "BIT_EINT2", "BIT_EINT1", "BIT_EINT0" };
    // Numbers outside 0 to 25, negative ones among them, give "?" instead of reading past the
    // table.
    return bit >= 0 && bit < 26 ? NAMES[bit] : "?";
}

// Hands every instruction to each observer.
class Board::FlowFanOut : public FlowObserver {
public:
    void instruction(std::uint32_t pc) override
    {
        for (std::size_t i = 0; !muted && i < observers.size(); ++i)
            observers[i]->instruction(pc);
    }
    std::vector<FlowObserver*> observers;
    bool muted = false;
};

// The devices on the bus, one row each, in reset order: the interrupt controller first, so
// that a reset clears its request lines before the ports set theirs again. The bus, the
// core's MMIO windows, reset and the clock fan-out follow from this table.
std::vector<Device*> Board::bus_devices() const
{
    return {
        intc_.get(),
        clock_power_.get(),
        ports_.get(),
        uart0_.get(),
        segs_.get(),
        timers_.get(),
        rtc_.get(),
        lcd_.get(),
        keypad_.get(),
        watchdog_.get(),
        syscfg_.get(),
        cache_data_.get(),
        cache_tags_.get(),
        sbuscon_.get(),
        memory_controller_.get(),
    };
}

namespace {
// The chip's register space: the core maps it as one window, which holds every on-chip
// device; a device outside it gets the 4 KB pages its registers lie in.
constexpr std::uint32_t CHIP_REGISTERS_BASE = 0x01c00000, CHIP_REGISTERS_SIZE = 0x00400000;
constexpr std::uint32_t PAGE = 0x1000;

struct Window {
    std::uint32_t base, size;
    bool operator==(const Window& other) const { return base == other.base && size == other.size; }
};

Window mmio_window(const Device& device)
{
    if (device.base() - CHIP_REGISTERS_BASE < CHIP_REGISTERS_SIZE)
        return { CHIP_REGISTERS_BASE, CHIP_REGISTERS_SIZE };
    const std::uint32_t first = device.base() & ~(PAGE - 1);
    const std::uint32_t end = (device.base() + device.size() + PAGE - 1) & ~(PAGE - 1);
    return { first, end - first };
}
} // namespace

// Each window once, in the order of the devices that need it. A device over the internal
// SRAM (the cache's part of it) has none: the core hands it the accesses to the range it
// closed.
void Board::map_mmio_windows()
{
    std::vector<Window> mapped;
    for (const Device* device : devices_) {
        if (device->base() - SRAM_BASE < SRAM_SIZE)
            continue;
        const Window window = mmio_window(*device);
        if (std::find(mapped.begin(), mapped.end(), window) != mapped.end())
            continue;
        mapped.push_back(window);
        cpu_->map_mmio(window.base, window.size);
    }
}

Board::Board(const BoardConfig& config)
    : devices_(bus_devices())
{
    bus_ = std::make_unique<Bus>(*this, trace_, [this] { return cpu_->access_pc(); });
    for (Device* device : devices_) {
        bus_->attach(*device);
    }

    uart0_->connect_pins([this] { return ports_->function_code(IoPorts::E, 1) == UART_PIN_FUNCTION; },
        [this] { return ports_->function_code(IoPorts::E, 2) == UART_PIN_FUNCTION; });

    memory_controller_->attach_cache(&syscfg_->cache());
    cpu_ = make_cpu(config.cpu, scheduler_, *bus_, config.exact_timing,
        config.timing == CoreTiming::ARM7TDMI ? &memory_controller_->costs() : nullptr,
        config.step_cycle_timing);
    bus_->set_watch_stop([this] { cpu_->request_stop(); });
    syscfg_->on_mode_change([this](CacheMode mode) { close_cache_part(mode); });
    // The flash bank holding our monitor: stores without the flash's command sequence
    // leave it as it is (the loader and a debugger write it directly).
    cpu_->map_rom(ROM_BASE, ROM_SIZE);
    cpu_->map_ram(RAM_BASE, RAM_SIZE);
    cpu_->map_ram(SRAM_BASE, SRAM_SIZE);
    map_mmio_windows();
    cpu_->set_idle_skip(config.idle_skip);

    load_images(config);
    if (config.semihosting)
        semihosting_
            = std::make_unique<Semihosting>(*cpu_, [this](const std::string& text) { report(text); });
    reset_core();
}

Board::~Board() = default;

// The monitor first; the image may load over none of it, and the monitor starts the image
// at its entry.
void Board::load_images(const BoardConfig& config)
{
    MemoryWriter writer = [this](std::uint32_t address, const void* data, std::size_t size) {
        return cpu_->write_memory(address, data, size);
    };
    LoadRules rules { { { ROM_BASE, ROM_SIZE }, { RAM_BASE, RAM_SIZE }, { SRAM_BASE, SRAM_SIZE } }, {} };
    const LoadedImage monitor = load_image(config.monitor_elf, writer, rules);
    auto call_return = monitor.symbols.find("monitor_call_return");
    if (call_return == monitor.symbols.end()) {
        throw LoadError(config.monitor_elf + ": has no monitor_call_return symbol");
    }
    call_return_ = call_return->second;
    for (const MemoryRegion& segment : monitor.segments)
        rules.reserved.push_back({ segment, "the ROM monitor" });
    // The image's bytes pass through its identity on their way to memory.
    Fnv1a identity;
    MemoryWriter image_writer = [&](std::uint32_t address, const void* data, std::size_t size) {
        identity.add(&address, sizeof address).add(data, size);
        return !config.load_firmware || writer(address, data, size);
    };
    std::optional<LoadedImage> image;
    if (config.firmware_bin)
        image = load_binary(*config.firmware_bin, image_writer, rules);
    else if (!config.firmware_elf.empty())
        image = load_image(config.firmware_elf, image_writer, rules);
    image_identity_ = identity.value();
    if (image) {
        symbols_ = image->symbols;
        entry_ = image->entry;
    }
    if (image || config.timing == CoreTiming::ARM7TDMI)
        set_monitor_entry(monitor.symbols, writer, config.timing == CoreTiming::ARM7TDMI);
    for (const ExtraFile& file : config.extra_files) {
        load_raw(file, writer);
    }
}

// The word the monitor's reset code loads into PC: the entry, or for a Thumb entry the
// monitor's BX to the entry; with `set_up_memory`, the monitor's memory controller set-up,
// which then loads that word into PC.
void Board::set_monitor_entry(const Symbols& monitor, const MemoryWriter& write, bool set_up_memory)
{
    auto address_of = [&monitor](const char* name) {
        auto symbol = monitor.find(name);
        if (symbol == monitor.end())
            throw LoadError(std::string("the ROM monitor has no ") + name + " symbol");
        return symbol->second;
    };
    std::uint32_t jump = entry_;
    if (entry_ & 1) {
        write(address_of("thumb_target"), &entry_, 4);
        jump = address_of("thumb_entry");
    }
    if (set_up_memory) {
        write(address_of("memory_setup_entry"), &jump, 4);
        jump = address_of("memory_setup");
    }
    write(address_of("firmware_entry"), &jump, 4);
}

void Board::reset_core()
{
    cpu_->set_cpsr(RESET_CPSR);
    cpu_->set_reg(15, ROM_BASE);
    idle_mode_ = false;
}

void Board::reset()
{
    for (Device* device : devices_) {
        device->reset();
    }
    reset_core();
    exceptions_.emplace_back(now(), ROM_BASE);
    // A run in progress goes on from the reset vector, not from where the core was.
    cpu_->request_stop();
}

void Board::interrupt_lines(bool irq, bool fiq)
{
    // The devices are made before the core, so a line driven during construction finds cpu_ still
    // null.
    if (cpu_)
        cpu_->set_interrupt_lines(irq, fiq);
}

// The internal SRAM's part the cache takes is closed to the core; a core that cannot close
// it keeps it as RAM, and says so once.
void Board::close_cache_part(CacheMode mode)
{
    const std::uint32_t part = SystemConfiguration::cache_part(mode);
    if (!cpu_->close_memory(SRAM_BASE, part) && part != 0)
        report(ReportKind::NOT_MODELLED,
            "SYSCFG: this core keeps the internal SRAM's part the cache takes as RAM (--cpu interpreter "
            "closes it)");
}

void Board::report(ReportKind kind, const std::string& text, std::uint32_t address)
{
    if (!reported_.insert(text).second)
        return;
    reports_.push_back(text);
    const std::uint32_t pc = cpu_ ? cpu_->access_pc() : 0;
    if (report_limiter_.admit(kind, kind == ReportKind::UNKNOWN_ADDRESS ? address : pc))
        std::fprintf(stderr, "board: %s\n", text.c_str());
}

void Board::print_report_summary() const
{
    for (const std::string& line : report_limiter_.summary())
        std::fprintf(stderr, "board: %s\n", line.c_str());
}

void Board::interrupt_requested()
{
    idle_mode_ = false;
}

void Board::clocks_changed()
{
    for (Device* device : devices_) {
        device->clocks_changed();
    }
}

void Board::enter_idle_mode()
{
    idle_mode_ = true;
    cpu_->request_stop();
}

bool Board::read_memory(std::uint32_t address, void* data, std::size_t size)
{
    return cpu_->read_memory(address, data, size);
}

std::uint64_t Board::written_version(std::uint32_t address, std::uint32_t size)
{
    return cpu_->written_version(address, size);
}

Cycles Board::cycles_from_seconds(double seconds) const
{
    // Uses the clock of the moment, so a result kept across a clock change may stand for another
    // length of time. Halves round away from zero.
    return static_cast<Cycles>(std::llround(seconds * mclk_hz()));
}

double Board::seconds_from_cycles(Cycles cycles) const
{
    return static_cast<double>(cycles) / mclk_hz();
}

std::uint64_t Board::instructions() const
{
    return cpu_->instructions();
}

void Board::request_stop()
{
    stop_requested_ = true;
    cpu_->request_stop();
}

void Board::set_idle_skip(bool on)
{
    cpu_->set_idle_skip(on);
}

void Board::input(const std::string& description, const std::function<void()>& apply)
{
    const Cycles when = now();
    const std::uint64_t instructions_before = instructions();
    apply();
    for (auto& listener : input_listeners_) {
        listener(when, description);
    }
    if (input_keeper_)
        input_keeper_(apply, instructions_before, when);
}

StopReason Board::run_to_instruction(std::uint64_t count, const std::function<bool()>& stop)
{
    if (!cpu_->set_instruction_limit(count))
        throw std::logic_error("this core cannot stop at an instruction count");
    count_goal_ = count;
    StopReason reason = StopReason::CPU_ERROR;
    try {
        reason = run_until(NEVER, stop);
    } catch (...) {
        count_goal_ = NO_COUNT_GOAL;
        cpu_->set_instruction_limit(Cpu::NO_INSTRUCTION_LIMIT);
        throw;
    }
    count_goal_ = NO_COUNT_GOAL;
    cpu_->set_instruction_limit(Cpu::NO_INSTRUCTION_LIMIT);
    return reason;
}

void Board::add_flow_observer(FlowObserver& observer)
{
    // The core is given one observer, so the fan-out stands for all of them; it is made with the
    // first, and until then the core has none from here. Observers are kept by pointer and must
    // outlive their use.
    if (!flow_)
        flow_ = std::make_unique<FlowFanOut>();
    flow_->observers.push_back(&observer);
    cpu_->set_flow_observer(flow_.get());
}

void Board::notify(const ExceptionEntry& entry)
{
    if (replaying_)
        return;
    exceptions_.emplace_back(entry.when, entry.vector);
    for (auto& listener : exception_listeners_)
        listener(entry);
}

void Board::set_replaying(bool replaying)
{
    replaying_ = replaying;
    uart0_->mute_sinks(replaying);
    trace_.set_paused(replaying);
    if (semihosting_)
        semihosting_->set_muted(replaying);
    if (flow_)
        flow_->muted = replaying;
}

bool Board::take_pending_interrupts()
{
    std::uint32_t cpsr = cpu_->cpsr();
    // The exception records name the source the controller serves, as it chose it.
    if (intc_->fiq_asserted() && !(cpsr & CPSR_F)) {
        int source = intc_->fiq_in_service();
        const std::uint32_t vector = exception_vector(ExceptionKind::FIQ);
        const ExceptionEffect effect = enter_interrupt(*cpu_, ExceptionKind::FIQ, vector);
        notify(entry_of(now(), vector, effect, cpsr, source));
        return true;
    }
    if (intc_->irq_asserted() && !(cpsr & CPSR_I)) {
        std::uint32_t vector = intc_->acknowledge_irq();
        const ExceptionEffect effect = enter_interrupt(*cpu_, ExceptionKind::IRQ, vector);
        notify(entry_of(now(), vector, effect, cpsr, intc_->irq_in_service()));
        return true;
    }
    return false;
}

// The exception the last run stopped for: listeners hear of it first (a fault may ask
// for a halt before the core enters it), then the core enters it.
void Board::take_exception()
{
    const std::optional<PendingException> pending = cpu_->pending_exception();
    if (!pending)
        return;
    const std::uint32_t cpsr = cpu_->cpsr();
    const ExceptionEffect effect = exception_effect(pending->kind, pending->link, cpsr);
    if (serves_semihosting(*pending, effect))
        return;
    ExceptionEntry entry = entry_of(now(), pending->vector(), effect, cpsr);
    if (is_abort(pending->kind))
        entry.access = pending->access;
    notify(entry);
    if (pending_halt_) {
        Halt halt_now = *pending_halt_;
        pending_halt_.reset();
        halt(halt_now);
        // A reset while halted leaves nothing to enter.
        if (cpu_->reg(15) != entry.pc)
            return;
    }
    cpu_->enter_pending_exception();
}

// A semihosting SWI is served by the host instead of entered; its exit stops the run.
bool Board::serves_semihosting(const PendingException& pending, const ExceptionEffect& effect)
{
    if (!semihosting_ || pending.kind != ExceptionKind::SOFTWARE_INTERRUPT
        || !semihosting_->serve(effect.raising_pc))
        return false;
    if (semihosting_->exit_status())
        request_stop();
    return true;
}

void Board::halt(const Halt& why)
{
    // The old step ends here. The debugger can set step_ again while it has control, so the core's
    // single-step mode is set from it once more at the end. Without a debugger the run simply goes
    // on.
    step_ = false;
    cpu_->set_single_step(false);
    if (debug_)
        debug_->halted(why);
    // Without this the core would stop again at the breakpoint it stands on and make no progress.
    cpu_->resume_past_breakpoint();
    cpu_->set_single_step(step_);
}

void Board::poll_debugger()
{
    if (!pending_halt_ && debug_->halt_wanted())
        pending_halt_ = Halt { Halt::INTERRUPT };
    if (pending_halt_) {
        Halt why = *pending_halt_;
        pending_halt_.reset();
        halt(why);
    }
}

// After the one instruction of a step: the events due at its end run, and an interrupt
// that falls due there is entered, so the step stops at the handler's first instruction.
void Board::finish_step()
{
    scheduler_.run_due();
    take_pending_interrupts();
    halt({ Halt::STEP });
}

StopReason Board::run_until(Cycles until, const std::function<bool()>& stop)
{
    stop_requested_ = false;
    for (;;) {
        scheduler_.run_due();
        if (turn_hook_)
            turn_hook_();
        if (debug_)
            poll_debugger();
        if (stop_requested_ || (stop && stop()))
            return StopReason::STOP_REQUESTED;
        if (cpu_->instructions() >= count_goal_)
            return StopReason::COUNT_REACHED;
        if (now() >= until)
            return StopReason::TIME_REACHED;
        if (idle_mode_) {
            // The core is stopped: nothing happens until the next event.
            Cycles wake = std::min(until, scheduler_.next_time());
            if (wake == NEVER)
                return StopReason::TIME_REACHED;
            scheduler_.advance_to(wake);
            continue;
        }
        // A step that starts with an interrupt due takes it and stops at the vector.
        if (take_pending_interrupts() && step_) {
            halt({ Halt::STEP });
            continue;
        }
        switch (cpu_->run(std::min(until, scheduler_.next_time()))) {
        case CpuStop::EXCEPTION:
            take_exception();
            if (step_)
                halt({ Halt::STEP });
            break;
        case CpuStop::CALL_RETURNED: return StopReason::CALL_RETURNED;
        case CpuStop::ERROR: report("the core stopped: " + cpu_->error()); return StopReason::CPU_ERROR;
        case CpuStop::BREAKPOINT: halt({ Halt::BREAKPOINT }); break;
        case CpuStop::WATCHPOINT: halt({ Halt::WATCHPOINT, cpu_->take_watch_hit() }); break;
        case CpuStop::STEPPED: finish_step(); break;
        default: break;
        }
        if (auto hit = bus_->take_watch_hit())
            halt({ Halt::WATCHPOINT, hit });
    }
}

std::optional<std::uint32_t> Board::symbol(const std::string& name) const
{
    auto it = symbols_.find(name);
    if (it == symbols_.end())
        return std::nullopt;
    return it->second;
}

std::uint32_t Board::symbol_or_throw(const std::string& name) const
{
    auto address = symbol(name);
    if (!address)
        throw std::runtime_error("the firmware has no symbol " + name);
    return *address;
}

std::vector<std::uint8_t> Board::read_bytes(std::uint32_t address, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    if (!cpu_->read_memory(address, bytes.data(), size)) {
        throw std::runtime_error("read of memory outside RAM and ROM");
    }
    return bytes;
}

void Board::write_bytes(std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    if (!cpu_->write_memory(address, bytes.data(), bytes.size())) {
        throw std::runtime_error("write of memory outside RAM and ROM");
    }
}

std::uint32_t Board::read_u32(std::uint32_t address)
{
    auto b = read_bytes(address, 4);
    // Little-endian: bytes 78 56 34 12 give 0x12345678. The top byte is made unsigned first, as
    // shifted in an int it would reach the sign bit from 0x80 up.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void Board::write_u32(std::uint32_t address, std::uint32_t value)
{
    write_bytes(address,
        { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) });
}

std::uint32_t Board::reg(int n) const
{
    return cpu_->reg(n);
}
void Board::set_reg(int n, std::uint32_t value)
{
    cpu_->set_reg(n, value);
}
std::uint32_t Board::cpsr() const
{
    return cpu_->cpsr();
}

void Board::run_to_main()
{
    cpu_->set_call_return(entry_ & ~1u);
    StopReason reason = run_until(NEVER);
    cpu_->set_call_return(std::nullopt);
    if (reason != StopReason::CALL_RETURNED) {
        throw std::runtime_error("the monitor did not reach main");
    }
}

std::uint32_t Board::call(std::uint32_t address, const std::vector<std::uint32_t>& args, Cycles timeout)
{
    // The first four arguments go in r0..r3, the rest on the stack, which stays 8-byte
    // aligned at the call; the caller's stack pointer comes back when the call returns.
    const std::uint32_t sp = cpu_->reg(13);
    std::size_t on_stack = args.size() > 4 ? args.size() - 4 : 0;
    // Rounding down leaves its gap above the arguments: with SP at 0x1004 and six arguments,
    // 0x1004 - 8 is 0xffc, so the fifth goes to 0xff8 and the sixth to 0xffc.
    std::uint32_t new_sp = (sp - 4 * static_cast<std::uint32_t>(on_stack)) & ~7u;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i < 4)
            cpu_->set_reg(static_cast<int>(i), args[i]);
        else
            write_u32(new_sp + 4 * static_cast<std::uint32_t>(i - 4), args[i]);
    }
    cpu_->set_reg(13, new_sp);
    // A function that returns through LR lands on the monitor's symbol, the address at which the
    // core is told to stop with CALL_RETURNED.
    cpu_->set_reg(14, call_return_);
    cpu_->set_reg(15, address);
    cpu_->set_call_return(call_return_);
    // Events and interrupts go on during the call, so the time their handlers take counts towards
    // the timeout.
    StopReason reason = run_until(now() + timeout);
    cpu_->set_call_return(std::nullopt);
    // SP is put back even when the call did not return; PC, LR and the other registers stay as the
    // run left them, and the message below reads that PC.
    cpu_->set_reg(13, sp);
    if (reason != StopReason::CALL_RETURNED) {
        char text[96];
        std::snprintf(text, sizeof text, "the call of 0x%08x did not return (pc 0x%08x)", address, pc());
        throw std::runtime_error(text);
    }
    return cpu_->reg(0);
}

std::uint32_t Board::call(const std::string& function, const std::vector<std::uint32_t>& args, Cycles timeout)
{
    return call(symbol_or_throw(function), args, timeout);
}

// The scheduler first, so that each device can schedule its events again on load; then the
// core with memory, every device on the bus in reset order, and the push buttons, which are
// on no bus. What the host attached (sinks, listeners, traces, a debugger) is not the
// board's and stays as it is.
void Board::save_state(StateWriter& out) const
{
    out.section("board");
    scheduler_.save_state(out);
    out.boolean(idle_mode_);
    cpu_->save_state(out);
    for (const Device* device : devices_) {
        out.section(device->name().c_str());
        device->save_state(out);
    }
    out.section("push buttons");
    push_buttons_->save_state(out);
    out.section("end");
}

void Board::read_state(StateReader& in)
{
    in.section("board");
    scheduler_.load_state(in);
    idle_mode_ = in.boolean();
    cpu_->load_state(in);
    for (Device* device : devices_) {
        in.section(device->name().c_str());
        device->load_state(in);
    }
    in.section("push buttons");
    push_buttons_->load_state(in);
    in.section("end");
    if (!in.at_end())
        throw StateError("corrupt state: " + std::to_string(in.position()) + " bytes of state, then more");
}

// A state refused half-way is undone by loading the board's own, saved first; the host's
// events (not in any state) are put back as they were. A run in progress stops, so that it
// goes on from the state loaded.
void Board::load_state(StateReader& in)
{
    StateWriter backup;
    save_state(backup);
    auto aside = scheduler_.set_aside();
    try {
        read_state(in);
    } catch (...) {
        StateReader own(backup.data());
        read_state(own);
        scheduler_.put_back(std::move(aside));
        throw;
    }
    cpu_->request_stop();
}

} // namespace board
