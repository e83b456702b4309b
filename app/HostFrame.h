#pragma once
// The interface's share of one host-loop iteration, apart from the window, the renderer and the
// workspace transition's drawing: what is applied between the back ends' NewFrame and ImGui's
// NewFrame, then the main menu and the application's frame. main runs it on the real window;
// tests run the same steps in a window-less ImGui context.
//
// UI thread only. Holds a reference to the application, which outlives it.

#include "app/FramePacer.h"
#include "ui/menu/MainLayout.h"
#include "ui/menu/MenuBinding.h"

#include <imgui.h>

#include <string>

namespace vsl::ui {
class FontManager;
}

namespace vsl::core {

class AppCapture;
class Application;

class HostFrame {
public:
    HostFrame(Application& app, bool windowHidden);
    ~HostFrame();
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    // A joystick came or went: the menu's controller list is rebuilt.
    void MarkControllersDirty() { m_menuBinding.MarkControllersDirty(); }

    // After the platform back end's NewFrame, before ImGui::NewFrame: pending layouts and window
    // placements, then the injected input, so it wins over the real input of this frame.
    void BeforeNewFrame();

    // The whole start of a frame on the real window: the OpenGL and GLFW back ends' NewFrame (a
    // font change between frames replaces the font texture), BeforeNewFrame, then ImGui's
    // NewFrame with the loop's own delta time.
    void NewFrame(float dt);

    // Inside the ImGui frame: finished background work, the main menu (from the second frame on)
    // and the application's frame. True when the menu asked to quit and nothing needs confirming.
    // An exception from any of it is caught here: it is logged and shown, the windows it left open
    // are closed, and the program goes on with the next frame.
    bool Draw();

    // The main menu and its dialogs.
    ui::MainLayout& GetMainLayout() { return m_mainLayout; }

    // What decides whether the loop's next frame can wait for an event, sinceFrame seconds after the
    // last one began; read holding the machine.
    FramePacer::Activity Activity(double sinceFrame);
    // The next frame is drawn whole: a tool waits for a picture of the window, or the boot block
    // preview's picture changes under a texture name the damage rules do not follow.
    bool NeedsWholeFrame();
    // The pictures of the window the tools asked for, read from the finished frame.
    AppCapture& Capture();
    // The fonts the workspace switch's caption is drawn in.
    const ui::FontManager& Fonts() const;

private:
    FramePacer::Activity MachineActivity(double sinceFrame);
    bool DrawUnguarded();
    void ReportFailedOperation(const std::string& what);
    // Keeps the font texture at one byte a pixel and frees the atlas's pixels once it is made.
    void CompactFontTexture(ImFontAtlas& atlas);

    Application& m_app;
    ui::MenuBinding m_menuBinding;
    ui::MainLayout m_mainLayout;
};

}  // namespace vsl::core
