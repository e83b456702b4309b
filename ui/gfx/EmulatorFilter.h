#pragma once
// Renders the emulator's frame through a monitor-imitating GLSL program (curvature, glow, colour
// grade, scanlines, RGB mask, vignette) into a texture of its own, at the size the picture is shown.
//
// Owned by the emulator view, which calls Apply once a frame while a group is on and shows the raw
// frame when Apply returns 0. GL resources are created on first use; a failure to create them is
// final. Apply leaves the bound framebuffer, the viewport and the scissor, depth and blend switches
// as it found them.
//
// Threading: UI thread only, with the GL context current (destruction included).

#include "ui/gfx/EmulatorFilterParams.h"

namespace vsl::ui {

class EmulatorFilter {
public:
    EmulatorFilter() = default;
    ~EmulatorFilter();
    EmulatorFilter(const EmulatorFilter&) = delete;
    EmulatorFilter& operator=(const EmulatorFilter&) = delete;

    // True when the GL resources exist or were just created; false when creating them failed, now or
    // before.
    bool EnsureInit();

    // The filtered picture as a texture name, or 0 (bad arguments, no GL resources, incomplete
    // framebuffer). Row 0 of the source lands in row 0 of the result.
    unsigned Apply(unsigned sourceTexture, int sourceWidth, int sourceHeight, int outputWidth, int outputHeight,
                   const EmulatorFilterParams& params);

    // A linked program from the two stages, or 0 (errors logged).
    unsigned CompileProgram(const char* vertexSource, const char* fragmentSource);

    bool ready = false;
    bool initFailed = false;
    unsigned framebuffer = 0;
    unsigned outputTexture = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    unsigned quadVao = 0;
    unsigned quadVbo = 0;
    unsigned sampler = 0;
    unsigned program = 0;

private:
    struct Locations {
        int texture = -1;
        int srcRes = -1;
        int outRes = -1;
        int scanline = -1;
        int mask = -1;
        int glow = -1;
        int curve = -1;
        int vignette = -1;
        int gamma = -1;
        int contrast = -1;
        int saturation = -1;
        int warmth = -1;
    };

    // (Re)allocates the output when its size changes; false when the framebuffer is incomplete
    // (the size is then forgotten so the next call tries again). May leave our framebuffer bound.
    bool EnsureOutputSize(int width, int height);

    Locations m_loc;
};

}  // namespace vsl::ui
