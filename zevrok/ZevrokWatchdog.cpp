#include "zevrok/ZevrokWatchdog.h"

#include <chrono>

namespace vsl::core {

ZevrokWatchdog::ZevrokWatchdog(Subprocess& run, int timeLimitMs) : subprocess(run)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeLimitMs, 0));
    watcher = std::thread([this, deadline] {
        std::unique_lock<std::mutex> lock(mutex);
        if (wake.wait_until(lock, deadline, [this] { return done; })) return;
        // Under the lock, so that the flag and the cancel cannot cross Finish.
        timedOut = true;
        subprocess.Cancel();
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
