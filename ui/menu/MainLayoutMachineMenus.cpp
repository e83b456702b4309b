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
#include <string_view>
#include <system_error>

namespace vsl::ui {
namespace {

// The user's .uae files in folder, sorted.
std::vector<std::string> ScanUaeConfigs(const std::string& folder)
{
    std::vector<std::string> configs;
    std::error_code error;
    const std::filesystem::path root(folder);
    // The std::error_code overloads report trouble through error instead of throwing, so a folder
    // that is missing or can't be read gives an empty list, and the menu then leaves out its "User
    // Configs" part.
    if (!std::filesystem::is_directory(root, error)) return configs;
    std::filesystem::directory_iterator it(root, error);
    const std::filesystem::directory_iterator end;
    // A bound on what one folder listing may cost the menu.
    for (size_t seen = 0; !error && it != end && seen < 4096; it.increment(error), ++seen) {
        // A status failure on one entry has its own error code: it skips that entry, while sharing
        // error would end the whole listing. The extension must match exactly, so "a500.uae" is
        // taken and "a500.UAE" is not.
        std::error_code statusError;
        if (it->path().extension() == ".uae" && std::filesystem::is_regular_file(it->path(), statusError)) {
            configs.push_back(it->path().string());
        }
    }
    // Directory iteration has no defined order; sorting keeps the rows in the same places from one
    // opening of the menu to the next.
    std::sort(configs.begin(), configs.end());
    return configs;
}

// Toggles of every window of a group, in table order, with the given icon; a null icon draws plain
// rows without an icon column. Rows without an open flag are disabled.
void ToggleRowsOfGroup(const std::vector<WindowState>& rows, const char* group, const char* icon)
{
    for (const WindowState& row : rows) {
        // A group with no windows in the table draws nothing, so a caller that needs a visible row
        // in that case must add one itself.
        if (row.group != group) continue;
        WindowRow(row, icon, row.name.c_str());
    }
}

// Why a debugger window's row is greyed: the window is not built into this program; where the
// console shows the same facts, the tooltip says which command does.
const char* MissingDebuggerWindowReason(std::string_view)
{
    return "Not in this build yet.";
}

// Builds a row label whose first column is the check mark or two blanks. ImGui hides everything
// from "##" on but still hashes it into the row's ID, so a suffix holding the path keeps two equal
// names apart: unchecked "Games" with "##emu_config_a" shows as four blanks and "Games".
std::string CheckedLabel(bool checked, const std::string& name, const std::string& idSuffix)
{
    return std::string(checked ? icons::kIconCheck : "  ") + "  " + name + idSuffix;
}

}  // namespace

// Draws the rows for recording, playing and blessing. Play and Bless list the same files and end
// in the same callback; what differs is the bless flag passed with the name.
void MainLayout::DrawScenarioMenu(const EmulatorMenuState& emulator)
{
    // Recording and replaying exclude one another: Record, Play and Bless all need a running
    // machine that does neither. Stop Recording depends on scenarioRecording alone, so it stays
    // greyed during a replay.
    const bool idle = emulator.emulatorRunning && !emulator.scenarioRecording && !emulator.scenarioReplaying;
    ActionRow(icons::kIconCirclePlus, "Record Scenario", nullptr, idle, emulator.onRecordScenario);
    HoverTooltip("Records what you do on the machine from now on, frame for frame, into the profile's scenarios "
                 "folder.");
    ActionRow(icons::kIconStop, "Stop Recording", nullptr, emulator.scenarioRecording, emulator.onStopScenario);
    for (const bool bless : {false, true}) {
        if (BeginMenuIcon(bless ? icons::kIconCheck : icons::kIconPlay, bless ? "Bless Scenario" : "Play Scenario",
                          idle && !emulator.scenarioFiles.empty())) {
            for (const std::string& name : emulator.scenarioFiles) {
                // MenuItem comes first in the condition because it also draws the row. Testing the
                // callback first would make the names vanish when the callback is empty.
                if (ImGui::MenuItem(name.c_str()) && emulator.onPlayScenario) emulator.onPlayScenario(name, bless);
            }
            ImGui::EndMenu();
        }
        HoverTooltip(bless ? "Replays a scenario and keeps what it gave as its golden table; later replays are "
                             "judged against it."
                           : "Replays a scenario frame for frame from its start and judges it against its golden "
                             "table when it has one.");
    }
}

// Draws the menu and its nested submenus from the record. While the menu is open, a pressed F5, F6
// or F7 key, with or without Shift, is handed to its row through a pointer into keys. While it is
// closed the function returns before touching keys, so the flags stay set for whoever handles them
// next.
void MainLayout::DrawEmulatorMenu(const DrawContext& context, Keys& keys)
{
    if (!ImGui::BeginMenu("Emulator")) return;
    const EmulatorMenuState& emulator = context.emulator;
    const bool running = emulator.emulatorRunning;
    ActionRow(icons::kIconGears, "Preferences...", nullptr, true, emulator.onShowPreferences);
    ImGui::Separator();
    ActionRow(icons::kIconPlay, "Run", nullptr, emulator.canRun, emulator.onRun);
    // One row serves both directions: icon and text follow emulatorPaused, while the callback and
    // the F5 flag stay the same.
    ActionRow(emulator.emulatorPaused ? icons::kIconPlay : icons::kIconPause,
              emulator.emulatorPaused ? "Resume" : "Pause", "F5", running, emulator.onTogglePause, &keys.pause);
    ActionRow(icons::kIconStop, "Stop", nullptr, running, emulator.onStop);
    ActionRow(icons::kIconRotateRight, "Reset", nullptr, running, emulator.onReset);
    ActionRow(icons::kIconEject, "Eject Disk", nullptr, running, emulator.onEjectDisk);
    // The reason string doubles as the switch: empty means available, and any text both greys the
    // row and becomes its tooltip. Copy File to Guest and Step Frame Back follow the same rule.
    ActionRow(icons::kIconBoxArchive, "Launch WHDLoad Archive...", nullptr, emulator.whdloadUnavailableReason.empty(),
              emulator.onLaunchWhdload);
    HoverTooltip(emulator.whdloadUnavailableReason.empty()
                     ? "Boot an .lha/.lzx WHDLoad install on DH0 with the core's own WHDLoad. Opening or dropping one "
                       "does the same."
                     : emulator.whdloadUnavailableReason.c_str());
    ActionRow(icons::kIconUpload, "Copy File to Guest...", nullptr, emulator.copyToGuestUnavailableReason.empty(),
              emulator.onCopyFileToGuest);
    HoverTooltip(emulator.copyToGuestUnavailableReason.empty()
                     ? "Copy a file from this machine onto a mounted DH: directory. AmigaDOS sees it straight away."
                     : emulator.copyToGuestUnavailableReason.c_str());
    ImGui::Separator();
    // Turbo needs a check mark, so its click and its key are merged here by hand. A click and
    // Shift+F5 in the same frame still end in a single toggle, because both only set the one local
    // flag.
    bool turbo = MenuItemIcon(icons::kIconForwardFast, "Turbo", "Shift+F5", emulator.emulatorTurbo,
                              running && emulator.onToggleTurbo);
    if (keys.turbo) {
        // The flag is cleared even when the machine is stopped, so the key press is used up here
        // and can't act a second time later in the frame. With running false and no click, turbo
        // stays false and nothing happens.
        keys.turbo = false;
        turbo = turbo || running;
    }
    if (turbo && running && emulator.onToggleTurbo) emulator.onToggleTurbo();
    ActionRow(icons::kIconForwardStep, "Step Frame", "F6", running, emulator.onStepFrame, &keys.stepFrame);
    // Stepping back needs both a running machine and an empty reason. When only the machine is
    // missing, the tooltip below still shows the general description, as it looks at the reason
    // alone.
    ActionRow(icons::kIconBackwardStep, "Step Frame Back", "Shift+F6",
              running && emulator.stepFrameBackUnavailableReason.empty(), emulator.onStepFrameBack,
              &keys.stepFrameBack);
    HoverTooltip(emulator.stepFrameBackUnavailableReason.empty()
                     ? "Goes back one recorded frame (Emulator > Frame History)."
                     : emulator.stepFrameBackUnavailableReason.c_str());
    ActionRow(icons::kIconAngleRight, "Step Instruction", "F7", running, emulator.onStepInstruction,
              &keys.stepInstruction);
    ActionRow(icons::kIconAnglesRight, "Step Over", nullptr, running, emulator.onStepOver);
    if (BeginMenuIcon(icons::kIconRotateLeft, "Frame History", true)) {
        DrawFrameHistoryMenu(context.frameHistory);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconGears, "Configurations", true)) {
        DrawConfigurationsMenu(context.configurations);
        ImGui::EndMenu();
    }
    if (BeginMenuIcon(icons::kIconGamepad, "Controller", true)) {
        DrawControllerMenu(context.controller);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconMicrochip, "Performance", true)) {
        ToggleRowsOfGroup(context.windowStates, "Performance", nullptr);
        ImGui::EndMenu();
    }
    // These rows sit directly in the Emulator menu, not in a submenu, so the length of the menu
    // follows the number of "Filters" windows in the table.
    ToggleRowsOfGroup(context.windowStates, "Filters", icons::kIconEye);
    if (BeginMenuIcon(icons::kIconCamera, "Screenshots & Capture", true)) {
        ActionRow(icons::kIconCopy, "Screenshot to Clipboard", nullptr, running, emulator.onScreenshotToClipboard);
        ActionRow(icons::kIconImage, "Save Screenshot...", nullptr, running, emulator.onSaveScreenshot);
        ImGui::Separator();
        ToggleRowsOfGroup(context.windowStates, "Capture", icons::kIconFilm);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    ActionRow(icons::kIconFloppyDisk, "Save State", nullptr, running, emulator.onSaveState);
    HoverTooltip("Keeps the whole machine as it is now under a name of its own, in the profile's states.");
    // BeginMenuIcon is also false when the row is enabled but its submenu is closed. The else
    // branch therefore tests the causes again, and passes nullptr when there is nothing to
    // explain.
    if (BeginMenuIcon(icons::kIconRotateLeft, "Load State", running && !emulator.savedStates.empty())) {
        for (const std::string& name : emulator.savedStates) {
            if (ImGui::MenuItem(name.c_str()) && emulator.onLoadState) emulator.onLoadState(name);
        }
        ImGui::EndMenu();
    } else {
        // A greyed row says what it waits for.
        HoverTooltip(!running ? "Start the machine first: a state is loaded into a running machine."
                     : emulator.savedStates.empty()
                         ? "No saved states yet: Save State keeps one in the profile's states."
                         : nullptr);
    }
    if (BeginMenuIcon(icons::kIconFilm, "Scenarios", true)) {
        DrawScenarioMenu(emulator);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    // The callback gets the opposite of the state shown. The check mark itself is read from the
    // record, so it changes once the host fills in the new value.
    if (MenuItemIcon(icons::kIconFileLines, "Log core output", nullptr, emulator.logCoreOutput,
                     static_cast<bool>(emulator.onSetLogCoreOutput))) {
        emulator.onSetLogCoreOutput(!emulator.logCoreOutput);
    }
    HoverTooltip("Sends PUAE's own log to the Log window - save state chunks, disk\nevents, chipset warnings. Off "
                 "by default: it is several lines a\nframe and it is written from the emulation thread.");
    ImGui::EndMenu();
}

// Works on local copies of the five settings, lets the rows edit those, and reports them together
// in one call at the end. The record is const and belongs to the host, so an edit that isn't
// reported is gone in the next frame.
void MainLayout::DrawFrameHistoryMenu(const FrameHistoryMenuState& history)
{
    bool record = history.frameHistoryRecord;
    int budgetMb = history.frameHistoryBudgetMb;
    bool saveInSession = history.frameHistorySaveInSession;
    bool scrubPreviews = history.frameHistoryScrubPreviews;
    int previewEvery = history.frameHistoryPreviewEvery;
    const bool canReport = static_cast<bool>(history.onFrameHistorySettings);
    // Collected with |= and not with ||: the right-hand side must run every time because it draws
    // the row, and || would skip drawing once a change had been seen.
    bool changed = false;

    changed |= ImGui::MenuItem("Record frames", nullptr, &record, canReport);
    HoverTooltip(
        "Keeps a save state per frame so you can step backwards.\nOff by default; also on the Frame "
        "Scrubber's record button.\nOnly records while the machine runs with the CPU or\nDisassembly window open.");
    if (ImGui::BeginMenu("Memory budget", canReport)) {
        for (const int mb : {64, 128, 256, 512, 1024, 2048, 4096}) {
            char label[32];
            // Sizes from 2048 up are shown in GB: 2048 becomes "2 GB" and 4096 becomes "4 GB",
            // while 1024 stays "1024 MB".
            if (mb > 2047) {
                std::snprintf(label, sizeof(label), "%d GB", mb / 1024);
            } else {
                std::snprintf(label, sizeof(label), "%d MB", mb);
            }
            // Picking the value that is already set doesn't count as a change, so the host isn't
            // called for nothing. A budget that matches no entry in the list simply leaves all of
            // them unchecked.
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
    // Reads the local copy and not the record, so switching previews on or off takes effect on
    // this row in the same frame.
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
    // Clearing is an action and not a setting: it calls the host at once and leaves changed alone.
    // With no recorded frames the row is greyed.
    if (ImGui::MenuItem("Clear timeline", nullptr, false,
                        history.frameHistoryFrames != 0 && static_cast<bool>(history.onClearTimeline))) {
        history.onClearTimeline();
    }
    HoverTooltip("Throws away every recorded frame.\nRecording carries on from the next frame.");
    changed |= ImGui::MenuItem("Save timeline in session", nullptr, &saveInSession, canReport);
    HoverTooltip("Writes the whole recorded timeline into the .visl file.\nOff by default - a full timeline is "
                 "hundreds of MB.");
    ImGui::Separator();
    if (history.frameHistoryActive) {
        // Seconds are worked out at 50 frames a second: 1500 held frames show as "~30s". The
        // budget line below uses the same rate, so the two can be compared.
        ImGui::TextDisabled("Holding %llu frames (~%.0fs)", static_cast<unsigned long long>(history.frameHistoryFrames),
                            static_cast<double>(history.frameHistoryFrames) / 50.0);
        ImGui::TextDisabled("Budget reaches ~%.0fs", static_cast<double>(history.frameHistoryBudgetFrames) / 50.0);
        if (scrubPreviews) {
            // A megabyte is 1048576 bytes here, so 3145728 bytes of previews show as "3.0 MB".
            ImGui::TextDisabled("%zu previews (%.1f MB)", history.frameHistoryPreviewCount,
                                static_cast<double>(history.frameHistoryPreviewBytes) / 1048576.0);
        }
    } else {
        // The wait text goes through "%s" because a percent sign inside it would otherwise be read
        // as a format. Testing the local record shows "Off" in the very frame recording is
        // switched off.
        ImGui::TextDisabled("%s", !record ? "Off" : history.frameHistoryWait.c_str());
    }
    // All five values go out even when one changed, so the host receives a complete set and needs
    // no memory of which row was used.
    if (changed && canReport)
        history.onFrameHistorySettings(record, budgetMb, saveInSession, scrubPreviews, previewEvery);
}

// Lists three sources of a machine setup: built-in presets, the user's .uae files and saved custom
// configurations. It must be called inside an open submenu, since the folder scan depends on that
// popup's first frame.
void MainLayout::DrawConfigurationsMenu(const ConfigurationsMenuState& configurations)
{
    if (settings.machinePresets.empty()) ImGui::MenuItem("No machine presets", nullptr, false, false);
    // A preset is checked only when neither a .uae file nor a custom configuration is active.
    // Otherwise the model id could still match and two rows would claim to be the current setup.
    const bool modelCheckable =
        configurations.activeUaeConfigName.empty() && configurations.activeCustomConfigurationName.empty();
    for (const MachinePresetRow& preset : settings.machinePresets) {
        // The row text is the description, which two presets may share; the pushed id keeps their
        // ImGui IDs apart.
        ImGui::PushID(preset.id.c_str());
        // Without the callback the reason is empty, which counts as available; the row then
        // depends on onSelectModel alone.
        const std::string reason = configurations.getModelUnavailableReason
                                       ? configurations.getModelUnavailableReason(preset.id)
                                       : std::string();
        const bool enabled = reason.empty() && static_cast<bool>(configurations.onSelectModel);
        if (ImGui::MenuItem(preset.description.c_str(), nullptr,
                            modelCheckable && preset.id == configurations.currentModelId, enabled)) {
            configurations.onSelectModel(preset.id);
        }
        // A disabled item doesn't report hovering by default, and disabled rows are the ones that
        // need the explanation, hence the flag.
        if (!reason.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            // Only a missing ROM is mended in the ROM directory; the core's own limits are not.
            const bool romMissing = reason.rfind("needs ", 0) == 0;
            // The prefix decides on the second line: a reason "needs a ROM" reads "Unavailable:
            // needs a ROM." followed by the ROM directory hint, while "too slow" gets the first
            // line alone.
            WrappedTooltip("Unavailable: " + reason + "." +
                           (romMissing ? "\nSet the ROM directory in Emulator > Preferences > Kickstart ROM." : ""));
        }
        ImGui::PopID();
    }

    // The folder is read in the first frame of the submenu and the list kept until it is next
    // opened, so the disk isn't searched every frame. A file added meanwhile shows up on
    // reopening.
    if (ImGui::IsWindowAppearing()) m_uaeConfigs = ScanUaeConfigs(settings.uaeConfigFolder);
    if (!m_uaeConfigs.empty()) {
        ImGui::Separator();
        ImGui::TextDisabled("User Configs");
        for (const std::string& path : m_uaeConfigs) {
            // The file name without folder and extension is both the label and the value compared
            // with the active name: "configs/a1200.uae" gives "a1200". The callback and the ImGui
            // ID use the full path.
            const std::string stem = std::filesystem::path(path).stem().string();
            ImGui::PushID(path.c_str());
            if (ImGui::MenuItem(stem.c_str(), nullptr, stem == configurations.activeUaeConfigName,
                                static_cast<bool>(configurations.onLoadUaeConfig))) {
                configurations.onLoadUaeConfig(path);
            }
            ImGui::PopID();
        }
    }
    // The name is tested first so that the row isn't drawn at all when no user config is active.
    if (!configurations.activeUaeConfigName.empty() &&
        ImGui::MenuItem("Forget User Config", nullptr, false, static_cast<bool>(configurations.onClearUaeConfig))) {
        configurations.onClearUaeConfig();
    }

    ImGui::Separator();
    // BeginMenu returned false, so EndMenu must not be called; nothing else is open in this
    // function at this point, and returning is enough.
    if (!ImGui::BeginMenu("Custom")) return;
    // Rows that only open a dialog are disabled when the dialog's confirming call is missing.
    if (MenuItemIcon(icons::kIconFloppyDisk, "Save Current As...", nullptr, false,
                     static_cast<bool>(configurations.onSaveCustomConfiguration))) {
        m_saveConfiguration.Open("", configurations.onSaveCustomConfiguration);
    }
    if (!configurations.customConfigurations.empty()) ImGui::Separator();
    for (const auto& [name, path] : configurations.customConfigurations) {
        const bool active = name == configurations.activeCustomConfigurationName;
        const std::string label = CheckedLabel(active, name, "##emu_config_" + path);
        // Shared by a click on the configuration's own row and by the Load row inside it. A false
        // result opens the error dialog with the text the callback wrote; a missing callback does
        // nothing.
        const auto load = [&] {
            std::string error;
            if (configurations.onLoadCustomConfiguration && !configurations.onLoadCustomConfiguration(path, error)) {
                m_configurationError.Open(error);
            }
        };
        bool labelClicked = false;
        // The row is a submenu that can also be clicked. The click is handled before the test for
        // open, so it loads the configuration even in a frame where the submenu isn't showing.
        const bool open = BeginMenuReportingClick(label.c_str(), labelClicked);
        if (labelClicked) load();
        if (!open) continue;
        if (MenuItemIcon(icons::kIconFolderOpen, "Load", nullptr, false,
                         static_cast<bool>(configurations.onLoadCustomConfiguration))) {
            load();
        }
        if (MenuItemIcon(icons::kIconFloppyDisk, "Update from Current", nullptr, false,
                         static_cast<bool>(configurations.onUpdateCustomConfiguration))) {
            // The dialog confirms in a later frame, when this frame's record may be gone. The
            // lambda therefore holds its own copies of the callback and the path instead of
            // references. Rename does the same.
            m_updateConfiguration.Open(name, [update = configurations.onUpdateCustomConfiguration,
                                              path](std::string& error) { return update(path, error); });
        }
        HoverTooltip("Replace this configuration with the machine setup that is running now.");
        if (MenuItemIcon(icons::kIconPen, "Rename...", nullptr, false,
                         static_cast<bool>(configurations.onRenameCustomConfiguration))) {
            m_renameConfiguration.Open(
                name, [rename = configurations.onRenameCustomConfiguration,
                       path](const std::string& newName, std::string& error) { return rename(path, newName, error); });
        }
        ImGui::Separator();
        // The active configuration can't be deleted, and the tooltip below says what to do first.
        // Unlike Update and Rename, this acts on the click itself and opens a dialog only to show
        // an error.
        if (MenuItemIcon(icons::kIconTrash, "Delete", nullptr, false,
                         !active && static_cast<bool>(configurations.onDeleteCustomConfiguration))) {
            std::string error;
            if (!configurations.onDeleteCustomConfiguration(path, error)) m_configurationError.Open(error);
        }
        if (active) HoverTooltip("Switch to another configuration before deleting this one.");
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

// Draws the keyboard joystick switch and one submenu per detected controller. Choices go out
// through callbacks, and the check marks follow the record.
void MainLayout::DrawControllerMenu(const ControllerMenuState& controller)
{
    if (ImGui::MenuItem("Keyboard Joystick", "Arrows + A/S", controller.keyboardJoystick,
                        static_cast<bool>(controller.onSetKeyboardJoystick))) {
        controller.onSetKeyboardJoystick(!controller.keyboardJoystick);
    }
    HoverTooltip("Use the cursor keys as a joystick;\nA = fire button 1, S = fire button 2");
    ImGui::Separator();
    if (controller.controllers.empty()) ImGui::MenuItem("No controllers detected", nullptr, false, false);
    for (const ControllerInfo& pad : controller.controllers) {
        // Two controllers of the same model can share a name, so the ID comes from pad.id. The
        // callback below is given the name.
        ImGui::PushID(pad.id);
        if (ImGui::BeginMenu(pad.name.c_str())) {
            // These strings are both the row labels and the values compared and reported, so
            // rewording one also changes what the callback receives.
            for (const char* type : {"Standard Joystick", "CD32 Controller"}) {
                if (ImGui::MenuItem(type, nullptr, pad.type == type,
                                    static_cast<bool>(controller.onSetControllerType))) {
                    controller.onSetControllerType(pad.name, type);
                }
            }
            ImGui::EndMenu();
        }
        ImGui::PopID();
    }
}

// Combines rows for the open disk images, toggles for the disk windows, and actions on images and
// real drives. Window rows are looked up by name in windowStates, so the names here must match
// that table exactly.
void MainLayout::DrawDiskMenu(const DrawContext& context)
{
    if (!ImGui::BeginMenu("Disk")) return;
    const auto& rows = context.windowStates;
    const DiskMenuState& disk = context.disk;
    if (BeginMenuIcon(icons::kIconFloppyDisk, "Disk Images", true)) {
        if (disk.diskDocuments.empty()) ImGui::MenuItem("No disk images open", nullptr, false, false);
        for (const DiskDocumentInfo& document : disk.diskDocuments) {
            // The mark tells what the machine does with the image: blanks when it isn't loaded, a
            // pause icon when it is loaded and the machine is paused, otherwise a play icon. The
            // check mark is separate and shows the active document.
            const char* mark = !document.loadedInEmulator        ? "   "
                               : context.emulator.emulatorPaused ? icons::kIconPause
                                                                 : icons::kIconPlay;
            const std::string label = std::string(mark) + "  " + document.displayName;
            // Images in different folders can have the same display name; the document id keeps
            // their rows apart.
            ImGui::PushID(static_cast<int>(document.id));
            if (ImGui::MenuItem(label.c_str(), nullptr, document.isActive, static_cast<bool>(disk.onSelectDocument))) {
                disk.onSelectDocument(document.id);
            }
            ImGui::PopID();
        }
        ImGui::EndMenu();
    }
    if (MenuItemIcon(icons::kIconEraser, "Format Disk Image...", nullptr, false, disk.canFormatDisk)) {
        // The disk's details are fetched on the click and not every frame; without the getter the
        // dialog opens with default values. DrawDialogs passes canFormatDisk on to the dialog
        // every frame, so its permission stays current after it has opened.
        const DiskMenuState::FormatDiskInfo info =
            disk.getFormatDiskInfo ? disk.getFormatDiskInfo() : DiskMenuState::FormatDiskInfo{};
        m_formatDisk.Open(info.displayName, info.volumeLabel, info.isOfs, disk.onFormatDisk);
    }
    if (!disk.canFormatDisk) HoverTooltip(disk.formatDiskUnavailableReason);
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
    // The explanation is added only when the window is missing from the table: the identification
    // summary if there is one, otherwise the fixed text.
    if (!WindowListed(rows, "Identify Disk Results"))
        HoverTooltip(!disk.identificationSummary.empty() ? disk.identificationSummary.c_str()
                                                         : "Disk identification is not part of this build yet.");
    // Passing true leaves availability to the callback alone: an empty one greys the row. The
    // physical disk and Greaseweazle rows below work the same way.
    ActionRow(icons::kIconMicrochip, "Boot Block Viewer", nullptr, true, disk.onShowBootBlockViewer);
    ActionRow(icons::kIconMicrochip, "Install Standard Boot Block", nullptr, true, disk.onInstallStandardBootBlock);
    if (!disk.onInstallStandardBootBlock) HoverTooltip(disk.installBootBlockUnavailableReason.c_str());
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconScrewdriverWrench, "Physical Disks", true)) {
        ActionRow(icons::kIconFloppyDisk, "Read from Disk...", nullptr, true, disk.onReadFromDisk);
        ActionRow(icons::kIconUpload, "Write to Disk...", nullptr, true, disk.onWriteToDisk);
        ActionRow(icons::kIconEraser, "Format Disk...", nullptr, true, disk.onFormatPhysicalDisk);
        ActionRow(icons::kIconCodeCompare, "Compare with Disk...", nullptr, true, disk.onCompareWithDisk);
        WindowToggle(rows, "Floppy Disk I/O");
        ImGui::Separator();
        if (ImGui::BeginMenu("Greaseweazle")) {
            ActionRow(nullptr, "RPM", nullptr, true, disk.onGreaseweazleRpm);
            ActionRow(nullptr, "Info", nullptr, true, disk.onGreaseweazleInfo);
            ActionRow(nullptr, "Bandwidth", nullptr, true, disk.onGreaseweazleBandwidth);
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    WindowToggle(rows, "TOSEC Browser");
    ActionRow(icons::kIconMagnifyingGlass, "Identify Disk", nullptr, true, disk.onIdentifyDisk);
    ImGui::EndMenu();
}

// Built from two local helpers: toggle draws a window row and explains a greyed one, and submenu
// wraps a list of toggles. Adding a window takes one more name, spelled as in the window table.
void MainLayout::DrawDebugMenu(const DrawContext& context)
{
    if (!ImGui::BeginMenu("Debug")) return;
    const auto& rows = context.windowStates;
    // A greyed row says why.
    const auto toggle = [&](const char* name, const char* shortcut = nullptr) {
        WindowToggle(rows, name, shortcut);
        if (!WindowListed(rows, name)) HoverTooltip(MissingDebuggerWindowReason(name));
    };
    toggle("CPU");
    toggle("Disassembly");
    toggle("Call Stack");
    toggle("Breakpoints");
    toggle("Debugger Console", "Shift-F12");
    ImGui::Separator();
    const auto submenu = [&](const char* icon, const char* label, std::initializer_list<const char*> names) {
        // This return leaves the helper and not the menu, so the rows after a closed submenu are
        // still drawn. EndMenu is reached only when the submenu did open.
        if (!BeginMenuIcon(icon, label, true)) return;
        for (const char* name : names) toggle(name);
        ImGui::EndMenu();
    };
    submenu(icons::kIconMemory, "Memory", {"Memory", "Memory Map", "Annotations"});
    submenu(icons::kIconSliders, "Chipset", {"Custom Registers", "Register Operations", "Copper", "DMA Stats", "CIA"});
    submenu(icons::kIconDesktop, "Graphics",
            {"Display", "Bitplanes", "Sprites", "Blitter Operations", "Blitter Minterm", "Orlimar Bitmaps"});
    submenu(icons::kIconVolumeHigh, "Audio & Disk", {"Audio", "Disk I/O"});
    ImGui::Separator();
    toggle("Frame Scrubber");
    toggle("Profile");
    toggle("Trainer");
    ImGui::Separator();
    toggle("MCP Activity");
    ImGui::EndMenu();
}

namespace {

// Where the Zevrok menu's title and its window rows sat in the latest frame that drew the menu bar.
std::string& ZevrokMenuDrawn()
{
    // One string for the whole program, which is what lets the static describe function reach it
    // without a MainLayout. It has no lock, so reading and writing both belong on the UI thread.
    static std::string drawn;
    return drawn;
}

}  // namespace

std::string MainLayout::DescribeZevrokMenu()
{
    // Returns a copy, so the caller's text stays intact when the next drawn frame rewrites the
    // shared string.
    return ZevrokMenuDrawn();
}

// Draws the window rows and notes where each was placed, one line per item, for DescribeZevrokMenu
// to return.
void MainLayout::DrawZevrokMenu(const DrawContext& context)
{
    // The result is kept instead of returning at once, because the title's line has to be written
    // even while the menu is closed.
    const bool open = ImGui::BeginMenu("Zevrok");
    std::string& drawn = ZevrokMenuDrawn();
    const auto place = [&drawn](const char* what) {
        // Reads the rectangle of the item submitted last, so place must directly follow the row it
        // names; any widget in between would be measured instead.
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        char line[96];
        // Stores the centre in whole pixels, fractions cut off: a row from (10, 20) to (110, 41)
        // gives x 60 and y 30. snprintf cuts a line that would overflow the buffer.
        std::snprintf(line, sizeof line, "%s\t%d\t%d\n", what, int((min.x + max.x) / 2), int((min.y + max.y) / 2));
        drawn += line;
    };
    // Emptied before the first line is written, so the text describes the latest drawing alone and
    // doesn't grow from frame to frame. With the menu closed only the title's line remains.
    drawn.clear();
    place("title");
    if (!open) return;
    const auto& rows = context.windowStates;
    WindowToggle(rows, "Zevrok Control");
    place("Zevrok Control");
    WindowToggle(rows, "Zevrok Grid");
    place("Zevrok Grid");
    WindowToggle(rows, "Zevrok Memory");
    place("Zevrok Memory");
    WindowToggle(rows, "Zevrok Music");
    place("Zevrok Music");
    WindowToggle(rows, "Zevrok Disk Map");
    place("Zevrok Disk Map");
    ImGui::EndMenu();
}

}  // namespace vsl::ui
