#include "app/Application.h"

#include "app/LaunchOptions.h"
#include "app/PrivateFeaturesFlag.h"
#include "app/services/Logger.h"

#include <GLFW/glfw3.h>

namespace vsl::core {

Application::Application()
{
    PrivateFeaturesFlag() = m_userPreferences.prefs.privateFeatures || GetLaunchOptions().privateFeatures;
    if (PrivateFeaturesFlag()) {
        Logger::Log(LogLevel::Info, "Startup: private features (Zevrok, drOsk engine tools) shown");
    }
}

Application::~Application()
{
    Shutdown();
}

void Application::Initialize(ImGuiIO& io, GLFWwindow* window, float displayScale)
{
    (void)io;
    m_window = window;
    glfwGetWindowPos(window, &m_windowedX, &m_windowedY);
    glfwGetWindowSize(window, &m_windowedWidth, &m_windowedHeight);

    m_baseStyle = ImGui::GetStyle();
    if (displayScale > 1.0f) m_displayScale = displayScale;
}

void Application::RunFrame() {}

bool Application::HasUnsavedChanges() const
{
    return false;
}

void Application::RequestExit()
{
    if (!HasUnsavedChanges()) m_exitConfirmed = true;
}

void Application::Shutdown() {}

void Application::SetWindowedPosition(int x, int y)
{
    m_windowedX = x;
    m_windowedY = y;
}

void Application::SetWindowedSize(int width, int height)
{
    m_windowedWidth = width;
    m_windowedHeight = height;
}

}  // namespace vsl::core
