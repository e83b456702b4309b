#include "ui/bootblock/BootBlockPanel.h"

#include "core/bootblock/BrainFile.h"
#include "core/bootblock/Utf8Text.h"

#include <imgui.h>

#include <algorithm>

namespace vsl::ui {
namespace {

constexpr const char* kDialogTitle = "Add to Brainfile";

// A one-line field over a text of at most capacity - 1 bytes. The field shows the text cut on a
// character boundary; the text changes only when the user edits it.
void TextField(const char* label, std::string& text, size_t capacity)
{
    char buffer[256];
    const size_t size = std::min(capacity, sizeof buffer);
    core::CopyUtf8ToBuffer(text, buffer, size);
    if (ImGui::InputText(label, buffer, size)) text = buffer;
}

}  // namespace

BootBlockPanel::Texts BootBlockPanel::TextsFor(const core::BootBlockInfo& info)
{
    if (info.identified)
        return {info.className, std::string(" | ") + (info.bootable ? "Bootable" : "Non-Bootable") + " | " +
                                    info.kickstart + " | CRC32: " + info.crc32};
    return {"Unknown Bootblock", info.crc32.empty() ? std::string() : " | CRC32: " + info.crc32};
}

float BootBlockPanel::GetBottomHeight(bool showsBootBlock) const
{
    const float lines = showsBootBlock && shown.identified ? 2.0f : 1.0f;
    return ImGui::GetFrameHeightWithSpacing() * lines + 4.0f;
}

void BootBlockPanel::OpenAddDialog()
{
    dialogOpen = true;
    popupRequested = true;
    draft = shown;
    draft.name.clear();
    draft.notes.clear();
    draft.classCode = "s";
    draft.className = "Standard";
    draft.kickstart = "1.2+";
    draft.bootable = true;
    classIndex = 0;
}

void BootBlockPanel::ChooseClass(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(std::size(kClassList))) return;
    classIndex = index;
    draft.classCode = kClassList[index].code;
    draft.className = core::BrainFile::GetClassName(draft.classCode);
}

void BootBlockPanel::SaveDialog()
{
    if (onAddToBrainfile) onAddToBrainfile(draft);
    dialogOpen = false;
}

void BootBlockPanel::Draw(bool showsBootBlock)
{
    if (!showsBootBlock) return;
    const Texts texts = TextsFor(shown);
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = ImGui::CalcTextSize(texts.first.c_str()).x + ImGui::CalcTextSize(texts.second.c_str()).x;
    if (!shown.identified) width += style.ItemSpacing.x + 40.0f;
    const float rightEdge = ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX();
    // Beside the toolbar row when it fits there, else on a line of its own: never over its texts.
    const float rowEnd = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + style.ItemSpacing.x;
    if (rowEnd <= rightEdge - width)
        ImGui::SameLine(rightEdge - width);
    else
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), rightEdge - width));
    if (!shown.identified) {
        if (ImGui::Button("Add")) OpenAddDialog();
        ImGui::SameLine();
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, core::BrainFile::GetClassColor(shown.classCode));
    }
    ImGui::TextUnformatted(texts.first.c_str());
    if (shown.identified) ImGui::PopStyleColor();
    if (!texts.second.empty()) {
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::TextUnformatted(texts.second.c_str());
    }
    if (shown.identified && !shown.name.empty()) {
        ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), rightEdge - ImGui::CalcTextSize(shown.name.c_str()).x));
        ImGui::TextUnformatted(shown.name.c_str());
    }
}

void BootBlockPanel::DrawAddDialog()
{
    if (!dialogOpen) return;
    if (popupRequested) {
        ImGui::OpenPopup(kDialogTitle);
        popupRequested = false;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kDialogTitle, &dialogOpen, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Add current bootblock to database?");
    ImGui::Spacing();
    ImGui::TextUnformatted("CRC32:");
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(0.7f, 0.7f, 0.7f, 1.0f), "%s", draft.crc32.c_str());
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    TextField("Name", draft.name, 128);
    if (ImGui::BeginCombo("Class", kClassList[classIndex].label)) {
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kClassList)); ++i) {
            const bool selected = i == classIndex;
            if (ImGui::Selectable(kClassList[i].label, selected)) ChooseClass(i);
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    TextField("Kickstart", draft.kickstart, 64);
    TextField("Notes", draft.notes, 256);
    ImGui::Checkbox("Bootable", &draft.bootable);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Save", ImVec2(120, 0))) {
        SaveDialog();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        CancelDialog();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace vsl::ui
