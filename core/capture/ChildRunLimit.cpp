/*
 * Runs the child on the calling thread while a watchdog thread sleeps on a condition variable
 * until either the run is over or the deadline passes.
 */
#include "core/capture/ChildRunLimit.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vsl::core {

int RunWithTimeout(Subprocess& subprocess, const std::vector<std::string>& arguments,
                   const Subprocess::LineCallback& onLine, int timeoutMs, bool& timedOut)
{
    timedOut = false;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done && std::chrono::steady_clock::now() < deadline) wake.wait_until(lock, deadline);
        if (!done) {
            timedOut = true;
            subprocess.Cancel();
        }
    });
    const int code = subprocess.Run(arguments, onLine);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    wake.notify_all();
    // Joining first makes timedOut final and keeps the locals alive while the watchdog uses them.
    watchdog.join();
    return code;
}

}  // namespace vsl::core
