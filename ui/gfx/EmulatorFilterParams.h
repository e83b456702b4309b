#pragma once
// What the emulator picture filter does: four effect groups, each switched on and off on its own,
// with their strengths. A group that is off sends its neutral values, so it leaves the picture alone.

namespace vsl::ui {

struct EmulatorFilterParams {
    // "Scanlines"
    bool scanlinesOn = false;
    float scanline = 0.25f;  // 0..1
    // "CRT Mask + Glow"
    bool crtOn = false;
    float mask = 0.3f;   // 0..1
    float glow = 0.15f;  // 0..0.5
    // "Curvature + Vignette"
    bool curveOn = false;
    float curve = 1.0f;     // 0..2
    float vignette = 1.0f;  // 0..1
    // "Color Grade"
    bool gradeOn = false;
    float gamma = 1.1f;        // 0.5..2
    float contrast = 1.08f;    // 0.5..1.5
    float saturation = 1.15f;  // 0..2
    float warmth = 0.04f;      // -0.2..0.2

    bool AnyOn() const { return scanlinesOn || crtOn || curveOn || gradeOn; }
    bool operator==(const EmulatorFilterParams&) const = default;
};

// The values the filter program receives: each group's strengths when it is on, else neutral ones.
struct EmulatorFilterUniformValues {
    float scanline = 0.0f;
    float mask = 0.0f;
    float glow = 0.0f;
    float curve = 0.0f;
    float vignette = 0.0f;
    float gamma = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    float warmth = 0.0f;

    bool operator==(const EmulatorFilterUniformValues&) const = default;
};

inline EmulatorFilterUniformValues FilterUniformValues(const EmulatorFilterParams& p)
{
    EmulatorFilterUniformValues v;
    if (p.scanlinesOn) v.scanline = p.scanline;
    if (p.crtOn) {
        v.mask = p.mask;
        v.glow = p.glow;
    }
    if (p.curveOn) {
        v.curve = p.curve;
        v.vignette = p.vignette;
    }
    if (p.gradeOn) {
        v.gamma = p.gamma;
        v.contrast = p.contrast;
        v.saturation = p.saturation;
        v.warmth = p.warmth;
    }
    return v;
}

}  // namespace vsl::ui
