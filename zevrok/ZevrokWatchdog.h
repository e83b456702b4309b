#pragma once
// Ends a child program that runs past its time: a thread of its own waits until the run is
// finished or the deadline passes, and then cancels the run's subprocess, which ends the child's
// whole process group.
//
// Threading: made and finished on the thread that runs the child; the watch thread only cancels.
// Finish must be called (the destructor does it) before the subprocess goes.

#include "app/services/Subprocess.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vsl::core {

class ZevrokWatchdog {
public:
    ZevrokWatchdog(Subprocess& subprocess, int timeLimitMs);
    ~ZevrokWatchdog();
    ZevrokWatchdog(const ZevrokWatchdog&) = delete;
    ZevrokWatchdog& operator=(const ZevrokWatchdog&) = delete;

    // Stops watching; true when the deadline had passed and the run was cancelled.
    bool Finish();

private:
    Subprocess& subprocess;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool timedOut = false;
    std::thread watcher;
};

}  // namespace vsl::core
