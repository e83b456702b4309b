// The main menu's frame, its shortcuts and the File, Edit and Search menus.

#include "ui/menu/MainLayout.h"

#include "app/PrivateFeaturesFlag.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MenuIcons.h"
#include "ui/menu/MenuRows.h"
#include "ui/menu/ShortcutKeys.h"
#include "ui/menu/UrlOpener.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vsl::ui {

std::string MainLayout::s_websiteBase = VSL_WEBSITE_BASE;
std::string MainLayout::s_releasesPage = VSL_RELEASES_PAGE;
std::function<void(const std::string& url)> MainLayout::s_openUrl = [](const std::string& url) {
    UrlOpener::Global().Open(url);
};
std::vector<MachinePresetRow> MainLayout::s_machinePresets;
std::function<void()> MainLayout::s_resetTableColumns;
std::string MainLayout::s_uaeConfigFolder = "./uae/configs";

bool MainLayout::s_showFileNotFound = false;
bool MainLayout::s_notFoundPathIsDirectory = false;
std::string MainLayout::s_fileNotFoundPath;
bool MainLayout::s_showSaveWorkspaceDialog = false;
char MainLayout::s_workspaceNameBuf[128] = "";
bool MainLayout::s_showSaveEmulatorConfigurationDialog = false;
char MainLayout::s_emulatorConfigurationNameBuf[128] = "";
bool MainLayout::s_showRenameEmulatorConfigurationDialog = false;
char MainLayout::s_renameEmulatorConfigurationNameBuf[128] = "";
std::string MainLayout::s_renameEmulatorConfigurationPath;
bool MainLayout::s_showUpdateEmulatorConfigurationDialog = false;
std::string MainLayout::s_updateEmulatorConfigurationName;
std::string MainLayout::s_updateEmulatorConfigurationPath;
bool MainLayout::s_showEmulatorConfigurationErrorDialog = false;
std::string MainLayout::s_emulatorConfigurationError;
bool MainLayout::s_showNewDiskDialog = false;
int MainLayout::s_newDiskTemplateIdx = 0;
char MainLayout::s_newDiskLabel[64] = "Empty";
bool MainLayout::s_newDiskBootable = false;
int MainLayout::s_newDiskBootBlockIdx = 0;
bool MainLayout::s_newDiskEmptyStartup = false;
bool MainLayout::s_showFormatDiskDialog = false;
std::string MainLayout::s_formatDiskTarget;
char MainLayout::s_formatDiskLabel[64] = "Empty";
bool MainLayout::s_formatDiskUseOFS = true;
bool MainLayout::s_showOpenFallback = false;
char MainLayout::s_openFallbackPath[1024] = "";
bool MainLayout::s_chooserOpen = false;
bool MainLayout::s_workspaceSwitcherOpen = false;
int MainLayout::s_workspaceSwitcherIndex = -1;

namespace {

// Calls action when the shortcut is still pending and allowed; the flag is spent either way.
void Perform(bool& pending, bool allowed, const std::function<void()>& action)
{
    if (!pending) return;
    pending = false;
    if (allowed && action) action();
}

// Paths are byte strings here; taking the text as it is keeps a name that is not valid UTF-8
// reachable (a conversion would throw).
std::filesystem::path HostPath(const std::string& text) { return std::filesystem::path(text); }

void ArmPathNotFound(const std::string& path, bool directory)
{
    MainLayout::s_fileNotFoundPath = path;
    MainLayout::s_notFoundPathIsDirectory = directory;
    MainLayout::s_showFileNotFound = true;
}

void OpenRecentFile(const MainLayout::DrawContext& context, const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(HostPath(path), error);
    if (error || !std::filesystem::exists(status)) {
        ArmPathNotFound(path, false);
        return;
    }
    if (context.onOpenFile) context.onOpenFile(path);
}

void MountRecentDirectory(const MainLayout::DrawContext& context, int drive, const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_directory(HostPath(path), error)) {
        ArmPathNotFound(path, true);
        return;
    }
    if (context.onMountHostDirectory) context.onMountHostDirectory(drive, path);
}

void DrawDriveMenu(const MainLayout::DrawContext& context, int drive)
{
    char label[8];
    std::snprintf(label, sizeof(label), "DH%d", drive);
    if (!BeginMenuIcon(icons::kIconFolderOpen, label, true)) return;
    if (MenuItemIcon(icons::kIconFolderOpen, "Choose Directory...", nullptr, false,
                     static_cast<bool>(context.onMountHostDirectory))) {
        context.onMountHostDirectory(drive, std::string());
    }
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconClock, "Recents", true)) {
        TextListRows(context.recentDirectories, "No recent directories", static_cast<bool>(context.onMountHostDirectory),
                     [&](const std::string& path) { MountRecentDirectory(context, drive, path); });
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

}  // namespace

