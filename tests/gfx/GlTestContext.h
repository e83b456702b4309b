#pragma once
// A real OpenGL 3.3 core context for tests: a private Xvfb server (started once per test program)
// and a hidden GLFW window. Pictures are drawn into framebuffer objects and read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::test {

// Makes the shared context current; false (with a reason) when there is no X server or GL 3.3.
bool EnsureGlContext(std::string& reason);

// Fixture for tests that need GL: skips when no context can be had.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        if (!EnsureGlContext(reason)) GTEST_SKIP() << reason;
    }
};

// RGBA8 pixels, rows bottom-up as GL stores them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A framebuffer object with an RGBA8 colour texture; deleted with the object.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    void Bind() const;  // as draw and read framebuffer, with a matching viewport
    unsigned Framebuffer() const { return m_framebuffer; }
    unsigned Texture() const { return m_texture; }
    bool Complete() const;

private:
    unsigned m_framebuffer = 0;
    unsigned m_texture = 0;
    int m_width;
    int m_height;
};

// A texture holding the picture (nearest sampling, clamped).
unsigned UploadTexture(const Picture& picture);
void DeleteTexture(unsigned texture);
// Reads the colour texture of the given framebuffer.
Picture ReadFramebuffer(unsigned framebuffer, int width, int height);
Picture ReadTexture(unsigned texture, int width, int height);

// A colourful test card: smooth gradients, a grid of saturated bars and a white frame.
Picture TestCard(int width, int height);
// A flat picture of one colour.
Picture Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b);

// Largest difference of any channel between two same-sized pictures (255 when the sizes differ).
int MaxDifference(const Picture& a, const Picture& b);

// Writes a PNG (top row first) into the build's test folder; returns its path or "" on failure.
std::string SavePng(const Picture& picture, const std::string& fileName);

}  // namespace vsl::test
