// The run's crash watch over the counts a machine reports once a frame: a reset or a user-mode fault
// after the start is said once (the watch then stops), a count that goes down (another machine) ends
// it without a word, and nothing changing says nothing.

#include "core/debug/RunCrashWatch.h"

#include <gtest/gtest.h>

namespace {

using vsl::core::RunCrashWatch;

TEST(RunCrashWatchTest, AResetOrAFaultAfterTheStartIsSaidOnceAndAnotherMachineEndsTheWatch)
{
    const struct {
        const char* name;
        RunCrashWatch::Counts next;
        const char* said;  // null: nothing is said
        bool active;
    } cases[] = {
        {"nothing changed", {2, 5}, nullptr, true},
        {"a reset", {3, 5}, "it reset while the program ran", false},
        {"a fault", {2, 6}, "an address error or an illegal instruction", false},
        {"another machine", {0, 0}, nullptr, false},
        {"fewer resets, more faults", {1, 9}, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunCrashWatch watch;
        watch.Start(7, {2, 5});
        const std::optional<std::string> said = watch.Update(c.next);
        EXPECT_EQ(watch.Active(), c.active);
        EXPECT_EQ(watch.RequestId(), 7u);
        if (!c.said) {
            EXPECT_FALSE(said) << *said;
            continue;
        }
        ASSERT_TRUE(said);
        EXPECT_NE(said->find("took the machine down"), std::string::npos) << *said;
        EXPECT_NE(said->find(c.said), std::string::npos) << *said;
        // Said once: the stopped watch says nothing of the next change.
        EXPECT_FALSE(watch.Update({9, 9}));
    }
}

}  // namespace
