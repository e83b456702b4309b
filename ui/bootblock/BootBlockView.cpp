#include "ui/bootblock/BootBlockView.h"
#include "ui/shell/RootWindow.h"

#include "core/bootblock/BrainFile.h"
#include "core/bootblock/Utf8Text.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vsl::ui {
namespace {

const ImVec4 kGood(0.4f, 1.0f, 0.4f, 1.0f);
const ImVec4 kBad(1.0f, 0.4f, 0.4f, 1.0f);
const ImVec4 kGrey(0.7f, 0.7f, 0.7f, 1.0f);
constexpr float kDialogButtonWidth = 120.0f;

// Opens a popup the frame after its flag was raised, centred, and begins it as a modal.
bool BeginDialog(const char* title, bool& openFlag, bool& requested)
{
    if (!openFlag) return false;
    if (requested) {
        ImGui::OpenPopup(title);
        requested = false;
    }
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    return ImGui::BeginPopupModal(title, &openFlag, ImGuiWindowFlags_AlwaysAutoResize);
}

void CloseDialog(bool& openFlag)
{
    openFlag = false;
    ImGui::CloseCurrentPopup();
}

}  // namespace

BootBlockView::BootBlockView()
{
    hexState.BytesPerLine = 32;
    hexState.ReadOnly = true;
    hexState.GetAddressNameCallback = &BootBlockView::AddressHook;
}

bool BootBlockView::AddressHook(ImGuiHexEditorState*, int offset, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0 || offset < 0) return false;
    std::snprintf(buffer, static_cast<size_t>(size), "%02x:%04x", offset / 512, offset % 512);
    return true;
}

void BootBlockView::SyncHex()
{
    BlockEditorBase::SetData(browser.HexData());
}

void BootBlockView::SetData(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1)
{
    browser.SetData(block0, block1);
    SyncHex();
}

void BootBlockView::SetBootBlockInfo(const core::BootBlockInfo& info)
{
    browser.SetBootBlockInfo(info);
}

void BootBlockView::SelectCurrentDisk()
{
    browser.SelectCurrentDisk();
    SyncHex();
}

void BootBlockView::SelectLibraryEntry(const std::string& name)
{
    if (!browser.SelectLibraryEntry(name)) return;
    SyncHex();
    preview.ApplyPreviewModelForMachine(browser.shownInfo.kickstart);
}

void BootBlockView::BeginAddToLibrary()
{
    core::CopyUtf8ToBuffer(browser.SuggestedLibraryName(), addName, sizeof addName);
    addDialogOpen = addPopupRequested = true;
}

void BootBlockView::BeginRename(const std::string& name)
{
    renameSource = name;
    core::CopyUtf8ToBuffer(name, renameName, sizeof renameName);
    renameDialogOpen = renamePopupRequested = true;
}

void BootBlockView::BeginDelete(const std::string& name)
{
    deleteTarget = name;
    deleteConfirmOpen = deletePopupRequested = true;
}

void BootBlockView::BeginInstall()
{
    installConfirmOpen = installPopupRequested = true;
}

