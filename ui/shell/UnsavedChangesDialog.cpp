#include "ui/shell/UnsavedChangesDialog.h"

#include "ui/shell/CentredModal.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vsl::ui {

namespace {

bool KeyPressed(ImGuiKey key)
{
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false);
}

}  // namespace

void UnsavedChangesDialog::Draw()
{
    if (m_queue.TakeOpenRequest()) ImGui::OpenPopup(kPopupName);

    CentreNextWindow(ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(kPopupName, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;

    if (m_queue.Empty()) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }

    ImGui::Dummy(ImVec2(360.0f * ImGui::GetFontSize() / 16.0f, 0.0f));
    const std::string message = m_queue.FrontMessage();
    ImGui::TextUnformatted(message.c_str());
    ImGui::TextUnformatted("Do you want to save before continuing?");
    ImGui::Separator();

    if (KeyPressed(ImGuiKey_Escape)) {
        m_queue.AnswerCancel();
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }

    const bool appearing = ImGui::IsWindowAppearing();
    if (appearing) {
        // Show the keyboard cursor on the safe answer, so Enter saves unless the user moves it.
        ImGuiContext& g = *ImGui::GetCurrentContext();
        g.NavDisableHighlight = false;
    }

    enum class Answer { None, DontSave, Save, Cancel };
    Answer answer = Answer::None;
    Answer focused = Answer::None;

    if (ImGui::Button("Don't Save")) answer = Answer::DontSave;
    if (ImGui::IsItemFocused()) focused = Answer::DontSave;
    ImGui::SameLine();
    if (ImGui::Button("Save") && answer == Answer::None) answer = Answer::Save;
    ImGui::SetItemDefaultFocus();
    if (ImGui::IsItemFocused()) focused = Answer::Save;
    ImGui::SameLine();
    if (ImGui::Button("Cancel") && answer == Answer::None) answer = Answer::Cancel;
    if (ImGui::IsItemFocused()) focused = Answer::Cancel;

    // Enter presses the focused button (ImGui's own activation key is Space).
    if (answer == Answer::None && (KeyPressed(ImGuiKey_Enter) || KeyPressed(ImGuiKey_KeyPadEnter))) answer = focused;

    switch (answer) {
    case Answer::DontSave: m_queue.AnswerDontSave(); break;
    case Answer::Save: m_queue.AnswerSave(); break;
    case Answer::Cancel: m_queue.AnswerCancel(); break;
    case Answer::None: break;
    }
    if (answer != Answer::None) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace vsl::ui
