#pragma once
// Switching between named workspaces through the animated transition, and what the interface shows
// as the workspace in force.
//
// A switch asks the transition manager to run, with the layout load as its switch step. The
// transition manager ignores a request while a transition runs, so a request made meanwhile is
// queued here (the latest one wins) and started on the first frame the transition is over. The
// workspace counts as active only once its layout has actually been applied (the workspace layout
// reports it), never merely because a switch was asked for.
//
// UI thread only.

#include "core/settings/WorkspaceManager.h"

#include <functional>
#include <string>

namespace vsl::ui {

class WorkspaceSwitcher {
public:
    struct Ops {
        // Whether a workspace transition is under way.
        std::function<bool()> transitionRunning;
        // Starts the animated transition to name; it runs onSwitch when the old picture is taken
        // (at once when it cannot animate). Without it, switches load at once.
        std::function<void(const std::string& name, std::function<void()> onSwitch)> startTransition;
        // Applies the workspace (stages its layout); false when it is unknown or has no layout.
        std::function<bool(const std::string& name)> loadWorkspace;
    };

    explicit WorkspaceSwitcher(Ops switcherOps = {}) : m_ops(std::move(switcherOps)) {}

    void SetOps(Ops switcherOps) { m_ops = std::move(switcherOps); }

    // Asks for a switch; queued while a transition runs.
    void Request(const std::string& name);
    // Asks for a switch to a saved workspace of exactly that name; false with the reason otherwise.
    bool RequestSaved(const core::WorkspaceManager& manager, const std::string& name, std::string& error);
    // Once a frame: starts a queued switch when no transition runs.
    void Update();
    // The workspace layout reports that name's layout is now in force.
    void OnLayoutApplied(const std::string& name);

    // Renames a workspace and saves the list; refused (false, reason in error) when the new name is
    // empty or another workspace already has it. The active name follows the rename.
    bool Rename(core::WorkspaceManager& manager, const std::string& oldName, const std::string& newName,
                std::string& error);
    // Deletes the first workspace of that name and saves; the active name empties when it was it.
    bool Delete(core::WorkspaceManager& manager, const std::string& name);

    // The workspace in force; empty when none.
    const std::string& ActiveName() const { return m_active; }
    // Sets the workspace in force without a switch (start-up bookkeeping).
    void SetActiveName(std::string name) { m_active = std::move(name); }
    // The switch waiting for the running transition; empty when none.
    const std::string& QueuedName() const { return m_queued; }
    // The switch started and not applied yet; empty when none.
    const std::string& SwitchingTo() const { return m_switching; }

private:
    void Start(const std::string& name);

    Ops m_ops;
    std::string m_active;
    std::string m_queued;
    std::string m_switching;
};

}  // namespace vsl::ui
