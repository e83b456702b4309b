/*
 * Uses one mutex both for the gate's state and as the hold on the machine: callbacks run with it
 * locked, so Close blocks until a running one returns. Waiters sleep on a condition variable that
 * OpenGate signals. ReadBetweenFrames and ChangeWhilePaused use up an opening made for one; Gated
 * leaves it open.
 */
#include "app/GdbReadGate.h"

namespace vsl::core {

void GdbReadGate::Close()
{
    std::lock_guard lock(m_mutex);
    // m_machine keeps its value, so a read arriving now waits for the next opening instead of
    // failing at once.
    m_open = false;
    m_forOne = false;
    m_pausedForReads = false;
}

void GdbReadGate::Open(bool machine, bool paused)
{
    OpenGate(machine, paused, false);
}

void GdbReadGate::OpenForOne(bool machine, bool paused)
{
    OpenGate(machine, paused, machine);
}

void GdbReadGate::OpenGate(bool machine, bool paused, bool forOne)
{
    {
        std::lock_guard lock(m_mutex);
        m_open = machine;
        m_forOne = forOne;
        m_machine = machine;
        m_pausedForReads = machine && paused;
    }
    // Sent without a machine too, so that WaitForOpen gives up early.
    m_changed.notify_all();
}

void GdbReadGate::Passed()
{
    ++m_passes;
    if (!m_forOne) return;
    m_open = false;
    m_forOne = false;
    m_pausedForReads = false;
}

void GdbReadGate::WaitForOpen(std::unique_lock<std::mutex>& lock, std::atomic<int>& waiting,
                              std::chrono::milliseconds wait)
{
    if (m_open) return;
    ++waiting;
    m_changed.wait_for(lock, wait, [this] { return m_open || !m_machine; });
    --waiting;
}

bool GdbReadGate::ReadBetweenFrames(const std::function<void()>& read, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    if (!m_machine) return false;
    WaitForOpen(lock, m_readsWaiting, wait);
    if (!m_open) return false;
    // The mutex is not recursive: a Gated call inside the callback finds its own thread here and
    // skips the lock.
    m_holder = std::this_thread::get_id();
    read();
    m_holder = std::thread::id();
    Passed();
    return true;
}

bool GdbReadGate::ChangeWhilePaused(const std::function<void()>& change, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    if (!m_machine) return false;
    WaitForOpen(lock, m_changesWaiting, wait);
    // Tested after the wait, as the opening that ended it may have found the machine running.
    if (!m_open || !m_pausedForReads.load()) return false;
    m_holder = std::this_thread::get_id();
    change();
    m_holder = std::thread::id();
    Passed();
    return true;
}

bool GdbReadGate::Gated(const std::function<void()>& read, std::thread::id uiThread,
                        std::chrono::milliseconds wait) const
{
    if (std::this_thread::get_id() == uiThread || m_holder.load() == std::this_thread::get_id()) {
        read();
        return true;
    }
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, wait, [this] { return m_open; })) return false;
    read();
    return true;
}

}  // namespace vsl::core
