// The application's side of the emulator window: its settings, hooks and frame, and screenshots.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "app/services/LowerText.h"
#include "core/debug/EmulatorStateOperations.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/ProfilePath.h"
#include "platform/FullscreenSwitch.h"
#include "ui/disk/FileListView.h"
#include "ui/emulator/EmulatorView.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <string_view>

namespace vsl::core {

namespace fs = std::filesystem;

std::string Application::LocalTimeName(const char* prefix, const char* suffix)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(prefix) + stamp + suffix;
}

void Application::InitializeEmulator()
{
    ui::EmulatorView& view = *m_emulatorView;
    view.SetMainWindow(m_window);
    view.InitGraphics();
    view.SetUserPreferences(&m_userPreferences);
    view.RestoreCdImage(m_userPreferences.prefs.cdImagePath);
    view.SetOnFullscreenChanged([this](bool on) {
        const WindowRect rect = GetWindowedRect();
        ui::SetWindowFullscreen(m_window, on, {rect.x, rect.y, rect.width, rect.height});
    });
}

void Application::WireEmulatorDocuments()
{
    ui::EmulatorView& view = *m_emulatorView;
    view.SetOnListDocuments([this] { return GetDiskDocumentInfos(); });
    view.SetStateHooks({[this] { return SavedEmulatorStateNames(); },
                        [this] {
                            std::string name;
                            std::string error;
                            if (!SaveEmulatorStateFromMenu(name, error)) ShowError(error);
                        },
                        [this](const std::string& name) {
                            std::string error;
                            if (!LoadEmulatorStateFromMenu(name, error)) ShowError(error);
                        }});
    view.SetOnMountDocument([this](int drive, uint32_t id) { MountDocumentToDrive(drive, id); });
    view.SetOnWriteProtectChanged([this](int drive, bool protect) { SetDriveWriteProtected(drive, protect); });
    view.SetOnDiskWritten([this](int, uint32_t id, int firstBlock, const uint8_t* bytes, size_t length) {
        WriteBackDiskTrack(id, firstBlock, bytes, length);
    });
    view.SetOnChooseOpenFile(
        [this](std::function<void(const std::string&)> chosen) { GetOpenFileChooser().Choose(std::move(chosen)); });
    view.SetOnChooseSaveFile([this](const std::string& current, std::function<void(const std::string&)> chosen) {
        GetOpenFileChooser().ChooseRecordingFile(current, std::move(chosen));
    });
    // The machine takes a document's disk from the document itself whenever it needs it.
    view.SetDiskImageSource([this](uint32_t id) -> std::vector<uint8_t> {
        const DiskDocument* document = FindDocumentById(id);
        if (document == nullptr) return {};
        return *document->ImageForDrive().bytes;
    });
}

void Application::MountFileToDriveAsDocument(int drive)
{
    if (static_cast<unsigned>(drive) > 3) return;
    // A live drive takes no image: it is refused before a file is chosen for it.
    if (m_emulatorView && m_emulatorView->GetEmulator().IsBridgeDrive(static_cast<unsigned>(drive))) {
        Logger::Log(LogLevel::Warning, "{}", ui::EmulatorView::LiveDriveRefusal(drive));
        return;
    }
    GetOpenFileChooser().Choose([this, drive](const std::string& path) { MountFileToDrive(drive, path); });
}

bool Application::MountFileToDrive(int drive, const std::string& path)
{
    if (static_cast<unsigned>(drive) > 3 || !m_emulatorView) return false;
    // The file of a document another drive holds stays there: opening it again would make a second
    // document of the same file for this drive.
    for (const auto& document : m_documentService.Documents()) {
        if (document->path != path) continue;
        if (const int holder = m_emulatorView->DriveHoldingDocument(document->id, drive); holder >= 0) {
            const std::string refusal = ui::EmulatorView::HeldElsewhereRefusal(holder);
            Logger::Log(LogLevel::Warning, "Emulator: DF{}: {}", drive, refusal);
            ShowError(refusal);
            return false;
        }
    }
    if (!LoadAdf(path)) return false;
    if (m_activeDocument == nullptr || m_activeDocument->path != path) return false;
    const uint32_t id = m_activeDocument->id;
    MountDocumentToDrive(drive, id);
    return m_emulatorView->GetDriveState(drive).documentId == id;
}

