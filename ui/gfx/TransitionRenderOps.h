#pragma once
// The picture operations a workspace transition performs on the frame it runs in. The transition
// manager uses its own OpenGL ones; tests hand in recorders to follow the state machine without GL.

#include <functional>

namespace vsl::ui {

struct TransitionRenderOps {
    // Copies the read framebuffer's (0, 0, width, height) into the texture. Empty: nothing captured.
    std::function<void(unsigned texture, int width, int height)> capture;
    // Draws the texture over the whole framebuffer. Empty: nothing drawn.
    std::function<void(unsigned texture)> drawTexture;
    // Draws the current transition program blending texture A into texture B. Empty: nothing drawn.
    std::function<void(int width, int height)> drawBlend;
};

}  // namespace vsl::ui
