#include "app/WindowPresenter.h"

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <GLFW/glfw3.h>

#include <cstring>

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
    if (m_kept) return 1;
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
    if (whole) {
        glXCopySubBufferMESA(display, drawable, 0, 0, width, height);
    } else {
        // The window system's rectangles start at the bottom left.
        for (const FrameDamage::Rect& r : rects) {
            if (!r.Empty()) glXCopySubBufferMESA(display, drawable, r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        }
    }
    m_kept = true;
}

}  // namespace vsl::core
