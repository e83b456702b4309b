/*
 * Carries one screenshot request from a tool to the render loop and its PNG back. Request stores
 * the order, Service picks it up on a rendered frame, turns the pixels into a top-down image and
 * stores the outcome, and Take hands that out once. Service works on a copy of the request between
 * two short locks, so callers on other threads do not wait for the reading or encoding.
 */
#include "core/capture/AppCapture.h"

#include "core/capture/PngImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vsl::core {

namespace {

// Box-filter average of every source pixel under each output pixel.
std::vector<uint8_t> ScaleDown(const std::vector<uint8_t>& rgb, int w, int h, int outWidth, int outHeight)
{
    std::vector<uint8_t> out(static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight) * 3);
    const float fx = static_cast<float>(w) / static_cast<float>(outWidth);
    const float fy = static_cast<float>(h) / static_cast<float>(outHeight);
    for (int r = 0; r < outHeight; ++r) {
        const int y0 = static_cast<int>(static_cast<float>(r) * fy);
        // Each box ends where the next begins: 5 pixels scaled to 2 give a step of 2.5, so the
        // boxes are 0-1 and 2-4. The max keeps a box at least one pixel wide, which also keeps
        // count below from being zero.
        const int y1 = std::max(std::min(static_cast<int>(static_cast<float>(r + 1) * fy), h), y0 + 1);
        for (int c = 0; c < outWidth; ++c) {
            const int x0 = static_cast<int>(static_cast<float>(c) * fx);
            const int x1 = std::max(std::min(static_cast<int>(static_cast<float>(c + 1) * fx), w), x0 + 1);
            uint64_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + x0) * 3;
                for (int x = x0; x < x1; ++x, row += 3)
                    for (int k = 0; k < 3; ++k) sum[k] += row[k];
            }
            const uint64_t count = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
            uint8_t* dest = out.data() + (static_cast<size_t>(r) * static_cast<size_t>(outWidth) + c) * 3;
            for (int k = 0; k < 3; ++k) dest[k] = static_cast<uint8_t>(sum[k] / count);
        }
    }
    return out;
}

}  // namespace

bool AppCapture::Request(const UiCaptureRequest& request)
{
    std::lock_guard lock(m_mutex);
    if (m_pending) return false;
    m_request = request;
    m_pending = true;
    m_result.reset();
    // The time-out runs from here, so the frames spent on delayFrames count towards it too.
    m_requestedAt = now();
    return true;
}

bool AppCapture::HasPending() const
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

std::optional<UiCaptureResult> AppCapture::Take()
{
    std::lock_guard lock(m_mutex);
    if (m_result) {
        std::optional<UiCaptureResult> taken = std::move(m_result);
        // Moving out of an optional leaves it engaged; without the reset the next Take would
        // return an emptied result.
        m_result.reset();
        return taken;
    }
    // No timer runs: an overdue request stays pending until a Take notices it, and Request refuses
    // new ones until then.
    if (m_pending && now() - m_requestedAt > kGiveUp) {
        m_pending = false;
        UiCaptureResult failed;
        failed.error = "the application did not render a frame within 8s, so there was nothing to capture (is the "
                       "window minimised?)";
        return failed;
    }
    return std::nullopt;
}

void AppCapture::Service(int framebufferWidth, int framebufferHeight, float displayWidth, float displayHeight,
                         const PixelReader& read)
{
    UiCaptureRequest request;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending) return;
        // Counted down in the stored request, hence under the lock. A delay of 2 lets two calls
        // pass and captures on the third.
        if (m_request.delayFrames > 0) {
            --m_request.delayFrames;
            return;
        }
        request = m_request;
    }
    UiCaptureResult result;
    if (framebufferWidth < 1 || framebufferHeight < 1) {
        result.error = "application framebuffer has no size (window minimised?)";
    } else {
        // Pixels per interface unit: a 2560-pixel framebuffer shown as 1280 units gives 2. A
        // display size of zero falls back to 1.
        const float sx = displayWidth > 0 ? static_cast<float>(framebufferWidth) / displayWidth : 1.0f;
        const float sy = displayHeight > 0 ? static_cast<float>(framebufferHeight) / displayHeight : 1.0f;
        int left = 0, top = 0, w = framebufferWidth, h = framebufferHeight;
        if (!request.wholeWindow) {
            // The corner is clamped onto the framebuffer and the size to what remains, so even a
            // rectangle wholly outside yields at least one pixel. At scale 2, x 10.3 becomes 20
            // and width 5.2 becomes 11.
            left = std::clamp(static_cast<int>(std::floor(request.x * sx)), 0, framebufferWidth - 1);
            top = std::clamp(static_cast<int>(std::floor(request.y * sy)), 0, framebufferHeight - 1);
            w = std::min(std::max(static_cast<int>(std::ceil(request.width * sx)), 1), framebufferWidth - left);
            h = std::min(std::max(static_cast<int>(std::ceil(request.height * sy)), 1), framebufferHeight - top);
        }
        const size_t rowBytes = static_cast<size_t>(w) * 3;
        std::vector<uint8_t> bottomUp(rowBytes * static_cast<size_t>(h), 0);
        // The reader counts rows from the bottom: with a height of 600, top 100 and h 200 it
        // starts at row 300. Without a reader the buffer stays zero and the picture is black.
        if (read) read(left, framebufferHeight - top - h, w, h, bottomUp.data());
        std::vector<uint8_t> rgb(bottomUp.size());
        // PNG rows run from the top down, so the row order is reversed here.
        for (int row = 0; row < h; ++row)
            std::memcpy(rgb.data() + static_cast<size_t>(row) * rowBytes,
                        bottomUp.data() + static_cast<size_t>(h - 1 - row) * rowBytes, rowBytes);
        result.sourceWidth = w;
        result.sourceHeight = h;
        result.width = w;
        result.height = h;
        if (request.maxWidth > 0 && request.maxWidth < w) {
            // Keeps the proportions: 1600 x 900 with maxWidth 800 becomes 800 x 450. A very flat
            // area still keeps one row.
            const int nh = std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * request.maxWidth / w)));
            rgb = ScaleDown(rgb, w, h, request.maxWidth, nh);
            result.width = request.maxWidth;
            result.height = nh;
            result.downscaled = true;
        }
        result.ok = EncodePng(rgb.data(), result.width, result.height, result.png) && !result.png.empty();
        if (!result.ok) result.error = "PNG encode failed";
    }
    // The flag and the result change under one lock, so Take cannot find the request gone but its
    // result not yet there. Failures pass through here too and end the request.
    std::lock_guard lock(m_mutex);
    m_pending = false;
    m_result = std::move(result);
}

}  // namespace vsl::core