bool Application::HasRunnableMedia() const
{
    if (m_activeDocument != nullptr && m_activeDocument->kind == DocumentKind::DiskImage &&
        m_activeDocument->adf.IsMounted()) {
        return true;
    }
    if (!m_emulatorView) return false;
    const auto& mounts = m_emulatorView->GetEmulator().HostMounts().configuredMounts;
    return mounts[0].enabled || mounts[1].enabled;
}

void Application::RunFileOfDocument(uint32_t documentId, uint32_t headerBlock, const std::string& name)
{
    const DiskDocument* document = FindDocumentById(documentId);
    if (document == nullptr) return;
    const std::string content = document->adf.ReadFileContent(headerBlock);
    if (content.empty()) {
        Logger::Log(LogLevel::Error, "Failed to read file for execution: {}", name);
        return;
    }
    std::vector<uint8_t> image =
        AmigaEmulator::CreateBootableADF(std::vector<uint8_t>(content.begin(), content.end()), name);
    if (image.empty()) {
        Logger::Log(LogLevel::Error, "Failed to create bootable ADF for: {}", name);
        ShowError(
            "Failed to create bootable disk.\nThe emulator core might not be loaded or the file might be invalid.");
        return;
    }
    m_deferredRuns.push_back({std::move(image), name});
}

void Application::ProcessDeferredRuns()
{
    std::vector<DeferredRun> runs;
    runs.swap(m_deferredRuns);
    for (DeferredRun& run : runs) {
        std::unique_ptr<DiskDocument> document = m_documentService.Make();
        if (!document->adf.Mount(run.image)) {
            Logger::Log(LogLevel::Error, "Failed to mount run ADF for: {}", run.name);
            continue;
        }
        // The disk exists only in memory: closing it asks whether to keep it.
        document->forceUnsaved = true;
        DiskDocument* added = AddDocument(std::move(document));
        if (ui::FileListView* list = FileListOf(added->id)) list->SetFilename(run.name);
        if (m_emulatorView && m_emulatorView->LoadADF(run.image, added->id, "adf")) {
            Logger::Log(LogLevel::Info, "Running executable in new document: {}", run.name);
        } else {
            Logger::Log(LogLevel::Error, "Failed to run executable: {}", run.name);
            ShowError("Failed to run executable.\nThe emulator core might not be loaded or the file might be invalid.");
        }
    }
}

bool Application::IsHardDiskDocument(uint32_t documentId) const
{
    const DiskDocument* document = FindDocumentById(documentId);
    if (document == nullptr || document->kind != DocumentKind::DiskImage) return false;
    // A file named as a floppy image that is not a floppy's size (one cut off in a copy) opens as a
    // raw device; a floppy drive refuses it with its size, not as a hard-disk image.
    const std::string extension = LowerText(fs::path(document->path).extension().string());
    return document->adf.IsPartitionedDevice() && extension != ".adf";
}

std::string Application::ProgramDocumentRefusal(uint32_t documentId) const
{
    const DiskDocument* document = FindDocumentById(documentId);
    if (document == nullptr || !m_emulatorView || document->kind != DocumentKind::DiskImage) return {};
    const fs::path path(document->path);
    constexpr uint64_t kMostProgramBytes = 64ull << 20;
    std::vector<uint8_t> hunks;
    std::string unread;
    if (!path.is_absolute() || !core::ReadRegularFile(path, kMostProgramBytes, hunks, nullptr, unread) ||
        hunks.size() < 4 || hunks[0] != 0 || hunks[1] != 0 || hunks[2] != 0x03 || hunks[3] != 0xF3)
        return {};
    return m_emulatorView->GetEmulator().ProgramCpuRefusal(document->path, hunks);
}

void Application::RunDocument(uint32_t documentId)
{
    DiskDocument* document = FindDocumentById(documentId);
    if (document == nullptr) return;
    if (document != m_activeDocument) SwitchActiveDocument(document);
    RunAdf();
}

