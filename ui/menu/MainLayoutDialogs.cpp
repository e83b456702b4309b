// The menu's dialogs, and the start-up question about the screen profile.

#include "ui/menu/MainLayout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>

namespace vsl::ui {
namespace {

// Opens the question while asked and begins it centred; false when it is not open this frame.
bool BeginQuestion(const char* title, bool ask, float minWidth)
{
    if (ask) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    ImGui::Dummy(ImVec2(minWidth, 0.0f));
    return true;
}

}  // namespace

void MainLayout::DrawDialogs(const DrawContext& context)
{
    m_pathNotFound.Draw();
    m_saveWorkspace.Draw();
    DrawScreenProfileQuestion(context.workspaceMenu);
    m_saveConfiguration.Draw();
    m_renameConfiguration.Draw();
    m_updateConfiguration.Draw();
    m_configurationError.Draw();
    m_newDisk.Draw();
    m_formatDisk.SetAllowed(context.disk.canFormatDisk);
    m_formatDisk.Draw();
}

void MainLayout::DrawLateDialogs()
{
    // One page at a time, and only while no menu or other dialog is open: opening it would close that.
    if (!m_pageNotOpened.IsOpen() && settings.takeOpenFailure &&
        !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId)) {
        if (const std::optional<UrlOpener::Failure> failure = settings.takeOpenFailure()) {
            m_pageNotOpened.Open(failure->url, failure->reason);
            m_framesOwed = kFramesToShowDialog;
        }
    }
    m_pageNotOpened.Draw();
    if (m_framesOwed > 0) --m_framesOwed;
}

void MainLayout::DrawScreenProfileQuestion(const WorkspaceMenuState& workspaces)
{
    const bool suggest = workspaces.suggestProfile && !ImGui::IsPopupOpen("Screen Profile");
    if (BeginQuestion("Screen Profile", suggest, 26.0f * ImGui::GetFontSize())) {
        const bool lores = workspaces.suggestedProfile == core::ScreenProfile::Lores;
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 26.0f * ImGui::GetFontSize());
        ImGui::Text("This screen suits the %s profile.", lores ? "Lores" : "Hires");
        ImGui::Spacing();
        ImGui::TextDisabled("Vislanto keeps separate window layouts and text sizes for large and small screens. "
                            "Switch any time from View > Screen Profile.");
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        ImGui::Spacing();
        const ImVec2 size(8.0f * ImGui::GetFontSize(), 0.0f);
        const core::ScreenProfile first = lores ? core::ScreenProfile::Lores : core::ScreenProfile::Hires;
        const core::ScreenProfile second = lores ? core::ScreenProfile::Hires : core::ScreenProfile::Lores;
        // The keyboard cursor starts on the suggested answer, so Enter (or Space) takes it unless the
        // user moves to the other one first.
        if (ImGui::IsWindowAppearing()) ImGui::GetCurrentContext()->NavDisableHighlight = false;
        const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
        std::optional<core::ScreenProfile> answer;
        for (const core::ScreenProfile profile : {first, second}) {
            if (profile == second) ImGui::SameLine();
            if (ImGui::Button(profile == core::ScreenProfile::Lores ? "Use Lores" : "Use Hires", size))
                answer = profile;
            if (profile == first) ImGui::SetItemDefaultFocus();
            if (enter && !answer && ImGui::IsItemFocused()) answer = profile;
        }
        if (answer) {
            if (workspaces.onSetScreenProfile) workspaces.onSetScreenProfile(*answer);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

}  // namespace vsl::ui
