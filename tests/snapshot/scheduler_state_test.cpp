// The scheduler's side of a snapshot: events due at the same time run in the order they
// were first scheduled, whatever order the devices load them in, and a state that does not
// fit the clock is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/bus/scheduler.h"

namespace {

using board::Scheduler;

TEST(SchedulerState, EventsDueTogetherKeepTheirOrderWhateverOrderTheyLoadIn)
{
    Scheduler saved;
    saved.advance_to(100);
    const Scheduler::EventId first = saved.at(500, [] {});
    const Scheduler::EventId second = saved.at(500, [] {});
    const Scheduler::EventId earlier = saved.at(400, [] {});
    board::StateWriter out;
    saved.save_state(out);
    for (Scheduler::EventId id : { second, earlier, first })
        saved.save_event(out, id);

    Scheduler loaded;
    loaded.at(50, [] { ADD_FAILURE() << "an event from before the load ran"; });
    std::string order;
    board::StateReader in(out.data());
    loaded.load_state(in);
    for (const char* name : { "second ", "earlier ", "first " })
        loaded.load_event(in, [&order, name] { order += name; });
    EXPECT_EQ(loaded.now(), 100u);
    loaded.advance_to(500);
    loaded.run_due();
    EXPECT_EQ(order, "earlier first second ");
    EXPECT_GT(loaded.at(600, [] {}), second) << "ids go on from the saved scheduler's";
}

TEST(SchedulerState, RefusesAnEventThatDoesNotFitTheClock)
{
    const auto refused = [](board::Cycles now, std::uint64_t next_id, std::uint64_t id, board::Cycles when) {
        board::StateWriter out;
        out.section("scheduler");
        out.u64(now);
        out.u64(next_id);
        out.u64(id);
        out.u64(when);
        Scheduler scheduler;
        board::StateReader in(out.data());
        scheduler.load_state(in);
        try {
            scheduler.load_event(in, [] {});
        } catch (const board::StateError&) {
            return true;
        }
        return false;
    };
    EXPECT_FALSE(refused(100, 10, 9, 100));
    EXPECT_TRUE(refused(100, 10, 9, 99)) << "before the clock";
    EXPECT_TRUE(refused(100, 10, 10, 200)) << "an id not handed out yet";
}

} // namespace
