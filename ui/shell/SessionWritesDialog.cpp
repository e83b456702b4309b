#include "ui/shell/SessionWritesDialog.h"

#include <imgui.h>

#include <utility>

namespace vsl::ui {

SessionWritesDialog::SessionWritesDialog() : ModalDialog(kTitle, 460.0f)
{}

void SessionWritesDialog::Ask(std::vector<std::string> items, std::function<void(bool)> answer)
{
    if (m_answer) Answer(false);
    m_items = std::move(items);
    m_answer = std::move(answer);
    Arm();
}

void SessionWritesDialog::Answer(bool allowWriting)
{
    // Taken out first: the answer may open another session, which may ask again.
    std::function<void(bool)> answer = std::move(m_answer);
    m_answer = nullptr;
    if (answer) answer(allowWriting);
}

void SessionWritesDialog::DrawContents()
{
    if (!m_answer) {
        Close();
        return;
    }
    // A fixed wrap width: wrapping at the edge of a window that sizes itself to its contents would
    // let the window grow without end.
    const float unit = ImGui::GetFontSize() / 16.0f;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f * unit);
    ImGui::TextWrapped("When this session was saved, its machine could write to:");
    for (const std::string& item : m_items) ImGui::BulletText("%s", item.c_str());
    ImGui::Spacing();
    ImGui::TextWrapped("A session file never gets write access to this computer's files by itself. Keep Read-Only "
                       "restores them read-only (the Amiga's writes are refused); Allow Writing lets the restored "
                       "machine write there as it did.");
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    const float width = 140.0f * unit;
    bool answered = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    bool allow = false;
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    if (ImGui::Button("Keep Read-Only", ImVec2(width, 0.0f))) answered = true;
    ImGui::SameLine();
    if (ImGui::Button("Allow Writing", ImVec2(width, 0.0f))) {
        allow = true;
        answered = true;
    }
    if (!answered) return;
    Close();
    Answer(allow);
}

}  // namespace vsl::ui
