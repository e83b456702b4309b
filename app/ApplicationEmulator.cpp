// The application's side of the emulator window: its settings, hooks and frame, and screenshots.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/ProfilePath.h"
#include "ui/emulator/EmulatorView.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace vsl::core {

namespace fs = std::filesystem;

void Application::InitializeEmulator()
{
    ui::EmulatorView& view = *m_emulatorView;
    view.SetMainWindow(m_window);
    view.InitGraphics();
    view.SetUserPreferences(&m_userPreferences);
    view.SetOnFullscreenChanged([this](bool on) {
        if (m_window == nullptr) return;
        if (on) {
            GLFWmonitor* monitor = glfwGetPrimaryMonitor();
            const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
            if (mode) glfwSetWindowMonitor(m_window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        } else {
            const WindowRect rect = GetWindowedRect();
            glfwSetWindowMonitor(m_window, nullptr, rect.x, rect.y, rect.width, rect.height, 0);
        }
    });
    view.SetOnWriteProtectChanged([this](int drive, bool protect) { m_emulatorView->SetDriveWriteProtect(drive, protect); });
}

void Application::DrawEmulator()
{
    if (!m_emulatorView) return;
    m_emulatorView->SetRunWhenHidden(m_userPreferences.prefs.emulatorRunWhenHidden);
    if (IsPanelMember("Amiga Emulator")) {
        // The panel draws the body; the machine still advances once a frame through it.
        return;
    }
    m_emulatorView->Draw();
}

bool Application::SaveEmulatorScreenshot(std::string& path, std::string& error)
{
    std::vector<uint8_t> png;
    if (!m_emulatorView || !m_emulatorView->CaptureScreenshotPNG(png)) {
        error = "The emulator shows no picture yet.";
        return false;
    }
    const fs::path folder = ProfilePath("screenshots");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "Could not create the folder " + folder.string() + ": " + ec.message() + ".";
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "emulator-%Y%m%d-%H%M%S.png", &local);
    const fs::path target = folder / name;
    if (!WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), 0644,
                             error)) {
        return false;
    }
    path = target.string();
    Logger::Log(LogLevel::Info, "Emulator: screenshot saved to {}", path);
    return true;
}

}  // namespace vsl::core
