// The background task queue with real threads and a real child process: results come back only
// through RunDone, a bounded number per call and in finishing order; cancelled jobs never answer;
// shutdown ends a job blocked in a child process and drops what was not delivered.

#include "app/services/TaskQueue.h"
#include "app/services/CancelToken.h"
#include "app/services/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using vsl::core::CancelToken;
using vsl::core::TaskQueue;
using namespace std::chrono_literals;

// Calls RunDone until done() holds (a minute at most: a guard against a hang, never the verdict).
void Drain(TaskQueue& queue, const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < until) {
        queue.RunDone();
        std::this_thread::sleep_for(1ms);
    }
}

TEST(TaskQueue, AnswersComeOnlyThroughRunDoneABoundedNumberAtATime)
{
    TaskQueue queue(2);
    const std::thread::id self = std::this_thread::get_id();
    std::vector<int> answers;
    std::atomic<int> worked{0};
    for (int i = 0; i < 20; ++i) {
        queue.Post<int>(
            "square",
            [i, self, &worked](CancelToken&) {
                EXPECT_NE(std::this_thread::get_id(), self);
                ++worked;
                return i * i;
            },
            [&answers, self](int value) {
                EXPECT_EQ(std::this_thread::get_id(), self);
                answers.push_back(value);
            });
    }
    // Every job's work done and filed, waiting for RunDone.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (queue.FinishedCount() < 20 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(queue.FinishedCount(), 20u);
    EXPECT_EQ(worked, 20);
    EXPECT_TRUE(answers.empty()) << "nothing is delivered outside RunDone";
    EXPECT_EQ(queue.RunDone(), TaskQueue::kDeliveriesPerFrame);
    EXPECT_EQ(answers.size(), TaskQueue::kDeliveriesPerFrame);
    EXPECT_EQ(queue.RunDone(3), 3u);
    Drain(queue, [&] { return answers.size() == 20; });
    ASSERT_EQ(answers.size(), 20u);
    EXPECT_FALSE(queue.Busy());
    std::sort(answers.begin(), answers.end());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(answers[static_cast<size_t>(i)], i * i);
}

