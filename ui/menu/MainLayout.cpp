// The main menu's frame, its shortcuts and the File, Edit and Search menus.

#include "ui/menu/MainLayout.h"

#include "core/settings/PrivateFeaturesFlag.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/menu/MenuIcons.h"
#include "ui/menu/MenuRows.h"
#include "ui/menu/ShortcutKeys.h"
#include "ui/menu/UrlOpener.h"
#include "ui/shell/KeyboardOwner.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vsl::ui {

namespace {

// Calls action when the shortcut is still pending and allowed; the flag is spent either way.
void Perform(bool& pending, bool allowed, const std::function<void()>& action)
{
    if (!pending) return;
    pending = false;
    if (allowed && action) action();
}

const ImVec4 kNoticeColour(1.0f, 0.65f, 0.15f, 1.0f);
constexpr const char* kGlyphWarning = "\xef\x81\xb1";  // U+F071

// Paths are byte strings here; taking the text as it is keeps a name that is not valid UTF-8
// reachable (a conversion would throw).
std::filesystem::path HostPath(const std::string& text)
{
    return std::filesystem::path(text);
}

}  // namespace

MainLayout::MainLayout()
    : m_saveWorkspace({"Save Workspace", "Workspace name:", "##wsname", "Save"}, 300.0f, 127),
      m_saveConfiguration({"Save Emulator Configuration", "Configuration name:", "##emuconfigname", "Save"}, 360.0f,
                          127),
      m_renameConfiguration({"Rename Emulator Configuration", "Configuration name:", "##renameemuconfigname", "Rename"},
                            360.0f, 127)
{
    settings.websiteBase = VSL_WEBSITE_BASE;
    settings.releasesPage = VSL_RELEASES_PAGE;
    settings.openUrl = [](const std::string& url) { UrlOpener::Global().Open(url); };
    settings.takeOpenFailure = [] { return UrlOpener::Global().TakeFailure(); };
}

void MainLayout::OpenRecentFile(const FileMenuState& file, const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(HostPath(path), error);
    if (error || !std::filesystem::exists(status)) {
        m_pathNotFound.Open(path, false);
        return;
    }
    if (file.onOpenFile) file.onOpenFile(path);
}

void MainLayout::MountRecentDirectory(const FileMenuState& file, int drive, const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_directory(HostPath(path), error)) {
        m_pathNotFound.Open(path, true);
        return;
    }
    if (file.onMountHostDirectory) file.onMountHostDirectory(drive, path);
}

