#pragma once
// The per-frame records through which the main menu and the toolbar see the application: its
// state and the operations it offers, each as a callback capturing the application. Operations of
// services the program does not have yet stay empty, so their rows and buttons are disabled.
//
// UI thread, once a frame, before the menu is drawn.

#include "ui/menu/MainLayout.h"
#include "ui/menu/MenuBinding.h"
#include "ui/menu/ToolbarContext.h"

namespace vsl::core {

class Application;

class MenuContext {
public:
    // The settings and workspace sources of the menu's bookkeeping (controllers, workspaces,
    // onboarding decision).
    static ui::MenuBinding::Sources BindingSources(Application& app, bool windowHidden);
    static ui::MainLayout::DrawContext Make(Application& app);
    static ui::ToolbarContext MakeToolbar(Application& app);
    // The Edit menu's and the toolbar's file actions: the active document's file list.
    static ui::EditMenuState EditMenu(Application& app);

private:
    // The Emulator menu's state and run control, from the emulator window.
    static void AddEmulator(Application& app, ui::MainLayout::DrawContext& context);
    // Direct runs, UAE configuration files, named configurations and WHDLoad.
    static void AddLaunches(Application& app, ui::MainLayout::DrawContext& context);
    // The Frame History submenu over the program's frame timeline.
    static void AddFrameHistory(Application& app, ui::MainLayout::DrawContext& context);
};

}  // namespace vsl::core
