#pragma once
// A real OpenGL 3.3 window on a private Xvfb with ImGui's GLFW and OpenGL 3 back ends on it: the
// window tests draw a view's ImGui code there, give it input and read back what a user would see.

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include "tests/shell/PrivateXvfb.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vsl::test {

// The back buffer of the current context, top row first, RGBA.
inline std::vector<unsigned char> ReadBackBuffer(int width, int height)
{
    std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    std::vector<unsigned char> flipped(rows.size());
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(&rows[static_cast<size_t>(height - 1 - y) * stride], stride,
                    &flipped[static_cast<size_t>(y) * stride]);
    return flipped;
}

// RGBA pixels, top row first, as a PNG file (its folder made); false when it could not be written.
inline bool SavePng(const std::filesystem::path& file, const std::vector<unsigned char>& pixels, int width, int height)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    return stbi_write_png(file.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

class ImGuiTestWindow {
public:
    // Starts the X server with `screen` ("WxHxD"), opens a width × height window titled `title`, makes an
    // ImGui context (no ini file) whose fonts `fonts` adds, and starts the back ends. Empty once all is
    // up, otherwise why not, for the test to skip with.
    std::string Open(const std::string& screen, int width, int height, const char* title,
                     const std::function<void(ImGuiIO&)>& fonts)
    {
        if (std::string reason = m_display.Start(screen); !reason.empty()) return reason;
        if (glfwInit() != GLFW_TRUE) return "glfwInit failed";
        m_glfw = true;
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        m_window = glfwCreateWindow(width, height, title, nullptr, nullptr);
        if (m_window == nullptr) return "no OpenGL 3.3 window";
        glfwMakeContextCurrent(m_window);
        m_width = width;
        m_height = height;
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        if (fonts) fonts(io);
        ImGui_ImplGlfw_InitForOpenGL(m_window, false);
        ImGui_ImplOpenGL3_Init("#version 330 core");
        m_ready = true;
        return "";
    }
    ~ImGuiTestWindow()
    {
        if (m_ready) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplGlfw_Shutdown();
            ImGui::DestroyContext();
        }
        if (m_window != nullptr) glfwDestroyWindow(m_window);
        if (m_glfw) glfwTerminate();
    }

    GLFWwindow* Window() const { return m_window; }
    std::vector<unsigned char> ReadPixels() const { return ReadBackBuffer(m_width, m_height); }
    // The back buffer as a PNG file, also returned as pixels; the test fails when it cannot be written.
    std::vector<unsigned char> Screenshot(const std::filesystem::path& file) const
    {
        std::vector<unsigned char> pixels = ReadPixels();
        if (!SavePng(file, pixels, m_width, m_height)) ADD_FAILURE() << "could not write " << file;
        return pixels;
    }

private:
    PrivateXvfb m_display;
    GLFWwindow* m_window = nullptr;
    bool m_glfw = false;
    bool m_ready = false;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace vsl::test
