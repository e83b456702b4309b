#include "ui/menu/MenuBinding.h"

#include "app/services/Logger.h"
#include "core/settings/UserPreferences.h"
#include "core/settings/WorkspaceManager.h"

#include <algorithm>

namespace vsl::ui {

MenuBinding::MenuBinding(Sources sources) : m_sources(std::move(sources)) {}

std::vector<std::pair<std::string, std::string>> MenuBinding::CustomConfigurationRows(
    const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(paths.size());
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

bool MenuBinding::RenameWorkspace(core::WorkspaceManager& workspaces, const std::string& oldName,
                                  const std::string& newName)
{
    if (oldName == newName || newName.empty() || workspaces.FindWorkspace(newName) != nullptr) return false;
    for (auto& workspace : workspaces.workspaces) {
        if (workspace.name != oldName) continue;
        workspace.name = newName;
        workspaces.Save();
        return true;
    }
    return false;
}

void MenuBinding::RebuildControllers()
{
    if (!m_controllersDirty) return;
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
        menu.suggestProfile = !m_sources.replayingScenario;
        return;
    }
    menu.suggestProfile = false;
    if (m_onboardingDecided) return;
    m_onboardingDecided = true;
    if (m_sources.replayingScenario || m_sources.windowHidden) return;
    if (m_sources.maybeStartOnboarding) m_sources.maybeStartOnboarding();
}

WorkspaceMenuState MenuBinding::BuildWorkspaceMenu()
{
    WorkspaceMenuState menu;
    core::WorkspaceManager* workspaces = m_sources.workspaces;
    menu.activeName = m_currentWorkspace;
    menu.screenProfile = m_sources.getScreenProfile ? m_sources.getScreenProfile() : core::ScreenProfile::Hires;
    if (m_sources.preferences != nullptr) menu.transitionDuration = m_sources.preferences->prefs.transitionDuration;
    if (workspaces != nullptr) {
        for (const auto& workspace : workspaces->workspaces) menu.names.push_back(workspace.name);
        menu.scaledWorkspaces = ScaledWorkspaces(*workspaces, menu.screenProfile);
    }
    DecideOnboarding(menu);

    if (m_sources.saveWorkspace) {
        menu.onSaveWorkspace = [this](const std::string& name) {
            m_sources.saveWorkspace(name);
            m_currentWorkspace = name;
        };
    }
    if (m_sources.loadWorkspace) {
        // The menu shows a workspace as active only once its layout is in place, so the name
        // changes in the switch step, not when the transition is asked for.
        menu.onLoadWorkspace = [this](const std::string& name) {
            auto apply = [this, name] {
                m_sources.loadWorkspace(name);
                m_currentWorkspace = name;
            };
            if (m_sources.startTransition) {
                m_sources.startTransition(name, std::move(apply));
            } else {
                apply();
            }
        };
    }
    if (workspaces != nullptr) {
        menu.onDeleteWorkspace = [this, workspaces](const std::string& name) {
            auto& list = workspaces->workspaces;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& w) { return w.name == name; }),
                       list.end());
            workspaces->Save();
            if (m_currentWorkspace == name) m_currentWorkspace.clear();
        };
        menu.onRenameWorkspace = [this, workspaces](const std::string& oldName, const std::string& newName) {
            if (!RenameWorkspace(*workspaces, oldName, newName)) {
                if (oldName != newName) {
                    core::Logger::Log(core::LogLevel::Warning, "Workspaces: cannot rename \"{}\" to \"{}\"", oldName,
                                      newName);
                }
                return;
            }
            if (m_currentWorkspace == oldName) m_currentWorkspace = newName;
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
    context.controllers = m_controllers;

    context.panelMenu = PanelMenuState{};
    if (m_sources.getUserPanels) {
        for (const UserPanel& panel : m_sources.getUserPanels()) {
            PanelInfo info;
            info.name = panel.name;
            info.open = panel.open;
            const uint32_t id = panel.id;
            if (m_sources.requestRenamePanel) info.onRename = [this, id] { m_sources.requestRenamePanel(id); };
            if (m_sources.deletePanel) info.onDelete = [this, id] { m_sources.deletePanel(id); };
            context.panelMenu.panels.push_back(std::move(info));
        }
    }
    context.panelMenu.onNewPanel = m_sources.requestNewPanel;

    context.workspaceMenu = BuildWorkspaceMenu();

    core::UserPreferences* preferences = m_sources.preferences;
    context.keyboardJoystick = m_sources.getEmulatorKeyboardJoystick && m_sources.getEmulatorKeyboardJoystick();
    if (preferences != nullptr) {
        context.onSetControllerType = [this, preferences](const std::string& controllerName, const std::string& type) {
            preferences->prefs.controllerTypes[controllerName] = type;
            preferences->Save();
            if (m_sources.setEmulatorControllerType) m_sources.setEmulatorControllerType(controllerName, type);
            m_controllersDirty = true;
        };
    }
    if (m_sources.setEmulatorKeyboardJoystick && preferences != nullptr) {
        context.onSetKeyboardJoystick = [this, preferences](bool on) {
            m_sources.setEmulatorKeyboardJoystick(on);
            preferences->prefs.keyboardJoystick = on;
            preferences->Save();
        };
    }
}

}  // namespace vsl::ui
