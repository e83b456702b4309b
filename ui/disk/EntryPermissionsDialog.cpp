/*
 * Edits eight booleans through checkboxes and turns them into a protection value whenever one is
 * needed. Open sets the boxes, DrawContents changes them in place, and both the flags line and
 * Confirm go through Value, so what is shown is what gets applied.
 */
#include "ui/disk/EntryPermissionsDialog.h"

#include "ui/disk/EntryDialogControls.h"
#include "ui/disk/FileListFormat.h"
#include "ui/disk/FileListModel.h"

#include <cstddef>
#include <utility>

namespace vsl::ui {

EntryPermissionsDialog::EntryPermissionsDialog(OnConfirm onConfirm)
    : ModalDialog("Set Permissions", 0.0f, false), m_onConfirm(std::move(onConfirm))
{}

void EntryPermissionsDialog::Open(const std::string& subject, const std::vector<bool>& boxes)
{
    m_subject = subject;
    // Sets all eight, so no tick survives from the last time: a list of 4 leaves boxes 4 to 7
    // clear, and entries past the eighth are ignored.
    for (size_t i = 0; i < 8; ++i) m_boxes[i] = i < boxes.size() && boxes[i];
    Arm();
}

int EntryPermissionsDialog::Value() const
{
    return FileListModel::PermissionValue(std::vector<bool>(m_boxes, m_boxes + 8));
}

void EntryPermissionsDialog::DrawContents()
{
    struct Box {
        const char* label;
        const char* tooltip;
    };
    // The order is that of m_boxes, from which Value builds its result; moving a row here would
    // make its label change another bit.
    static constexpr Box kBoxes[8] = {
        {"Hidden (H)", "File is hidden from directory listings"},
        {"Script (S)", "File is a script (executable by shell)"},
        {"Pure (P)", "Pure/reentrant code (can be made resident)"},
        {"Archived (A)", "File has been archived/backed up"},
        {"Read (R)", "File can be read"},
        {"Write (W)", "File can be written/modified"},
        {"Execute (E)", "File can be executed"},
        {"Delete (D)", "File can be deleted"},
    };
    ImGui::Text("Permissions for: %s", m_subject.c_str());
    ImGui::Separator();
    for (size_t i = 0; i < 8; ++i) {
        if (i == 0) ImGui::TextUnformatted("Attributes:");
        if (i == 4) {
            ImGui::Separator();
            ImGui::TextUnformatted("Protection:");
        }
        ImGui::Checkbox(kBoxes[i].label, &m_boxes[i]);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kBoxes[i].tooltip);
    }
    ImGui::Separator();
    // Drawn after the checkboxes, so it already reflects a tick made in this frame.
    ImGui::Text("Flags: %s", FormatFlags(Value()).c_str());
    ImGui::Separator();
    const EntryDialogAnswer answer = ConfirmOrCancelButtons("Apply");
    if (answer == EntryDialogAnswer::None) return;
    // Closes whether or not the callback accepted the value.
    if (answer == EntryDialogAnswer::Confirmed) Confirm();
    Close();
}

}  // namespace vsl::ui
