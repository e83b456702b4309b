#pragma once
// The read gate between the UI thread, which runs and changes the machine, and the GDB server's network
// thread, which may read registers and memory itself while the machine stands between two frames, and
// step it itself while it stands paused there. The gate is the machine's lock: the UI thread holds it
// (closed) while it runs frames, draws the windows that read the machine or answers anything that may
// change it, and opens it when that work is done (while the picture is presented and while the loop
// waits for events); Close returns only once a read or a change in progress has ended, and none starts
// while the gate is closed. What the UI thread does between Close and the next Open therefore never
// meets the network thread, and what the network thread did is whole when the UI thread next looks.
//
// Threading: Open and Close on the UI thread; the reads on any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace vsl::core {

class GdbReadGate {
public:
    // UI thread: no read runs from here until the next Open (one in progress ends first).
    void Close();
    // UI thread: reads may run (`machine`: a machine exists to read; `paused`: it is paused).
    void Open(bool machine, bool paused);
    // UI thread: as Open, for one read or change only: the gate stands closed again once it has run.
    void OpenForOne(bool machine, bool paused);

    // Network thread: waits up to `wait` for the gate to open while a machine exists, then runs `read`
    // holding it; false when it stayed closed or no machine exists.
    bool ReadBetweenFrames(const std::function<void()>& read, std::chrono::milliseconds wait);
    // Network thread: waits up to `wait` for the gate to open while a machine exists, then, when the
    // machine was paused as it opened, runs `change` (which may step the machine) holding it; false
    // (nothing run) when it stayed closed, no machine exists or the machine runs.
    bool ChangeWhilePaused(const std::function<void()>& change, std::chrono::milliseconds wait);
    // Runs `read` at once on `uiThread` or on the thread that holds the gate for ReadBetweenFrames;
    // elsewhere once the gate is open (waiting up to `wait`; false when it stays closed).
    bool Gated(const std::function<void()>& read, std::thread::id uiThread, std::chrono::milliseconds wait) const;

    // The machine was paused when the gate last opened, and the gate is still open.
    bool PausedForReads() const { return m_pausedForReads.load(); }

    // Any thread: the network thread's reads and changes waiting at the closed gate now, and how many
    // of them have run holding it so far (so the UI thread can see GDB's next packet arrive).
    int ReadsWaiting() const { return m_readsWaiting.load(); }
    int ChangesWaiting() const { return m_changesWaiting.load(); }
    uint64_t Passes() const { return m_passes.load(); }

private:
    // Waits up to `wait` for the gate to open while a machine exists, counted in `waiting` meanwhile.
    void WaitForOpen(std::unique_lock<std::mutex>& lock, std::atomic<int>& waiting, std::chrono::milliseconds wait);
    // Holding the lock: a read or change has run.
    void Passed();
    // Opens the gate (to every packet, or to the first only) while a machine exists.
    void OpenGate(bool machine, bool paused, bool forOne);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open = false;
    // The gate closes behind the next read or change.
    bool m_forOne = false;
    // A machine existed when the gate last opened (the gate then opens again at the next frame's end).
    bool m_machine = false;
    // The thread that holds the gate open for a read between frames.
    std::atomic<std::thread::id> m_holder{};
    std::atomic<bool> m_pausedForReads{false};
    std::atomic<int> m_readsWaiting{0};
    std::atomic<int> m_changesWaiting{0};
    std::atomic<uint64_t> m_passes{0};
};

}  // namespace vsl::core
