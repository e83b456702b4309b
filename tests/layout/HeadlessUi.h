#pragma once
// A Dear ImGui context without a window or renderer for layout tests: the key map of the GLFW back
// end (io.KeysDown[] indexed by GLFW key codes), a built font atlas, frames run on demand, and a
// log catcher for the messages a test expects.

#include "app/services/Logger.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace vsl::test {

class HeadlessUi {
public:
    explicit HeadlessUi(ImVec2 display = ImVec2(1280, 720))
    {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        const std::pair<ImGuiKey, int> keys[] = {
            {ImGuiKey_Tab, GLFW_KEY_TAB},
            {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},
            {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
            {ImGuiKey_UpArrow, GLFW_KEY_UP},
            {ImGuiKey_DownArrow, GLFW_KEY_DOWN},
            {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
            {ImGuiKey_Enter, GLFW_KEY_ENTER},
            {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
            {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER},
            {ImGuiKey_Space, GLFW_KEY_SPACE},
            {ImGuiKey_A, GLFW_KEY_A},
            {ImGuiKey_C, GLFW_KEY_C},
            {ImGuiKey_V, GLFW_KEY_V},
            {ImGuiKey_X, GLFW_KEY_X},
        };
        for (const auto& [imguiKey, glfwKey] : keys) {
            io.KeyMap[imguiKey] = glfwKey;
        }
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessUi() { ImGui::DestroyContext(m_context); }
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // One frame: before runs where a platform back end would have started its frame (injected
    // input goes there), then NewFrame, the body, Render.
    void Frame(const std::function<void()>& body, const std::function<void()>& before = {})
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        if (before) {
            before();
        }
        ImGui::NewFrame();
        if (body) {
            body();
        }
        ImGui::Render();
    }

    void Frames(int count, const std::function<void()>& body, const std::function<void()>& before = {})
    {
        for (int i = 0; i < count; ++i) {
            Frame(body, before);
        }
    }

    ImGuiContext* Context() const { return m_context; }

private:
    ImGuiContext* m_context = nullptr;
};

// Collects log lines while alive.
class LogCatcher {
public:
    LogCatcher()
    {
        core::Logger::SetCallback([this](core::LogLevel, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(text);
        });
    }
    ~LogCatcher() { core::Logger::SetCallback({}); }

    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool Contains(const std::string& text) const
    {
        for (const std::string& line : Lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A fresh private folder under the system temp folder, removed at the end.
class UiTempFolder {
public:
    UiTempFolder()
    {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("vsl-layout-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ~UiTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

}  // namespace vsl::test