void BootBlockView::Draw()
{
    tabShown = false;
    previewFocused = false;
    if (!open) return;
    ImGui::SetNextWindowSize(ImVec2(1200, 800), ImGuiCond_FirstUseEver);
    if (ui::BeginRootWindow(kTitle, &open)) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const float maxWidth = std::max(kMinLeftW, avail.x - 6.0f - 200.0f);
        sourceListWidth = std::clamp(sourceListWidth, kMinLeftW, maxWidth);
        const float paneHeight = std::max(100.0f, avail.y - (ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y));

        if (ImGui::BeginChild("##bb_sources", ImVec2(sourceListWidth, paneHeight), true)) DrawSourceList();
        ImGui::EndChild();

        ImGui::SameLine(0.0f, 0.0f);
        const ImVec2 splitterPos = ImGui::GetCursorScreenPos();
        ImGui::InvisibleButton("##bb_splitter", ImVec2(6.0f, paneHeight));
        if (ImGui::IsItemActive())
            sourceListWidth = maxWidth <= kMinLeftW
                                  ? kMinLeftW
                                  : std::clamp(sourceListWidth + ImGui::GetIO().MouseDelta.x, kMinLeftW, maxWidth);
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(splitterPos.x + 3.0f, splitterPos.y),
                                            ImVec2(splitterPos.x + 3.0f, splitterPos.y + paneHeight), 0xB46E6E6Eu,
                                            1.0f);

        ImGui::SameLine(0.0f, 0.0f);
        if (ImGui::BeginChild("##bb_content", ImVec2(0, paneHeight), false)) {
            const bool library = browser.source == BootBlockBrowser::kLibraryEntry;
            if (GetData().empty()) {
                if (library) {
                    ImGui::TextDisabled("No boot block data.");
                } else {
                    ImGui::TextDisabled("No disk loaded.");
                    ImGui::TextDisabled("Open a disk, or select a boot block from the library.");
                }
            } else if (library || browser.hasDisk) {
                const float hexHeight =
                    std::max(100.0f, ImGui::GetContentRegionAvail().y - 280.0f - style.ItemSpacing.y);
                if (ImGui::BeginChild("##hex_panel", ImVec2(0, hexHeight), true)) {
                    if (ImGui::BeginTabBar("##bb_view_tabs")) {
                        if (ImGui::BeginTabItem("Hex")) {
                            DrawHexEditor(ImVec2(0, 0), "##bootblock_hex", 0);
                            ImGui::EndTabItem();
                        }
                        if (ImGui::BeginTabItem("Preview")) {
                            tabShown = true;
                            DrawPreviewTab();
                            ImGui::EndTabItem();
                        }
                        ImGui::EndTabBar();
                    }
                }
                ImGui::EndChild();
                ImGui::Separator();
                if (ImGui::BeginChild("##bottom_container", ImVec2(0, 0), false)) {
                    const float width = ImGui::GetContentRegionAvail().x * 0.45f;
                    if (ImGui::BeginChild("##structure_panel", ImVec2(width, 0), true)) DrawStructureDetails();
                    ImGui::EndChild();
                    ImGui::SameLine();
                    if (ImGui::BeginChild("##brainfile_panel", ImVec2(0, 0), true)) DrawBrainfileInfo();
                    ImGui::EndChild();
                }
                ImGui::EndChild();
            } else {
                ImGui::TextDisabled("No disk loaded.");
                ImGui::TextDisabled("Open a disk, or select a boot block from the library.");
            }
        }
        ImGui::EndChild();
        ImGui::Separator();
        DrawLibraryToolbar();
    }
    ImGui::End();
    if (open) {
        DrawLibraryAddDialog();
        DrawRenameDialog();
        DrawDeleteConfirm();
        DrawInstallConfirm();
    }
}

