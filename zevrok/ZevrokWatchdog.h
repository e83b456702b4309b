#pragma once
// Ends a child program that runs past its time, or once a stop flag is set: a thread of its own
// waits until the run is finished, the deadline passes or the flag is seen, and then cancels the
// run's subprocess (again and again while the run lasts, since a cancel before the run starts does
// not count), which ends the child's whole tree.
//
// Threading: made and finished on the thread that runs the child; the watch thread only cancels.
// Finish must be called (the destructor does it) before the subprocess goes.

#include "app/services/Subprocess.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vsl::core {

class ZevrokWatchdog {
public:
    ZevrokWatchdog(Subprocess& subprocess, int timeLimitMs, const std::atomic<bool>* stop = nullptr);
    ~ZevrokWatchdog();
    ZevrokWatchdog(const ZevrokWatchdog&) = delete;
    ZevrokWatchdog& operator=(const ZevrokWatchdog&) = delete;

    // Stops watching; true when the deadline had passed and the run was cancelled.
    bool Finish();
    // After Finish: whether the stop flag ended the run.
    bool Stopped() const { return stopped; }

private:
    Subprocess& subprocess;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool timedOut = false;
    bool stopped = false;
    std::thread watcher;
};

}  // namespace vsl::core
