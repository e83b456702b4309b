#pragma once
// What the assistant's tools do to the program's own windows, by the names people see (a View-menu
// title or identity, a user panel, or any live window's full title): open or close one, bring one
// to the front, find where one was drawn for a picture of it, and queue input for the interface.
// Each call works on a registry built for it; every refusal is false with a whole sentence.
//
// UI thread only, before the windows are drawn (the changes show as they are drawn).

#include "core/capture/AppCapture.h"
#include "core/interface/UiInputEvent.h"
#include "ui/layout/UiSources.h"

#include <string>

namespace vsl::ui {

class UiInputInjector;

class UiWindowCommands {
public:
    // Registry rows by name or identity (overlays included), then panels by name; live windows
    // outside the registry have no flag to set. A permanent panel cannot be closed.
    static bool SetWindowOpen(const UiSources& sources, const std::string& name, bool open, std::string& error);
    // Focuses the window and selects its tab in the panel that holds it.
    static bool FocusWindow(const UiSources& sources, const std::string& name, std::string& error);
    // The window's last position and size into the request, which then no longer takes the whole
    // window; the request is untouched on a refusal.
    static bool WindowCaptureRect(const UiSources& sources, const std::string& name, core::UiCaptureRequest& request,
                                  std::string& error);
    // Queues the event; a key event's name must be a key the interface knows.
    static bool QueueInput(UiInputInjector& injector, const core::UiInputEvent& event, std::string& error);
};

}  // namespace vsl::ui
