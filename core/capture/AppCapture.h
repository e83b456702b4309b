#pragma once
// A picture of the program's own window for the tools: a tool posts a request, the main loop
// services it once per rendered frame (after all drawing, before the swap) by reading the back
// buffer, cropping, scaling down and encoding a PNG, and the tool takes the result on a later call.
// One request and one result at a time.
//
// States: idle -> (Request) waiting, counting delayFrames down in Service -> due -> (Service) done,
// a result stored -> (Take) idle. Request while done drops the untaken result; Take of a request
// that no frame serviced for more than 8 s answers a failure and returns to idle.
//
// Threading: Service on the thread that owns the OpenGL context; Request, Take and HasPending from
// any thread. One mutex guards the state and is not held while pixels are read or encoded.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct UiCaptureRequest {
    bool wholeWindow = true;  // false: the rectangle below, in interface units
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    int32_t maxWidth = 0;     // 0 or less: never scaled down
    int32_t delayFrames = 0;  // rendered frames to let pass first
};

struct UiCaptureResult {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> png;  // 8-bit RGB
    int32_t width = 0;
    int32_t height = 0;
    int32_t sourceWidth = 0;  // the cropped area before scaling
    int32_t sourceHeight = 0;
    bool downscaled = false;
};

class AppCapture {
public:
    using Clock = std::chrono::steady_clock;
    // Reads w x h pixels whose lower left corner is (x, y) in framebuffer rows counted from the
    // bottom, as packed RGB rows bottom row first, into rgb (3 * w * h bytes, zero-filled).
    using PixelReader = std::function<void(int x, int y, int w, int h, uint8_t* rgb)>;

    static constexpr std::chrono::seconds kGiveUp{8};

    // False while a request is pending (the pending one is kept).
    bool Request(const UiCaptureRequest& request);
    bool HasPending() const;
    // The finished result, a time-out failure, or nothing yet.
    std::optional<UiCaptureResult> Take();
    // Once per rendered frame: framebuffer size in pixels, display size in interface units.
    void Service(int framebufferWidth, int framebufferHeight, float displayWidth, float displayHeight,
                 const PixelReader& read);

    // The clock Take judges the time-out by (tests move it).
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

private:
    mutable std::mutex m_mutex;
    UiCaptureRequest m_request;
    bool m_pending = false;
    std::optional<UiCaptureResult> m_result;
    Clock::time_point m_requestedAt{};
};

}  // namespace vsl::core
