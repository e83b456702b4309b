#pragma once
// The frame history's packing off the interface thread: a keyframe's or a delta's bytes, copied out,
// are packed (FrameCompressor) on a thread of its own, started with the first job; the history takes
// the finished jobs back on its own thread and swaps the packed bytes in. The jobs are the worker's
// alone while it holds them; nothing of the history is touched from its thread.

#include "core/debug/FrameCompressor.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vsl::core {

class FramePackWorker {
public:
    struct Job {
        uint64_t id = 0;  // the history's number of the entry
        bool keyframe = false;
        std::vector<uint8_t> raw;  // the bytes to pack; released once packed
        size_t rawSize = 0;
        std::vector<uint8_t> packed;  // empty when packing made them no smaller
    };

    FramePackWorker() = default;
    ~FramePackWorker();
    FramePackWorker(const FramePackWorker&) = delete;
    FramePackWorker& operator=(const FramePackWorker&) = delete;

    void Submit(Job&& job);
    // Appends the finished jobs to out, in the order they were given; never waits.
    void TakeFinished(std::vector<Job>& out);
    // Waits until every job given is finished.
    void WaitIdle();
    // Drops the jobs not yet started and those finished but not taken.
    void Drop();
    // The bytes the jobs held hold, waiting, in work or finished.
    uint64_t HeldBytes() const;

private:
    void Run();

    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<Job> waiting;
    std::vector<Job> finished;
    uint64_t heldBytes = 0;
    bool working = false;
    bool stopping = false;
    std::thread thread;
    FrameCompressor compressor;  // the worker thread's alone
    std::vector<uint8_t> room;   // the worker thread's alone
};

}  // namespace vsl::core
