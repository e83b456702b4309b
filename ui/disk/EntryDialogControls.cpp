/*
 * Draws the confirm and Cancel buttons and merges clicks with the Enter and Escape keys into one
 * answer per frame. No state is held here: the dialog owns the text buffer, the error and the
 * focus flag, passes them in each frame, and acts on the answer itself.
 */
#include "ui/disk/EntryDialogControls.h"

#include "core/disk/content/AmigaTextCodec.h"
#include "ui/disk/FileListModel.h"

#include <imgui.h>

#include <cstdint>

namespace vsl::ui {

namespace {

const ImVec4 kEntryErrorColour(1.0f, 0.4f, 0.4f, 1.0f);
constexpr float kEntryButtonWidth = 120.0f;

// Reads the keys directly, whichever widget has the keyboard; a held key counts again at the
// repeat rate.
bool EntryEnterPressed()
{
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), true);
}

bool EntryEscapePressed()
{
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true);
}

}  // namespace

EntryDialogAnswer ConfirmOrCancelButtons(const char* confirmLabel)
{
    bool confirm = EntryEnterPressed();
    bool cancel = EntryEscapePressed();
    ImGui::SetItemDefaultFocus();
    // The button call stands left of the || so that it is drawn even when a key has already
    // confirmed.
    confirm = ImGui::Button(confirmLabel, ImVec2(kEntryButtonWidth, 0)) || confirm;
    ImGui::SameLine();
    cancel = ImGui::Button("Cancel", ImVec2(kEntryButtonWidth, 0)) || cancel;
    // Confirming wins when both arrive in the same frame.
    if (confirm) return EntryDialogAnswer::Confirmed;
    return cancel ? EntryDialogAnswer::Cancelled : EntryDialogAnswer::None;
}

// Callers must test error, not the result: a name that converts but breaks the file system's rules
// is still returned, while one that can't be converted comes back empty.
std::string TypedAmigaName(const char* buffer, std::string& error)
{
    const std::optional<std::string> latin1 = core::AmigaTextCodec::NameFromUtf8(buffer);
    if (!latin1) {
        error = "Name can only hold characters of ISO 8859-1.";
        return {};
    }
    error = FileListModel::ValidateName(*latin1);
    return *latin1;
}

EntryDialogAnswer EntryNameInput(const char* label, char* buffer, std::size_t size, std::string& error,
                                 const char* confirmLabel, bool& focus)
{
    if (focus) {
        ImGui::SetKeyboardFocusHere();
        // One-shot, otherwise the field would take the keyboard back every frame.
        focus = false;
    }
    // All of the name is selected when the field takes the keyboard, so typing replaces it instead of
    // going in where the cursor stood at the last rename.
    const bool entered =
        ImGui::InputText(label, buffer, size, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    // Runs after the field, so the error and the button's state match this frame's text. Only the
    // error matters here.
    TypedAmigaName(buffer, error);
    const bool valid = error.empty();
    bool confirm = valid && (entered || EntryEnterPressed());
    bool cancel = false;
    if (EntryEscapePressed()) {
        // valid was taken before this, so clearing the error can't enable the confirm button.
        error.clear();
        cancel = true;
    } else if (!error.empty()) {
        ImGui::TextColored(kEntryErrorColour, "%s", error.c_str());
    }
    ImGui::BeginDisabled(!valid);
    confirm = ImGui::Button(confirmLabel, ImVec2(kEntryButtonWidth, 0)) || confirm;
    ImGui::EndDisabled();
    ImGui::SameLine();
    cancel = ImGui::Button("Cancel", ImVec2(kEntryButtonWidth, 0)) || cancel;
    if (confirm && valid) return EntryDialogAnswer::Confirmed;
    return cancel ? EntryDialogAnswer::Cancelled : EntryDialogAnswer::None;
}

}  // namespace vsl::ui