void BootBlockView::DrawFilters()
{
    core::CopyUtf8ToBuffer(browser.searchText, searchBuffer, sizeof searchBuffer);
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::InputTextWithHint("##bb_search", "Search...", searchBuffer, sizeof searchBuffer))
        browser.searchText = searchBuffer;
    auto combo = [](const char* id, const std::vector<std::string>& options, int32_t& index) {
        if (options.empty()) return;
        if (index < 0 || static_cast<size_t>(index) >= options.size()) index = 0;
        ImGui::SetNextItemWidth(-1.0f);
        if (ImGui::BeginCombo(id, options[static_cast<size_t>(index)].c_str())) {
            for (size_t i = 0; i < options.size(); ++i) {
                const bool selected = static_cast<int32_t>(i) == index;
                if (ImGui::Selectable(options[i].c_str(), selected)) index = static_cast<int32_t>(i);
                if (selected) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
    };
    combo("##bb_class", browser.classOptions, browser.classFilter);
    combo("##bb_ks", browser.kickstartOptions, browser.kickstartFilter);
    combo("##bb_machine", browser.machineOptions, browser.machineFilter);
}

void BootBlockView::DrawSourceList()
{
    browser.EnsureMetadata();
    ImGui::TextDisabled("SOURCE");
    ImGui::Separator();
    if (ImGui::Selectable("Current Disk", browser.source == BootBlockBrowser::kCurrentDisk)) SelectCurrentDisk();
    ImGui::Spacing();
    ImGui::TextDisabled("LIBRARY");
    ImGui::Separator();
    if (!browser.bootBlockLibrary || browser.bootBlockLibrary->entries.empty()) {
        ImGui::TextDisabled("(empty)");
        return;
    }
    DrawFilters();
    ImGui::Spacing();
    const std::vector<std::string> names = browser.VisibleEntries();
    for (const std::string& name : names) {
        ImGui::PushID(name.c_str());
        const bool selected = browser.source == BootBlockBrowser::kLibraryEntry && browser.selectedEntryName == name;
        if (ImGui::Selectable(name.c_str(), selected)) SelectLibraryEntry(name);
        if (ImGui::BeginPopupContextItem("##entry_ctx")) {
            if (ImGui::MenuItem("Rename...")) BeginRename(name);
            if (ImGui::MenuItem("Delete...")) BeginDelete(name);
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }
    if (names.empty()) ImGui::TextDisabled("(no matches)");
}

void BootBlockView::DrawStructureDetails()
{
    const std::vector<BootBlockBrowser::Field> fields = browser.StructureFields();
    if (fields.empty()) {
        ImGui::TextDisabled("Insufficient data for structure details");
        return;
    }
    ImGui::TextUnformatted("STRUCTURE DETAILS");
    ImGui::Separator();
    if (!ImGui::BeginTable("##bootblock_details", 3, ImGuiTableFlags_BordersInnerV)) return;
    ImGui::TableSetupColumn("Field", ImGuiTableColumnFlags_WidthFixed, 120.0f);
    ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthFixed, 140.0f);
    ImGui::TableSetupColumn("Description", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (const BootBlockBrowser::Field& field : fields) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(field.name.c_str());
        ImGui::TableNextColumn();
        const bool root = field.name == "Rootblock";
        if (root)
            DrawRootblockLink(browser.RootBlockNumber());
        else
            ImGui::TextUnformatted(field.value.c_str());
        ImGui::TableNextColumn();
        if (field.state > 0)
            ImGui::TextColored(kGood, "%s", field.description.c_str());
        else if (field.state < 0)
            ImGui::TextColored(kBad, "%s", field.description.c_str());
        else if (root && field.description != "Custom value")
            ImGui::TextDisabled("%s", field.description.c_str());
        else
            ImGui::TextUnformatted(field.description.c_str());
    }
    ImGui::EndTable();
}

void BootBlockView::DrawRootblockLink(uint32_t block)
{
    if (!browser.RootBlockIsLink()) {
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(0xFFC8C8C8u), "%u", block);
        return;
    }
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(0xFFFFB464u), "%u", block);
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("Click to go to block %u", block);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) browser.NavigateTo(block);
    }
}

void BootBlockView::DrawBrainfileInfo()
{
    const core::BootBlockInfo& info = browser.shownInfo;
    ImGui::TextUnformatted("BRAINFILE IDENTIFICATION");
    ImGui::Separator();
    if (!info.identified) {
        ImGui::TextDisabled("Not identified in database");
        ImGui::Spacing();
        if (!info.crc32.empty()) {
            ImGui::TextUnformatted("CRC32:");
            ImGui::SameLine();
            ImGui::TextColored(kGrey, "%s", info.crc32.c_str());
        }
        return;
    }
    ImGui::TextUnformatted("Name:");
    ImGui::SameLine();
    ImGui::TextWrapped("%s", info.name.c_str());
    ImGui::Spacing();
    ImGui::TextUnformatted("Class:");
    ImGui::SameLine();
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(core::BrainFile::GetClassColor(info.classCode)), "%s",
                       info.className.c_str());
    if (info.isVirus) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(1.0f, 0.3f, 0.3f, 1.0f), "[VIRUS]");
    }
    ImGui::Spacing();
    if (!info.kickstart.empty()) {
        ImGui::TextUnformatted("Kickstart:");
        ImGui::SameLine();
        ImGui::TextUnformatted(info.kickstart.c_str());
        ImGui::Spacing();
    }
    ImGui::TextUnformatted("CRC32:");
    ImGui::SameLine();
    ImGui::TextColored(kGrey, "%s", info.crc32.c_str());
    ImGui::Spacing();
    ImGui::TextUnformatted("Bootable:");
    ImGui::SameLine();
    if (info.bootable)
        ImGui::TextColored(kGood, "Yes");
    else
        ImGui::TextDisabled("No");
    ImGui::Spacing();
    if (info.notes.empty()) {
        ImGui::TextUnformatted("Notes:");
        ImGui::SameLine();
        ImGui::TextUnformatted("None");
    } else {
        ImGui::TextUnformatted("Notes:");
        ImGui::TextWrapped("%s", info.notes.c_str());
    }
    ImGui::Spacing();
}

