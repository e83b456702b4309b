#include "ui/shell/FileChangedDialog.h"

#include <imgui.h>

#include <utility>

namespace vsl::ui {

FileChangedDialog::FileChangedDialog() : ModalDialog(kTitle, 420.0f)
{}

void FileChangedDialog::Ask(const std::string& path, std::function<void(Choice)> answer)
{
    if (m_answer) Answer(Choice::Cancel);
    m_path = path;
    m_answer = std::move(answer);
    Arm();
}

void FileChangedDialog::Answer(Choice choice)
{
    // Taken out first: the answer may ask again.
    std::function<void(Choice)> answer = std::move(m_answer);
    m_answer = nullptr;
    if (answer) answer(choice);
}

void FileChangedDialog::DrawContents()
{
    if (!m_answer) {
        Close();
        return;
    }
    // A fixed wrap width: wrapping at the edge of a window that sizes itself to its contents would
    // let the window grow without end.
    const float unit = ImGui::GetFontSize() / 16.0f;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f * unit);
    ImGui::TextWrapped("Another program has changed or replaced this file since it was opened here:");
    ImGui::Spacing();
    ImGui::TextWrapped("%s", m_path.c_str());
    ImGui::Spacing();
    ImGui::TextWrapped("Overwrite replaces that version with this one; Save As keeps both.");
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    const float width = 110.0f * unit;
    Choice choice = Choice::Cancel;
    bool answered = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    if (ImGui::Button("Overwrite", ImVec2(width, 0.0f))) {
        choice = Choice::Overwrite;
        answered = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Save As...", ImVec2(width, 0.0f))) {
        choice = Choice::SaveAs;
        answered = true;
    }
    ImGui::SameLine();
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    if (ImGui::Button("Cancel", ImVec2(width, 0.0f))) {
        choice = Choice::Cancel;
        answered = true;
    }
    if (!answered) return;
    Close();
    Answer(choice);
}

}  // namespace vsl::ui
