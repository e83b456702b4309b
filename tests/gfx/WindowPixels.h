#pragma once
// The pixels a shown GLFW window has on its X server, read back with XGetImage: what the user sees,
// whatever the window's OpenGL back buffer holds. Kept apart from the other GL tests' sources, which
// share their batches, so that the X headers' names and macros stay here.

#include "tests/gfx/GlTestContext.h"

struct GLFWwindow;

namespace vsl::test {

class WindowPixels {
public:
    // The window's top-left width x height pixels as RGBA8 (alpha 255), rows bottom-up as GL stores
    // them; an empty picture when the server gives none.
    static Picture Read(GLFWwindow* window, int width, int height);
};

}  // namespace vsl::test
