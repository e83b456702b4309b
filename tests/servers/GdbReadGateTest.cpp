// The GDB read gate between the UI thread and the server's network thread: reads run in a loop on
// their own thread while the UI thread opens the gate, takes events whose callbacks (file drops) only
// queue what they ask for, closes the gate and then carries the drops out by rewriting the machine's
// memory whole, as a mount or a load does. No read may see a machine half rewritten, and under
// ThreadSanitizer (scripts/tsan-gdb-read-gate.sh) no access of the memory may race.

#include "app/GdbReadGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vsl::core::GdbReadGate;

TEST(GdbReadGate, DropsCarriedOutAfterTheGateClosesNeverMeetARead)
{
    GdbReadGate gate;
    // The machine's memory: plain words, changed only by the UI thread.
    std::vector<uint32_t> memory(4096, 0);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> reads{0}, torn{0};
    std::thread network([&] {
        while (!done) {
            gate.ReadBetweenFrames(
                [&] {
                    const uint32_t first = memory[0];
                    for (const uint32_t word : memory)
                        if (word != first) ++torn;
                    ++reads;
                },
                20ms);
        }
    });

    // The event poll's drop callback: it only queues the path for the frame's turn.
    std::vector<std::string> queued;
    const auto dropCallback = [&queued](const std::string& path) { queued.push_back(path); };
    constexpr int kRounds = 300;
    for (int round = 1; round <= kRounds; ++round) {
        gate.Open(true, true);
        // Between frames: the loop waits for events while GDB reads; a file is dropped meanwhile.
        const uint64_t before = reads.load();
        dropCallback("disk" + std::to_string(round) + ".adf");
        while (reads.load() == before) std::this_thread::yield();
        // The event poll returned: the gate closes before the drop is carried out.
        gate.Close();
        for (const std::string& path : queued)
            for (uint32_t& word : memory) word = uint32_t(round) * 2654435761u ^ uint32_t(path.size());
        queued.clear();
    }
    done = true;
    gate.Open(true, true);
    network.join();
    EXPECT_GE(reads.load(), uint64_t(kRounds)) << "the reads did not overlap the rounds";
    EXPECT_EQ(torn.load(), 0u) << "a read saw the memory half rewritten";
}

TEST(GdbReadGate, AClosedGateRunsNoReadAndTheUiThreadReadsAtOnce)
{
    GdbReadGate gate;
    const std::thread::id ui = std::this_thread::get_id();
    int ran = 0;
    EXPECT_FALSE(gate.ReadBetweenFrames([&] { ++ran; }, 1ms)) << "no machine has opened the gate yet";
    EXPECT_TRUE(gate.Gated([&] { ++ran; }, ui, 1ms)) << "the UI thread owns the machine";
    EXPECT_EQ(ran, 1);

    gate.Open(true, true);
    EXPECT_TRUE(gate.PausedForReads());
    bool elsewhere = false;
    std::thread([&] { elsewhere = gate.Gated([&] { ++ran; }, ui, 1s); }).join();
    EXPECT_TRUE(elsewhere);
    EXPECT_EQ(ran, 2);

    gate.Close();
    EXPECT_FALSE(gate.PausedForReads());
    bool closedRead = true, closedBetween = true;
    std::thread([&] {
        closedRead = gate.Gated([&] { ++ran; }, ui, 5ms);
        closedBetween = gate.ReadBetweenFrames([&] { ++ran; }, 5ms);
    }).join();
    EXPECT_FALSE(closedRead);
    EXPECT_FALSE(closedBetween);
    EXPECT_EQ(ran, 2) << "a read ran through a closed gate";

    // Opened without a machine: nothing to read, and a read between frames does not wait for one.
    gate.Open(false, false);
    EXPECT_FALSE(gate.PausedForReads());
    std::thread([&] { closedBetween = gate.ReadBetweenFrames([&] { ++ran; }, 1s); }).join();
    EXPECT_FALSE(closedBetween);
    EXPECT_EQ(ran, 2);
}

// A step from the network thread runs only while the gate stands open on a paused machine; every
// other state of the gate refuses it and leaves the machine as it was (the step counter unchanged).
TEST(GdbReadGate, AStepRunsOnlyWhileTheGateStandsOpenOnAPausedMachine)
{
    struct Case {
        const char* name;
        bool open, machine, paused, steps;
    };
    const Case cases[] = {
        {"never opened", false, false, false, false},
        {"open, the machine running", true, true, false, false},
        {"open, no machine", true, false, false, false},
        {"open, the machine paused", true, true, true, true},
        {"closed again after a paused frame", false, true, true, false},
    };
    for (const Case& c : cases) {
        GdbReadGate gate;
        if (c.open || c.machine) gate.Open(c.machine, c.paused);
        if (!c.open) gate.Close();
        int steps = 0;
        bool ran = false;
        std::thread([&] { ran = gate.ChangeWhilePaused([&] { ++steps; }, 5ms); }).join();
        EXPECT_EQ(ran, c.steps) << c.name;
        EXPECT_EQ(steps, c.steps ? 1 : 0) << c.name;
    }

    // Waiting at a closed gate: the step runs when the paused machine's frame has ended, and no sooner;
    // a frame that ends with the machine running sends it away without stepping.
    for (const bool paused : {true, false}) {
        GdbReadGate gate;
        gate.Open(true, true);
        gate.Close();
        std::atomic<int> steps{0};
        std::atomic<bool> handedBack{false}, ran{false};
        std::thread network([&] {
            ran = gate.ChangeWhilePaused(
                [&] {
                    EXPECT_TRUE(handedBack.load()) << "a step ran while the UI thread held the machine";
                    ++steps;
                },
                10s);
        });
        handedBack = true;
        gate.Open(true, paused);
        network.join();
        EXPECT_EQ(ran.load(), paused);
        EXPECT_EQ(steps.load(), paused ? 1 : 0);
    }
}

// Opened for one, the gate lets the network thread's next read or step run and stands closed behind
// it: a second read waits (counted at the gate) until the UI thread opens it again.
TEST(GdbReadGate, OpenedForOneTheGateClosesBehindTheFirstRead)
{
    GdbReadGate gate;
    gate.Open(true, true);
    gate.Close();
    std::atomic<int> reads{0};
    std::thread network([&] {
        for (int i = 0; i < 2; ++i) gate.ReadBetweenFrames([&] { ++reads; }, 10s);
    });
    while (gate.ReadsWaiting() == 0) std::this_thread::yield();
    EXPECT_EQ(reads.load(), 0);
    gate.OpenForOne(true, true);
    // The second read comes to the gate closed again behind the first.
    while ((gate.Passes() == 0 || gate.ReadsWaiting() == 0) && reads.load() < 2) std::this_thread::yield();
    EXPECT_EQ(reads.load(), 1);
    EXPECT_FALSE(gate.PausedForReads());
    gate.Open(true, true);
    network.join();
    EXPECT_EQ(reads.load(), 2);
    EXPECT_EQ(gate.Passes(), 2u);
}

}  // namespace
