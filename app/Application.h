#pragma once
// The composition root: owns every service, view and open document of the program, builds them in
// the order of its members and hands each one the callbacks it needs. main constructs exactly one,
// on its own stack, before the window exists, and destroys it last.
//
// Life: constructed (settings read, no window) -> Initialize (window and ImGui exist) -> RunFrame
// once per host-loop iteration -> RequestExit until the exit is confirmed -> Shutdown (while the
// OpenGL context still exists) -> destroyed.
//
// Callbacks handed out capture this object's address, so it is never copied or moved.
//
// Threading: UI thread only. Services that run threads of their own keep their shared state
// behind their own locks; the application takes no lock.

#include "app/WindowPlacement.h"
#include "core/settings/UserPreferences.h"

#include <imgui.h>

#include <string>

struct GLFWwindow;

namespace vsl::core {

class Application {
public:
    Application();
    ~Application();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    Application(Application&&) = delete;
    Application& operator=(Application&&) = delete;

    // Second phase, once the window and the ImGui context exist.
    void Initialize(ImGuiIO& io, GLFWwindow* window, float displayScale);

    // The application's share of one host-loop iteration, between the main menu and rendering.
    void RunFrame();

    // Asks to end the program: confirms at once when nothing is unsaved.
    void RequestExit();
    // Stops background work and releases what needs the OpenGL context. Safe to call twice.
    void Shutdown();

    bool HasUnsavedChanges() const;
    bool IsExitConfirmed() const { return m_exitConfirmed; }

    UserPreferences& GetUserPreferences() { return m_userPreferences; }
    const UserPreferences& GetUserPreferences() const { return m_userPreferences; }

    GLFWwindow* GetWindow() const { return m_window; }
    float GetDisplayScale() const { return m_displayScale; }

    // The main window's last rectangle while it was neither full-screen nor iconified; kept up to
    // date by main's window callbacks, used to leave full-screen and to save the geometry.
    void SetWindowedPosition(int x, int y);
    void SetWindowedSize(int width, int height);
    WindowRect GetWindowedRect() const { return {m_windowedX, m_windowedY, m_windowedWidth, m_windowedHeight}; }

private:
    // Members are constructed in declaration order and destroyed in reverse; services are added in
    // their group, in the order they depend on each other:
    //   document state; settings and data services; views and debugger services; frame and
    //   interface state; servers and debugger stores; the main window.

    // Settings and data services.
    UserPreferences m_userPreferences;  // reads the settings file
    // Interface scaling: the style before any scaling, and the window's content scale.
    ImGuiStyle m_baseStyle;
    float m_displayScale = 1.0f;

    // Frame and interface state.
    bool m_exitConfirmed = false;  // the host loop ends once this is set

    // The main window and its last windowed rectangle.
    GLFWwindow* m_window = nullptr;
    int m_windowedX = 0;
    int m_windowedY = 0;
    int m_windowedWidth = 0;
    int m_windowedHeight = 0;
};

}  // namespace vsl::core
