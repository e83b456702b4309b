#pragma once
// The application's main menu bar, its keyboard shortcuts, the Ctrl+W workspace switcher and the
// dialogs its rows open. The host loop fills a DrawContext every frame (one record per menu) and
// calls Draw; the menu sees the rest of the program only through that record and never keeps
// pointers into it. Each dialog is an object of its own that keeps its inputs between frames and
// takes its result callback when it opens.
//
// An empty callback in the record means "not available": its row is drawn disabled and its key
// does nothing.
//
// Owned by the host frame. Threading: UI thread only, inside an ImGui frame.

#include "core/settings/ScreenProfile.h"
#include "ui/menu/ConfigurationUpdateDialog.h"
#include "ui/menu/ConfigurationsMenuState.h"
#include "ui/menu/ControllerMenuState.h"
#include "ui/menu/DiskMenuState.h"
#include "ui/menu/EditMenuState.h"
#include "ui/menu/EmulatorMenuState.h"
#include "ui/menu/FileMenuState.h"
#include "ui/menu/FormatDiskDialog.h"
#include "ui/menu/FrameHistoryMenuState.h"
#include "ui/menu/HelpMenuState.h"
#include "ui/menu/MessageDialog.h"
#include "ui/menu/NameInputDialog.h"
#include "ui/menu/NewDiskDialog.h"
#include "ui/menu/PageNotOpenedDialog.h"
#include "ui/menu/PanelMenuState.h"
#include "ui/menu/PathNotFoundDialog.h"
#include "ui/menu/SearchMenuState.h"
#include "ui/menu/UrlOpener.h"
#include "ui/menu/ViewMenuState.h"
#include "ui/menu/WorkspaceMenuState.h"
#include "ui/shell/WindowState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vsl::ui {

// A machine preset the Configurations menu offers: its short name (the model id) and description.
struct MachinePresetRow {
    std::string id;
    std::string description;
};

class MainLayout {
public:
    struct DrawContext {
        FileMenuState file;
        EditMenuState editMenu;
        SearchMenuState search;
        EmulatorMenuState emulator;
        FrameHistoryMenuState frameHistory;
        ConfigurationsMenuState configurations;
        ControllerMenuState controller;
        DiskMenuState disk;
        ViewMenuState view;
        HelpMenuState help;
        WorkspaceMenuState workspaceMenu;
        PanelMenuState panelMenu;
        std::vector<WindowState> windowStates;  // every window toggle points into this table
        bool hasUnsavedChanges = false;
        bool hasFileLoaded = false;
        bool hasDiskImageLoaded = false;
        // The emulator window holds mouse and keyboard: no shortcut and no switcher this frame.
        bool emulatorInputCaptured = false;
        // A warning the menu bar keeps at its right end for the whole run (a local server that could
        // not start, and what to do about it), with the whole sentence as its tooltip; empty: none.
        std::string barNotice;
        std::string barNoticeDetail;
    };

    // Build settings and program-wide tables the menu reads; set once at start.
    struct Settings {
        // Both default to the addresses the program was built with.
        std::string websiteBase;   // ends in "/"; empty: the website rows are disabled
        std::string releasesPage;  // empty: "Releases" is disabled
        // The absolute folder of the guides shipped beside the program, whose pages Getting Started
        // and the Guides rows open; empty: they open the website's documentation pages instead.
        std::string guidesFolder;
        // Opens a web address in the browser without waiting (the process's UrlOpener); tests
        // replace it.
        std::function<void(const std::string& url)> openUrl;
        // The oldest page the browser could not be started for, taken once a frame and shown in
        // "Page Not Opened" (the process's UrlOpener, whoever asked it to open the page); tests
        // replace it; empty: none is shown.
        std::function<std::optional<UrlOpener::Failure>()> takeOpenFailure;
        std::vector<MachinePresetRow> machinePresets;
        // Reached by View > "Reset Table Columns"; empty: the row is disabled.
        std::function<void()> resetTableColumns;
        std::string uaeConfigFolder = "./uae/configs";
    };

    MainLayout();

    // Draws the menu, performs the shortcuts and dialogs; true when the user asked to quit and
    // nothing needs confirming.
    bool Draw(const DrawContext& context);

    Settings settings;

    // The dialogs the menu opens.
    PathNotFoundDialog& PathNotFound() { return m_pathNotFound; }
    NameInputDialog& SaveWorkspaceDialog() { return m_saveWorkspace; }
    NameInputDialog& SaveConfigurationDialog() { return m_saveConfiguration; }
    NameInputDialog& RenameConfigurationDialog() { return m_renameConfiguration; }
    ConfigurationUpdateDialog& UpdateConfigurationDialog() { return m_updateConfiguration; }
    MessageDialog& ConfigurationErrorDialog() { return m_configurationError; }
    PageNotOpenedDialog& PageNotOpened() { return m_pageNotOpened; }
    NewDiskDialog& GetNewDiskDialog() { return m_newDisk; }
    FormatDiskDialog& GetFormatDiskDialog() { return m_formatDisk; }

