#pragma once
// The live interface as tools see it: a snapshot of every window and panel, a window's rectangle,
// making the panel that holds a window show its tab, and ImGui's settings text. Tools name windows
// as people see them; ResolveWindowId turns such a name into the window's ImGui name.
//
// UI thread only, inside the frame before the windows are drawn, so the previous frame's state is
// seen. No state is kept between calls.

#include "core/interface/UiLayoutSnapshot.h"
#include "ui/layout/UiSources.h"

#include <string>

struct ImGuiWindow;

namespace vsl::ui {

core::UiLayoutSnapshot BuildLayoutSnapshot(const UiSources& sources);

// The window's position and size (a panel member reports its panel's); false when not found.
bool FindWindowRect(const char* name, float& x, float& y, float& width, float& height,
                    const UiSources* sources = nullptr);

// Makes the panel holding the window select its tab; the window itself is not focused.
void FocusContainingPanels(const char* name, PanelDocking& docking);

bool HasLiveUiContext();
// ImGui's current settings text; empty without a context.
std::string SaveImGuiIni();

// What follows the last "###" of a window name (the part ImGui makes the id from); the whole name
// when it has none; empty for null.
std::string ImGuiIdTail(const char* name);

// The live window with this identity (or full title), titled either "label###identity" or plainly.
ImGuiWindow* FindWindowByIdentity(const std::string& identityOrName);

// A tool's window name to the ImGui window name: a registry row (by name or identity), then a
// panel by name, then any live window. False with the reason in error.
bool ResolveWindowId(const std::string& name, const UiSources& sources, std::string& imguiName, std::string& error);

}  // namespace vsl::ui
