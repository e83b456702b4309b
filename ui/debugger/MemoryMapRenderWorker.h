#pragma once
// Renders memory map pictures off the UI thread. The UI thread hands in requests (the newest replaces
// one the worker has not taken yet) and takes finished pictures; it never waits for one.
//
// Threads: the owner's thread calls Submit and TakeResult; one worker thread renders.
// The mutex guards the stop, pending and ready flags, the pending request and the result.
// States of the worker: idle (waiting) -> rendering (a request taken) -> idle (result published);
// stopping is seen before taking a request and before publishing, so a picture being rendered at
// shutdown is dropped.

#include "ui/debugger/MemoryMapPicture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vsl::ui {

class MemoryMapRenderWorker {
public:
    MemoryMapRenderWorker();
    ~MemoryMapRenderWorker();
    MemoryMapRenderWorker(const MemoryMapRenderWorker&) = delete;
    MemoryMapRenderWorker& operator=(const MemoryMapRenderWorker&) = delete;

    // Queues a request, replacing one still waiting, and wakes the worker.
    void Submit(MemoryMapPicture::RenderRequest request);
    // Swaps the newest finished picture into pixels when it is width x height; false when none is
    // ready or it has another size (it is then dropped).
    bool TakeResult(std::vector<uint8_t>& pixels, int width, int height);
    // A request waits, is being drawn, or its picture waits to be taken: frames must go on until it
    // is shown (the interface sleeps between events while the machine is paused).
    bool Busy();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_pending = false;
    bool m_ready = false;
    bool m_working = false;
    MemoryMapPicture::RenderRequest m_request;
    std::vector<uint8_t> m_result;
    int m_resultWidth = 0, m_resultHeight = 0;
    std::thread m_thread;
};

}  // namespace vsl::ui
