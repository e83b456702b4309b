#include "ui/shell/ErrorBox.h"

#include "ui/shell/CentredModal.h"

#include <imgui.h>

namespace vsl::ui {

void ErrorBox::Show(const std::string& message)
{
    m_message = message;
    m_requested = true;
}

void ErrorBox::ShowWhenFree(const std::string& message)
{
    m_pending.push_back(message);
}

void ErrorBox::RaisePending()
{
    if (m_pending.empty()) return;
    // Seen open with the first waiting message: that one has reached the user.
    if (ImGui::IsPopupOpen("Error") && m_message == m_pending.front()) {
        m_pending.erase(m_pending.begin());
        return;
    }
    if (m_requested || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    Show(m_pending.front());
}

std::string ErrorBox::Draw()
{
    if (!BeginCentredModal("Error", m_requested)) return {};
    const float unit = ImGui::GetFontSize() / 16.0f;
    ImGui::Dummy(ImVec2(400.0f * unit, 0.0f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 400.0f * unit);
    ImGui::TextWrapped("%s", m_message.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    // Enter or Escape close the box as OK does: the keys are the box's while it is open. Not on the
    // frame it appears: the Enter that confirmed a refused rename would close its own error at once.
    const bool keyed =
        !ImGui::IsWindowAppearing() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false) ||
                                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false));
    if (ImGui::Button("OK", ImVec2(120.0f * unit, 0)) || keyed) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return m_message;
}

}  // namespace vsl::ui