void Application::MountDocumentToDrive(int drive, uint32_t documentId)
{
    std::string refusal;
    if (MountDocumentToDrive(drive, documentId, refusal) || !m_emulatorView) return;
    // The other refusals say so already (the log for a live drive, the box or the emulator window).
    if (m_emulatorView->DriveHoldingDocument(documentId, drive) >= 0 && !m_errorBox.IsRequested()) ShowError(refusal);
}

bool Application::MountDocumentToDrive(int drive, uint32_t documentId, std::string& refusal)
{
    refusal.clear();
    if (!m_emulatorView) return false;
    if (static_cast<unsigned>(drive) <= 3 &&
        m_emulatorView->GetEmulator().IsBridgeDrive(static_cast<unsigned>(drive))) {
        refusal = ui::EmulatorView::LiveDriveRefusal(drive);
        Logger::Log(LogLevel::Warning, "{}", refusal);
        return false;
    }
    DiskDocument* document = FindDocumentById(documentId);
    if (document == nullptr) return false;
    if (document->downloadState != 0) {
        refusal = "'" + document->DisplayName() + "' has not been downloaded yet: there is no disk to insert.";
        ShowError(refusal);
        return false;
    }
    if (IsHardDiskDocument(documentId)) {
        refusal = "'" + document->DisplayName() +
                  "' is a hard-disk image. Mount it on DH0 or DH1 in the Hard Drives window instead of a floppy drive.";
        Logger::Log(LogLevel::Warning, "Emulator: DF{}: {}", drive, refusal);
        ShowError(refusal);
        return false;
    }
    const DiskDocument::DriveImage image = document->ImageForDrive();
    std::string name = document->DisplayName();
    // A host folder's document goes in write-protected: its files are written through the folder.
    bool writeProtected = true;
    if (document->kind == DocumentKind::DiskImage) {
        if (document->HasUnsavedChanges()) name += " [modified]";
        writeProtected = document->adf.IsWriteProtected();
    }
    // The emulator's drives decide whether the disk goes in (one drive per document among them).
    if (m_emulatorView->MountDisk(drive, *image.bytes, name, documentId, image.format, writeProtected)) return true;
    refusal = m_emulatorView->DriveMessage();
    return false;
}

void Application::RunAdf()
{
    m_runRefusal.clear();
    if (!m_emulatorView) return;
    DiskDocument* document = m_activeDocument;
    if (document != nullptr && document->kind == DocumentKind::DiskImage && document->adf.IsPartitionedDevice()) {
        // A hard-disk image boots from DH0 off its file, which lacks what is only in the document.
        if (document->HasUnsavedChanges())
            Logger::Log(LogLevel::Warning,
                        "Booting '{}' from its file on disk; this document's unsaved changes are not included",
                        document->path);
        std::string error;
        if (!m_emulatorView->RunHardfile(fs::path(document->path), error))
            ShowError("Failed to boot the hardfile from DH0: " + error);
        return;
    }
    // A disk boots without the symbols of a program sent earlier by a build script.
    m_compiledProgram.ClearDebugInfo();
    if (document != nullptr && document->kind == DocumentKind::DiskImage && document->adf.IsMounted()) {
        // The disk would go into DF0: a live drive there is not replaced, nor booted instead.
        if (m_emulatorView->GetEmulator().IsBridgeDrive(0)) {
            const std::string refusal = ui::EmulatorView::LiveDriveRefusal(0);
            Logger::Log(LogLevel::Warning, "{}", refusal);
            ShowError(refusal);
            return;
        }
        const ui::EmulatorView::DriveState& df0 = m_emulatorView->GetDriveState(0);
        // A disk already in DF0 keeps what the machine wrote to it since it went in; one in another
        // drive stays there, and nothing starts.
        std::string refusal;
        if (!(df0.hasDisk && df0.documentId == document->id) && !MountDocumentToDrive(0, document->id, refusal) &&
            m_emulatorView->DriveHoldingDocument(document->id, 0) >= 0) {
            m_runRefusal = refusal;
            ShowError(refusal);
            return;
        }
    }
    // A program built for a processor the machine lacks would only take the machine down.
    if (document != nullptr) {
        if (const std::string refusal = ProgramDocumentRefusal(document->id); !refusal.empty()) {
            Logger::Log(LogLevel::Error, "Emulator: run refused: {}", refusal);
            m_runRefusal = refusal;
            ShowError(refusal);
            return;
        }
    }
    if (m_emulatorView->PowerOn()) {
        *m_emulatorView->OpenFlag() = true;
        // Run with nothing to boot: the window says why the picture will not change.
        if (m_emulatorView->StartedWithNothingToBoot())
            m_emulatorView->ShowNotice(ui::EmulatorView::kNoBootMediaNotice);
        return;
    }
    // The box says why when the start said it (a drive whose folder has gone since the settings
    // were read, for one).
    const std::string& why = m_emulatorView->LastStartFailure();
    ShowError(why.empty() ? std::string("Failed to start the emulator.\nThe log window says why.")
                          : "Failed to start the emulator: " + why + ".");
}

