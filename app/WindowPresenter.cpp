#include "app/WindowPresenter.h"

#include "platform/X11ErrorHandlers.h"

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <GLFW/glfw3.h>

#include <cstring>
#include <utility>

namespace vsl::core {

namespace {

// Mesa's software rasterisers, which draw and copy every pixel on the processor.
bool SoftwareRenderer()
{
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr) return false;
    return std::strstr(renderer, "llvmpipe") != nullptr || std::strstr(renderer, "softpipe") != nullptr ||
           std::strstr(renderer, "swrast") != nullptr;
}

}  // namespace

std::vector<FrameDamage::Rect> WindowPresenter::CopiedRects(std::vector<FrameDamage::Rect> changed)
{
    return FrameDamage::JoinNear(std::move(changed), kSparePixels);
}

WindowPresenter::WindowPresenter(GLFWwindow* window) : m_window(window)
{
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr || glXGetCurrentDrawable() == 0) return;
    const int screen = DefaultScreen(display);
    m_toldAge = epoxy_has_glx_extension(display, screen, "GLX_EXT_buffer_age");
    m_copiesParts = SoftwareRenderer() && epoxy_has_glx_extension(display, screen, "GLX_MESA_copy_sub_buffer");
}

int WindowPresenter::BackBufferAge() const
{
    if (m_kept) {
        // A kept frame of another size is not the window's picture any more.
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(m_window, &width, &height);
        return width == m_presentedWidth && height == m_presentedHeight ? 1 : 0;
    }
    if (!m_toldAge) return 0;
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0) return 0;
    unsigned int age = 0;
    glXQueryDrawable(display, drawable, GLX_BACK_BUFFER_AGE_EXT, &age);
    return static_cast<int>(age);
}

void WindowPresenter::Present(const std::vector<FrameDamage::Rect>& rects, bool whole)
{
    Display* display = m_copiesParts ? glXGetCurrentDisplay() : nullptr;
    const GLXDrawable drawable = display != nullptr ? glXGetCurrentDrawable() : 0;
    if (drawable == 0) {
        glfwSwapBuffers(m_window);
        m_kept = false;
        return;
    }
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(m_window, &width, &height);
    if (width != m_presentedWidth || height != m_presentedHeight) {
        m_presentedWidth = width;
        m_presentedHeight = height;
        m_framesAtSize = 0;
    }
    if (const unsigned long errors = platform::X11ErrorHandlers::ErrorCount(); errors != m_errorsSeen) {
        m_errorsSeen = errors;
        m_framesAtSize = 0;
    }
    if (m_framesAtSize < kSettlingFrames) {
        ++m_framesAtSize;
        glfwSwapBuffers(m_window);
        m_kept = false;
        return;
    }
    if (whole) {
        glXCopySubBufferMESA(display, drawable, 0, 0, width, height);
    } else {
        // The window system's rectangles start at the bottom left.
        for (const FrameDamage::Rect& r : m_copyEachRect ? rects : CopiedRects(rects)) {
            if (!r.Empty()) glXCopySubBufferMESA(display, drawable, r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        }
    }
    m_kept = true;
    // A copy the server refused (the window's size changed again before we heard of it) showed
    // nothing: the next frames are drawn and swapped whole.
    if (platform::X11ErrorHandlers::ErrorCount() != m_errorsSeen) {
        m_errorsSeen = platform::X11ErrorHandlers::ErrorCount();
        m_framesAtSize = 0;
        m_kept = false;
    }
}

}  // namespace vsl::core
