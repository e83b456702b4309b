#include "app/MenuContext.h"

#include "app/Application.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/prefs/PreferencesView.h"
#include "ui/shell/TextureManager.h"

namespace vsl::core {

ui::MenuBinding::Sources MenuContext::BindingSources(Application& app, bool windowHidden)
{
    ui::MenuBinding::Sources sources;
    sources.preferences = &app.GetUserPreferences();
    sources.workspaces = &app.GetWorkspaceManager();
    sources.setTransitionDuration = [&app](float seconds) { app.SetTransitionDuration(seconds); };
    sources.getScreenProfile = [&app] { return app.GetScreenProfile(); };
    sources.setScreenProfile = [&app](ScreenProfile profile) { app.SetScreenProfile(profile); };
    sources.windowHidden = windowHidden;
    sources.replayingScenario = app.IsCommandLineScenario();
    sources.maybeStartOnboarding = [&app] { app.MaybeStartOnboarding(); };
    sources.suggestedProfile = app.GetSuggestedScreenProfile();

    sources.getUserPanels = [&app] {
        std::vector<ui::MenuBinding::UserPanel> panels;
        for (const auto& panel : app.GetPanelManager().Panels()) {
            panels.push_back({panel->id, panel->name, &panel->open});
        }
        return panels;
    };
    sources.requestNewPanel = [&app] { app.GetPanelManager().RequestNew(); };
    sources.requestRenamePanel = [&app](uint32_t id) { app.GetPanelManager().RequestRename(id); };
    sources.deletePanel = [&app](uint32_t id) { app.GetPanelManager().Delete(id); };

    if (ui::EmulatorView* view = app.GetEmulatorView()) {
        sources.getConnectedControllers = [view] {
            std::vector<ui::MenuBinding::ConnectedController> controllers;
            for (const auto& controller : view->HostControllers()) {
                const bool cd32 = view->ControllerTypeOf(controller.name) == ControllerType::Cd32Pad;
                controllers.push_back({controller.id, controller.name, cd32 ? 1 : 0});
            }
            return controllers;
        };
        sources.setEmulatorControllerType = [view](const std::string& name, const std::string& type) {
            view->SetControllerType(name, type);
        };
        sources.getEmulatorKeyboardJoystick = [view] { return view->IsKeyboardJoystickEnabled(); };
        sources.setEmulatorKeyboardJoystick = [view](bool on) { view->SetKeyboardJoystickEnabled(on); };
    }

    sources.activeWorkspace = [&app] { return app.GetActiveWorkspace(); };
    sources.saveWorkspace = [&app](const std::string& name) { app.SaveWorkspace(name); };
    sources.requestWorkspace = [&app](const std::string& name) { app.RequestWorkspace(name); };
    sources.deleteWorkspace = [&app](const std::string& name) { return app.DeleteWorkspace(name); };
    sources.renameWorkspace = [&app](const std::string& oldName, const std::string& newName, std::string& error) {
        return app.RenameWorkspace(oldName, newName, error);
    };
    return sources;
}

ui::MainLayout::DrawContext MenuContext::Make(Application& app)
{
    ui::MainLayout::DrawContext context;
    const UserPreferences::Preferences& prefs = app.GetUserPreferences().prefs;
    context.file.recentFiles = app.GetRecentFiles();
    context.file.recentDirectories = app.GetRecentDirectories();
    context.file.onChooseFile = [&app] { app.ChooseImageToOpen(); };
    context.file.onOpenFile = [&app](const std::string& path) { app.OpenImage(path); };
    context.file.onMountHostDirectory = [&app](int drive, const std::string& path) {
        app.MountHostDirectory(drive, path);
    };
    context.file.onExit = [&app] { app.RequestExit(); };
    context.file.onOpenSession = [&app] { app.OpenSession(); };
    context.file.onOpenUrl = [&app] { app.AskForDownloadUrl(); };
    context.view.fontNames = app.GetAvailableFonts();
    context.view.currentFontName = app.GetCurrentFontName();
    context.view.onSelectFont = [&app](const std::string& name) { app.SetCurrentFont(name); };
    context.view.onStepTextSize = [&app](int step) { app.StepUiScale(step); };
    context.view.onShowAppearance = [&app] {
        if (ui::PreferencesView* preferences = app.GetPreferencesView()) preferences->OpenAppearance();
    };
    context.hasUnsavedChanges = app.HasUnsavedChanges();
    context.hasFileLoaded = app.HasFileLoaded();
    context.barNotice = app.ServerNotice();
    context.barNoticeDetail = app.ServerNoticeDetail();
    context.help.onShowAbout = [&app] { app.ShowAbout(); };
    context.help.onShowSetupWizard = [&app] { app.ShowSetupWizard(); };
    context.help.onCheckForUpdates = [&app] { app.ShowUpdateCheck(); };
    if (app.GetUserPreferences().prefs.updateFeedUrl.empty())
        context.help.updateCheckUnavailable =
            "No release feed address is set, so there is nothing to ask (updateFeedUrl in the settings).";
    context.emulator.onShowPreferences = [&app] { app.ShowPreferences(); };
    const core::DiskDocument* active = app.GetActiveDocument();
    context.hasDiskImageLoaded = active != nullptr && active->kind == DocumentKind::DiskImage;
    if (context.hasDiskImageLoaded) {
        context.file.onSaveDiskImage = [&app] { app.SaveAdf(); };
        context.file.onSaveDiskImageAs = [&app] { app.SaveAdfAs(); };
    }
    if (context.hasFileLoaded) {
        context.file.onCloseDocument = [&app] { app.CloseAdf(); };
        context.file.onCloseAllDocuments = [&app] { app.CloseAllAdf(); };
        context.file.onSaveSession = [&app] { app.SaveSession(); };
        context.file.onSaveSessionAs = [&app] { app.SaveSessionAs(); };
    }
    context.editMenu = EditMenu(app);
    context.file.diskTemplates = app.GetDiskTemplates();
    context.file.onNewDiskFromTemplate = [&app](const std::string& name) { app.OnNewDiskRequested(name); };
    context.file.bootBlockNames = app.GetBootBlockNames();
    context.file.onCreateDisk = [&app](const std::string& name, const std::string& label, bool bootable,
                                       const std::string& bootBlock, bool startup) {
        app.OnNewDiskAdvanced(name, label, bootable, bootBlock, startup);
    };
    context.disk.canFormatDisk = app.CanFormatDisk();
    context.disk.formatDiskUnavailableReason = app.GetFormatDiskUnavailableReason();
    context.disk.getFormatDiskInfo = [&app] {
        return ui::DiskMenuState::FormatDiskInfo{app.GetActiveDocumentDisplayName(), app.GetActiveVolumeLabel(),
                                                 app.IsActiveVolumeOFS()};
    };
    context.disk.onFormatDisk = [&app](const std::string& label, bool ofs) { app.OnFormatDisk(label, ofs); };
    context.disk.diskDocuments = app.GetDiskDocumentInfos();
    context.search.onFind = [&app] { app.TriggerFind(); };
    context.search.onFindNext = [&app] { app.TriggerFindNext(); };
    context.search.onFindPrevious = [&app] { app.TriggerFindPrevious(); };
    context.search.advancedFindOpen = app.AdvancedFindOpenFlag();
    context.search.memorySearchable = !app.GetMemorySearcher().Regions().empty();
    context.search.findInMemory = app.FindsInMemory();
    context.search.onFindInMemory = [&app] { app.TriggerFindInMemory(); };
    context.search.onFindNextInMemory = [&app] { app.TriggerFindNextInMemory(); };
    context.disk.onSelectDocument = [&app](unsigned id) { app.SwitchActiveDocumentById(id); };
    context.disk.onShowBootBlockViewer = [&app] { app.ShowBootBlockViewer(); };
    context.disk.installBootBlockUnavailableReason = app.StandardBootBlockUnavailableReason();
    if (context.disk.installBootBlockUnavailableReason.empty())
        context.disk.onInstallStandardBootBlock = [&app] { app.InstallStandardBootBlock(); };
    context.disk.onReadFromDisk = [&app] { app.ShowReadDisk(); };
    context.disk.onWriteToDisk = [&app] { app.ShowWriteDisk(); };
    context.disk.onFormatPhysicalDisk = [&app] { app.ShowFormatFloppy(); };
    context.disk.onCompareWithDisk = [&app] { app.ShowCompareFloppy(); };
    context.disk.onGreaseweazleInfo = [&app] { app.TriggerGwInfo(); };
    context.disk.onGreaseweazleBandwidth = [&app] { app.TriggerGwBandwidth(); };
    context.disk.onGreaseweazleRpm = [&app] { app.TriggerGwRPM(); };
    context.disk.identificationSummary = app.IdentificationSummary();
    context.disk.onIdentifyDisk = [&app] { app.IdentifyDisk(); };
    context.windowStates = app.GetMenuWindowStates();
    for (ui::WindowState& row : context.windowStates) {
        if (row.isWindow && row.open != nullptr && !row.imguiId.empty())
            row.bringForward = [&app, identity = row.imguiId] { return app.BringWindowForwardIfHidden(identity); };
    }
    context.emulator.logCoreOutput = prefs.coreVerboseLog;
    context.emulator.onSetLogCoreOutput = [&app](bool on) { app.SetCoreVerboseLog(on); };
    context.emulator.canRun = true;
    AddEmulator(app, context);
    return context;
}

void MenuContext::AddEmulator(Application& app, ui::MainLayout::DrawContext& context)
{
    ui::EmulatorView* view = app.GetEmulatorView();
    if (view == nullptr) return;
    context.emulator.emulatorRunning = view->IsRunning();
    context.emulator.emulatorPaused = view->IsPaused();
    context.emulator.emulatorTurbo = view->IsTurbo();
    context.emulatorInputCaptured = view->IsMouseCaptured();
    context.configurations.currentModelId = view->GetCurrentModelId();
    context.emulator.onRun = [&app] { app.RunAdf(); };
    context.emulator.onTogglePause = [view] { view->TogglePause(); };
    context.emulator.onToggleTurbo = [view] { view->ToggleTurbo(); };
    context.emulator.onStop = [view] { view->Stop(); };
    context.emulator.onReset = [view] { view->Reset(); };
    context.emulator.onEjectDisk = [view] { view->Eject(); };
    context.emulator.onStepFrame = [&app] { app.StepFrameEmulator(); };
    context.emulator.onStepInstruction = [&app] { app.StepInstructionEmulator(); };
    context.emulator.onStepOver = [&app] { app.StepOverEmulator(); };
    core::FrameTimeline& timeline = app.GetFrameTimeline();
    context.emulator.stepFrameBackUnavailableReason = timeline.StepBackUnavailable();
    context.emulator.onStepFrameBack = [&app] { app.StepFrameBackEmulator(); };
    context.configurations.getModelUnavailableReason = [view](const std::string& id) {
        AmigaModel model;
        return FindAmigaModel(id, model) ? view->GetModelUnavailableReason(model) : std::string();
    };
    context.configurations.onSelectModel = [view](const std::string& id) {
        AmigaModel model;
        if (FindAmigaModel(id, model) && view->GetModelUnavailableReason(model).empty()) view->SetModel(model);
    };
    AddLaunches(app, context);
    AddFrameHistory(app, context);
    if (ui::HardDriveSetup* drives = app.GetHardDriveSetup()) {
        context.emulator.copyToGuestUnavailableReason = drives->GetCopyToGuestUnavailableReason();
        context.emulator.onCopyFileToGuest = [&app, drives] {
            app.GetOpenFileChooser().Choose(
                [drives](const std::string& path) { drives->CopyFileToGuest(std::filesystem::path(path)); });
        };
    }
    context.emulator.onScreenshotToClipboard = [&app, view] {
        std::string error;
        if (!view->CopyScreenshotToClipboard(error)) app.ShowError("Screenshot: " + error);
    };
    context.emulator.savedStates = app.SavedEmulatorStateNames();
    context.emulator.onSaveState = [&app] {
        std::string name;
        std::string error;
        if (!app.SaveEmulatorStateFromMenu(name, error)) app.ShowError(error);
    };
    context.emulator.onLoadState = [&app](const std::string& name) {
        std::string error;
        if (!app.LoadEmulatorStateFromMenu(name, error)) app.ShowError(error);
    };
    // A record or play that waits for a disk hash is stopped (cancelled) from the same row.
    context.emulator.scenarioRecording = app.GetScenarios().IsRecording() || app.GetScenarios().IsWaitingForHashes();
    context.emulator.scenarioReplaying = app.GetScenarios().IsReplaying();
    context.emulator.scenarioFiles = app.ScenarioFileNames();
    context.emulator.onRecordScenario = [&app] { app.RecordScenarioFromMenu(); };
    context.emulator.onStopScenario = [&app] { app.ApplyScenarioFromMenu({2, "", false, ""}); };
    context.emulator.onPlayScenario = [&app](const std::string& name, bool bless) {
        app.PlayScenarioFromMenu(name, bless);
    };
    context.emulator.onSaveScreenshot = [&app] {
        std::string path;
        std::string error;
        if (!app.SaveEmulatorScreenshot(path, error)) app.ShowError(error);
    };
}

void MenuContext::AddFrameHistory(Application& app, ui::MainLayout::DrawContext& context)
{
    core::FrameTimeline& timeline = app.GetFrameTimeline();
    const UserPreferences::Preferences& prefs = app.GetUserPreferences().prefs;
    const core::FrameHistoryStats stats = timeline.Stats();
    const core::FrameThumbnailsStats thumbnails = timeline.ThumbnailStats();
    ui::FrameHistoryMenuState& menu = context.frameHistory;
    menu.frameHistoryRecord = prefs.frameHistoryEnabled;
    menu.frameHistoryBudgetMb = prefs.frameHistoryBudgetMB;
    menu.frameHistorySaveInSession = prefs.frameHistoryPersistInSession;
    menu.frameHistoryScrubPreviews = prefs.frameHistoryThumbnails;
    menu.frameHistoryPreviewEvery = prefs.frameHistoryThumbnailInterval;
    menu.frameHistoryActive = stats.recording;
    menu.frameHistoryWait = timeline.RecordingWait();
    menu.frameHistoryFrames = stats.frameCount;
    menu.frameHistoryBudgetFrames = stats.estimatedCapacityFrames;
    menu.frameHistoryPreviewCount = static_cast<size_t>(thumbnails.shotCount);
    menu.frameHistoryPreviewBytes = static_cast<size_t>(thumbnails.bytesUsed);
    menu.onFrameHistorySettings = [&timeline](bool record, int budgetMb, bool saveInSession, bool previews,
                                              int previewEvery) {
        timeline.ApplySettings(record, budgetMb, saveInSession, previews, previewEvery);
    };
    menu.onClearTimeline = [&timeline] { timeline.Clear(); };
}

void MenuContext::AddLaunches(Application& app, ui::MainLayout::DrawContext& context)
{
    ui::EmulatorView* view = app.GetEmulatorView();
    ui::ConfigurationsMenuState& configurations = context.configurations;
    if (const auto& base = view->SelectedUaeConfig()) configurations.activeUaeConfigName = base->stem().string();
    configurations.activeCustomConfigurationName = view->GetCurrentCustomConfigurationName();
    for (const std::filesystem::path& path : view->GetCustomConfigurations()) {
        configurations.customConfigurations.emplace_back(path.stem().string(), path.generic_string());
    }
    configurations.onLoadUaeConfig = [&app, view](const std::string& path) {
        std::string error;
        if (!view->LoadUaeConfig(path, error)) app.ShowError(error);
    };
    configurations.onClearUaeConfig = [&app, view] {
        if (!view->ClearUaeConfig()) app.ShowError("The machine did not start without the user config.");
    };
    configurations.onSaveCustomConfiguration = [view](const std::string& name, std::string& error) {
        return view->SaveCustomConfiguration(name, error);
    };
    configurations.onUpdateCustomConfiguration = [view](const std::string& path, std::string& error) {
        return view->UpdateCustomConfiguration(path, error);
    };
    configurations.onLoadCustomConfiguration = [view](const std::string& path, std::string& error) {
        return view->LoadCustomConfiguration(path, error);
    };
    configurations.onDeleteCustomConfiguration = [view](const std::string& path, std::string& error) {
        return view->DeleteCustomConfiguration(path, error);
    };
    configurations.onRenameCustomConfiguration = [view](const std::string& path, const std::string& name,
                                                        std::string& error) {
        return view->RenameCustomConfiguration(path, name, error);
    };
    // A core that cannot prepare WHDLoad says why before any file is chosen.
    const std::string whdload = view->WhdloadUnavailableReason();
    context.emulator.whdloadUnavailableReason =
        whdload.empty() ? std::string() : "Cannot launch WHDLoad archives: " + whdload + ".";
    context.emulator.onLaunchWhdload = [&app, view] {
        if (const std::string why = view->WhdloadUnavailableReason(); !why.empty()) {
            app.ShowError("WHDLoad: " + why);
            return;
        }
        app.GetOpenFileChooser().Choose([&app, view](const std::string& path) {
            std::string error;
            if (!view->LaunchWhdload(std::filesystem::path(path), error)) app.ShowError("WHDLoad: " + error);
        });
    };
}

ui::EditMenuState MenuContext::EditMenu(Application& app)
{
    ui::EditMenuState edit;
    edit.canNewFolder = app.CanCreateNewFolder();
    edit.canDelete = app.CanDelete();
    edit.canScrub = app.CanScrub();
    edit.canRename = app.CanRename();
    edit.canPermissions = app.CanSetPermissions();
    edit.canRestore = app.CanRestore();
    edit.canExport = app.CanExport();
    edit.onNewFolder = [&app] { app.TriggerNewFolder(); };
    edit.onDelete = [&app] { app.TriggerDelete(); };
    edit.onScrub = [&app] { app.TriggerScrub(); };
    edit.onRename = [&app] { app.TriggerRename(); };
    edit.onPermissions = [&app] { app.TriggerPermissions(); };
    edit.onRestore = [&app] { app.TriggerRestore(); };
    edit.onExport = [&app] { app.TriggerExport(); };
    return edit;
}

ui::ToolbarContext MenuContext::MakeToolbar(Application& app)
{
    ui::ToolbarContext context;
    context.hasDocument = app.HasFileLoaded();
    if (ui::EmulatorView* view = app.GetEmulatorView()) {
        context.emulatorRunning = view->IsRunning();
        context.emulatorPaused = view->IsPaused();
        context.onRun = [&app] { app.RunAdf(); };
        context.onResume = [view] {
            if (view->IsPaused()) view->TogglePause();
        };
        context.onTogglePause = [view] { view->TogglePause(); };
        context.onStop = [view] { view->Stop(); };
        context.onReset = [view] { view->Reset(); };
        context.onEject = [view] { view->Eject(); };
        context.onStepFrame = [&app] { app.StepFrameEmulator(); };
        context.onStepInstruction = [&app] { app.StepInstructionEmulator(); };
        context.onStepOver = [&app] { app.StepOverEmulator(); };
        core::FrameTimeline& timeline = app.GetFrameTimeline();
        uint64_t seekable = 0;
        context.frameHistoryCanStepBack = timeline.History().FirstSeekable(seekable);
        context.stepFrameBackUnavailableReason = timeline.StepBackUnavailable();
        context.onStepFrameBack = [&app] { app.StepFrameBackEmulator(); };
    }
    context.onChooseFile = [&app] { app.ChooseImageToOpen(); };
    context.fileList = EditMenu(app);
    context.onFind = [&app] { app.TriggerFind(); };
    context.onFindNext = [&app] { app.TriggerFindNext(); };
    context.onFindPrevious = [&app] { app.TriggerFindPrevious(); };
    const core::DiskDocument* active = app.GetActiveDocument();
    context.documentIsDiskImage = active != nullptr && active->kind == DocumentKind::DiskImage;
    context.documentHasUnsavedChanges = active != nullptr && active->HasUnsavedChanges();
    if (context.documentIsDiskImage) {
        context.onSave = [&app] { app.SaveAdf(); };
        context.onSaveAs = [&app] { app.SaveAdfAs(); };
    }
    if (app.GetLogoTexture() != 0) {
        context.logoTexture = ui::TextureManager::ToImTextureID(app.GetLogoTexture());
        context.logoAspect = app.GetLogoAspect();
    }
    return context;
}

}  // namespace vsl::core
