#pragma once
// A one-way signal from the thread that lets a live device go to the thread that talks to it: once
// raised it stays raised, and its descriptor reads as ready, so a wait on the device's port that also
// polls `Fd()` returns at once instead of waiting out a slow device.
//
// Threads: `Raise` from any thread; `Raised` and `Fd` from any thread.

#include <atomic>

namespace vsl::builtin {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void Raise();
    bool Raised() const { return raised_.load(); }
    // Readable once raised; -1 when the system gave no descriptor (then only `Raised` tells).
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> raised_{false};
};

}  // namespace vsl::builtin
