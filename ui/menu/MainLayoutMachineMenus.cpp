// The Emulator, Disk, Debug and Zevrok menus.

#include "ui/menu/MainLayout.h"

#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MenuIcons.h"
#include "ui/menu/MenuRows.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vsl::ui {
namespace {

// The user's .uae files; rebuilt whenever the Configurations submenu appears.
std::vector<std::filesystem::path>& UaeConfigs()
{
    static std::vector<std::filesystem::path> configs;
    return configs;
}

void ScanUaeConfigs(const std::string& folder)
{
    auto& configs = UaeConfigs();
    configs.clear();
    std::error_code error;
    const std::filesystem::path root(folder);
    if (!std::filesystem::is_directory(root, error)) return;
    std::filesystem::directory_iterator it(root, error);
    const std::filesystem::directory_iterator end;
    // A bound on what one folder listing may cost the menu.
    for (size_t seen = 0; !error && it != end && seen < 4096; it.increment(error), ++seen) {
        std::error_code statusError;
        if (it->path().extension() == ".uae" && std::filesystem::is_regular_file(it->path(), statusError)) {
            configs.push_back(it->path());
        }
    }
    std::sort(configs.begin(), configs.end());
}

// Toggles of every window of a group, in table order, with the given icon; a null icon draws plain
// rows without an icon column. Rows without an open flag are disabled.
void ToggleRowsOfGroup(const std::vector<WindowState>& rows, const char* group, const char* icon)
{
    for (const WindowState& row : rows) {
        if (row.group != group) continue;
        if (icon == nullptr) {
            ImGui::MenuItem(row.name.c_str(), nullptr, row.open, row.open != nullptr);
        } else {
            MenuItemIcon(icon, row.name.c_str(), nullptr, row.open, row.open != nullptr);
        }
    }
}

std::string CheckedLabel(bool checked, const std::string& name, const std::string& idSuffix)
{
    return std::string(checked ? icons::kIconCheck : "  ") + "  " + name + idSuffix;
}

}  // namespace

void MainLayout::DrawEmulatorMenu(const DrawContext& context, Keys& keys)
{
    if (!ImGui::BeginMenu("Emulator")) return;
    const bool running = context.emulatorRunning;
    ActionRow(icons::kIconGears, "Preferences...", nullptr, true, context.onShowPreferences);
    ImGui::Separator();
    ActionRow(icons::kIconPlay, "Run", nullptr, context.canRun, context.onRun);
    ActionRow(context.emulatorPaused ? icons::kIconPlay : icons::kIconPause,
              context.emulatorPaused ? "Resume" : "Pause", "F5", running, context.onTogglePause, &keys.pause);
    ActionRow(icons::kIconStop, "Stop", nullptr, running, context.onStop);
    ActionRow(icons::kIconRotateRight, "Reset", nullptr, running, context.onReset);
    ActionRow(icons::kIconEject, "Eject Disk", nullptr, running, context.onEjectDisk);
    ActionRow(icons::kIconBoxArchive, "Launch WHDLoad Archive...", nullptr, true, context.onLaunchWhdload);
    HoverTooltip("Boot an .lha/.lzx WHDLoad install on DH0 with the core's own WHDLoad. Opening or dropping one "
                 "does the same.");
    ActionRow(icons::kIconUpload, "Copy File to Guest...", nullptr, context.copyToGuestUnavailableReason.empty(),
              context.onCopyFileToGuest);
    HoverTooltip(context.copyToGuestUnavailableReason.empty()
                     ? "Copy a file from this machine onto a mounted DH: directory. AmigaDOS sees it straight away."
                     : context.copyToGuestUnavailableReason.c_str());
    ImGui::Separator();
    bool turbo = MenuItemIcon(icons::kIconForwardFast, "Turbo", "Shift+F5", context.emulatorTurbo,
                              running && context.onToggleTurbo);
    if (keys.turbo) {
        keys.turbo = false;
        turbo = turbo || running;
    }
    if (turbo && running && context.onToggleTurbo) context.onToggleTurbo();
    ActionRow(icons::kIconForwardStep, "Step Frame", "F6", running, context.onStepFrame, &keys.stepFrame);
    ActionRow(icons::kIconBackwardStep, "Step Frame Back", "Shift+F6", running, context.onStepFrameBack,
              &keys.stepFrameBack);
    ActionRow(icons::kIconAngleRight, "Step Instruction", "F7", running, context.onStepInstruction,
              &keys.stepInstruction);
    ActionRow(icons::kIconAnglesRight, "Step Over", nullptr, running, context.onStepOver);
    if (BeginMenuIcon(icons::kIconRotateLeft, "Frame History", true)) {
        DrawFrameHistoryMenu(context);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconGears, "Configurations", true)) {
        DrawConfigurationsMenu(context);
        ImGui::EndMenu();
    }
    if (BeginMenuIcon(icons::kIconGamepad, "Controller", true)) {
        DrawControllerMenu(context);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconMicrochip, "Performance", true)) {
        ToggleRowsOfGroup(context.windowStates, "Performance", nullptr);
        ImGui::EndMenu();
    }
    ToggleRowsOfGroup(context.windowStates, "Filters", icons::kIconEye);
    if (BeginMenuIcon(icons::kIconCamera, "Screenshots & Capture", true)) {
        ActionRow(icons::kIconCopy, "Screenshot to Clipboard", nullptr, running, context.onScreenshotToClipboard);
        ActionRow(icons::kIconImage, "Save Screenshot...", nullptr, running, context.onSaveScreenshot);
        ImGui::Separator();
        ToggleRowsOfGroup(context.windowStates, "Capture", icons::kIconFilm);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (MenuItemIcon(icons::kIconFileLines, "Log core output", nullptr, context.logCoreOutput,
                     static_cast<bool>(context.onSetLogCoreOutput))) {
        context.onSetLogCoreOutput(!context.logCoreOutput);
    }
    HoverTooltip("Sends PUAE's own log to the Log window - save state chunks, disk\nevents, chipset warnings. Off "
                 "by default: it is several lines a\nframe and it is written from the emulation thread.");
    ImGui::EndMenu();
}

