#pragma once
// Placing a window on a tool's request. Panels are the only places a window docks into, so: into a
// panel (or onto a docked window) as a tab makes the window a member of that panel; every other
// request is done by geometry: the window floats and takes the main area's rectangle, a side of it,
// the rectangle of a floating target window, or one part of a target split in two (the target
// keeps the other part).
//
// UI thread only, before the windows are drawn; the windows take their new places as they are
// drawn in this and the next frames.

#include "core/interface/UiDockRequest.h"
#include "ui/layout/UiSources.h"

#include <string>

namespace vsl::ui {

// False with the reason in error; nothing is changed then.
bool ApplyDockRequest(const core::UiDockRequest& request, const UiSources& sources, std::string& error);

}  // namespace vsl::ui