void Application::SetDriveWriteProtected(int drive, bool writeProtected)
{
    if (static_cast<unsigned>(drive) > 3 || !m_emulatorView) return;
    // A live drive's protection is its own setting (whether the bridge allows writes).
    if (m_emulatorView->GetEmulator().IsBridgeDrive(static_cast<unsigned>(drive))) return;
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

void Application::SwapReloadedIntoDrives(uint32_t oldId, uint32_t newId)
{
    if (!m_emulatorView || oldId == 0 || newId == 0) return;
    for (int drive = 0; drive < 4; ++drive) {
        const ui::EmulatorView::DriveState& state = m_emulatorView->GetDriveState(drive);
        if (!state.hasDisk || state.documentId != oldId) continue;
        // The drive keeps its padlock: the machine sees one disk go out and the new one come in.
        const bool writeProtected = state.writeProtected;
        m_emulatorView->EjectDrive(drive);
        std::string refusal;
        if (!MountDocumentToDrive(drive, newId, refusal)) {
            Logger::Log(LogLevel::Warning, "DF{}: the reloaded disk could not go back in: {}", drive, refusal);
            continue;
        }
        SetDriveWriteProtected(drive, writeProtected);
        Logger::Log(LogLevel::Info, "DF{}: disk swapped for the copy just read from its file", drive);
    }
}

bool Application::WriteBlockToDrives(uint32_t documentId, uint32_t block, const std::vector<uint8_t>& bytes,
                                     std::string& refusal)
{
    if (!m_emulatorView || documentId == 0 || !m_emulatorView->IsRunning()) return true;
    for (int drive = 0; drive < 4; ++drive) {
        const ui::EmulatorView::DriveState& state = m_emulatorView->GetDriveState(drive);
        if (!state.hasDisk || state.documentId != documentId) continue;
        // The road of the console's sector write: the disk as the drive holds it, patched and put
        // back, so the guest reads the new bytes and its next write of the track carries them.
        constexpr uint32_t kBlockBytes = 512;
        if (bytes.size() != kBlockBytes || block >= 1760 ||
            !m_emulatorView->GetEmulator().WriteDiskBytes(drive, block * kBlockBytes, bytes.data(), kBlockBytes)) {
            refusal = fmt::format(
                "Block {} was not changed: the disk in DF{} of the running machine did not take the write{}. Unlock "
                "the drive, or eject the disk or stop the machine, to edit the block here.",
                block, drive, state.writeProtected ? " (the drive is write-protected)" : "");
            Logger::Log(LogLevel::Warning, "Block editor: {}", refusal);
            return false;
        }
        Logger::Log(LogLevel::Info, "Block editor: block {} written to the disk in DF{} as well", block, drive);
    }
    return true;
}

void Application::WriteBackDiskTrack(uint32_t documentId, int firstBlock, const uint8_t* bytes, size_t length)
{
    if (documentId == 0 || firstBlock < 0) return;
    // A block beyond the image is refused by the volume layer; only that block is lost. The
    // service's notice marks the document's views for the next refresh.
    m_documentService.WriteBlocks(documentId, static_cast<uint32_t>(firstBlock), bytes, length);
}

void Application::RefreshMachineWrittenViews()
{
    if (m_machineWrittenDocuments.empty()) return;
    // The blocks are in the document at once; redrawing its views is held to once a second while
    // the machine runs, as a disk being formatted writes a track every few frames.
    const auto now = std::chrono::steady_clock::now();
    const bool paused = !m_emulatorView || m_emulatorView->IsPaused();
    if (!paused && now - m_lastWriteBackRefresh < std::chrono::seconds(1)) return;
    m_lastWriteBackRefresh = now;
    std::set<uint32_t> written;
    written.swap(m_machineWrittenDocuments);
    for (uint32_t id : written) {
        if (DiskDocument* document = FindDocumentById(id)) UpdateDocumentViews(document, true);
    }
}

void Application::DrawEmulator()
{
    // Writes of the last second that no later write refreshed are shown now.
    RefreshMachineWrittenViews();
    if (!m_emulatorView) return;
    m_emulatorView->SetRunWhenHidden(m_userPreferences.prefs.emulatorRunWhenHidden);
    m_emulatorView->SetPerfOverlay(m_userPreferences.prefs.showPerfOverlay, m_userPreferences.prefs.showPerfGraph);
    PollHardDrives();
    // What the picture area drew in the last frame, for the program walks.
    if (m_documentDump.Enabled()) {
        m_documentDump.UpdateNamed("emulator.txt", m_emulatorView->DescribePicture());
        m_documentDump.UpdateNamed("capture.txt", m_emulatorView->DescribeCapture());
    }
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
    const fs::path target = folder / LocalTimeName("emulator-", ".png");
    if (!WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), 0644,
                             error)) {
        return false;
    }
    path = target.string();
    Logger::Log(LogLevel::Info, "Emulator: screenshot saved to {}", path);
    m_emulatorView->ShowNotice("Screenshot saved to " + path);
    return true;
}

