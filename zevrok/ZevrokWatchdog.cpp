#include "zevrok/ZevrokWatchdog.h"

#include <chrono>

namespace vsl::core {

ZevrokWatchdog::ZevrokWatchdog(Subprocess& run, int timeLimitMs, const std::atomic<bool>* stop) : subprocess(run)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeLimitMs, 0));
    watcher = std::thread([this, deadline, stop] {
        std::unique_lock<std::mutex> lock(mutex);
        // The stop flag is looked at every 50 ms; nothing wakes the watcher for it.
        while (!done) {
            const auto now = std::chrono::steady_clock::now();
            if (stop != nullptr && stop->load()) {
                stopped = true;
            } else if (now >= deadline) {
                timedOut = true;
            } else {
                wake.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
                continue;
            }
            // Under the lock, so that the flags and the cancel cannot cross Finish; repeated, since the
            // run may not have started yet.
            subprocess.Cancel();
            wake.wait_for(lock, std::chrono::milliseconds(50));
        }
    });
}

ZevrokWatchdog::~ZevrokWatchdog()
{
    Finish();
}

bool ZevrokWatchdog::Finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    wake.notify_all();
    if (watcher.joinable()) watcher.join();
    std::lock_guard<std::mutex> lock(mutex);
    return timedOut;
}

}  // namespace vsl::core
