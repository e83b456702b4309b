/*
 * Packs jobs one at a time, in the order given, on a single background thread. Submit queues a
 * job, Run packs it with the lock released, and TakeFinished hands it back. One mutex guards the
 * queues, the flags and heldBytes; the compressor and its room are used by Run alone.
 */
#include "core/debug/FramePackWorker.h"

#include <utility>

namespace vsl::core {

namespace {

uint64_t JobBytes(const FramePackWorker::Job& job)
{
    return job.raw.capacity() + job.packed.capacity();
}

}  // namespace

// A job being packed is completed before join returns; those still waiting are discarded unpacked.
FramePackWorker::~FramePackWorker()
{
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

void FramePackWorker::Submit(Job&& job)
{
    {
        std::lock_guard<std::mutex> held(lock);
        heldBytes += JobBytes(job);
        waiting.push_back(std::move(job));
        // Started under the lock, so two first calls cannot both start a thread; Run waits until
        // Submit releases it.
        if (!thread.joinable()) thread = std::thread([this] { Run(); });
    }
    wake.notify_one();
}

void FramePackWorker::TakeFinished(std::vector<Job>& out)
{
    std::lock_guard<std::mutex> held(lock);
    for (Job& job : finished) {
        heldBytes -= JobBytes(job);
        out.push_back(std::move(job));
    }
    finished.clear();
}

void FramePackWorker::WaitIdle()
{
    std::unique_lock<std::mutex> held(lock);
    // A job in work is in neither list, so an empty queue alone does not mean idle.
    idle.wait(held, [this] { return waiting.empty() && !working; });
}

// A job in work is not stopped and still arrives in finished afterwards, so the taker must be able
// to tell it by its id.
void FramePackWorker::Drop()
{
    std::lock_guard<std::mutex> held(lock);
    for (const Job& job : waiting) heldBytes -= JobBytes(job);
    for (const Job& job : finished) heldBytes -= JobBytes(job);
    waiting.clear();
    finished = std::vector<Job>();
}

uint64_t FramePackWorker::HeldBytes() const
{
    std::lock_guard<std::mutex> held(lock);
    return heldBytes;
}

void FramePackWorker::Run()
{
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        wake.wait(held, [this] { return stopping || !waiting.empty(); });
        if (stopping) return;
        Job job = std::move(waiting.front());
        waiting.pop_front();
        working = true;
        const uint64_t before = JobBytes(job);
        held.unlock();
        const size_t size = compressor.Pack(job.raw.data(), job.raw.size(), room);
        if (size != 0) job.packed.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(size));
        job.raw = std::vector<uint8_t>();
        held.lock();
        // Swaps the job's old charge for its new one: 1000 bytes of raw packed into 300 lower
        // heldBytes by 700.
        heldBytes = heldBytes - before + JobBytes(job);
        finished.push_back(std::move(job));
        working = false;
        if (waiting.empty()) idle.notify_all();
    }
}

}  // namespace vsl::core
