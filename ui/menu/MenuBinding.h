#pragma once
// Fills the main menu's per-frame record from the application's state and operations, and keeps
// the little that outlives a frame: the list of connected controllers (rebuilt only when marked
// dirty), the name of the current workspace and the once-per-run onboarding decision.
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
        core::UserPreferences* preferences = nullptr;    // settings; null: settings rows do nothing
        core::WorkspaceManager* workspaces = nullptr;    // the named workspaces; null: no workspaces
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
        // Stores the current layout under name.
        std::function<void(const std::string& name)> saveWorkspace;
        // Applies the named workspace's layout now.
        std::function<void(const std::string& name)> loadWorkspace;
        // Starts the animated transition to name; switchAction applies the layout at the switch
        // step. Empty: workspaces are applied at once.
        std::function<void(const std::string& name, std::function<void()> switchAction)> startTransition;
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

    // The workspace the menu shows as active: set when its layout was applied, by a save, or at start.
    const std::string& CurrentWorkspace() const { return m_currentWorkspace; }
    void SetCurrentWorkspace(std::string name) { m_currentWorkspace = std::move(name); }

    // (name, path) rows for saved machine configurations: name is the file name without extension.
    static std::vector<std::pair<std::string, std::string>> CustomConfigurationRows(
        const std::vector<std::filesystem::path>& paths);
    // The workspaces that hold no layout for profile.
    static std::vector<std::string> ScaledWorkspaces(const core::WorkspaceManager& workspaces,
                                                     core::ScreenProfile profile);
    // Renames the first workspace named oldName. Refused (false, nothing saved) when the names are
    // equal, newName is empty or another workspace already has it.
    static bool RenameWorkspace(core::WorkspaceManager& workspaces, const std::string& oldName,
                                const std::string& newName);

private:
    void RebuildControllers();
    WorkspaceMenuState BuildWorkspaceMenu();
    void DecideOnboarding(WorkspaceMenuState& menu);

    Sources m_sources;
    std::vector<ControllerInfo> m_controllers;
    bool m_controllersDirty = true;
    bool m_onboardingDecided = false;
    std::string m_currentWorkspace;
};

}  // namespace vsl::ui