void MainLayout::DrawFrameHistoryMenu(const DrawContext& context)
{
    bool record = context.frameHistoryRecord;
    int budgetMb = context.frameHistoryBudgetMb;
    bool saveInSession = context.frameHistorySaveInSession;
    bool scrubPreviews = context.frameHistoryScrubPreviews;
    int previewEvery = context.frameHistoryPreviewEvery;
    const bool canReport = static_cast<bool>(context.onFrameHistorySettings);
    bool changed = false;

    changed |= ImGui::MenuItem("Record frames", nullptr, &record, canReport);
    HoverTooltip("Keeps a save state per frame so you can step backwards.\nOff by default; also on the Frame "
                 "Scrubber's record button.\nOnly records while a debugger window is open.");
    if (ImGui::BeginMenu("Memory budget", canReport)) {
        for (const int mb : {64, 128, 256, 512, 1024, 2048, 4096}) {
            char label[32];
            if (mb > 2047) {
                std::snprintf(label, sizeof(label), "%d GB", mb / 1024);
            } else {
                std::snprintf(label, sizeof(label), "%d MB", mb);
            }
            if (ImGui::MenuItem(label, nullptr, mb == budgetMb) && mb != budgetMb) {
                budgetMb = mb;
                changed = true;
            }
        }
        ImGui::EndMenu();
    }
    changed |= ImGui::MenuItem("Scrub previews", nullptr, &scrubPreviews, canReport);
    HoverTooltip("Grabs a small screen image every few frames so dragging the frame\nseek bar shows the picture at "
                 "that frame, not just a number.");
    if (ImGui::BeginMenu("Preview every", scrubPreviews && canReport)) {
        for (const int every : {1, 5, 10, 25, 50}) {
            char label[32];
            std::snprintf(label, sizeof(label), every == 1 ? "%d frame" : "%d frames", every);
            if (ImGui::MenuItem(label, nullptr, every == previewEvery) && every != previewEvery) {
                previewEvery = every;
                changed = true;
            }
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Clear timeline", nullptr, false,
                        context.frameHistoryFrames != 0 && static_cast<bool>(context.onClearTimeline))) {
        context.onClearTimeline();
    }
    HoverTooltip("Throws away every recorded frame.\nRecording carries on from the next frame.");
    changed |= ImGui::MenuItem("Save timeline in session", nullptr, &saveInSession, canReport);
    HoverTooltip("Writes the whole recorded timeline into the .visl file.\nOff by default - a full timeline is "
                 "hundreds of MB.");
    ImGui::Separator();
    if (context.frameHistoryActive) {
        ImGui::TextDisabled("Holding %llu frames (~%.0fs)", static_cast<unsigned long long>(context.frameHistoryFrames),
                            static_cast<double>(context.frameHistoryFrames) / 50.0);
        ImGui::TextDisabled("Budget reaches ~%.0fs", static_cast<double>(context.frameHistoryBudgetFrames) / 50.0);
        if (scrubPreviews) {
            ImGui::TextDisabled("%zu previews (%.1f MB)", context.frameHistoryPreviewCount,
                                static_cast<double>(context.frameHistoryPreviewBytes) / 1048576.0);
        }
    } else {
        ImGui::TextDisabled("%s", record ? "Idle - open a debugger window" : "Off");
    }
    if (changed && canReport) context.onFrameHistorySettings(record, budgetMb, saveInSession, scrubPreviews, previewEvery);
}

