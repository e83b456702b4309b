/*
 * Brings up one hidden GL context for the whole test program on first demand, and lets tests draw,
 * read back, compare and save pictures. EnsureGlContext has to succeed before the functions that
 * call GL, since they work on whichever context is current. Pictures go up through UploadTexture
 * and come back through ReadFramebuffer, which ReadTexture reuses by wrapping its texture in a
 * temporary framebuffer. TestCard, Flat, MaxDifference and SavePng work without a context.
 */
#include "tests/gfx/GlTestContext.h"

#include "tests/shell/PrivateXvfb.h"

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace vsl::test {
namespace {

// Owns the X server and the window for the whole test program; torn down at exit.
class GlEnvironment : public ::testing::Environment {
public:
    bool Start(std::string& reason)
    {
        // The first attempt decides for the whole run: after a failure, later calls get the stored
        // reason again instead of another try at starting the server.
        if (m_started) {
            reason = m_reason;
            return m_window != nullptr;
        }
        m_started = true;
        m_reason = Open();
        reason = m_reason;
        return m_window != nullptr;
    }

    void TearDown() override
    {
        // Order matters: the window goes before GLFW, and GLFW before the X server it is connected
        // to.
        if (m_window != nullptr) {
            glfwDestroyWindow(m_window);
            m_window = nullptr;
        }
        if (m_glfw) glfwTerminate();
        m_xvfb.Stop();
    }

private:
    // Returns an empty string on success, otherwise the reason. A failure at any step leaves
    // m_window null, which is what Start tests.
    std::string Open()
    {
        // glfwInit connects to the display, so the server has to be up first.
        if (std::string why = m_xvfb.Start("1280x1024x24"); !why.empty()) return why;

        if (glfwInit() != GLFW_TRUE) return "glfwInit failed";
        // Noted at once, so that TearDown still terminates GLFW when the window can't be created.
        m_glfw = true;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        // The window only carries the context; its 64x64 size sets no limit on pictures, which are
        // drawn into framebuffer objects.
        m_window = glfwCreateWindow(64, 64, "gfx tests", nullptr, nullptr);
        if (m_window == nullptr) return "no OpenGL 3.3 core context";
        glfwMakeContextCurrent(m_window);
        return {};
    }

    bool m_started = false;
    bool m_glfw = false;
    std::string m_reason;
    PrivateXvfb m_xvfb;
    GLFWwindow* m_window = nullptr;
};

// Registered before the tests run so its TearDown ends the server; gtest owns and deletes it.
GlEnvironment* const g_environment =
    static_cast<GlEnvironment*>(::testing::AddGlobalTestEnvironment(new GlEnvironment));

}  // namespace

bool EnsureGlContext(std::string& reason)
{
    return g_environment->Start(reason);
}

OffscreenTarget::OffscreenTarget(int width, int height) : m_width(width), m_height(height)
{
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Null data reserves storage with undefined contents, so a test has to clear or cover the
    // target before reading it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

OffscreenTarget::~OffscreenTarget()
{
    glDeleteFramebuffers(1, &m_framebuffer);
    glDeleteTextures(1, &m_texture);
}

void OffscreenTarget::Bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_width, m_height);
}

// Leaves the default framebuffer bound, so call Bind after this, not before.
bool OffscreenTarget::Complete() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

// The caller owns the returned texture and frees it with DeleteTexture. GL reads width * height *
// 4 bytes, so rgba must hold at least that many.
unsigned UploadTexture(const Picture& picture)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are tightly packed. With an alignment of 8, a picture 3 pixels wide would have its
    // 12-byte rows read as 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void DeleteTexture(unsigned texture)
{
    if (texture != 0) glDeleteTextures(1, &texture);
}

Picture ReadFramebuffer(unsigned framebuffer, int width, int height)
{
    Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    GLint previous = 0;
    // Only the read binding is changed and put back, so a caller's draw framebuffer stays as it
    // was.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return picture;
}

Picture ReadTexture(unsigned texture, int width, int height)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    Picture picture = ReadFramebuffer(framebuffer, width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return picture;
}

Picture TestCard(int width, int height)
{
    Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    static constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                            {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * width + x) * 4];
            // The frame is two pixels wide and wins over both halves.
            const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            if (frame) {
                // Row 0 is the bottom, so the bars fill the upper half of the image. At width 64,
                // x = 20 gives 20 * 8 / 64 = 2, the cyan bar.
                p[0] = p[1] = p[2] = 255;
            } else if (y >= height / 2) {
                const auto* bar = kBars[std::min(7, x * 8 / width)];
                p[0] = bar[0];
                p[1] = bar[1];
                p[2] = bar[2];
            } else {
                p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
                p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height / 2 - 1));
                // Blue alternates between 64 and 160 in 8x8 squares: x = 8, y = 0 gives 160, and x
                // = 8, y = 8 gives 64 again.
                p[2] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 96 + 64);
            }
            p[3] = 255;
        }
    }
    return picture;
}

Picture Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Picture picture{width, height, {}};
    picture.rgba.reserve(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) picture.rgba.insert(picture.rgba.end(), {r, g, b, 255});
    return picture;
}

int MaxDifference(const Picture& a, const Picture& b)
{
    // 255 is the largest difference a byte can have, so mismatched sizes fail any smaller
    // tolerance.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 255;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

std::string SavePng(const Picture& picture, const std::string& fileName)
{
    const std::filesystem::path folder = std::filesystem::path(VSL_BINARY_DIR) / "tests" / "gfx-screenshots";
    std::error_code error;
    // The error is not examined here: if the folder can't be made, the write below fails and the
    // result is empty.
    std::filesystem::create_directories(folder, error);
    std::string safeName = fileName;
    std::replace(safeName.begin(), safeName.end(), ' ', '-');
    const std::string path = (folder / safeName).string();
    // stb writes the first row at the top while pictures start at the bottom. The flag is global
    // to stb, so it is reset after the write.
    stbi_flip_vertically_on_write(1);
    const int ok =
        stbi_write_png(path.c_str(), picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4);
    stbi_flip_vertically_on_write(0);
    return ok != 0 ? path : std::string();
}

}  // namespace vsl::test