void MainLayout::ResetState()
{
    s_showFileNotFound = false;
    s_notFoundPathIsDirectory = false;
    s_fileNotFoundPath.clear();
    s_showSaveWorkspaceDialog = false;
    s_workspaceNameBuf[0] = '\0';
    s_showSaveEmulatorConfigurationDialog = false;
    s_emulatorConfigurationNameBuf[0] = '\0';
    s_showRenameEmulatorConfigurationDialog = false;
    s_renameEmulatorConfigurationNameBuf[0] = '\0';
    s_renameEmulatorConfigurationPath.clear();
    s_showUpdateEmulatorConfigurationDialog = false;
    s_updateEmulatorConfigurationName.clear();
    s_updateEmulatorConfigurationPath.clear();
    s_showEmulatorConfigurationErrorDialog = false;
    s_emulatorConfigurationError.clear();
    s_showNewDiskDialog = false;
    s_newDiskTemplateIdx = 0;
    std::strcpy(s_newDiskLabel, "Empty");
    s_newDiskBootable = false;
    s_newDiskBootBlockIdx = 0;
    s_newDiskEmptyStartup = false;
    s_showFormatDiskDialog = false;
    s_formatDiskTarget.clear();
    std::strcpy(s_formatDiskLabel, "Empty");
    s_formatDiskUseOFS = true;
    s_showOpenFallback = false;
    s_openFallbackPath[0] = '\0';
    s_workspaceSwitcherOpen = false;
    s_workspaceSwitcherIndex = -1;
    s_chooserOpen = false;
}

bool MainLayout::Draw(const DrawContext& context)
{
    Keys keys;
    if (!context.emulatorInputCaptured) {
        if (!s_workspaceSwitcherOpen) {
            keys.open = ShortcutPressed(GLFW_KEY_O, kModCtrl);
            keys.save = ShortcutPressed(GLFW_KEY_S, kModCtrl);
            keys.exit = ShortcutPressed(GLFW_KEY_F4, kModAlt);
            keys.find = ShortcutPressed(GLFW_KEY_F, kModCtrl);
            keys.advancedFind = ShortcutPressed(GLFW_KEY_F, kModCtrl | kModShift);
            keys.findNext = ShortcutPressed(GLFW_KEY_F3, kModNone);
            keys.findPrevious = ShortcutPressed(GLFW_KEY_F3, kModShift);
            keys.rename = ShortcutPressed(GLFW_KEY_F2, kModNone);
            keys.remove = ShortcutPressed(GLFW_KEY_DELETE, kModNone);
            keys.larger = ShortcutPressed(GLFW_KEY_EQUAL, kModCtrl) ||
                          ShortcutPressed(GLFW_KEY_EQUAL, kModCtrl | kModShift) ||
                          ShortcutPressed(GLFW_KEY_KP_ADD, kModCtrl);
            keys.smaller = ShortcutPressed(GLFW_KEY_MINUS, kModCtrl) || ShortcutPressed(GLFW_KEY_KP_SUBTRACT, kModCtrl);
            keys.resetSize = ShortcutPressed(GLFW_KEY_0, kModCtrl) || ShortcutPressed(GLFW_KEY_KP_0, kModCtrl);
            keys.pause = ShortcutPressed(GLFW_KEY_F5, kModNone);
            keys.turbo = ShortcutPressed(GLFW_KEY_F5, kModShift);
            keys.stepFrame = ShortcutPressed(GLFW_KEY_F6, kModNone);
            keys.stepFrameBack = ShortcutPressed(GLFW_KEY_F6, kModShift);
            keys.stepInstruction = ShortcutPressed(GLFW_KEY_F7, kModNone);
        }
        HandleSwitcherKeys(context);
    }

    bool exitRequested = false;
    bool openFile = false;
    if (ImGui::BeginMainMenuBar()) {
        DrawFileMenu(context, keys, exitRequested, openFile);
        DrawEditMenu(context, keys);
        DrawSearchMenu(context, keys);
        DrawEmulatorMenu(context, keys);
        DrawDiskMenu(context);
        DrawDebugMenu(context);
        if (core::PrivateFeaturesFlag()) DrawZevrokMenu(context);
        DrawViewMenu(context);
        DrawHelpMenu(context);
        ImGui::EndMainMenuBar();
    }

    Perform(keys.save, context.hasUnsavedChanges, context.onSaveDiskImage);
    if (keys.exit) {
        keys.exit = false;
        exitRequested = RequestExit(context) || exitRequested;
    }
    if (keys.advancedFind) {
        keys.advancedFind = false;
        if (context.hasDiskImageLoaded) ToggleAdvancedFind(context);
    }
    Perform(keys.find, context.hasDiskImageLoaded, context.onFind);
    Perform(keys.findNext, context.hasDiskImageLoaded, context.onFindNext);
    Perform(keys.findPrevious, context.hasDiskImageLoaded, context.onFindPrevious);
    Perform(keys.rename, context.editMenu.canRename, context.editMenu.onRename);
    Perform(keys.remove, context.editMenu.canDelete, context.editMenu.onDelete);
    if (context.onStepTextSize) {
        if (keys.larger) {
            context.onStepTextSize(1);
        } else if (keys.smaller) {
            context.onStepTextSize(-1);
        } else if (keys.resetSize) {
            context.onStepTextSize(0);
        }
    }
    Perform(keys.pause, context.emulatorRunning, context.onTogglePause);
    Perform(keys.turbo, context.emulatorRunning, context.onToggleTurbo);
    Perform(keys.stepFrame, context.emulatorRunning, context.onStepFrame);
    Perform(keys.stepFrameBack, context.emulatorRunning, context.onStepFrameBack);
    Perform(keys.stepInstruction, context.emulatorRunning, context.onStepInstruction);

    if (s_workspaceSwitcherOpen) DrawSwitcher(context);
    DrawDialogs(context);
    if (openFile || keys.open) OpenFileWithDialog(context.onOpenFile, context.tasks);
    return exitRequested;
}