void MainLayout::DrawConfigurationsMenu(const DrawContext& context)
{
    if (s_machinePresets.empty()) ImGui::MenuItem("No machine presets", nullptr, false, false);
    const bool modelCheckable = context.activeUaeConfigName.empty() && context.activeCustomConfigurationName.empty();
    for (const MachinePresetRow& preset : s_machinePresets) {
        ImGui::PushID(preset.id.c_str());
        const std::string reason =
            context.getModelUnavailableReason ? context.getModelUnavailableReason(preset.id) : std::string();
        const bool enabled = reason.empty() && static_cast<bool>(context.onSelectModel);
        if (ImGui::MenuItem(preset.description.c_str(), nullptr, modelCheckable && preset.id == context.currentModelId,
                            enabled)) {
            context.onSelectModel(preset.id);
        }
        if (!reason.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("Unavailable: %s.\nSet the ROM directory in Emulator > Preferences > Kickstart ROM.",
                              reason.c_str());
        }
        ImGui::PopID();
    }

    if (ImGui::IsWindowAppearing()) ScanUaeConfigs(s_uaeConfigFolder);
    if (!UaeConfigs().empty()) {
        ImGui::Separator();
        ImGui::TextDisabled("User Configs");
        for (const auto& path : UaeConfigs()) {
            const std::string stem = path.stem().string();
            ImGui::PushID(path.string().c_str());
            if (ImGui::MenuItem(stem.c_str(), nullptr, stem == context.activeUaeConfigName,
                                static_cast<bool>(context.onLoadUaeConfig))) {
                context.onLoadUaeConfig(path.string());
            }
            ImGui::PopID();
        }
    }

    ImGui::Separator();
    if (!ImGui::BeginMenu("Custom")) return;
    // Rows that only open a dialog are disabled when the dialog's confirming call is missing.
    if (MenuItemIcon(icons::kIconFloppyDisk, "Save Current As...", nullptr, false,
                     static_cast<bool>(context.onSaveCustomConfiguration))) {
        s_emulatorConfigurationNameBuf[0] = '\0';
        s_emulatorConfigurationError.clear();
        s_showSaveEmulatorConfigurationDialog = true;
    }
    if (!context.customConfigurations.empty()) ImGui::Separator();
    for (const auto& [name, path] : context.customConfigurations) {
        const bool active = name == context.activeCustomConfigurationName;
        const std::string label = CheckedLabel(active, name, "##emu_config_" + path);
        const auto load = [&] {
            std::string error;
            if (context.onLoadCustomConfiguration && !context.onLoadCustomConfiguration(path, error)) {
                s_emulatorConfigurationError = error;
                s_showEmulatorConfigurationErrorDialog = true;
            }
        };
        bool labelClicked = false;
        const bool open = BeginMenuReportingClick(label.c_str(), labelClicked);
        if (labelClicked) load();
        if (!open) continue;
        if (MenuItemIcon(icons::kIconFolderOpen, "Load", nullptr, false,
                         static_cast<bool>(context.onLoadCustomConfiguration))) {
            load();
        }
        if (MenuItemIcon(icons::kIconFloppyDisk, "Update from Current", nullptr, false,
                         static_cast<bool>(context.onUpdateCustomConfiguration))) {
            s_updateEmulatorConfigurationPath = path;
            s_updateEmulatorConfigurationName = name;
            s_emulatorConfigurationError.clear();
            s_showUpdateEmulatorConfigurationDialog = true;
        }
        HoverTooltip("Replace this configuration with the machine setup that is running now.");
        if (MenuItemIcon(icons::kIconPen, "Rename...", nullptr, false,
                         static_cast<bool>(context.onRenameCustomConfiguration))) {
            CopyToBuffer(s_renameEmulatorConfigurationNameBuf, sizeof(s_renameEmulatorConfigurationNameBuf), name);
            s_renameEmulatorConfigurationPath = path;
            s_emulatorConfigurationError.clear();
            s_showRenameEmulatorConfigurationDialog = true;
        }
        ImGui::Separator();
        if (MenuItemIcon(icons::kIconTrash, "Delete", nullptr, false,
                         !active && static_cast<bool>(context.onDeleteCustomConfiguration))) {
            std::string error;
            if (!context.onDeleteCustomConfiguration(path, error)) {
                s_emulatorConfigurationError = error;
                s_showEmulatorConfigurationErrorDialog = true;
            }
        }
        if (active) HoverTooltip("Switch to another configuration before deleting this one.");
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

void MainLayout::DrawControllerMenu(const DrawContext& context)
{
    if (ImGui::MenuItem("Keyboard Joystick", "Arrows + A/S", context.keyboardJoystick,
                        static_cast<bool>(context.onSetKeyboardJoystick))) {
        context.onSetKeyboardJoystick(!context.keyboardJoystick);
    }
    HoverTooltip("Use the cursor keys as a joystick;\nA = fire button 1, S = fire button 2");
    ImGui::Separator();
    if (context.controllers.empty()) ImGui::MenuItem("No controllers detected", nullptr, false, false);
    for (const ControllerInfo& controller : context.controllers) {
        ImGui::PushID(controller.id);
        if (ImGui::BeginMenu(controller.name.c_str())) {
            for (const char* type : {"Standard Joystick", "CD32 Controller"}) {
                if (ImGui::MenuItem(type, nullptr, controller.type == type,
                                    static_cast<bool>(context.onSetControllerType))) {
                    context.onSetControllerType(controller.name, type);
                }
            }
            ImGui::EndMenu();
        }
        ImGui::PopID();
    }
}

void MainLayout::DrawDiskMenu(const DrawContext& context)
{
    if (!ImGui::BeginMenu("Disk")) return;
    const auto& rows = context.windowStates;
    if (BeginMenuIcon(icons::kIconFloppyDisk, "Disk Images", true)) {
        if (context.diskDocuments.empty()) ImGui::MenuItem("No disk images open", nullptr, false, false);
        for (const DiskDocumentInfo& document : context.diskDocuments) {
            const char* mark = !document.loadedInEmulator ? "   "
                               : context.emulatorPaused   ? icons::kIconPause
                                                          : icons::kIconPlay;
            const std::string label = std::string(mark) + "  " + document.displayName;
            ImGui::PushID(static_cast<int>(document.id));
            if (ImGui::MenuItem(label.c_str(), nullptr, document.isActive,
                                static_cast<bool>(context.onSelectDocument))) {
                context.onSelectDocument(document.id);
            }
            ImGui::PopID();
        }
        ImGui::EndMenu();
    }
    if (MenuItemIcon(icons::kIconEraser, "Format Disk Image...", nullptr, false, context.canFormatDisk)) {
        const DrawContext::FormatDiskInfo info =
            context.getFormatDiskInfo ? context.getFormatDiskInfo() : DrawContext::FormatDiskInfo{};
        s_formatDiskTarget = info.displayName;
        CopyToBuffer(s_formatDiskLabel, sizeof(s_formatDiskLabel), info.volumeLabel);
        s_formatDiskUseOFS = info.isOfs;
        s_showFormatDiskDialog = true;
    }
    if (!context.canFormatDisk) HoverTooltip(context.formatDiskUnavailableReason);
    WindowToggle(rows, "Floppy Drives");
    HoverTooltip("The emulated machine's four floppy drives, DF0-DF3. Back a slot with a\ndisk image, or with a "
                 "real, spinning floppy over a Greaseweazle,\nDrawBridge, SuperCard Pro or XCopy board - several at "
                 "once, one device\nper port. Live drives can be attached with the emulator stopped; they\nopen on "
                 "start.");
    WindowToggle(rows, "Hard Drives");
    WindowToggle(rows, "CD Drive");
    HoverTooltip("CD0: which disc is in the drive, what the running machine has, and\ninsert / eject / recent "
                 "discs. A CD32 or CDTV has the drive built in;\nany other machine gets one when it powers on with a "
                 "disc chosen.");
    ImGui::Separator();
    WindowToggle(rows, "Block");
    WindowToggle(rows, "Block Details");
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconMap, "Maps", true)) {
        for (const char* name : {"Block Type Map", "Disk Bitmap", "Block Change Map", "NDOS Map"}) {
            WindowToggle(rows, name);
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    WindowToggle(rows, "Validation", nullptr, "Disk Validator");
    WindowToggle(rows, "Identify Disk Results", nullptr, "Disk Identifier");
    ActionRow(icons::kIconMicrochip, "Boot Block Viewer", nullptr, true, context.onShowBootBlockViewer);
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconScrewdriverWrench, "Physical Disks", true)) {
        ActionRow(icons::kIconFloppyDisk, "Read from Disk...", nullptr, true, context.onReadFromDisk);
        ActionRow(icons::kIconUpload, "Write to Disk...", nullptr, true, context.onWriteToDisk);
        ActionRow(icons::kIconEraser, "Format Disk...", nullptr, true, context.onFormatPhysicalDisk);
        ActionRow(icons::kIconCodeCompare, "Compare with Disk...", nullptr, true, context.onCompareWithDisk);
        WindowToggle(rows, "Floppy Disk I/O");
        ImGui::Separator();
        if (ImGui::BeginMenu("Greaseweazle")) {
            ActionRow(nullptr, "RPM", nullptr, true, context.onGreaseweazleRpm);
            ActionRow(nullptr, "Info", nullptr, true, context.onGreaseweazleInfo);
            ActionRow(nullptr, "Bandwidth", nullptr, true, context.onGreaseweazleBandwidth);
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    WindowToggle(rows, "TOSEC Browser");
    ImGui::EndMenu();
}

void MainLayout::DrawDebugMenu(const DrawContext& context)
{
    if (!ImGui::BeginMenu("Debug")) return;
    const auto& rows = context.windowStates;
    WindowToggle(rows, "CPU");
    WindowToggle(rows, "Disassembly");
    WindowToggle(rows, "Call Stack");
    WindowToggle(rows, "Breakpoints");
    WindowToggle(rows, "Debugger Console", "Shift-F12");
    ImGui::Separator();
    const auto submenu = [&](const char* icon, const char* label, std::initializer_list<const char*> names) {
        if (!BeginMenuIcon(icon, label, true)) return;
        for (const char* name : names) WindowToggle(rows, name);
        ImGui::EndMenu();
    };
    submenu(icons::kIconMemory, "Memory", {"Memory", "Memory Map", "Annotations"});
    submenu(icons::kIconSliders, "Chipset", {"Custom Registers", "Register Operations", "Copper", "DMA Stats", "CIA"});
    submenu(icons::kIconDesktop, "Graphics",
            {"Display", "Bitplanes", "Sprites", "Blitter Operations", "Blitter Minterm", "Orlimar Bitmaps"});
    submenu(icons::kIconVolumeHigh, "Audio & Disk", {"Audio", "Disk I/O"});
    ImGui::Separator();
    WindowToggle(rows, "Frame Scrubber");
    WindowToggle(rows, "Profile");
    WindowToggle(rows, "Trainer");
    ImGui::Separator();
    WindowToggle(rows, "MCP Activity");
    ImGui::EndMenu();
}

void MainLayout::DrawZevrokMenu(const DrawContext& context)
{
    if (!ImGui::BeginMenu("Zevrok")) return;
    const auto& rows = context.windowStates;
    WindowToggle(rows, "Zevrok Control", nullptr, "Zevrok");
    WindowToggle(rows, "Zevrok", nullptr, "Zevrok Grid");
    WindowToggle(rows, "Zevrok Memory");
    WindowToggle(rows, "Zevrok Music");
    WindowToggle(rows, "Zevrok Disk Map");
    ImGui::EndMenu();
}

}  // namespace vsl::ui
