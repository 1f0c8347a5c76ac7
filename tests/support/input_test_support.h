// Shared by the keypad and push-button driver tests: driver calls timed in virtual time,
// inputs scheduled while a call runs, and a tiny IRQ handler that counts its entries.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "placed_handler.h"

namespace test {

// What a driver call returned (r0) and the virtual time it took.
struct Timed {
    std::uint32_t result;
    double ms;
};

// Allowed error of a duration: the polling loops' latency and the delay loop's rate.
inline double tolerance(double ms)
{
    return 1.0 + ms * 0.01;
}

inline ::testing::AssertionResult ends_at(const Timed& timed, double ms)
{
    if (std::fabs(timed.ms - ms) <= tolerance(ms)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "returned after " << timed.ms << " ms, expected " << ms << " ms";
}

inline ::testing::AssertionResult returns_at(const Timed& timed, std::uint32_t code, double ms)
{
    if (timed.result != code) {
        return ::testing::AssertionFailure()
            << "returned 0x" << std::hex << timed.result << " after " << std::dec << timed.ms
            << " ms, expected 0x" << std::hex << code;
    }
    return ends_at(timed, ms);
}

// A harness with the board started as main starts it (sys_init), and input events at
// times relative to now.
class InputDriverTest : public ::testing::Test {
protected:
    void SetUp() override { h.call("sys_init"); }

    void at_ms(double ms, std::function<void()> fn)
    {
        h.board().scheduler().at(h.board().now() + h.ms(ms), std::move(fn));
    }

    Timed timed_call(const std::string& function, const std::vector<std::uint32_t>& args = {})
    {
        board::Cycles start = h.board().now();
        std::uint32_t result = h.call(function, args);
        return { result, h.board().seconds_from_cycles(h.board().now() - start) * 1000 };
    }

    Harness h;
};

// An IRQ handler placed in free SDRAM: it counts its entries in a word of RAM, makes two
// word stores (the acknowledgements of its source) and returns to the interrupted code.
class CountingIrqHandler : public PlacedHandler {
public:
    // Below the firmware image, which starts at 0x0c100000: nothing else uses it.
    static constexpr std::uint32_t ADDRESS = 0x0c080000;
    static constexpr std::uint32_t COUNTER = ADDRESS + COUNTER_OFFSET;

    struct Store {
        std::uint32_t address, value;
    };

    // push {r0, r1}; ldr r0, counter; ldr r1, [r0]; add r1, r1, #1; str r1, [r0];
    // ldr r0, address1; ldr r1, value1; str r1, [r0];
    // ldr r0, address2; ldr r1, value2; str r1, [r0]; pop {r0, r1}; subs pc, lr, #4;
    // then the literals counter, address1, value1, address2, value2.
    CountingIrqHandler(board::Board& board, Store first, Store second)
        : PlacedHandler(board, ADDRESS,
            { 0xe92d0003, 0xe59f0028, 0xe5901000, 0xe2811001, 0xe5801000, 0xe59f001c, 0xe59f101c, 0xe5801000,
                0xe59f0018, 0xe59f1018, 0xe5801000, 0xe8bd0003, 0xe25ef004, COUNTER, first.address,
                first.value, second.address, second.value })
    {
    }
};

} // namespace test