bool MainLayout::RequestExit(const DrawContext& context)
{
    if (!context.hasUnsavedChanges) return true;
    if (context.onExit) context.onExit();
    return false;
}

void MainLayout::ToggleAdvancedFind(const DrawContext& context)
{
    if (context.advancedFindOpen == nullptr) return;
    const bool wasOpen = *context.advancedFindOpen;
    *context.advancedFindOpen = !wasOpen;
    if (!wasOpen && context.onAdvancedFindOpened) context.onAdvancedFindOpened();
}

void MainLayout::OpenFileWithDialog(const std::function<void(const std::string& path)>& onOpen,
                                    core::TaskQueue* tasks)
{
    if (tasks == nullptr) {
        HandleChooserAnswer(FileDialog::Run(FileDialog::Kind::OpenFile), onOpen);
        return;
    }
    if (s_chooserOpen) return;
    const core::TaskQueue::TaskId id = tasks->Post<FileDialogResult>(
        "file chooser", [](core::CancelToken& token) { return FileDialog::Run(FileDialog::Kind::OpenFile, &token); },
        [onOpen](FileDialogResult result) {
            s_chooserOpen = false;
            HandleChooserAnswer(result, onOpen);
        });
    s_chooserOpen = id != 0;
}

void MainLayout::HandleChooserAnswer(const FileDialogResult& result,
                                     const std::function<void(const std::string& path)>& onOpen)
{
    // Keys held while the dialog had the keyboard never see their release here.
    ImGui::GetIO().ClearInputKeys();
    switch (result.status) {
    case FileDialogResult::Status::Chosen:
        if (onOpen) onOpen(result.path);
        break;
    case FileDialogResult::Status::Failed:
        std::fprintf(stderr, "Error: %s\n", result.error.c_str());
        break;
    case FileDialogResult::Status::Unavailable:
        s_openFallbackPath[0] = '\0';
        s_showOpenFallback = true;
        break;
    case FileDialogResult::Status::Cancelled:
        break;
    }
}