void MainLayout::DrawDriveMenu(const FileMenuState& file, int drive)
{
    char label[8];
    std::snprintf(label, sizeof(label), "DH%d", drive);
    if (!BeginMenuIcon(icons::kIconFolderOpen, label, true)) return;
    if (MenuItemIcon(icons::kIconFolderOpen, "Choose Directory...", nullptr, false,
                     static_cast<bool>(file.onMountHostDirectory))) {
        file.onMountHostDirectory(drive, std::string());
    }
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconClock, "Recents", true)) {
        TextListRows(file.recentDirectories, "No recent directories", static_cast<bool>(file.onMountHostDirectory),
                     [&](const std::string& path) { MountRecentDirectory(file, drive, path); });
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

bool MainLayout::Draw(const DrawContext& context)
{
    Keys keys;
    if (!context.emulatorInputCaptured) {
        // A text field or a modal dialog owns the keys: Del, F2 or Ctrl+S typed there are its own.
        const bool keysTaken = KeyboardTakenByTextOrModal();
        if (!m_switcherOpen && !keysTaken) {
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
        if (m_switcherOpen || !keysTaken) HandleSwitcherKeys(context);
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
        DrawHelpMenu(context.help);
        DrawBarNotice(context);
        ImGui::EndMainMenuBar();
    }

    Perform(keys.save, context.hasUnsavedChanges, context.file.onSaveDiskImage);
    if (keys.exit) {
        keys.exit = false;
        exitRequested = RequestExit(context) || exitRequested;
    }
    if (keys.advancedFind) {
        keys.advancedFind = false;
        if (context.hasDiskImageLoaded || context.search.memorySearchable) ToggleAdvancedFind(context);
    }
    const bool findable =
        context.hasDiskImageLoaded || (context.search.findInMemory && context.search.memorySearchable);
    Perform(keys.find, findable, context.search.onFind);
    Perform(keys.findNext, findable, context.search.onFindNext);
    Perform(keys.findPrevious, findable, context.search.onFindPrevious);
    Perform(keys.rename, context.editMenu.canRename, context.editMenu.onRename);
    Perform(keys.remove, context.editMenu.canDelete, context.editMenu.onDelete);
    const ViewMenuState& view = context.view;
    if (view.onStepTextSize) {
        if (keys.larger) {
            view.onStepTextSize(1);
        } else if (keys.smaller) {
            view.onStepTextSize(-1);
        } else if (keys.resetSize) {
            view.onStepTextSize(0);
        }
    }
    const EmulatorMenuState& emulator = context.emulator;
    Perform(keys.pause, emulator.emulatorRunning, emulator.onTogglePause);
    Perform(keys.turbo, emulator.emulatorRunning, emulator.onToggleTurbo);
    Perform(keys.stepFrame, emulator.emulatorRunning, emulator.onStepFrame);
    Perform(keys.stepFrameBack, emulator.emulatorRunning, emulator.onStepFrameBack);
    Perform(keys.stepInstruction, emulator.emulatorRunning, emulator.onStepInstruction);

    if (m_switcherOpen) DrawSwitcher(context);
    DrawDialogs(context);
    if ((openFile || keys.open) && context.file.onChooseFile) context.file.onChooseFile();
    return exitRequested;
}

bool MainLayout::RequestExit(const DrawContext& context)
{
    if (!context.hasUnsavedChanges) return true;
    if (context.file.onExit) context.file.onExit();
    return false;
}

void MainLayout::ToggleAdvancedFind(const DrawContext& context)
{
    const SearchMenuState& search = context.search;
    if (search.advancedFindOpen == nullptr) return;
    const bool wasOpen = *search.advancedFindOpen;
    *search.advancedFindOpen = !wasOpen;
    if (!wasOpen && search.onAdvancedFindOpened) search.onAdvancedFindOpened();
}

namespace {

// Where the File menu's title and its closing rows sat in the latest frame that drew the menu bar.
std::string& FileMenuDrawn()
{
    static std::string drawn;
    return drawn;
}

void PlaceFileMenuItem(const char* what)
{
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    char line[96];
    std::snprintf(line, sizeof line, "%s\t%d\t%d\n", what, int((min.x + max.x) / 2), int((min.y + max.y) / 2));
    FileMenuDrawn() += line;
}

}  // namespace

std::string MainLayout::DescribeFileMenu()
{
    return FileMenuDrawn();
}

void MainLayout::DrawFileMenu(const DrawContext& context, Keys& keys, bool& exitRequested, bool& openFile)
{
    const bool open = ImGui::BeginMenu("File");
    FileMenuDrawn().clear();
    PlaceFileMenuItem("title");
    if (!open) return;
    const FileMenuState& file = context.file;
    if (MenuItemIcon(icons::kIconFolderOpen, "Open Disk Image...", "Ctrl+O", false, true) || keys.open) {
        openFile = true;
    }
    keys.open = false;
    if (BeginMenuIcon(icons::kIconClock, "Open Recents", true)) {
        TextListRows(file.recentFiles, "No recent files", static_cast<bool>(file.onOpenFile),
                     [&](const std::string& path) { OpenRecentFile(file, path); });
        ImGui::EndMenu();
    }
    if (BeginMenuIcon(icons::kIconFolderOpen, "Mount Host Directory", true)) {
        DrawDriveMenu(file, 0);
        DrawDriveMenu(file, 1);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (BeginMenuIcon(icons::kIconCirclePlus, "New Disk", true)) {
        TextListRows(file.diskTemplates, "No templates found", static_cast<bool>(file.onNewDiskFromTemplate),
                     [&](const std::string& name) { file.onNewDiskFromTemplate(name); });
        ImGui::Separator();
        if (MenuItemIcon(icons::kIconGears, "Custom...", nullptr, false, true)) {
            m_newDisk.Open(file.diskTemplates, file.bootBlockNames, file.onCreateDisk);
        }
        ImGui::EndMenu();
    }
    // After New Disk, so the rows above keep their places.
    ActionRow(icons::kIconFileExport, "Open URL...", nullptr, true, file.onOpenUrl);
    ImGui::Separator();
    ActionRow(icons::kIconFloppyDisk, "Save Disk Image", "Ctrl+S", context.hasUnsavedChanges, file.onSaveDiskImage,
              &keys.save);
    ActionRow(icons::kIconFileExport, "Save Disk Image As...", nullptr, context.hasDiskImageLoaded,
              file.onSaveDiskImageAs);
    ImGui::Separator();
    ActionRow(icons::kIconFolderOpen, "Open Session...", nullptr, true, file.onOpenSession);
    ActionRow(icons::kIconFloppyDisk, "Save Session", nullptr, context.hasFileLoaded, file.onSaveSession);
    ActionRow(icons::kIconFileExport, "Save Session As...", nullptr, context.hasFileLoaded, file.onSaveSessionAs);
    ImGui::Separator();
    ActionRow(icons::kIconXmark, "Close Document", nullptr, context.hasFileLoaded, file.onCloseDocument);
    PlaceFileMenuItem("Close Document");
    ActionRow(icons::kIconXmark, "Close All Documents", nullptr, context.hasFileLoaded, file.onCloseAllDocuments);
    ImGui::Separator();
    const bool exitChosen = MenuItemIcon(icons::kIconPowerOff, "Exit", "Alt+F4", false, true);
    PlaceFileMenuItem("Exit");
    if (exitChosen || keys.exit) {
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
    const SearchMenuState& search = context.search;
    const bool findable = loaded || (search.findInMemory && search.memorySearchable);
    ActionRow(icons::kIconMagnifyingGlass, "Find...", "Ctrl+F", findable, search.onFind, &keys.find);
    ActionRow(icons::kIconChevronRight, "Find Next", "F3", findable, search.onFindNext, &keys.findNext);
    ActionRow(icons::kIconChevronLeft, "Find Previous", "Shift+F3", findable, search.onFindPrevious,
              &keys.findPrevious);
    ImGui::Separator();
    const bool checked = search.advancedFindOpen != nullptr && *search.advancedFindOpen;
    const bool usable = (loaded || search.memorySearchable) && search.advancedFindOpen != nullptr;
    bool toggle = MenuItemIcon(icons::kIconMagnifyingGlass, "Advanced Find...", "Ctrl+Shift+F", checked, usable);
    if (keys.advancedFind) {
        keys.advancedFind = false;
        toggle = toggle || usable;
    }
    if (toggle && usable) ToggleAdvancedFind(context);
    ImGui::Separator();
    ActionRow(icons::kIconMagnifyingGlass, "Find in Memory...", nullptr, search.memorySearchable,
              search.onFindInMemory);
    ActionRow(icons::kIconChevronRight, "Find Next in Memory", nullptr, search.memorySearchable,
              search.onFindNextInMemory);
    ImGui::EndMenu();
}

void MainLayout::DrawBarNotice(const DrawContext& context)
{
    if (context.barNotice.empty()) return;
    const std::string text = std::string(kGlyphWarning) + " " + context.barNotice;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::CalcTextSize(text.c_str()).x + 2.0f * style.ItemSpacing.x;
    // At the right end, unless the menus already reach there.
    const float right = ImGui::GetWindowContentRegionMax().x - width;
    if (right > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(right);
    ImGui::TextColored(kNoticeColour, "%s", text.c_str());
    if (!context.barNoticeDetail.empty() && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        ImGui::TextUnformatted(context.barNoticeDetail.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

}  // namespace vsl::ui