    // The dialogs that open without input (a page the browser could not be started for, noticed on
    // a worker), after every other window of the frame: ImGui 1.86 cannot place a window that first
    // appears after a modal opened in the same frame.
    void DrawLateDialogs();
    // Such a dialog is drawn hidden in its first frame, while it takes its size: the loop draws the
    // frames it needs to be seen even when nothing else happens.
    bool NeedsFrames() const { return m_framesOwed > 0; }

    // The Ctrl+W workspace switcher: shown, and the workspace it highlights.
    bool IsSwitcherOpen() const { return m_switcherOpen; }
    int SwitcherIndex() const { return m_switcherIndex; }

    // For the program's checks: where the Zevrok menu's title ("title\tx\ty") and, while the menu is
    // open, its window rows ("Zevrok Control", "Zevrok Memory", ...) sat when the menu bar was last drawn.
    static std::string DescribeZevrokMenu();
    // Where the File menu's title, Close Document and Exit were drawn: "NAME\tX\tY" lines (the rows
    // only while the menu is open).
    static std::string DescribeFileMenu();
    // Where the View menu's title and its window rows sat in the latest frame that drew the menu
    // bar, one "name\tx\ty" line each (the title first), for the walks.
    static std::string DescribeViewMenu();

private:
    // Shortcuts pressed this frame that have not acted yet.
    struct Keys {
        bool open = false;
        bool save = false;
        bool exit = false;
        bool advancedFind = false;
        bool find = false;
        bool findNext = false;
        bool findPrevious = false;
        bool rename = false;
        bool remove = false;
        bool larger = false;
        bool smaller = false;
        bool resetSize = false;
        bool pause = false;
        bool turbo = false;
        bool stepFrame = false;
        bool stepFrameBack = false;
        bool stepInstruction = false;
    };

    void DrawFileMenu(const DrawContext& context, Keys& keys, bool& exitRequested, bool& openFile);
    void DrawDriveMenu(const FileMenuState& file, int drive);
    void OpenRecentFile(const FileMenuState& file, const std::string& path);
    void MountRecentDirectory(const FileMenuState& file, int drive, const std::string& path);
    void DrawEditMenu(const DrawContext& context, Keys& keys);
    void DrawSearchMenu(const DrawContext& context, Keys& keys);
    void DrawEmulatorMenu(const DrawContext& context, Keys& keys);
    void DrawFrameHistoryMenu(const FrameHistoryMenuState& history);
    void DrawScenarioMenu(const EmulatorMenuState& emulator);
    void DrawConfigurationsMenu(const ConfigurationsMenuState& configurations);
    void DrawControllerMenu(const ControllerMenuState& controller);
    void DrawDiskMenu(const DrawContext& context);
    void DrawDebugMenu(const DrawContext& context);
    void DrawZevrokMenu(const DrawContext& context);
    void DrawViewMenu(const DrawContext& context);
    void DrawHelpMenu(const HelpMenuState& help);
    static void DrawBarNotice(const DrawContext& context);
    // A web link row, disabled while the address is missing or not a plain web address.
    // A row opening address, a web address or (page) a file address of one of the program's own
    // pages; disabled with whyDisabled as its tooltip when the address is not one of that kind
    // (none set among them).
    void LinkRow(const char* icon, const char* label, const std::string& address, const char* whyDisabled,
                 bool page = false);
    // A row opening one page of the guides: the page in guidesFolder when there is one, else the
    // website's documentation page.
    void GuideRow(const char* icon, const char* label, const char* page);
    void HandleSwitcherKeys(const DrawContext& context);
    void DrawSwitcher(const DrawContext& context);
    void DrawDialogs(const DrawContext& context);
    void DrawScreenProfileQuestion(const WorkspaceMenuState& workspaces);
    static void ToggleAdvancedFind(const DrawContext& context);
    static bool RequestExit(const DrawContext& context);

    PathNotFoundDialog m_pathNotFound;
    NameInputDialog m_saveWorkspace;
    NameInputDialog m_saveConfiguration;
    NameInputDialog m_renameConfiguration;
    ConfigurationUpdateDialog m_updateConfiguration;
    MessageDialog m_configurationError{"Emulator Configuration Error"};
    PageNotOpenedDialog m_pageNotOpened;
    NewDiskDialog m_newDisk;
    FormatDiskDialog m_formatDisk;
    std::vector<std::string> m_uaeConfigs;  // the user's .uae files, listed when the submenu appears
    bool m_switcherOpen = false;
    int m_switcherIndex = -1;
    static constexpr int kFramesToShowDialog = 3;
    int m_framesOwed = 0;  // frames still to draw for a dialog that opened without input
};

}  // namespace vsl::ui