void MainLayout::DrawFileMenu(const DrawContext& context, Keys& keys, bool& exitRequested, bool& openFile)
{
    if (!ImGui::BeginMenu("File")) return;
    if (MenuItemIcon(icons::kIconFolderOpen, "Open Disk Image...", "Ctrl+O", false, true) || keys.open) {
        openFile = true;
    }
    keys.open = false;
    if (BeginMenuIcon(icons::kIconClock, "Open Recents", true)) {
        TextListRows(context.recentFiles, "No recent files", static_cast<bool>(context.onOpenFile),
                     [&](const std::string& path) { OpenRecentFile(context, path); });
        ImGui::EndMenu();
    }
    if (BeginMenuIcon(icons::kIconFolderOpen, "Mount Host Directory", true)) {
        DrawDriveMenu(context, 0);
        DrawDriveMenu(context, 1);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconCirclePlus, "New Disk", true)) {
        TextListRows(context.diskTemplates, "No templates found", static_cast<bool>(context.onNewDiskFromTemplate),
                     [&](const std::string& name) { context.onNewDiskFromTemplate(name); });
        ImGui::Separator();
        if (MenuItemIcon(icons::kIconGears, "Custom...", nullptr, false, true)) s_showNewDiskDialog = true;
        ImGui::EndMenu();
    }
    ImGui::Separator();
    ActionRow(icons::kIconFloppyDisk, "Save Disk Image", "Ctrl+S", context.hasUnsavedChanges, context.onSaveDiskImage,
              &keys.save);
    ActionRow(icons::kIconFileExport, "Save Disk Image As...", nullptr, context.hasDiskImageLoaded,
              context.onSaveDiskImageAs);
    ImGui::Separator();
    ActionRow(icons::kIconFolderOpen, "Open Session...", nullptr, true, context.onOpenSession);
    ActionRow(icons::kIconFloppyDisk, "Save Session", nullptr, context.hasFileLoaded, context.onSaveSession);
    ActionRow(icons::kIconFileExport, "Save Session As...", nullptr, context.hasFileLoaded, context.onSaveSessionAs);
    ImGui::Separator();
    ActionRow(icons::kIconXmark, "Close Document", nullptr, context.hasFileLoaded, context.onCloseDocument);
    ActionRow(icons::kIconXmark, "Close All Documents", nullptr, context.hasFileLoaded, context.onCloseAllDocuments);
    ImGui::Separator();
    if (MenuItemIcon(icons::kIconPowerOff, "Exit", "Alt+F4", false, true) || keys.exit) {
        exitRequested = RequestExit(context) || exitRequested;
    }
    keys.exit = false;
    ImGui::EndMenu();
}

void MainLayout::DrawEditMenu(const DrawContext& context, Keys& keys)
{
    if (!ImGui::BeginMenu("Edit")) return;
    const EditMenuState& edit = context.editMenu;
    ActionRow(icons::kIconFolderPlus, "New Folder", nullptr, edit.canNewFolder, edit.onNewFolder);
    ActionRow(icons::kIconPen, "Rename", "F2", edit.canRename, edit.onRename, &keys.rename);
    ActionRow(icons::kIconLock, "Permissions", nullptr, edit.canPermissions, edit.onPermissions);
    ImGui::Separator();
    ActionRow(icons::kIconTrash, "Delete", "Del", edit.canDelete, edit.onDelete, &keys.remove);
    ActionRow(icons::kIconEraser, "Scrub", nullptr, edit.canScrub, edit.onScrub);
    ActionRow(icons::kIconRotateLeft, "Restore", nullptr, edit.canRestore, edit.onRestore);
    ImGui::Separator();
    ActionRow(icons::kIconFileExport, "Export...", nullptr, edit.canExport, edit.onExport);
    ImGui::EndMenu();
}

void MainLayout::DrawSearchMenu(const DrawContext& context, Keys& keys)
{
    if (!ImGui::BeginMenu("Search")) return;
    const bool loaded = context.hasDiskImageLoaded;
    ActionRow(icons::kIconMagnifyingGlass, "Find...", "Ctrl+F", loaded, context.onFind, &keys.find);
    ActionRow(icons::kIconChevronRight, "Find Next", "F3", loaded, context.onFindNext, &keys.findNext);
    ActionRow(icons::kIconChevronLeft, "Find Previous", "Shift+F3", loaded, context.onFindPrevious,
              &keys.findPrevious);
    ImGui::Separator();
    const bool checked = context.advancedFindOpen != nullptr && *context.advancedFindOpen;
    const bool usable = loaded && context.advancedFindOpen != nullptr;
    bool toggle = MenuItemIcon(icons::kIconMagnifyingGlass, "Advanced Find...", "Ctrl+Shift+F", checked, usable);
    if (keys.advancedFind) {
        keys.advancedFind = false;
        toggle = toggle || usable;
    }
    if (toggle && usable) ToggleAdvancedFind(context);
    ImGui::EndMenu();
}

}  // namespace vsl::ui