void BootBlockView::DrawLibraryToolbar()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* labels[] = {"Add to Library", "Install to Disk", "Rename", "Delete"};
    float total = style.ItemSpacing.x * 3.0f;
    for (const char* label : labels) total += ImGui::CalcTextSize(label).x + style.FramePadding.x * 2.0f;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (avail > total) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - total);

    ImGui::BeginDisabled(!browser.CanAddToLibrary());
    if (ImGui::Button("Add to Library")) BeginAddToLibrary();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!browser.CanInstall());
    if (ImGui::Button("Install to Disk")) BeginInstall();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!browser.CanRenameOrDelete());
    if (ImGui::Button("Rename")) BeginRename(browser.selectedEntryName);
    ImGui::SameLine();
    if (ImGui::Button("Delete")) BeginDelete(browser.selectedEntryName);
    ImGui::EndDisabled();
}

void BootBlockView::DrawLibraryAddDialog()
{
    if (!BeginDialog("Add Boot Block to Library", addDialogOpen, addPopupRequested)) return;
    ImGui::TextUnformatted("Save the current disk's boot block to the library.");
    ImGui::Spacing();
    ImGui::InputText("Name", addName, sizeof addName);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::BeginDisabled(addName[0] == '\0' || !browser.bootBlockLibrary);
    if (ImGui::Button("Save", ImVec2(kDialogButtonWidth, 0))) {
        std::string error;  // the library logs why a save failed
        if (browser.AddToLibrary(addName, error)) SyncHex();
        CloseDialog(addDialogOpen);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(kDialogButtonWidth, 0))) CloseDialog(addDialogOpen);
    ImGui::EndPopup();
}

void BootBlockView::DrawRenameDialog()
{
    if (!BeginDialog("Rename Boot Block", renameDialogOpen, renamePopupRequested)) return;
    ImGui::InputText("New name", renameName, sizeof renameName);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::BeginDisabled(renameName[0] == '\0' || !browser.bootBlockLibrary);
    if (ImGui::Button("Rename", ImVec2(kDialogButtonWidth, 0))) {
        if (browser.RenameEntry(renameSource, renameName)) SyncHex();
        CloseDialog(renameDialogOpen);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(kDialogButtonWidth, 0))) CloseDialog(renameDialogOpen);
    ImGui::EndPopup();
}

void BootBlockView::DrawDeleteConfirm()
{
    if (!BeginDialog("Delete Boot Block", deleteConfirmOpen, deletePopupRequested)) return;
    ImGui::Text("Delete '%s' from the library?", deleteTarget.c_str());
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Delete", ImVec2(kDialogButtonWidth, 0))) {
        browser.DeleteEntry(deleteTarget);
        SyncHex();
        CloseDialog(deleteConfirmOpen);
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(kDialogButtonWidth, 0))) CloseDialog(deleteConfirmOpen);
    ImGui::EndPopup();
}

void BootBlockView::DrawInstallConfirm()
{
    if (!BeginDialog("Install Boot Block", installConfirmOpen, installPopupRequested)) return;
    ImGui::Text("Install '%s' onto the current disk?", browser.selectedEntryName.c_str());
    ImGui::TextDisabled("This overwrites blocks 0 and 1 of the loaded disk.");
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Install", ImVec2(kDialogButtonWidth, 0))) {
        browser.InstallShown();
        CloseDialog(installConfirmOpen);
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(kDialogButtonWidth, 0))) CloseDialog(installConfirmOpen);
    ImGui::EndPopup();
}

}  // namespace vsl::ui

