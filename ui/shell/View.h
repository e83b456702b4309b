#pragma once
// What every window of the program shares: the open flag the View menu and workspaces toggle, the
// "label###identity" title, a quiet first show for windows restored at start-up, a focus request,
// and the choice between drawing as a window of its own and being drawn as a panel's tab. A
// concrete window supplies only its body (DrawContents) and the facts about itself (Info).
//
// Draw is the one place that calls Begin and End for a view, so no window can forget the End, the
// focus request or the panel check.
//
// Owned by the ViewRegistry the view is added to. UI thread only.

#include <imgui.h>

#include <functional>
#include <string>
#include <utility>

namespace vsl::ui {

class View {
public:
    // The facts the menu, the workspaces and the tools read of a window.
    struct Info {
        std::string name;      // the View menu's row, and the key its open flag is saved under
        std::string identity;  // after "###" in the title; never changes
        std::string label;     // the visible title, an icon glyph first when it has one
        std::string group;     // the menu group of a window the program's table does not list
        std::string icon;      // the menu row's icon (UTF-8), or empty
        // Its size the first time it ever opens; where it opens is FirstWindowPlace's choice.
        ImVec2 firstSize{600.0f, 300.0f};
    };

    explicit View(Info info);
    virtual ~View() = default;

    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Begin, DrawContents, End while open; nothing while closed or while a panel hosts the body.
    void Draw();
    // The body only: the window's own Draw calls it, and so does a panel showing it as a tab.
    virtual void DrawContents() = 0;

    // Shown from the next frame on, taking focus as a new window does.
    void Open() { m_open = true; }
    // Shown from the next frame on without taking focus (start-up restore of a saved open flag);
    // `behindFront`: behind the window kept in front (the Amiga's), which its body would cover.
    void Restore(bool behindFront = false)
    {
        m_open = true;
        m_quietShow = true;
        m_behindFront = behindFront;
    }
    void Close() { m_open = false; }
    bool IsOpen() const { return m_open; }
    // The flag the menu's toggle and the workspace layouts write; lives as long as the view.
    bool* OpenFlag() { return &m_open; }
    // Opens the window and brings it to the front on its next Draw.
    void Focus()
    {
        m_open = true;
        m_focusRequested = true;
    }

    const Info& GetInfo() const { return m_info; }
    const std::string& Identity() const { return m_info.identity; }
    // "label###identity".
    std::string Title() const { return m_info.label + "###" + m_info.identity; }

    // True while a panel draws this window's body as one of its tabs; set by the registry. Empty:
    // the window is never a panel's member.
    std::function<bool(const std::string& identity)> isPanelMember;

protected:
    // A window whose title follows what it shows (the identity stays).
    void SetLabel(std::string label) { m_info.label = std::move(label); }
    // Window flags of this window on top of the base's own.
    virtual ImGuiWindowFlags WindowFlags() const { return ImGuiWindowFlags_None; }
    // A tool window that Escape closes while it has the focus.
    virtual bool ClosesOnEscape() const { return false; }

private:
    Info m_info;
    bool m_open = false;
    bool m_quietShow = false;
    bool m_behindFront = false;
    bool m_focusRequested = false;
};

}  // namespace vsl::ui
