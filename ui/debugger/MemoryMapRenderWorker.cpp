/*
 * Keeps one background thread asleep until a request is queued, renders it with the mutex
 * released, and publishes the picture for the UI thread to collect.
 */
#include "ui/debugger/MemoryMapRenderWorker.h"

namespace vsl::ui {

// The thread member is declared last, so the mutex, condition variable and flags exist before Run
// starts using them.
MemoryMapRenderWorker::MemoryMapRenderWorker() : m_thread([this] { Run(); })
{}

MemoryMapRenderWorker::~MemoryMapRenderWorker()
{
    {
        // Setting the flag under the mutex keeps the worker from missing it between testing the
        // wait condition and falling asleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void MemoryMapRenderWorker::Submit(MemoryMapPicture::RenderRequest request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_request = std::move(request);
        m_pending = true;
    }
    m_wake.notify_one();
}

bool MemoryMapRenderWorker::TakeResult(std::vector<uint8_t>& pixels, int width, int height)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_ready) return false;
    m_ready = false;
    if (m_resultWidth != width || m_resultHeight != height) return false;
    pixels.swap(m_result);
    return true;
}

bool MemoryMapRenderWorker::Busy()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending || m_working || m_ready;
}

void MemoryMapRenderWorker::Run()
{
    for (;;) {
        MemoryMapPicture::RenderRequest request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_pending; });
            if (m_stop) return;
            request = std::move(m_request);
            m_request = {};
            m_pending = false;
            // Changed under the same lock as m_pending, so Busy never sees a gap between a request
            // waiting and being drawn.
            m_working = true;
        }
        std::vector<uint8_t> picture;
        // Drawn without the lock, so Submit and TakeResult do not wait for a picture to finish.
        MemoryMapPicture::RenderRequestPixels(request, picture);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_working = false;
        if (m_stop) return;
        m_result = std::move(picture);
        m_resultWidth = request.outputWidth;
        m_resultHeight = request.outputHeight;
        m_ready = true;
    }
}

}  // namespace vsl::ui
