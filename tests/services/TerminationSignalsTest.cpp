// The termination signals' watcher: a signal wakes the caller through it, and once stopped its thread
// is gone (joined), so a memory checker finds no thread of ours left at exit. Run in a child process,
// as the handlers stay for the life of the process that installs them.

#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using vsl::platform::TerminationSignals;

// The threads of this process.
int Threads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST(TerminationSignals, ASignalWakesTheCallerAndStoppingJoinsTheWatcher)
{
    EXPECT_EXIT(
        {
            const int before = Threads();
            static std::atomic<int> wakes{0};
            if (!TerminationSignals::Install([] { ++wakes; })) std::_Exit(10);
            if (Threads() != before + 1) std::_Exit(11);
            std::raise(SIGHUP);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (wakes.load() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (wakes.load() != 1 || TerminationSignals::Requested() != SIGHUP) std::_Exit(12);
            TerminationSignals::StopWatching();
            // A joined thread leaves the process's list once the kernel has ended it, which on a busy
            // machine may be a moment after the join returns; one left running never does.
            const auto joined = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (Threads() != before && std::chrono::steady_clock::now() < joined)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (Threads() != before) std::_Exit(13);
            // Stopped twice is harmless.
            TerminationSignals::StopWatching();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
