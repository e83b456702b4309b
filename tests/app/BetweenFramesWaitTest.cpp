// The host loop's wait between frames over a made-up clock and event source: calls that arrive are
// answered in the wait and the wait goes on to its end; anything else ends it at once as before; a
// flood of calls never keeps the next frame from starting on time.

#include "app/BetweenFramesWait.h"
#include "app/FramePacer.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

using vsl::core::BetweenFramesWait;
using Turn = BetweenFramesWait::Turn;

// A clock that moves only when the wait waits or a call is served; wake-ups at given times.
struct Script {
    double clock = 0.0;
    // The times at which something wakes the wait, and what the wake is.
    std::deque<std::pair<double, Turn>> wakes;
    double serveCost = 0.0001;
    int served = 0;
    Turn pending = Turn::NotOurs;

    BetweenFramesWait::Steps Steps()
    {
        return {[this] { return clock; },
                [this](double seconds) {
                    if (!wakes.empty() && wakes.front().first <= clock + seconds) {
                        clock = std::max(clock, wakes.front().first);
                        pending = wakes.front().second;
                        wakes.pop_front();
                    } else {
                        clock += seconds;
                        pending = Turn::NotOurs;  // the time-out
                    }
                },
                [this](std::chrono::microseconds budget) {
                    EXPECT_GE(budget.count(), 0);
                    EXPECT_LE(budget, BetweenFramesWait::kTurnBudget);
                    const Turn turn = pending;
                    pending = Turn::NotOurs;
                    if (turn != Turn::NotOurs) {
                        clock += serveCost;
                        ++served;
                    }
                    return turn;
                }};
    }
};

}  // namespace

TEST(BetweenFramesWait, CallsAreAnsweredAsTheyArriveAndOtherWakesEndTheWait)
{
    const struct {
        const char* what;
        double wait;
        std::deque<std::pair<double, Turn>> wakes;
        int served;
        double endsAt;   // the clock when the wait is over
        double counted;  // the wait the pacer is told of
    } cases[] = {
        {"nothing comes: the whole wait", 0.010, {}, 0, 0.010, 0.010},
        {"an event ends it at once", 0.010, {{0.004, Turn::NotOurs}}, 0, 0.004, 0.010},
        {"calls answered, the wait goes on to its end",
         0.010,
         {{0.002, Turn::Answered}, {0.005, Turn::Answered}},
         2,
         0.010,
         0.010},
        {"a call, then an event: the event ends it",
         0.010,
         {{0.002, Turn::Answered}, {0.006, Turn::NotOurs}},
         1,
         0.006,
         0.010},
        {"paused, a long wait: one frame after the first call the wait is over",
         1.0,
         {{0.100, Turn::Answered}, {0.105, Turn::Answered}, {0.300, Turn::Answered}},
         2,
         0.100 + 1.0 / 60.0,
         0.100 + 1.0 / 60.0},
    };
    for (const auto& c : cases) {
        Script script;
        script.wakes = c.wakes;
        const BetweenFramesWait::Result result = BetweenFramesWait::Run(script.Steps(), c.wait);
        EXPECT_EQ(script.served, c.served) << c.what;
        EXPECT_NEAR(script.clock, c.endsAt, 0.001) << c.what;
        EXPECT_NEAR(result.seconds, c.endsAt, 0.001) << c.what;
        EXPECT_NEAR(result.asked, c.counted, 0.001) << c.what;
        EXPECT_EQ(result.answeredTurns, c.served) << c.what;
    }
}

TEST(BetweenFramesWait, AWaitThatAnsweredCallsIsNoEventForThePacerAndAnEventStillIs)
{
    // The pacer draws its settling frames after an event, not after calls answered in the wait.
    for (const bool event : {false, true}) {
        Script script;
        script.wakes = {{0.002, Turn::Answered}};
        if (event) script.wakes.push_back({0.004, Turn::NotOurs});
        vsl::core::FramePacer pacer;
        vsl::core::FramePacer::Activity idle;
        while (pacer.WaitSeconds(idle) == 0.0) {}  // past the start-up frames
        const double wait = pacer.WaitSeconds(idle);
        ASSERT_GT(wait, 0.0);
        const BetweenFramesWait::Result result = BetweenFramesWait::Run(script.Steps(), wait);
        pacer.Waited(result.asked, result.seconds);
        EXPECT_EQ(pacer.WaitSeconds(idle) == 0.0, event) << (event ? "with an event" : "calls only");
    }
}

TEST(BetweenFramesWait, AFloodOfCallsNeverDelaysTheNextFrame)
{
    // Calls wait all the time and each turn runs one call past its budget: the wait ends on time
    // (late by at most that one call), and it never waits for wake-ups that were announced already.
    double clock = 0.0;
    int waits = 0;
    int turns = 0;
    const BetweenFramesWait::Steps steps{[&] { return clock; }, [&](double) { ++waits; },
                                         [&](std::chrono::microseconds budget) {
                                             ++turns;
                                             clock += static_cast<double>(budget.count()) / 1e6 + 0.0002;
                                             return Turn::More;
                                         }};
    const BetweenFramesWait::Result result = BetweenFramesWait::Run(steps, 0.012);
    EXPECT_EQ(waits, 1);
    EXPECT_GE(turns, 5);
    EXPECT_GE(clock, 0.012);
    EXPECT_LE(clock, 0.012 + 0.0002 + 1e-6);
    EXPECT_NEAR(result.seconds, clock, 1e-9);
}
