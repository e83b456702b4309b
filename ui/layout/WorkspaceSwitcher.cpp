#include "ui/layout/WorkspaceSwitcher.h"

#include "app/services/Logger.h"

#include <algorithm>

namespace vsl::ui {

using core::Logger;
using core::LogLevel;

void WorkspaceSwitcher::Request(const std::string& name)
{
    if (name.empty()) {
        return;
    }
    m_queued = name;
    Update();
}

bool WorkspaceSwitcher::RequestSaved(const core::WorkspaceManager& manager, const std::string& name, std::string& error)
{
    if (manager.FindWorkspace(name) == nullptr) {
        error = "unknown workspace: '" + name + "'";
        return false;
    }
    Request(name);
    return true;
}

void WorkspaceSwitcher::Update()
{
    if (m_queued.empty() || (m_ops.transitionRunning && m_ops.transitionRunning())) {
        return;
    }
    const std::string name = std::move(m_queued);
    m_queued.clear();
    Start(name);
}

void WorkspaceSwitcher::Start(const std::string& name)
{
    m_switching = name;
    auto load = [this, name] {
        // A rename while the transition ran moved the target's name along.
        const std::string target = m_switching.empty() ? name : m_switching;
        if (!m_ops.loadWorkspace || !m_ops.loadWorkspace(target)) {
            Logger::Log(LogLevel::Warning, "Workspace: '{}' could not be applied", target);
            m_switching.clear();
        }
    };
    if (m_ops.startTransition) {
        m_ops.startTransition(name, load);
    } else {
        load();
    }
}

void WorkspaceSwitcher::OnLayoutApplied(const std::string& name)
{
    m_active = name;
    if (m_switching == name) {
        m_switching.clear();
    }
}

bool WorkspaceSwitcher::Rename(core::WorkspaceManager& manager, const std::string& oldName, const std::string& newName,
                               std::string& error)
{
    if (oldName == newName) {
        return true;
    }
    if (newName.empty()) {
        error = "A workspace needs a name";
        return false;
    }
    if (manager.FindWorkspace(newName) != nullptr) {
        error = "A workspace named '" + newName + "' already exists";
        return false;
    }
    auto it = std::find_if(manager.workspaces.begin(), manager.workspaces.end(),
                           [&](const core::WorkspaceManager::Workspace& w) { return w.name == oldName; });
    if (it == manager.workspaces.end()) {
        error = "No workspace named '" + oldName + "'";
        return false;
    }
    it->name = newName;
    manager.Save();
    for (std::string* tracked : {&m_active, &m_queued, &m_switching}) {
        if (*tracked == oldName) {
            *tracked = newName;
        }
    }
    return true;
}

bool WorkspaceSwitcher::Delete(core::WorkspaceManager& manager, const std::string& name)
{
    auto it = std::find_if(manager.workspaces.begin(), manager.workspaces.end(),
                           [&](const core::WorkspaceManager::Workspace& w) { return w.name == name; });
    if (it == manager.workspaces.end()) {
        return false;
    }
    manager.workspaces.erase(it);
    manager.Save();
    for (std::string* tracked : {&m_active, &m_queued}) {
        if (*tracked == name) {
            tracked->clear();
        }
    }
    return true;
}

}  // namespace vsl::ui