bool Application::SaveEmulatorStateFromMenu(std::string& name, std::string& error)
{
    if (!m_emulatorView || !m_stateStore) {
        error = "There is no emulator.";
        return false;
    }
    const std::string stamp = LocalTimeName("state-");
    name = stamp;
    // A second save within the same second gets a number of its own.
    const std::vector<std::string> taken = SavedEmulatorStateNames();
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = stamp + "-" + std::to_string(n);
    const std::string document = m_activeDocument != nullptr ? m_activeDocument->path : std::string();
    const StateOpResult result = SaveEmulatorState(m_emulatorView->GetEmulator(), *m_stateStore, name, document, true);
    if (!result.ok) {
        error = "Save State: " + result.error;
        Logger::Log(LogLevel::Error, "Emulator: {}", error);
        return false;
    }
    Logger::Log(LogLevel::Info, "Emulator: state '{}' saved ({} bytes){}", name, result.bytes,
                result.warning.empty() ? std::string() : "; " + result.warning);
    m_emulatorView->ShowNotice(
        "State '" + name + "' saved" +
        (result.persisted ? " in " + ProfilePath("states").string() : std::string(" in memory")));
    return true;
}

bool Application::LoadEmulatorStateFromMenu(const std::string& name, std::string& error)
{
    if (!m_emulatorView || !m_stateStore) {
        error = "There is no emulator.";
        return false;
    }
    const std::string document = m_activeDocument != nullptr ? m_activeDocument->path : std::string();
    const StateOpResult result = LoadEmulatorState(m_emulatorView->GetEmulator(), *m_stateStore, name, document);
    if (!result.ok) {
        error = "Load State: " + result.error;
        Logger::Log(LogLevel::Error, "Emulator: {}", error);
        return false;
    }
    Logger::Log(LogLevel::Info, "Emulator: state '{}' loaded{}", name,
                result.warning.empty() ? std::string() : "; " + result.warning);
    return true;
}

std::vector<std::string> Application::SavedEmulatorStateNames()
{
    std::vector<std::string> names;
    if (!m_stateStore) return names;
    for (const EmulatorStateStore::StateInfo& info : m_stateStore->List()) names.push_back(info.name);
    return names;
}

}  // namespace vsl::core