TEST(TaskQueue, CancelledJobsNeverAnswerWhereverTheyWere)
{
    TaskQueue queue(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    std::vector<std::string> answers;
    auto answer = [&answers](std::string name) { answers.push_back(std::move(name)); };

    // Running: the token tells the work, which stops early.
    const TaskQueue::TaskId running = queue.Post<std::string>(
        "running",
        [&](CancelToken& token) {
            started = true;
            released.wait();
            return std::string(token.Cancelled() ? "running-cancelled" : "running");
        },
        answer);
    // Waiting behind it.
    const TaskQueue::TaskId waiting = queue.Post<std::string>(
        "waiting", [](CancelToken&) { return std::string("waiting"); }, answer);
    const TaskQueue::TaskId kept = queue.Post<std::string>(
        "kept", [](CancelToken&) { return std::string("kept"); }, answer);
    while (!started) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(queue.Cancel(waiting));
    EXPECT_TRUE(queue.Cancel(running));
    EXPECT_FALSE(queue.Cancel(running + 1000)) << "unknown id";
    release.set_value();
    Drain(queue, [&] { return !queue.Busy(); });
    EXPECT_EQ(answers, std::vector<std::string>{"kept"});
    EXPECT_FALSE(queue.Cancel(kept)) << "already delivered";

    // Finished but not delivered yet.
    std::atomic<bool> finished{false};
    const TaskQueue::TaskId late = queue.Post<std::string>(
        "late",
        [&finished](CancelToken&) {
            finished = true;
            return std::string("late");
        },
        answer);
    while (queue.FinishedCount() == 0) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(queue.Cancel(late));
    EXPECT_EQ(queue.RunDone(), 0u);
    EXPECT_EQ(answers, std::vector<std::string>{"kept"});
}

TEST(TaskQueue, AFailingJobIsLoggedAndTheQueueGoesOn)
{
    TaskQueue queue(1);
    bool answered = false;
    queue.Post<int>(
        "throws", [](CancelToken&) -> int { throw std::runtime_error("broken"); },
        [&answered](int) { answered = true; });
    int value = 0;
    queue.Post<int>(
        "after", [](CancelToken&) { return 7; }, [&value](int v) { value = v; });
    Drain(queue, [&] { return value != 0; });
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(answered);
}

// Await never stands behind other jobs: with every worker held by work that does not end, a job
// posted after them runs on the awaiting thread and its UI half answers at once, while the held
// jobs are still held; the jobs waiting ahead of it keep their place and their order.
TEST(TaskQueue, AnAwaitedJobRunsOnTheAwaitingThreadWhenTheWorkersAreHeld)
{
    TaskQueue queue(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> held{0};
    std::vector<std::string> answers;
    auto answer = [&answers](std::string name) { answers.push_back(std::move(name)); };
    for (int i = 0; i < 2; ++i) {
        queue.Post<std::string>(
            "held",
            [&](CancelToken&) {
                ++held;
                released.wait();
                return std::string("held");
            },
            answer);
    }
    while (held < 2) std::this_thread::sleep_for(1ms);
    queue.Post<std::string>(
        "ahead", [](CancelToken&) { return std::string("ahead"); }, answer);
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id ranOn;
    const TaskQueue::TaskId awaited = queue.Post<std::string>(
        "awaited",
        [&ranOn](CancelToken&) {
            ranOn = std::this_thread::get_id();
            return std::string("awaited");
        },
        answer);
    EXPECT_TRUE(queue.Await(awaited));
    EXPECT_EQ(ranOn, self);
    EXPECT_EQ(answers, std::vector<std::string>{"awaited"});
    EXPECT_EQ(held.load(), 2) << "the held jobs were still running";
    EXPECT_EQ(queue.Pending(), 3u) << "two held, one waiting ahead";
    EXPECT_FALSE(queue.Await(awaited)) << "delivered already";
    // A job cancelled before its await is not run at all.
    bool ran = false;
    const TaskQueue::TaskId dropped = queue.Post<std::string>(
        "dropped",
        [&ran](CancelToken&) {
            ran = true;
            return std::string("dropped");
        },
        answer);
    EXPECT_TRUE(queue.Cancel(dropped));
    EXPECT_FALSE(queue.Await(dropped));
    EXPECT_FALSE(ran);
    release.set_value();
    Drain(queue, [&] { return !queue.Busy(); });
    ASSERT_EQ(answers.size(), 4u);
    std::sort(answers.begin() + 1, answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"awaited", "ahead", "held", "held"}));
}

// A job blocked in a child process that would run for a minute: shutdown ends the child through
// the token's hook, returns at once and never delivers the job's answer.
TEST(TaskQueue, ShutdownEndsAJobBlockedInAChildProcess)
{
    TaskQueue queue(1);
    std::atomic<bool> up{false};
    bool answered = false;
    int exitCode = -100;
    queue.Post<int>(
        "sleeper",
        [&](CancelToken& token) {
            vsl::core::Subprocess process;
            const CancelToken::Hook hook = token.OnCancel([&process] { process.Cancel(); });
            // The child says it is up before it sleeps.
            exitCode = process.Run({"/bin/sh", "-c", "echo up; exec sleep 60"}, [&up](const std::string& line) {
                if (line == "up") up = true;
            });
            return exitCode;
        },
        [&answered](int) { answered = true; });
    queue.Post<int>(
        "never started", [](CancelToken&) { return 1; }, [&answered](int) { answered = true; });
    while (!up) std::this_thread::sleep_for(1ms);

    const auto before = std::chrono::steady_clock::now();
    queue.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(exitCode, 1) << "the run reports a cancel";
    EXPECT_EQ(queue.RunDone(), 0u);
    EXPECT_FALSE(answered);
    EXPECT_EQ(queue.Post("after shutdown", [](CancelToken&) { return TaskQueue::UiHalf{}; }), 0u);
    queue.Shutdown();  // twice is harmless
}

TEST(CancelToken, HooksRunOnceAndAHookAddedAfterTheCancelRunsAtOnce)
{
    CancelToken token;
    int calls = 0;
    {
        const CancelToken::Hook gone = token.OnCancel([&calls] { calls += 100; });
    }
    const CancelToken::Hook hook = token.OnCancel([&calls] { ++calls; });
    token.Cancel();
    token.Cancel();
    EXPECT_EQ(calls, 1) << "a removed hook is not called; a cancel happens once";
    const CancelToken::Hook late = token.OnCancel([&calls] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(token.Cancelled());
}

}  // namespace
