#pragma once
// The frame time the host loop hands to ImGui and the workspace transition.

namespace vsl::core {

class FrameTime {
public:
    FrameTime() = delete;

    static constexpr float kMaxSeconds = 0.1f;
    static constexpr float kFallbackSeconds = 1.0f / 60.0f;

    // A slow frame is not made up (at most 0.1 s); a zero or negative measurement (clock
    // resolution, a clock reset) counts as one 60 Hz frame.
    static float Clamp(double seconds)
    {
        float dt = static_cast<float>(seconds);
        if (dt > kMaxSeconds) return kMaxSeconds;
        if (!(dt > 0.0f)) return kFallbackSeconds;
        return dt;
    }
};

}  // namespace vsl::core
