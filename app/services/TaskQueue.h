#pragma once
// Work that takes longer than a frame (a file chooser, reading and converting a whole disk image,
// an external unpacker) runs here on worker threads; what it produced comes back to the UI thread
// through a queue the host loop drains at the start of each frame, a bounded number per frame.
//
// A job is two halves: the work, run on a worker with a CancelToken, returns the UI half, run later
// on the UI thread inside RunDone. The work must not touch interface state; the UI half may.
//
// Threading:
//   - One thread owns the queue (the UI thread): RunDone, Await, Shutdown and the destructor only there.
//   - Post, Cancel, Busy and Pending may be called from any thread.
//   - m_mutex guards the waiting jobs, the running jobs' tokens, the finished list and the
//     stopping flag; no job half runs while it is held.
//   - A UI half never runs on a worker, never after Shutdown, and never for a cancelled job.
//
// States of a job:
//   waiting  --a worker takes it-->      running
//   waiting  --Await-->                  running on the awaiting thread
//   running  --work returns-->           finished (its UI half waits for RunDone)
//   finished --RunDone-->                delivered
//   waiting  --Cancel / Shutdown-->      dropped
//   running  --Cancel / Shutdown-->      cancelling (token cancelled, its hooks stop the child)
//   cancelling --work returns-->         dropped (the UI half is thrown away unrun)
//   finished --Cancel / Shutdown-->      dropped
//
// Shutdown cancels everything, then waits for the workers, so work must watch its token (or
// register a hook) wherever it may block for long.

#include "app/services/CancelToken.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vsl::core {

class TaskQueue {
public:
    using TaskId = uint64_t;
    using UiHalf = std::function<void()>;
    using Work = std::function<UiHalf(CancelToken& token)>;

    // UI halves delivered per RunDone call unless asked otherwise; the rest wait a frame.
    static constexpr std::size_t kDeliveriesPerFrame = 8;

    explicit TaskQueue(std::size_t workers = 2);
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Queues a job; 0 (nothing queued) after Shutdown. name goes into log lines.
    TaskId Post(std::string name, Work work);

    // A job whose work computes a value that its UI half takes.
    template <class Result>
    TaskId Post(std::string name, std::function<Result(CancelToken&)> work, std::function<void(Result)> done)
    {
        return Post(std::move(name), [work = std::move(work), done = std::move(done)](CancelToken& token) -> UiHalf {
            auto result = std::make_shared<Result>(work(token));
            return [done, result] {
                if (done) done(std::move(*result));
            };
        });
    }

    // Drops a waiting or finished job, or cancels a running one; false when the id is unknown (or
    // its UI half already ran).
    bool Cancel(TaskId id);

    // UI thread, start of the frame: runs up to limit finished UI halves in finishing order; the
    // number run.
    std::size_t RunDone(std::size_t limit = kDeliveriesPerFrame);

    // UI thread: waits until the job's work has returned and runs its UI half now, ahead of the
    // others (they keep their order). For a caller that must answer with the result; false when the
    // job is unknown, cancelled or dropped, and then nothing ran. A job no worker has taken yet runs
    // its work here, on the calling thread: the wait is never longer than the job's own work, however
    // long the jobs ahead of it or the ones holding the workers take.
    bool Await(TaskId id);

    // Cancels every job, waits for the workers to return and drops what they produced. Safe twice.
    void Shutdown();

    // Jobs not delivered yet: waiting, running or finished.
    std::size_t Pending() const;
    bool Busy() const { return Pending() != 0; }
    // Of those, the ones whose work is done and whose answers wait for RunDone.
    std::size_t FinishedCount() const;

private:
    struct Job {
        TaskId id = 0;
        std::string name;
        Work work;
        std::shared_ptr<CancelToken> token;
    };
    struct Finished {
        TaskId id = 0;
        UiHalf ui;
    };

    void WorkerLoop();
    // A job's work, run on whichever thread took it; an exception is logged and leaves no UI half.
    static UiHalf RunWork(Job& job);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_settled;  // a job finished or was dropped
    std::deque<Job> m_waiting;
    std::vector<Job> m_running;  // work and name cleared; the token is what Cancel needs
    std::deque<Finished> m_finished;
    bool m_stopping = false;
    TaskId m_nextId = 1;
    std::vector<std::thread> m_workers;
};

}  // namespace vsl::core
