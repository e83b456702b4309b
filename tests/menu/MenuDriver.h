#pragma once
// Drives the main menu in a Dear ImGui context without a window or renderer: frames are built and
// ended, mouse and keys are written into ImGuiIO as the GLFW back end does (GLFW key codes), and
// items are found by moving the mouse over a window until ImGui reports the wanted item hovered.

#include "ui/menu/MainLayout.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace vsl::test {

class MenuDriver {
public:
    explicit MenuDriver(std::function<void()> body = {}) : m_body(std::move(body))
    {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
        io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
        io.Fonts->Build();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.MousePos = ImVec2(-1000, -1000);
    }
    ~MenuDriver() { ImGui::DestroyContext(m_context); }
    MenuDriver(const MenuDriver&) = delete;
    MenuDriver& operator=(const MenuDriver&) = delete;

    void SetBody(std::function<void()> body) { m_body = std::move(body); }
    // Replaces the plain frame (NewFrame, body, Render), e.g. by one with real back ends; it must
    // call the body it is given between NewFrame and Render.
    void SetFrameRunner(std::function<void(const std::function<void()>& body)> runner) { m_runner = std::move(runner); }

    void Frame()
    {
        const auto body = [this] {
            if (m_body) m_body();
        };
        if (m_runner) {
            m_runner(body);
            return;
        }
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) Frame();
    }

    // Holds the modifiers, presses key for one frame, releases everything in the next.
    void Press(int key, bool ctrl = false, bool shift = false, bool alt = false, bool super = false)
    {
        SetModifiers(ctrl, shift, alt, super);
        ImGui::GetIO().KeysDown[key] = true;
        Frame();
        ImGui::GetIO().KeysDown[key] = false;
        SetModifiers(false, false, false, false);
        Frame();
    }
    void SetModifiers(bool ctrl, bool shift, bool alt, bool super)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
        io.KeyAlt = alt;
        io.KeySuper = super;
        io.KeysDown[GLFW_KEY_LEFT_CONTROL] = ctrl;
        io.KeysDown[GLFW_KEY_LEFT_SHIFT] = shift;
        io.KeysDown[GLFW_KEY_LEFT_ALT] = alt;
        io.KeysDown[GLFW_KEY_LEFT_SUPER] = super;
    }

    void Click(ImVec2 at)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }

    static ImGuiWindow* Window(const char* name) { return ImGui::FindWindowByName(name); }
    // The popup window of the menu at depth level (0: a menu of the bar, 1: its submenu ...).
    static std::string MenuWindowName(int level)
    {
        char name[16];
        ImFormatString(name, sizeof(name), "##Menu_%02d", level);
        return name;
    }
    static ImGuiID IdIn(ImGuiWindow* window, const char* label) { return ImHashStr(label, 0, window->ID); }
    static ImGuiID IdIn(ImGuiWindow* window, int pushedId, const char* label)
    {
        return ImHashStr(label, 0, ImHashData(&pushedId, sizeof(pushedId), window->ID));
    }

    // Moves the mouse over window until id is hovered; true with the mouse left there.
    bool Hover(const char* windowName, const std::function<ImGuiID(ImGuiWindow*)>& idOf)
    {
        ImGuiWindow* window = Window(windowName);
        if (window == nullptr || !window->Active) return false;
        const ImVec2 min = window->Pos;
        const ImVec2 max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
        const bool horizontal = window->Size.x > 4 * window->Size.y;
        const float stepX = horizontal ? 4.0f : 24.0f;
        for (float y = min.y + 2; y < max.y; y += horizontal ? 8.0f : 3.0f) {
            for (float x = min.x + 6; x < max.x; x += stepX) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                window = Window(windowName);
                if (window == nullptr || !window->Active) return false;
                if (ImGui::GetCurrentContext()->HoveredId == idOf(window)) return true;
            }
        }
        return false;
    }
    bool ClickItem(const char* windowName, const std::function<ImGuiID(ImGuiWindow*)>& idOf)
    {
        if (!Hover(windowName, idOf)) return false;
        Click(ImGui::GetIO().MousePos);
        return true;
    }
    bool ClickLabel(const char* windowName, const char* label)
    {
        return ClickItem(windowName, [label](ImGuiWindow* w) { return IdIn(w, label); });
    }
    bool ClickLabel(const std::string& windowName, const char* label) { return ClickLabel(windowName.c_str(), label); }
    // Opens a menu of the main menu bar by clicking its title.
    bool OpenMenu(const char* title)
    {
        return ClickItem("##MainMenuBar",
                         [title](ImGuiWindow* w) { return ImHashStr(title, 0, ImHashStr("##menubar", 0, w->ID)); });
    }

    // Whether a popup with this window name is open now.
    static bool PopupOpen(const char* name)
    {
        for (const ImGuiPopupData& popup : ImGui::GetCurrentContext()->OpenPopupStack) {
            if (popup.Window != nullptr && std::string(popup.Window->Name) == name) return true;
        }
        return false;
    }

private:
    ImGuiContext* m_context = nullptr;
    std::function<void()> m_body;
    std::function<void(const std::function<void()>&)> m_runner;
};

}  // namespace vsl::test
