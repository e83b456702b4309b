#pragma once
// The application's main menu bar, its keyboard shortcuts, the Ctrl+W workspace switcher and the
// application-level dialogs. The host loop fills a DrawContext every frame and calls Draw; the
// menu sees the rest of the program only through that record and never keeps pointers into it.
//
// An empty callback in the record means "not available": its row is drawn disabled and its key
// does nothing. Dialog state and text buffers survive between frames as statics of MainLayout.
//
// Threading: UI thread only, inside an ImGui frame.

#include "app/services/TaskQueue.h"
#include "core/settings/ScreenProfile.h"
#include "ui/menu/ControllerInfo.h"
#include "ui/menu/DiskDocumentInfo.h"
#include "ui/menu/EditMenuState.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/PanelMenuState.h"
#include "ui/shell/WindowState.h"
#include "ui/menu/WorkspaceMenuState.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
        struct FormatDiskInfo {
            std::string displayName;  // the active document's name
            std::string volumeLabel;  // the active volume's label
            bool isOfs = true;        // the volume is OFS (else FFS)
        };

        std::function<void(const std::string& path)> onOpenFile;  // open dialog result, recent file
        // Runs the desktop chooser off the UI thread; null: the chooser blocks the frame (tests).
        core::TaskQueue* tasks = nullptr;
        // Mounts a host folder as DH0 (0) or DH1 (1); an empty path lets the callee ask for one.
        std::function<void(int drive, const std::string& path)> onMountHostDirectory;
        std::vector<std::string> recentFiles;
        std::vector<std::string> recentDirectories;
        std::vector<std::string> fontNames;
        std::string currentFontName;
        std::function<void(const std::string& name)> onSelectFont;
        std::function<void()> onSaveDiskImage;      // "Save Disk Image", Ctrl+S
        std::function<void()> onSaveDiskImageAs;    // "Save Disk Image As..."
        std::function<void()> onCloseDocument;      // "Close Document"
        std::function<void()> onCloseAllDocuments;  // "Close All Documents"
        // Exit asked while there are unsaved changes (the callee asks about them).
        std::function<void()> onExit;
        std::function<void()> onSaveSession;    // "Save Session"
        std::function<void()> onOpenSession;    // "Open Session..."
        std::function<void()> onSaveSessionAs;  // "Save Session As..."
        std::function<void()> onFind;           // "Find...", Ctrl+F
        // Called right after "Advanced Find..." switched the advanced find window on.
        std::function<void()> onAdvancedFindOpened;
        std::function<void()> onFindNext;      // "Find Next", F3
        std::function<void()> onFindPrevious;  // "Find Previous", Shift+F3
        bool* advancedFindOpen = nullptr;      // null: "Advanced Find..." is inert
        bool hasUnsavedChanges = false;
        bool hasFileLoaded = false;
        bool hasDiskImageLoaded = false;
        bool canRun = false;
        std::vector<std::string> diskTemplates;
        std::function<void(const std::string& templateName)> onNewDiskFromTemplate;
        std::vector<std::string> bootBlockNames;  // empty: "Bootable" is unavailable
        std::function<void(const std::string& templateName, const std::string& volumeLabel, bool bootable,
                           const std::string& bootBlockName, bool emptyStartupSequence)>
            onCreateDisk;
        bool canFormatDisk = false;
        const char* formatDiskUnavailableReason = "";  // tooltip of the disabled format item
        std::function<FormatDiskInfo()> getFormatDiskInfo;
        std::function<void(const std::string& volumeLabel, bool ofs)> onFormatDisk;
        std::function<void()> onShowBootBlockViewer;
        std::function<void()> onShowAbout;
        std::function<void()> onCheckForUpdates;
        std::function<void()> onWriteToDisk;
        std::function<void()> onReadFromDisk;
        std::function<void()> onFormatPhysicalDisk;
        std::function<void()> onCompareWithDisk;
        std::function<void()> onGreaseweazleInfo;
        std::function<void()> onGreaseweazleBandwidth;
        std::function<void()> onGreaseweazleRpm;
        EditMenuState editMenu;
        std::vector<WindowState> windowStates;  // every window toggle points into this table
        PanelMenuState panelMenu;
        std::vector<ControllerInfo> controllers;
        // type is "Standard Joystick" or "CD32 Controller".
        std::function<void(const std::string& controllerName, const std::string& type)> onSetControllerType;
        std::function<void()> onRun;
        std::function<void()> onTogglePause;  // F5
        std::function<void()> onToggleTurbo;  // Shift+F5
        std::function<void()> onStop;
        std::function<void()> onReset;
        std::function<void()> onEjectDisk;
        std::function<void()> onLaunchWhdload;
        std::function<void()> onCopyFileToGuest;
        std::string copyToGuestUnavailableReason;  // non-empty: the item is disabled with this tooltip
        std::function<void()> onStepOver;
        std::function<void()> onStepFrame;      // F6
        std::function<void()> onStepFrameBack;  // Shift+F6
        bool frameHistoryRecord = true;
        int frameHistoryBudgetMb = 256;
        bool frameHistorySaveInSession = false;
        bool frameHistoryActive = false;
        uint64_t frameHistoryFrames = 0;
        uint64_t frameHistoryBudgetFrames = 0;
        bool frameHistoryScrubPreviews = true;
        int frameHistoryPreviewEvery = 10;
        size_t frameHistoryPreviewCount = 0;
        size_t frameHistoryPreviewBytes = 0;
        // Any Frame History setting changed; always all five current values.
        std::function<void(bool record, int budgetMb, bool saveInSession, bool scrubPreviews, int previewEvery)>
            onFrameHistorySettings;
        std::function<void()> onClearTimeline;
        bool logCoreOutput = false;
        std::function<void(bool on)> onSetLogCoreOutput;
        std::function<void()> onScreenshotToClipboard;
        std::function<void()> onSaveScreenshot;
        std::function<void()> onStepInstruction;  // F7
        bool emulatorPaused = false;
        bool emulatorTurbo = false;
        bool emulatorRunning = false;
        // The emulator window holds mouse and keyboard: no shortcut and no switcher this frame.
        bool emulatorInputCaptured = false;
        std::string currentModelId = "A500";
        // Empty result: the model can be chosen; otherwise why not.
        std::function<std::string(const std::string& modelId)> getModelUnavailableReason;
        std::function<void(const std::string& modelId)> onSelectModel;
        std::function<void(const std::string& path)> onLoadUaeConfig;
        std::string activeUaeConfigName;
        std::vector<std::pair<std::string, std::string>> customConfigurations;  // (name, path)
        std::string activeCustomConfigurationName;
        // The configuration callbacks return false with error filled when they fail.
        std::function<bool(const std::string& name, std::string& error)> onSaveCustomConfiguration;
        std::function<bool(const std::string& path, std::string& error)> onUpdateCustomConfiguration;
        std::function<bool(const std::string& path, std::string& error)> onLoadCustomConfiguration;
        std::function<bool(const std::string& path, std::string& error)> onDeleteCustomConfiguration;
        std::function<bool(const std::string& path, const std::string& newName, std::string& error)>
            onRenameCustomConfiguration;
        bool keyboardJoystick = false;
        std::function<void(bool on)> onSetKeyboardJoystick;
        std::function<void()> onShowPreferences;
        std::function<void(int step)> onStepTextSize;  // +1 larger, -1 smaller, 0 reset
        std::function<void()> onShowAppearance;
        std::function<void()> onShowSetupWizard;
        WorkspaceMenuState workspaceMenu;
        std::vector<DiskDocumentInfo> diskDocuments;
        std::function<void(unsigned documentId)> onSelectDocument;
    };

    // Draws the menu, performs the shortcuts and dialogs; true when the user asked to quit and
    // nothing needs confirming.
    static bool Draw(const DrawContext& context);

    // Build settings and program-wide tables the menu reads; set once at start.
    static std::string s_websiteBase;   // ends in "/"; empty: the Help links are disabled
    static std::string s_releasesPage;  // empty: "Releases" is disabled
    // Opens a web address in the browser without waiting (the process's UrlOpener); tests replace it.
    static std::function<void(const std::string& url)> s_openUrl;
    static std::vector<MachinePresetRow> s_machinePresets;
    // Reached by View > "Reset Table Columns"; empty: the row is disabled.
    static std::function<void()> s_resetTableColumns;
    static std::string s_uaeConfigFolder;  // "./uae/configs"

    // Dialog state (Path Not Found, workspaces, configurations, disks).
    static bool s_showFileNotFound;
    static bool s_notFoundPathIsDirectory;
    static std::string s_fileNotFoundPath;
    static bool s_showSaveWorkspaceDialog;
    static char s_workspaceNameBuf[128];
    static bool s_showSaveEmulatorConfigurationDialog;
    static char s_emulatorConfigurationNameBuf[128];
    static bool s_showRenameEmulatorConfigurationDialog;
    static char s_renameEmulatorConfigurationNameBuf[128];
    static std::string s_renameEmulatorConfigurationPath;
    static bool s_showUpdateEmulatorConfigurationDialog;
    static std::string s_updateEmulatorConfigurationName;
    static std::string s_updateEmulatorConfigurationPath;
    static bool s_showEmulatorConfigurationErrorDialog;
    static std::string s_emulatorConfigurationError;
    static bool s_showNewDiskDialog;
    static int s_newDiskTemplateIdx;
    static char s_newDiskLabel[64];
    static bool s_newDiskBootable;
    static int s_newDiskBootBlockIdx;
    static bool s_newDiskEmptyStartup;
    static bool s_showFormatDiskDialog;
    static std::string s_formatDiskTarget;
    static char s_formatDiskLabel[64];
    static bool s_formatDiskUseOFS;
    // The in-program open dialog, used when no desktop file dialog can be started.
    static bool s_showOpenFallback;
    static char s_openFallbackPath[1024];

    // The workspace switcher.
    static bool s_workspaceSwitcherOpen;
    static int s_workspaceSwitcherIndex;

    // Asks for a file with the desktop's chooser and passes a choice to onOpen; keys held meanwhile
    // are released. Without a chooser program the in-program open dialog is shown from the next
    // dialog pass on (it also calls the record's onOpenFile). With tasks the chooser runs as a
    // background job and its answer is handled when the job's result comes back; a second
    // request while one chooser is up is ignored.
    static void OpenFileWithDialog(const std::function<void(const std::string& path)>& onOpen,
                                   core::TaskQueue* tasks = nullptr);
    // A chooser started through a task queue has not answered yet.
    static bool s_chooserOpen;

    // Puts every static back to its start value (tests).
    static void ResetState();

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

    static void DrawFileMenu(const DrawContext& context, Keys& keys, bool& exitRequested, bool& openFile);
    static void DrawEditMenu(const DrawContext& context, Keys& keys);
    static void DrawSearchMenu(const DrawContext& context, Keys& keys);
    static void DrawEmulatorMenu(const DrawContext& context, Keys& keys);
    static void DrawFrameHistoryMenu(const DrawContext& context);
    static void DrawConfigurationsMenu(const DrawContext& context);
    static void DrawControllerMenu(const DrawContext& context);
    static void DrawDiskMenu(const DrawContext& context);
    static void DrawDebugMenu(const DrawContext& context);
    static void DrawZevrokMenu(const DrawContext& context);
    static void DrawViewMenu(const DrawContext& context);
    static void DrawHelpMenu(const DrawContext& context);
    static void HandleSwitcherKeys(const DrawContext& context);
    static void DrawSwitcher(const DrawContext& context);
    static void DrawDialogs(const DrawContext& context);
    static void ToggleAdvancedFind(const DrawContext& context);
    static void HandleChooserAnswer(const FileDialogResult& result,
                                    const std::function<void(const std::string& path)>& onOpen);
    static bool RequestExit(const DrawContext& context);
};

}  // namespace vsl::ui
