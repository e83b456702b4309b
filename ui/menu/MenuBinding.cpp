/*
 * Gathers what the menus need for one frame from the pointers and callbacks in m_sources. Fill
 * drives it: the controller list is refreshed and copied, the panel menu is built anew, then the
 * workspace menu, whose building also takes the onboarding decision, and last the controller
 * settings. Clicks come back through lambdas stored in the record. Many of them capture this, so
 * the binding must stay alive and at the same address while such a record can still be used.
 */
#include "ui/menu/MenuBinding.h"

#include "app/services/Logger.h"
#include "core/settings/UserPreferences.h"
#include "core/settings/WorkspaceManager.h"

namespace vsl::ui {

MenuBinding::MenuBinding(Sources sources) : m_sources(std::move(sources))
{}

std::vector<std::pair<std::string, std::string>>
MenuBinding::CustomConfigurationRows(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(paths.size());
    // Only the last extension is dropped: "configs/a.b.cfg" gives the name "a.b" with the full
    // path beside it.
    for (const auto& path : paths) rows.emplace_back(path.stem().string(), path.string());
    return rows;
}

std::vector<std::string> MenuBinding::ScaledWorkspaces(const core::WorkspaceManager& workspaces,
                                                       core::ScreenProfile profile)
{
    std::vector<std::string> names;
    for (const auto& workspace : workspaces.workspaces) {
        if (workspace.layouts.find(profile) == workspace.layouts.end()) names.push_back(workspace.name);
    }
    return names;
}

void MenuBinding::RebuildControllers()
{
    if (!m_controllersDirty) return;
    // Cleared before the query, so a mark set while getConnectedControllers runs still causes a
    // rebuild at the next Fill. Without that callback the list stays empty until it is marked
    // again.
    m_controllersDirty = false;
    m_controllers.clear();
    if (!m_sources.getConnectedControllers) return;
    for (const ConnectedController& controller : m_sources.getConnectedControllers()) {
        m_controllers.push_back(
            {controller.id, controller.name, controller.kind == 1 ? "CD32 Controller" : "Standard Joystick"});
    }
}

void MenuBinding::DecideOnboarding(WorkspaceMenuState& menu)
{
    menu.suggestedProfile = m_sources.suggestedProfile;
    const bool profileChosen = m_sources.preferences != nullptr && !m_sources.preferences->prefs.screenProfile.empty();
    if (!profileChosen) {
        // Leaves m_onboardingDecided unset, so the decision waits for a frame in which a profile
        // is stored. Null preferences count as no profile chosen.
        menu.suggestProfile = !m_sources.replayingScenario;
        return;
    }
    menu.suggestProfile = false;
    if (m_onboardingDecided) return;
    // Set ahead of the replay and hidden-window exits, so those runs use up the decision too, and
    // maybeStartOnboarding is called at most once per binding.
    m_onboardingDecided = true;
    if (m_sources.replayingScenario || m_sources.windowHidden) return;
    if (m_sources.maybeStartOnboarding) m_sources.maybeStartOnboarding();
}

WorkspaceMenuState MenuBinding::BuildWorkspaceMenu()
{
    WorkspaceMenuState menu;
    core::WorkspaceManager* workspaces = m_sources.workspaces;
    if (m_sources.activeWorkspace) menu.activeName = m_sources.activeWorkspace();
    // Needed before ScaledWorkspaces below, which compares each workspace's layouts with this
    // profile.
    menu.screenProfile = m_sources.getScreenProfile ? m_sources.getScreenProfile() : core::ScreenProfile::Hires;
    if (m_sources.preferences != nullptr) menu.transitionDuration = m_sources.preferences->prefs.transitionDuration;
    if (workspaces != nullptr) {
        for (const auto& workspace : workspaces->workspaces) menu.names.push_back(workspace.name);
        menu.scaledWorkspaces = ScaledWorkspaces(*workspaces, menu.screenProfile);
    }
    DecideOnboarding(menu);

    menu.onSaveWorkspace = m_sources.saveWorkspace;
    menu.onLoadWorkspace = m_sources.requestWorkspace;
    // The test keeps the menu's callback empty when the service is absent. A lambda around an
    // empty function would look usable and throw std::bad_function_call when clicked.
    if (m_sources.deleteWorkspace) {
        menu.onDeleteWorkspace = [this](const std::string& name) { m_sources.deleteWorkspace(name); };
    }
    if (m_sources.renameWorkspace) {
        menu.onRenameWorkspace = [this](const std::string& oldName, const std::string& newName) {
            std::string error;
            // An unchanged name is skipped, as the rename would refuse it as already existing and
            // log a needless warning.
            if (oldName != newName && !m_sources.renameWorkspace(oldName, newName, error)) {
                core::Logger::Log(core::LogLevel::Warning, "Workspaces: {}", error);
            }
        };
    }
    if (m_sources.preferences != nullptr) {
        menu.onSetTransitionDuration = [this](float seconds) {
            m_sources.preferences->prefs.transitionDuration = seconds;
            m_sources.preferences->Save();
            if (m_sources.setTransitionDuration) m_sources.setTransitionDuration(seconds);
        };
    }
    menu.onSetScreenProfile = m_sources.setScreenProfile;
    return menu;
}

void MenuBinding::Fill(MainLayout::DrawContext& context)
{
    RebuildControllers();
    context.controller.controllers = m_controllers;

    // Starts from an empty state, so a record used again does not collect the same panels twice.
    context.panelMenu = PanelMenuState{};
    if (m_sources.getUserPanels) {
        for (const UserPanel& panel : m_sources.getUserPanels()) {
            PanelInfo info;
            info.name = panel.name;
            info.open = panel.open;
            // Copied because the lambdas below outlive panel, which belongs to the temporary list
            // of this loop.
            const uint32_t id = panel.id;
            if (m_sources.requestRenamePanel) info.onRename = [this, id] { m_sources.requestRenamePanel(id); };
            if (m_sources.deletePanel) info.onDelete = [this, id] { m_sources.deletePanel(id); };
            context.panelMenu.panels.push_back(std::move(info));
        }
    }
    context.panelMenu.onNewPanel = m_sources.requestNewPanel;

    context.workspaceMenu = BuildWorkspaceMenu();

    core::UserPreferences* preferences = m_sources.preferences;
    context.controller.keyboardJoystick =
        m_sources.getEmulatorKeyboardJoystick && m_sources.getEmulatorKeyboardJoystick();
    if (preferences != nullptr) {
        context.controller.onSetControllerType = [this, preferences](const std::string& controllerName,
                                                                     const std::string& type) {
            preferences->prefs.controllerTypes[controllerName] = type;
            preferences->Save();
            if (m_sources.setEmulatorControllerType) m_sources.setEmulatorControllerType(controllerName, type);
            // This frame's list is already built, so the new type can only show after the next
            // Fill asks for the controllers again.
            m_controllersDirty = true;
        };
    }
    if (m_sources.setEmulatorKeyboardJoystick && preferences != nullptr) {
        context.controller.onSetKeyboardJoystick = [this, preferences](bool on) {
            m_sources.setEmulatorKeyboardJoystick(on);
            preferences->prefs.keyboardJoystick = on;
            preferences->Save();
        };
    }
}

}  // namespace vsl::ui
