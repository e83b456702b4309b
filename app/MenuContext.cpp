#include "app/MenuContext.h"

#include "app/Application.h"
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
    context.recentFiles = app.GetRecentFiles();
    context.recentDirectories = app.GetRecentDirectories();
    context.fontNames = app.GetAvailableFonts();
    context.currentFontName = app.GetCurrentFontName();
    context.onSelectFont = [&app](const std::string& name) { app.SetCurrentFont(name); };
    context.onOpenFile = [&app](const std::string& path) { app.OpenImage(path); };
    context.tasks = &app.GetTaskQueue();
    context.onExit = [&app] { app.RequestExit(); };
    context.hasUnsavedChanges = app.HasUnsavedChanges();
    context.hasFileLoaded = app.HasFileLoaded();
    const core::DiskDocument* active = app.GetActiveDocument();
    context.hasDiskImageLoaded = active != nullptr && active->kind == DocumentKind::DiskImage;
    if (context.hasDiskImageLoaded) {
        context.onSaveDiskImage = [&app] { app.SaveAdf(); };
        context.onSaveDiskImageAs = [&app] { app.SaveAdfAs(); };
    }
    if (context.hasFileLoaded) {
        context.onCloseDocument = [&app] { app.CloseAdf(); };
        context.onCloseAllDocuments = [&app] { app.CloseAllAdf(); };
    }
    context.diskDocuments = app.GetDiskDocumentInfos();
    context.onSelectDocument = [&app](unsigned id) { app.SwitchActiveDocumentById(id); };
    context.onShowAbout = [&app] { app.ShowAbout(); };
    context.windowStates = app.GetMenuWindowStates();
    context.logCoreOutput = prefs.coreVerboseLog;
    context.onSetLogCoreOutput = [&app](bool on) { app.SetCoreVerboseLog(on); };
    context.onStepTextSize = [&app](int step) { app.StepUiScale(step); };
    context.canRun = true;
    return context;
}

ui::ToolbarContext MenuContext::MakeToolbar(Application& app)
{
    ui::ToolbarContext context;
    context.hasDocument = app.HasFileLoaded();
    const core::DiskDocument* active = app.GetActiveDocument();
    context.documentIsDiskImage = active != nullptr && active->kind == DocumentKind::DiskImage;
    context.documentHasUnsavedChanges = active != nullptr && active->HasUnsavedChanges();
    if (context.documentIsDiskImage) {
        context.onSave = [&app] { app.SaveAdf(); };
        context.onSaveAs = [&app] { app.SaveAdfAs(); };
    }
    context.onOpenFile = [&app](const std::string& path) { app.OpenImage(path); };
    context.tasks = &app.GetTaskQueue();
    if (app.GetLogoTexture() != 0) {
        context.logoTexture = ui::TextureManager::ToImTextureID(app.GetLogoTexture());
        context.logoAspect = app.GetLogoAspect();
    }
    return context;
}

}  // namespace vsl::core