namespace vsl::ui {

void BootBlockView::DrawPreviewTab()
{
    previewFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    const bool canStart = preview.CanStart(browser);
    if (preview.StartIfDue(browser)) {
        if (ImGui::Button("Stop")) preview.Stop();
    } else if (preview.IsActive()) {
        if (ImGui::Button("Stop")) preview.Stop();
    } else if (canStart) {
        if (ImGui::Button("Run")) preview.Start(browser);
    } else {
        ImGui::BeginDisabled();
        ImGui::Button("Run");
        ImGui::EndDisabled();
    }
    const std::vector<std::string>& names = preview.previewModelNames;
    if (!names.empty()) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(180.0f);
        const int32_t selected = preview.SelectedPreset();
        const char* shown = selected >= 0 && static_cast<size_t>(selected) < names.size()
                                ? names[static_cast<size_t>(selected)].c_str()
                                : "";
        if (ImGui::BeginCombo("##preview_model", shown)) {
            for (size_t i = 0; i < names.size(); ++i) {
                const bool isSelected = static_cast<int32_t>(i) == selected;
                if (ImGui::Selectable(names[i].c_str(), isSelected))
                    preview.ChoosePreset(static_cast<int32_t>(i), browser);
                if (isSelected) ImGui::SetItemDefaultFocus();
            }
            ImGui::EndCombo();
        }
    }
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Boots the boot block in an isolated emulator.\nSelf-contained boot blocks (boot tools, "
                          "intros, viruses) run;\ntrack-loaders that need their original disk will hang.");
    }
    ImGui::Separator();
    if (!preview.IsActive()) {
        ImGui::TextDisabled("Press Run to preview this boot block.");
        return;
    }
    const BootBlockPreviewPane::Frame frame =
        preview.getPreviewFrame ? preview.getPreviewFrame() : BootBlockPreviewPane::Frame{};
    if (!frame.hasPicture || frame.texture == 0) {
        ImGui::TextDisabled("Starting emulator...");
        return;
    }
    const float aspect = frame.aspect > 0.0f ? frame.aspect : 4.0f / 3.0f;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    float width = avail.x;
    float height = avail.x / aspect;
    if (height > avail.y) {
        height = avail.y;
        width = aspect * avail.y;
    }
    if (ImGui::BeginChild("##bb_preview_display", avail, false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                              ImGuiWindowFlags_NoNavInputs)) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail.x - width) * 0.5f);
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(frame.texture)), ImVec2(width, height),
                     ImVec2(0, 0), ImVec2(1, 1));
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        const char* caption = preview.IsMouseCaptured() ? "ESC / MMB to release" : "Click to capture input";
        const ImVec2 size = ImGui::CalcTextSize(caption);
        const ImVec2 at(min.x + (max.x - min.x - size.x) * 0.5f, max.y - size.y - 6.0f);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddRectFilled(ImVec2(at.x - 4.0f, at.y - 2.0f), ImVec2(at.x + size.x + 4.0f, at.y + size.y + 2.0f),
                            0xA0000000u, 3.0f);
        draw->AddText(at, preview.IsMouseCaptured() ? 0xFF50C8FFu : 0xFFDCDCDCu, caption);
        HandlePreviewInput();
        previewFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    }
    ImGui::EndChild();
}

void BootBlockView::HandlePreviewInput()
{
    const ImGuiIO& io = ImGui::GetIO();
    BootBlockPreviewPane::Input input;
    input.hovered = ImGui::IsWindowHovered();
    input.focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    input.leftClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    input.middleClicked = ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
    input.escapeReleased = ImGui::IsKeyReleased(GLFW_KEY_ESCAPE);
    input.keyDown = [&io](int hostKey) {
        return hostKey >= 0 && hostKey < static_cast<int>(IM_ARRAYSIZE(io.KeysDown)) && io.KeysDown[hostKey];
    };
    input.dx = io.MouseDelta.x;
    input.dy = io.MouseDelta.y;
    input.left = io.MouseDown[0];
    input.right = io.MouseDown[1];
    input.middle = io.MouseDown[2];
    const bool wasCaptured = preview.IsMouseCaptured();
    preview.HandleInput(input);
    if (!wasCaptured && preview.IsMouseCaptured()) ImGui::SetWindowFocus();
}

}  // namespace vsl::ui
