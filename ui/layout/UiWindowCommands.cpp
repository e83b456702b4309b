#include "ui/layout/UiWindowCommands.h"

#include "ui/layout/PanelDocking.h"
#include "ui/layout/UiInputInjector.h"
#include "ui/layout/UiIntrospection.h"
#include "ui/layout/UiKeyNames.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace vsl::ui {

namespace {

std::string UnknownWindow(const std::string& name)
{
    return "unknown window: '" + name + "' (call list_windows for the addressable names)";
}

}  // namespace

bool UiWindowCommands::SetWindowOpen(const UiSources& sources, const std::string& name, bool open, std::string& error)
{
    for (const UiRegistryEntry& row : sources.windows) {
        if (row.name != name && row.imguiId != name) continue;
        if (row.open == nullptr) {
            error = "'" + name + "' has no open flag";
            return false;
        }
        *row.open = open;
        return true;
    }
    for (const UiPanelEntry& panel : sources.panels) {
        if (panel.name != name) continue;
        if (!open && panel.permanent) {
            error = "panel '" + name + "' is permanent and cannot be closed";
            return false;
        }
        if (panel.open != nullptr) *panel.open = open;
        return true;
    }
    error = UnknownWindow(name);
    return false;
}

bool UiWindowCommands::FocusWindow(const UiSources& sources, const std::string& name, std::string& error)
{
    std::string imguiName;
    if (!ResolveWindowId(name, sources, imguiName, error)) return false;
    // Found by its identity (the part of its title after "###"), as the window lists show it.
    ImGuiWindow* window = FindWindowByIdentity(imguiName);
    if (window == nullptr) {
        error = "'" + name + "' has never been drawn, so there is nothing to raise; open_window it first";
        return false;
    }
    ImGui::FocusWindow(window);
    if (sources.docking != nullptr) FocusContainingPanels(imguiName.c_str(), *sources.docking);
    return true;
}

bool UiWindowCommands::WindowCaptureRect(const UiSources& sources, const std::string& name,
                                         core::UiCaptureRequest& request, std::string& error)
{
    std::string imguiName;
    if (!ResolveWindowId(name, sources, imguiName, error)) return false;
    float x = 0, y = 0, width = 0, height = 0;
    if (!FindWindowRect(imguiName.c_str(), x, y, width, height, &sources)) {
        error = "'" + name + "' has never been submitted, so it has no position yet; open_window it first";
        return false;
    }
    request.x = x;
    request.y = y;
    request.width = width;
    request.height = height;
    request.wholeWindow = false;
    return true;
}

bool UiWindowCommands::QueueInput(UiInputInjector& injector, const core::UiInputEvent& event, std::string& error)
{
    core::UiInputEvent queued = event;
    if (queued.kind == core::UiInputEvent::kKey && !ParseImGuiKeyName(queued.keyName, queued.key)) {
        error =
            "unknown key name: '" + queued.keyName + "'; use ImGui names such as F5, Enter, Escape, LeftArrow, Keypad0";
        return false;
    }
    injector.Push(queued);
    return true;
}

}  // namespace vsl::ui
