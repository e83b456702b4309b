#include "ui/shell/View.h"
#include "ui/shell/EscapeClose.h"
#include "ui/shell/FirstWindowPlace.h"
#include "ui/shell/RootWindow.h"

#include <imgui_internal.h>

#include <utility>

namespace vsl::ui {

View::View(Info info) : m_info(std::move(info))
{}

void View::Draw()
{
    if (!m_open) return;
    if (isPanelMember && isPanelMember(m_info.identity)) return;
    ImGuiWindowFlags flags = WindowFlags();
    const bool behind = m_quietShow && m_behindFront;
    if (m_quietShow) {
        m_quietShow = false;
        m_behindFront = false;
        flags |= ImGuiWindowFlags_NoFocusOnAppearing;
    }
    if (m_focusRequested) {
        m_focusRequested = false;
        ImGui::SetNextWindowFocus();
    }
    ImGui::SetNextWindowSize(m_info.firstSize, ImGuiCond_FirstUseEver);
    const std::string title = Title();
    const bool visible = ui::BeginRootWindow(title.c_str(), &m_open, flags);
    // A window of the debugger coming back at start-up opens behind the one that keeps the front
    // (the Amiga's), so a click or a key meant for the machine never lands in it.
    if (behind) FirstWindowPlace::OpenBehindFront(ImGui::GetCurrentWindow());
    if (visible) {
        DrawContents();
        if (ClosesOnEscape() && EscapeClosesWindow()) m_open = false;
    }
    ImGui::End();
}

}  // namespace vsl::ui
