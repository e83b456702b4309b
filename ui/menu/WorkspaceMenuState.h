#pragma once
// Named workspaces, the switcher and the screen profile as the View menu sees them. An empty
// callback makes its row or key do nothing (rows are drawn disabled).

#include "core/settings/ScreenProfile.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct WorkspaceMenuState {
    std::vector<std::string> names;   // menu order
    std::string activeName;           // the workspace in use; empty when none
    float transitionDuration = 0.6f;  // seconds

    std::function<void(const std::string& name)> onSaveWorkspace;  // save the layout under name
    std::function<void(const std::string& name)> onLoadWorkspace;  // switch to it
    std::function<void(const std::string& name)> onDeleteWorkspace;
    // Refuses a new name that another workspace already has; the menu itself offers no rename.
    std::function<void(const std::string& oldName, const std::string& newName)> onRenameWorkspace;
    std::function<void(float seconds)> onSetTransitionDuration;

    core::ScreenProfile screenProfile = core::ScreenProfile::Hires;
    // Workspaces with no layout saved for the profile in use (loaded scaled from the other one).
    std::vector<std::string> scaledWorkspaces;
    // Ask the user which screen profile to use (no profile chosen yet).
    bool suggestProfile = false;
    core::ScreenProfile suggestedProfile = core::ScreenProfile::Hires;
    std::function<void(core::ScreenProfile profile)> onSetScreenProfile;
};

}  // namespace vsl::ui
