// menu_check: reads menu paths, one a line ("Disk > Disk Validator", "Emulator > Frame History >
// Record frames"), and finds each in the program's own main menu, drawn in real ImGui frames without
// a window: the pointer is moved over the open menu until the row of that label is hovered, and a row
// that opens a submenu is followed into it. The row of a window or dialog ends the menu part of a
// path: what a path names after it (a tab, a field) is that window's, and is not looked for here.
// A row the program greys is still found; a row it does not draw is not.
//
// It runs in the program's folder (build/bin), as the program does, so that the rows made from the
// files beside the program (New Disk's templates) are there.
//
// Prints one line a path: "found: PATH" or "missing: PATH (no row "LABEL" in MENU)". Exits 0 when
// every path was found, 1 when one was not, 2 when the program could not be set up.
// Usage: menu_check < paths.txt

#include "app/Application.h"
#include "app/HostFrame.h"
#include "app/services/Logger.h"
#include "core/interface/UiInputEvent.h"
#include "core/settings/ProfilePath.h"
#include "tests/layout/HeadlessUi.h"
#include "tests/layout/HoverSeek.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vsl::core::UiInputEvent;

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> SplitPath(const std::string& line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = line.find(" > ", start);
        parts.push_back(Trim(line.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) break;
        start = at + 3;
    }
    return parts;
}

// The labels a guide's word may stand for: as written, and with or without the dots of a row that
// opens a dialog.
std::vector<std::string> Spellings(const std::string& label)
{
    const std::string dots = "...";
    if (label.size() > dots.size() && label.compare(label.size() - dots.size(), dots.size(), dots) == 0) {
        return {label, label.substr(0, label.size() - dots.size())};
    }
    return {label, label + dots};
}

class MenuWalker {
public:
    MenuWalker()
    {
        vsl::core::SetProfileFolder(m_folder.path);
        // A profile is chosen, so the first-start question does not cover the menu bar; the README
        // names the tracker's menu too.
        std::ofstream(m_folder.path / "user_prefs.json") << R"({"screenProfile": "hires", "privateFeatures": true})";
        m_app = std::make_unique<vsl::core::Application>();
        // What the window's start-up would read: the New Disk templates beside the program.
        m_app->ScanDiskTemplates();
        m_host = std::make_unique<vsl::core::HostFrame>(*m_app, false);
        ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
        Frame();
        Frame();
    }
    ~MenuWalker()
    {
        m_host.reset();
        m_app->Shutdown();
        m_app.reset();
        vsl::core::SetProfileFolder({});
    }
    MenuWalker(const MenuWalker&) = delete;
    MenuWalker& operator=(const MenuWalker&) = delete;

    // Empty when the path is there; else the sentence that says where it ends.
    std::string Find(const std::vector<std::string>& path)
    {
        CloseMenus();
        const ImGuiID bar = ImHashStr("##menubar", 0, WindowId("##MainMenuBar"));
        if (!Click("##MainMenuBar", ImHashStr(path[0].c_str(), 0, bar))) {
            return "no menu \"" + path[0] + "\" on the menu bar";
        }
        std::string menu = path[0];
        for (size_t depth = 1; depth < path.size(); ++depth) {
            const std::string popup = MenuWindowName(depth - 1);
            bool found = false;
            for (const std::string& label : Spellings(path[depth])) {
                if (Hover(popup.c_str(), label)) {
                    found = true;
                    break;
                }
            }
            if (!found) return "no row \"" + path[depth] + "\" in " + menu;
            Frame();
            // A row without a submenu opens a window: the rest of the path is inside it.
            if (!Active(MenuWindowName(depth).c_str())) break;
            menu += " > " + path[depth];
        }
        CloseMenus();
        return {};
    }

private:
    // ImGui's name for the window of the menu open at this depth (0: the one the menu bar opened).
    static std::string MenuWindowName(size_t depth)
    {
        std::string name = std::to_string(depth);
        return "##Menu_" + std::string(name.size() < 2 ? 2 - name.size() : 0, '0') + name;
    }

    void Frame()
    {
        m_ui.Frame([&] { m_host->Draw(); }, [&] { m_host->BeforeNewFrame(); });
    }

    void Play(const UiInputEvent& event)
    {
        m_app->GetUiInputInjector().Push(event);
        for (int i = 0; i < 20 && m_app->GetUiInputInjector().Busy(); ++i) Frame();
    }

    void PointerTo(int kind, ImVec2 at)
    {
        UiInputEvent e;
        e.kind = kind;
        e.x = at.x;
        e.y = at.y;
        Play(e);
    }

    static bool Active(const char* windowName)
    {
        const ImGuiWindow* window = ImGui::FindWindowByName(windowName);
        return window != nullptr && window->Active;
    }

    static ImGuiID WindowId(const char* windowName)
    {
        const ImGuiWindow* window = ImGui::FindWindowByName(windowName);
        return window != nullptr ? window->ID : 0;
    }

    // Moves the pointer over the window, row by row, until the item is hovered.
    std::optional<ImVec2> Seek(const char* windowName, const std::function<ImGuiID(ImGuiWindow*)>& idOf)
    {
        return vsl::test::SeekHover(windowName, idOf, [&](ImVec2 at) { PointerTo(UiInputEvent::kMove, at); });
    }

    // A row of a list (New Disk's templates) is drawn under its index's id.
    bool Hover(const char* windowName, const std::string& label)
    {
        return Seek(windowName,
                    [&](ImGuiWindow* w) {
                        const ImGuiID hovered = ImGui::GetCurrentContext()->HoveredId;
                        const ImGuiID plain = ImHashStr(label.c_str(), 0, w->ID);
                        if (hovered == plain) return plain;
                        for (int index = 0; index < kListRows; ++index) {
                            const ImGuiID listed = ImHashStr(label.c_str(), 0, ImHashData(&index, sizeof index, w->ID));
                            if (hovered == listed) return listed;
                        }
                        return plain;
                    })
            .has_value();
    }

    static constexpr int kListRows = 64;

    bool Click(const char* windowName, ImGuiID id)
    {
        const std::optional<ImVec2> at = Seek(windowName, [id](ImGuiWindow*) { return id; });
        if (!at) return false;
        PointerTo(UiInputEvent::kClick, *at);
        return true;
    }

    // A click on the empty desktop below the menus closes them, as a user's would.
    void CloseMenus()
    {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        for (int i = 0; i < 4 && Active("##Menu_00"); ++i) {
            PointerTo(UiInputEvent::kClick, ImVec2(display.x - 80.0f, display.y - 20.0f));
            Frame();
        }
    }

    vsl::test::UiTempFolder m_folder;
    vsl::test::HeadlessUi m_ui;
    std::unique_ptr<vsl::core::Application> m_app;
    std::unique_ptr<vsl::core::HostFrame> m_host;
};

}  // namespace

int main()
{
    // The program's own log lines are not this tool's answer.
    vsl::core::Logger::SetCallback([](vsl::core::LogLevel, const std::string&) {});
    std::vector<std::string> lines;
    for (std::string line; std::getline(std::cin, line);) {
        line = Trim(line);
        if (!line.empty()) lines.push_back(line);
    }
    bool allFound = true;
    try {
        MenuWalker walker;
        for (const std::string& line : lines) {
            const std::string missing = walker.Find(SplitPath(line));
            if (missing.empty()) {
                std::cout << "found: " << line << "\n";
            } else {
                std::cout << "missing: " << line << " (" << missing << ")\n";
                allFound = false;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "menu_check: the program could not be set up: " << error.what() << "\n";
        return 2;
    }
    return allFound ? 0 : 1;
}
