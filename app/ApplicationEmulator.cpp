// The application's side of the emulator window: its settings, hooks and frame, and screenshots.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/ProfilePath.h"
#include "ui/emulator/EmulatorView.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string_view>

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
}

void Application::WireEmulatorDocuments()
{
    ui::EmulatorView& view = *m_emulatorView;
    view.SetOnListDocuments([this] { return GetDiskDocumentInfos(); });
    view.SetOnMountDocument([this](int drive, uint32_t id) { MountDocumentToDrive(drive, id); });
    view.SetOnWriteProtectChanged([this](int drive, bool protect) { SetDriveWriteProtected(drive, protect); });
    view.SetOnDiskWritten([this](int, uint32_t id, int firstBlock, const uint8_t* bytes, size_t length) {
        WriteBackDiskTrack(id, firstBlock, bytes, length);
    });
}

void Application::MountDocumentToDrive(int drive, uint32_t documentId)
{
    if (!m_emulatorView) return;
    DiskDocument* document = FindDocumentById(documentId);
    if (document == nullptr) return;
    if (document->kind == DocumentKind::DiskImage && document->adf.IsPartitionedDevice()) {
        ShowError(
            "'" + document->DisplayName() +
            "' is a hard-disk image. Mount it on DH0 or DH1 in the Hard Drives window instead of a floppy drive.");
        return;
    }
    // A track-level source goes in with its own bytes, so the machine sees its protection tracks.
    const bool fromSource = !document->sourceImageBytes.empty();
    const std::vector<uint8_t>& bytes = fromSource ? document->sourceImageBytes : document->adf.GetImageContent();
    std::string format = "adf";
    if (fromSource) {
        const auto startsWith = [&bytes](std::string_view magic) {
            return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
        };
        if (startsWith("CAPS"))
            format = "ipf";
        else if (startsWith("SCP"))
            format = "scp";
    }
    std::string name = document->DisplayName();
    // A host folder's document goes in write-protected: its files are written through the folder.
    bool writeProtected = true;
    if (document->kind == DocumentKind::DiskImage) {
        if (document->HasUnsavedChanges()) name += " [modified]";
        writeProtected = document->adf.IsWriteProtected();
    }
    m_emulatorView->MountDisk(drive, bytes, name, documentId, format, writeProtected);
}

void Application::SetDriveWriteProtected(int drive, bool writeProtected)
{
    if (static_cast<unsigned>(drive) > 3 || !m_emulatorView) return;
    m_emulatorView->SetDriveWriteProtect(drive, writeProtected);
    const uint32_t id = m_emulatorView->GetDriveState(drive).documentId;
    if (id != 0) SetDocumentWriteProtected(id, writeProtected);
}

void Application::EjectDocumentFromDrives(uint32_t documentId)
{
    if (!m_emulatorView || documentId == 0) return;
    for (int drive = 0; drive < 4; ++drive) {
        const ui::EmulatorView::DriveState& state = m_emulatorView->GetDriveState(drive);
        if (state.hasDisk && state.documentId == documentId) m_emulatorView->EjectDrive(drive);
    }
}

void Application::WriteBackDiskTrack(uint32_t documentId, int firstBlock, const uint8_t* bytes, size_t length)
{
    if (documentId == 0 || firstBlock < 0 || bytes == nullptr) return;
    DiskDocument* document = FindDocumentById(documentId);
    if (document == nullptr || document->kind != DocumentKind::DiskImage || !document->adf.IsMounted()) return;
    if (document->adf.IsWriteProtected()) return;
    // A block beyond the image is refused by the volume layer; only that block is lost.
    std::vector<uint8_t> block(512);
    for (size_t k = 0; (k + 1) * 512 <= length; ++k) {
        std::copy(bytes + k * 512, bytes + (k + 1) * 512, block.begin());
        document->adf.WriteBlock(static_cast<uint32_t>(firstBlock) + static_cast<uint32_t>(k), block);
    }
    // The blocks are in the document at once; redrawing its views is held to once a second while
    // the machine runs, as a disk being formatted writes a track every few frames.
    const auto now = std::chrono::steady_clock::now();
    if (!m_emulatorView->IsPaused() && now - m_lastWriteBackRefresh < std::chrono::seconds(1)) return;
    m_lastWriteBackRefresh = now;
    for (const auto& owned : m_documents) {
        if (owned->kind == DocumentKind::DiskImage && owned->HasUnsavedChanges())
            UpdateDocumentViews(owned.get(), true);
    }
}

void Application::DrawEmulator()
{
    if (!m_emulatorView) return;
    m_emulatorView->SetRunWhenHidden(m_userPreferences.prefs.emulatorRunWhenHidden);
    PollHardDrives();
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
