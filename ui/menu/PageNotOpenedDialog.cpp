#include "ui/menu/PageNotOpenedDialog.h"

#include "ui/menu/DialogWidgets.h"

#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

PageNotOpenedDialog::PageNotOpenedDialog() : ModalDialog("Page Not Opened", 0.0f)
{}

void PageNotOpenedDialog::Open(const std::string& url, const std::string& reason)
{
    m_url = url;
    m_reason = reason;
    Arm();
}

void PageNotOpenedDialog::DrawContents()
{
    // As wide as a long address needs, but never wider than the window it sits in.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room = ImGui::GetMainViewport()->WorkSize.x - 2.0f * (style.WindowPadding.x + style.FramePadding.x);
    const float width = std::max(8.0f * ImGui::GetFontSize(), std::min(32.0f * ImGui::GetFontSize(), room));
    ImGui::Dummy(ImVec2(width, 0.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted("The page could not be opened in a browser.");
    ImGui::TextDisabled("%s", m_reason.c_str());
    ImGui::Spacing();
    ImGui::TextUnformatted("Open it by hand at:");
    ImGui::TextWrapped("%s", m_url.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (DialogButton("Copy Address")) ImGui::SetClipboardText(m_url.c_str());
    ImGui::SameLine();
    // Enter and Escape dismiss it, as they do the error box.
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    if (DialogButton("OK") || enter) {
        m_url.clear();
        m_reason.clear();
        Close();
    }
}

}  // namespace vsl::ui
