#pragma once
// Fills the main menu's per-frame record from the application's state and operations, and keeps
// the little that outlives a frame: the list of connected controllers (rebuilt only when marked
// dirty) and the once-per-run onboarding decision.
//
// The application hands in the operations as callbacks (an empty one means the service or view
// is not there: its menu rows are drawn disabled) and fills the one-to-one members of the record
// (open, save, find, run, ...) itself.
//
// Threading: UI thread only.

#include "core/settings/ScreenProfile.h"
#include "ui/menu/MainLayout.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {
class UserPreferences;
class WorkspaceManager;
}  // namespace vsl::core

namespace vsl::ui {

class MenuBinding {
public:
    // One controller the emulator view reports; kind 1 is a CD32 pad.
    struct ConnectedController {
        int id = 0;
        std::string name;
        int kind = 0;
    };

    // One user panel of the panel manager.
    struct UserPanel {
        uint32_t id = 0;
        std::string name;
        bool* open = nullptr;
    };

    struct Sources {
        core::UserPreferences* preferences = nullptr;  // settings; null: settings rows do nothing
        core::WorkspaceManager* workspaces = nullptr;  // the named workspaces; null: no workspaces
        // The emulator view's controllers; empty: there is no emulator view.
        std::function<std::vector<ConnectedController>()> getConnectedControllers;
        std::function<void(const std::string& controllerName, const std::string& type)> setEmulatorControllerType;
        std::function<bool()> getEmulatorKeyboardJoystick;
        std::function<void(bool on)> setEmulatorKeyboardJoystick;
        std::function<std::vector<UserPanel>()> getUserPanels;
        std::function<void(uint32_t panelId)> requestRenamePanel;
        std::function<void(uint32_t panelId)> deletePanel;
        std::function<void()> requestNewPanel;
        std::function<core::ScreenProfile()> getScreenProfile;
        std::function<void(core::ScreenProfile profile)> setScreenProfile;
        // The workspace in force (shown as active): it changes when a layout has been applied, not
        // when a switch is asked for. Empty function: no workspace is shown as active.
        std::function<std::string()> activeWorkspace;
        // Stores the current layout under name (which then is the workspace in force).
        std::function<void(const std::string& name)> saveWorkspace;
        // Asks for a switch to name (animated; queued while a transition runs).
        std::function<void(const std::string& name)> requestWorkspace;
        // Delete and rename a named workspace and save the list; rename refuses an existing name.
        std::function<bool(const std::string& name)> deleteWorkspace;
        std::function<bool(const std::string& oldName, const std::string& newName, std::string& error)> renameWorkspace;
        std::function<void(float seconds)> setTransitionDuration;
        std::function<void()> maybeStartOnboarding;
        bool replayingScenario = false;  // a scenario from the command line is being replayed
        bool windowHidden = false;       // started with "--hidden"
        core::ScreenProfile suggestedProfile = core::ScreenProfile::Hires;  // chosen at start-up
    };

    explicit MenuBinding(Sources sources);

    // Fills controllers, the panel and workspace menus and the controller and keyboard-joystick
    // rows, and takes the onboarding decision. Call it every frame, also when no menu is drawn
    // (the emulator's full-screen mode), with a fresh record.
    void Fill(MainLayout::DrawContext& context);

    // A joystick was connected or disconnected: the list is rebuilt next frame.
    void MarkControllersDirty() { m_controllersDirty = true; }

    // (name, path) rows for saved machine configurations: name is the file name without extension.
    static std::vector<std::pair<std::string, std::string>>
    CustomConfigurationRows(const std::vector<std::filesystem::path>& paths);
    // The workspaces that hold no layout for profile.
    static std::vector<std::string> ScaledWorkspaces(const core::WorkspaceManager& workspaces,
                                                     core::ScreenProfile profile);

private:
    void RebuildControllers();
    WorkspaceMenuState BuildWorkspaceMenu();
    void DecideOnboarding(WorkspaceMenuState& menu);

    Sources m_sources;
    std::vector<ControllerInfo> m_controllers;
    bool m_controllersDirty = true;
    bool m_onboardingDecided = false;
};

}  // namespace vsl::ui
