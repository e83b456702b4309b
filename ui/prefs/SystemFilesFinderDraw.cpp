// The finder's widget: the folder list with its buttons, the ROMs found with their ticks, and the
// copy button with the outcome of the last copy.

#include "core/launch/MachineRoms.h"
#include "ui/prefs/SystemFilesFinder.h"

#include <imgui.h>

#include <algorithm>

namespace vsl::ui {
namespace fs = std::filesystem;

namespace {

float Scaled(float size)
{
    return size * ImGui::GetFontSize() / 16.0f;
}

}  // namespace

bool SystemFilesFinder::Draw()
{
    if (!defaultsFound) FindDefaultFolders();
    Poll();
    DrawFolders();
    return DrawRoms();
}

void SystemFilesFinder::DrawFolders()
{
    const bool scanning = Scanning();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Look in");
    ImGui::SameLine();
    const float x = ImGui::GetCursorPosX();
    ImGui::SetCursorPosX(
        std::max(x, x + ImGui::GetContentRegionAvail().x - (Scaled(110) + Scaled(70) + style.ItemSpacing.x)));
    ImGui::BeginDisabled(scanning);
    if (ImGui::Button("Add folder...", ImVec2(Scaled(110), 0)) && chooseFolder) {
        chooseFolder([this](const std::string& folder) {
            if (!folder.empty()) AddFolder(fs::path(folder));
        });
    }
    ImGui::SameLine();
    if (ImGui::Button(scanning ? "Scanning" : "Scan", ImVec2(Scaled(70), 0))) Scan();
    ImGui::EndDisabled();

    ImGui::BeginDisabled(folders.empty() || scanning);
    const ImGuiTableFlags flags =
        ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit;
    const float rows = static_cast<float>(std::clamp<size_t>(folders.size(), 1, 4) + 1);
    const float height = ImGui::GetFrameHeightWithSpacing() * rows + style.CellPadding.y;
    int removed = -1;
    if (ImGui::BeginTable("##sysfolders", 3, flags, ImVec2(0, height))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("##use", ImGuiTableColumnFlags_WidthFixed, Scaled(24));
        ImGui::TableSetupColumn("Whose", ImGuiTableColumnFlags_WidthFixed, Scaled(110));
        ImGui::TableSetupColumn("Folder", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < folders.size(); ++i) {
            Folder& folder = folders[i];
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Checkbox("##use", &folder.use);
            ImGui::TableNextColumn();
            if (folder.whose.empty()) {
                if (ImGui::SmallButton("Remove")) removed = static_cast<int>(i);
            } else {
                ImGui::TextUnformatted(folder.whose.c_str());
            }
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(folder.path.string().c_str());
            ImGui::PopID();
        }
        if (folders.empty()) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted("-");
            ImGui::TableNextColumn();
            ImGui::TextUnformatted("No Amiga Forever, FS-UAE or WinUAE folder on this computer");
        }
        ImGui::EndTable();
    }
    ImGui::EndDisabled();
    if (removed >= 0) folders.erase(folders.begin() + removed);
}

bool SystemFilesFinder::DrawRoms()
{
    const bool scanning = Scanning();
    const core::SystemFileScan* scan = Result();
    const size_t count = scan ? scan->roms.size() : 0;
    ImGui::Spacing();
    if (scanning) {
        ImGui::TextDisabled("Kickstart ROMs found - looking...");
    } else {
        ImGui::Text("Kickstart ROMs found: %d", static_cast<int>(count));
    }
    ImGui::BeginDisabled(count == 0 || scanning);
    const ImGuiTableFlags flags =
        ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders;
    if (ImGui::BeginTable("##sysroms", 4, flags, ImVec2(0, ImGui::GetTextLineHeightWithSpacing() * 8))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Copy", ImGuiTableColumnFlags_WidthFixed, Scaled(40));
        ImGui::TableSetupColumn("ROM", ImGuiTableColumnFlags_WidthStretch, 0.4f);
        ImGui::TableSetupColumn("Loaded as", ImGuiTableColumnFlags_WidthStretch, 0.25f);
        ImGui::TableSetupColumn("Found", ImGuiTableColumnFlags_WidthStretch, 0.35f);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < count && i < selected.size(); ++i) {
            const core::RomIdentity& rom = scan->roms[i];
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            bool tick = selected[i] != 0;
            if (ImGui::Checkbox("##copy", &tick)) selected[i] = tick ? 1 : 0;
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(rom.DisplayName().c_str());
            if (ImGui::IsItemHovered()) {
                ImGui::SetTooltip("%s\n%s", rom.VersionLabel().c_str(), rom.DetailLine().c_str());
            }
            ImGui::TableNextColumn();
            const std::string name = core::CanonicalRomName(rom);
            if (name.empty()) {
                ImGui::TextDisabled("its own name");
            } else if (i < present.size() && present[i]) {
                ImGui::TextDisabled("%s (there)", name.c_str());
            } else {
                ImGui::TextUnformatted(name.c_str());
            }
            ImGui::TableNextColumn();
            const std::string path = rom.path.string();
            ImGui::TextUnformatted(path.c_str());
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path.c_str());
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndDisabled();
    if (haveScan && !scanning && scan) {
        const std::string also = AlsoFound();
        if (!also.empty()) ImGui::TextDisabled("Also found: %s", also.c_str());
        if (scan->stopped) {
            ImGui::TextDisabled("Stopped after %d files - pick a smaller folder to look further.",
                                static_cast<int>(scan->entries));
        }
    }
    const fs::path folder = romFolder ? romFolder() : fs::path();
    ImGui::Spacing();
    ImGui::TextDisabled("Vislanto's ROM folder: %s", folder.string().c_str());
    const int ticked = TickedCount();
    ImGui::BeginDisabled(ticked == 0 || scanning || folder.empty());
    const std::string label = CopyButtonLabel();
    const bool pressed = ImGui::Button(label.c_str());
    ImGui::EndDisabled();
    if (pressed) CopyTicked();
    if (copied) {
        ImGui::SameLine();
        ImGui::TextUnformatted(core::RomCopySummary(copyResults).c_str());
        for (const core::RomCopy& result : copyResults) {
            if (result.status != core::RomCopy::NameTaken && result.status != core::RomCopy::Failed) continue;
            ImGui::TextColored(ImVec4(1.0f, 0.55f, 0.35f, 1.0f), "%s %s", result.source.filename().string().c_str(),
                               result.message.c_str());
        }
    }
    return pressed;
}

}  // namespace vsl::ui
