#pragma once
// One loaded workspace-transition program and what it is called.

#include <string>

namespace vsl::ui {

struct TransitionShader {
    unsigned program = 0;
    // Uniform locations; -1 when the program does not use the uniform.
    int progressLocation = -1;    // uProgress, float 0..1
    int resolutionLocation = -1;  // uResolution, framebuffer size in pixels
    int textureALocation = -1;    // uTextureA, the old picture (unit 0)
    int textureBLocation = -1;    // uTextureB, the new picture (unit 1)
    int timeLocation = -1;        // uTime, seconds since the transition started
    std::string name;
    std::string author;  // may be empty
};

}  // namespace vsl::ui
