// Sessions: the whole workbench captured into a VislSession (documents with their windows, the hard
// drives, the machine's state), written and read through SessionSerializer, and applied again.

#include "app/Application.h"

#include "app/LaunchOptions.h"
#include "app/services/Logger.h"
#include "core/documents/SessionDocuments.h"
#include "core/documents/SessionSerializer.h"
#include "core/launch/HostMountService.h"
#include "ui/debugger/DebuggerDisassemblyView.h"
#include "ui/debugger/DebuggerMemoryView.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/disk/FileListView.h"
#include "ui/disk/FloppyDrivesView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/FileDialog.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace vsl::core {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A session file may come from anyone: it never makes a folder writable on its own say-so.
constexpr const char* kRestoredReadOnlyReason =
    "Read-only: restored from a session, which opens a host folder writable only when it is one of your own "
    "read-write mounts. Mount it read-write in Disk > Hard Drives to change it.";

bool IsDirectory(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec) && !ec;
}

bool IsRegularFile(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec) && !ec;
}

// An address of the view state: an unsigned number that fits 32 bits; none for anything else.
std::optional<uint32_t> Address(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX) return std::nullopt;
    return it->get<uint32_t>();
}

// A number of a window-state member, or the fallback when the member is absent or no number; a
// place or size from a session file is kept within what any screen can show.
float Number(const json& object, const char* key, float fallback)
{
    constexpr double kLimit = 32768.0;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    return static_cast<float>(std::clamp(it->get<double>(), -kLimit, kLimit));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building

VislSession Application::BuildVislSession()
{
    VislSession session;
    session.version = SessionSerializer::kFormatVersion;
    session.appVersion = SessionSerializer::kDefaultAppVersion;
    session.notes = m_sessionNotes;
    session.breakpoints = m_breakpointRegistry.ExportEntries();
    session.activeDocumentId = m_activeDocument != nullptr ? m_activeDocument->id : 0;
    if (m_emulatorView) session.coreVersion = m_emulatorView->GetEmulator().GetCoreVersion();

    for (const auto& document : m_documentService.Documents()) {
        // A download still on its way (or failed) has no image a session could keep.
        if (document->downloadState != 0) continue;
        VislDocument saved = SessionDocuments::Capture(*document);
        if (const ui::FileListView* list = FileListOf(document->id); list != nullptr && list->GeometryKnown()) {
            saved.windowState = json{{"x", list->LastPosition().x},
                                     {"y", list->LastPosition().y},
                                     {"width", list->LastSize().x},
                                     {"height", list->LastSize().y},
                                     {"dockId", list->LastDockId()}};
        }
        session.documents.push_back(std::move(saved));
    }

    if (m_emulatorView) {
        session.cdImage = MountPathUtf8(m_emulatorView->GetCdStatus().sourcePath);
        const HostMountService& mounts = m_emulatorView->GetEmulator().HostMounts();
        const bool running = m_emulatorView->IsRunning();
        const std::array<HostDirectoryMount, 2>& source = running ? mounts.effectiveMounts : mounts.configuredMounts;
        session.hardDriveControllerRoms = running ? mounts.effectiveRoms : mounts.configuredRoms;
        for (size_t slot = 0; slot < 2; ++slot) {
            if (!source[slot].enabled) continue;
            VislMountReference reference;
            reference.mount = source[slot];
            reference.mount.source = HostMountSource::RestoredSession;
            if (reference.mount.backingType == HostMountBacking::Hardfile) {
                reference.originalPath = MountPathUtf8(reference.mount.hardfilePath);
            } else {
                const std::string hostPath = MountPathUtf8(reference.mount.path);
                for (const VislDocument& saved : session.documents) {
                    if (saved.kind != VislDocumentKind::HostDirectory || saved.canonicalPath != hostPath) continue;
                    reference.originalPath = saved.originalPath;
                    reference.documentId = saved.id;
                    reference.fingerprint = saved.fingerprint;
                    break;
                }
                if (reference.originalPath.empty()) reference.originalPath = hostPath;
                if (reference.documentId == 0) {
                    HostDirectoryDocument folder;
                    std::string error;
                    if (folder.Open(reference.mount.path, true, error))
                        reference.fingerprint = folder.Current().fingerprint;
                    else
                        Logger::Log(LogLevel::Warning, "Session save: unable to fingerprint '{}': {}", hostPath, error);
                }
            }
            session.hostMounts[slot] = std::move(reference);
        }

        if (running) {
            AmigaEmulator& emulator = m_emulatorView->GetEmulator();
            session.model = m_emulatorView->GetCurrentModelId();
            session.snapshot = emulator.SaveStateForRestore();
            session.hasSnapshot = !session.snapshot.empty();
            if (m_userPreferences.prefs.frameHistoryPersistInSession && m_frameTimeline.History().Size() != 0) {
                session.frameHistory = m_frameTimeline.History().Serialize();
                session.hasFrameHistory = true;
            }
            session.wasPaused = m_emulatorView->IsPaused();
            const ui::EmulatorView::DriveState& df0 = m_emulatorView->GetDriveState(0);
            session.ownerDocumentId = df0.hasDisk ? df0.documentId : 0;
            session.df0DocumentId = session.ownerDocumentId;
            session.fileExt = df0.extension;
            // The drives backed by real hardware keep their settings; the hardware itself is never
            // reconnected by a restore.
            for (unsigned drive = 0; drive < 4; ++drive) {
                if (!emulator.IsBridgeDrive(drive)) continue;
                const DriveBridge::Config& live = emulator.BridgeDriveConfig(drive);
                VislBridgedSlot slot;
                slot.drive = static_cast<int32_t>(drive);
                slot.hardwareType = live.hardwareType;
                slot.comPort = live.port;
                slot.bridgeMode = live.mode;
                slot.bridgeDensity = live.density;
                slot.driveCable = live.driveSelect;
                slot.autoCache = live.readAhead;
                slot.smartSpeed = live.smartSpeed;
                slot.allowWrites = live.writesAllowed;
                slot.hardwareName = GetLiveFloppyStatus(static_cast<int>(drive)).driverName;
                session.bridgedSlots.push_back(std::move(slot));
            }
        }
    }

    json view = json::object();
    if (m_debugger) {
        if (const std::optional<uint32_t> shown = m_debugger->Disassembly().ShownAddress())
            view["disasmAddress"] = *shown;
    }
    if (m_memoryView != nullptr) {
        if (const std::optional<uint32_t> base = m_memoryView->SelectedRegionBase()) view["memoryAddress"] = *base;
    }
    view["activeDocumentId"] = session.activeDocumentId;
    if (ImGui::GetCurrentContext() != nullptr) {
        size_t length = 0;
        const char* layout = ImGui::SaveIniSettingsToMemory(&length);
        if (layout != nullptr && length > 0) view["imguiLayout"] = std::string(layout, length);
    }
    session.viewState = std::move(view);
    return session;
}

// ---------------------------------------------------------------------------------------------
// Restoring

bool Application::RestoreVislSession(VislSession& session, bool allowSavedWrites, bool askedAboutWrites)
{
    if (m_emulatorView && m_emulatorView->IsRunning()) m_emulatorView->Stop();
    std::vector<DiskDocument*> open;
    for (const auto& document : m_documentService.Documents()) open.push_back(document.get());
    for (DiskDocument* document : open) CloseDocument(document);
    m_pendingClose.clear();
    m_activeDocument = nullptr;

    std::vector<std::string> notices;
    std::vector<std::string> readOnlyItems;
    std::vector<std::string> changedFolders;
    std::vector<std::string> goneDrives;  // drives of the saved machine whose folders are no longer here
    bool snapshotLoaded = false;
    const auto& ownMounts = m_userPreferences.prefs.hostDirectoryMounts;
    // What the session could write when it was saved stays writable only when the user said so, or
    // when it is one of the user's own writable mounts.
    const auto folderMayWrite = [&ownMounts, allowSavedWrites](const fs::path& folder) {
        return allowSavedWrites || RestoredFolderMayWrite(folder, ownMounts.data(), ownMounts.size());
    };
    const SessionDocuments::FolderMayWrite mayWrite = folderMayWrite;
    if (allowSavedWrites) {
        const std::vector<std::string> allowed = RestoredWritesToAsk(session, ownMounts.data(), ownMounts.size());
        for (const std::string& item : allowed)
            Logger::Log(LogLevel::Info, "Session restore: writing allowed as saved for {}", item);
    }

    DiskDocument* active = nullptr;
    for (const VislDocument& saved : session.documents) {
        SessionDocuments::Restored restored = SessionDocuments::Recreate(m_documentService, saved, mayWrite);
        if (!restored.document) continue;
        if (restored.madeReadOnly) readOnlyItems.push_back(fmt::format("'{}'", saved.canonicalPath));
        if (restored.folderChanged) changedFolders.push_back(saved.canonicalPath);
        const bool writeProtected = restored.document->adf.IsWriteProtected();
        restored.document->changedSinceSession = restored.folderChanged;
        DiskDocument* added = AddDocument(std::move(restored.document));
        if (ui::FileListView* list = FileListOf(added->id); list != nullptr && restored.madeReadOnly)
            list->SetReadOnlyReason(kRestoredReadOnlyReason);
        if (added->kind == DocumentKind::DiskImage) {
            // The session's protection, not the preference for newly opened images.
            added->adf.SetWriteProtected(writeProtected || added->adf.IsHostFileWriteProtected());
            ApplyDocumentWriteProtection(added);
        }
        if (ui::FileListView* list = FileListOf(added->id); list != nullptr && saved.windowState.is_object()) {
            const json& state = saved.windowState;
            const float width = Number(state, "width", 0.0f);
            const float height = Number(state, "height", 0.0f);
            if (width > 0.0f && height > 0.0f) {
                const auto dock = state.find("dockId");
                const uint32_t dockId =
                    dock != state.end() && dock->is_number_unsigned() ? dock->get<uint32_t>() : uint32_t{0};
                if (dockId != 0)
                    list->RequestDock(dockId, true);
                else
                    list->RequestFloat(ImVec2(Number(state, "x", 0.0f), Number(state, "y", 0.0f)),
                                       ImVec2(width, height));
            }
        }
        if (added->id == session.activeDocumentId) active = added;
    }
    const auto& documents = m_documentService.Documents();
    if (active == nullptr && !documents.empty()) active = documents.front().get();
    if (active != nullptr) SwitchActiveDocument(active);

    // The session's breakpoints replace the program's; a session without the file leaves them. A
    // machine started later gets them when it starts.
    if (!session.breakpoints.is_null() && !m_breakpointRegistry.ImportEntries(session.breakpoints))
        notices.push_back("Breakpoints: the session's breakpoint list could only be read in part.");
    notices.insert(notices.end(), session.leftOut.begin(), session.leftOut.end());

    const bool mountStart = (session.hostMounts[0] && session.hostMounts[0]->mount.enabled) ||
                            (session.hostMounts[1] && session.hostMounts[1]->mount.enabled);
    if (documents.empty() && !mountStart) {
        Logger::Log(LogLevel::Warning, "Session restore: no documents in .visl");
        m_sessionNotes = session.notes;
        return true;
    }

    bool modalRaised = m_errorBox.IsRequested();
    if (m_emulatorView) {
        ui::EmulatorView& view = *m_emulatorView;
        AmigaModel model{};
        if (!session.model.empty() && FindAmigaModel(session.model, model)) view.SetModel(model);
        DiskDocument* df0 = FindDocumentById(session.df0DocumentId);
        if (df0 == nullptr) df0 = active;
        bool df0Live = false;
        if (!session.bridgedSlots.empty()) {
            std::string drives;
            for (const VislBridgedSlot& slot : session.bridgedSlots) {
                drives += (drives.empty() ? "" : ", ") + fmt::format("DF{}", slot.drive);
                df0Live |= slot.drive == 0;
            }
            for (const VislBridgedSlot& slot : session.bridgedSlots) {
                if (m_floppyDrivesView == nullptr || slot.drive < 0 || slot.drive > 3) continue;
                ui::FloppyDrivesView::Config config = m_floppyDrivesView->GetSlotConfig(slot.drive);
                config.hardwareType = slot.hardwareType;
                config.comPort = slot.comPort;
                config.bridgeMode = slot.bridgeMode;
                config.bridgeDensity = slot.bridgeDensity;
                config.driveCable = slot.driveCable;
                config.drive = slot.drive;
                config.autoCache = slot.autoCache;
                config.smartSpeed = slot.smartSpeed;
                config.allowWrites = slot.allowWrites;
                m_floppyDrivesView->SetSlotConfig(slot.drive, config);
            }
            const VislBridgedSlot& first = session.bridgedSlots.front();
            if (m_floppyDrivesView != nullptr) m_floppyDrivesView->SetSelectedSlot(first.drive);
            const std::string notice = fmt::format(
                "{} was backed by a {} on {} in this session. Live hardware is never restored automatically - "
                "reconnect the drive and attach it from Disk > Floppy Drives.",
                drives, first.hardwareName.empty() ? "live drive" : first.hardwareName,
                first.comPort.empty() ? "its serial port" : first.comPort);
            Logger::Log(LogLevel::Info, "Session restore: {}", notice);
            notices.push_back(notice);
        }
        if (df0 != nullptr && df0->kind == DocumentKind::DiskImage && !df0Live) MountDocumentToDrive(0, df0->id);
        view.EjectCd();
        view.RestoreCdImage(session.cdImage);

        bool started = false;
        if (!mountStart) {
            started = view.PowerOn();
        } else {
            EmulatorLaunchProfile profile;
            profile.modelId = session.model.empty() ? view.GetCurrentModelId() : session.model;
            profile.controllerRoms = session.hardDriveControllerRoms;
            profile.cdImage = view.GetCdStatus().imagePath;
            for (size_t slot = 0; slot < 2; ++slot) {
                HostDirectoryMount& mount = profile.mounts[slot];
                mount.device = slot == 0 ? HostMountDevice::DH0 : HostMountDevice::DH1;
                if (!session.hostMounts[slot]) continue;
                const VislMountReference& reference = *session.hostMounts[slot];
                mount = reference.mount;
                mount.source = HostMountSource::RestoredSession;
                const char* drive = HostMountDeviceName(mount.device);
                if (mount.backingType == HostMountBacking::Hardfile) {
                    if (!IsRegularFile(mount.hardfilePath)) {
                        Logger::Log(LogLevel::Warning, "Session restore: hardfile '{}' is missing; {} left empty",
                                    MountPathUtf8(mount.hardfilePath), drive);
                        mount.enabled = false;
                    } else if (!mount.readOnly && !allowSavedWrites &&
                               !RestoredHardfileMayWrite(mount, ownMounts[slot])) {
                        mount.readOnly = true;
                        readOnlyItems.push_back(fmt::format("{} ({})", drive, MountPathUtf8(mount.hardfilePath)));
                    }
                    continue;
                }
                if (!IsDirectory(mount.path)) {
                    // A program run's temporary boot folder ends with the run that made it, and a stick
                    // may be pulled out: the machine starts without the drive.
                    mount.enabled = false;
                    goneDrives.push_back(fmt::format("{}'s folder {}", drive, MountPathUtf8(mount.path)));
                    Logger::Log(LogLevel::Warning, "Session restore: {}'s folder '{}' is gone; {} left empty", drive,
                                MountPathUtf8(mount.path), drive);
                    continue;
                }
                // A session never opens a host folder writable unless the user's own settings do, or the
                // user allowed it for this restore.
                if (!mount.readOnly && !folderMayWrite(mount.path)) {
                    mount.readOnly = true;
                    readOnlyItems.push_back(fmt::format("{} ({})", drive, MountPathUtf8(mount.path)));
                }
                if (reference.documentId == 0) {
                    HostDirectoryDocument folder;
                    std::string error;
                    if (folder.Open(mount.path, true, error) && folder.Current().fingerprint != reference.fingerprint) {
                        changedFolders.push_back(MountPathUtf8(mount.path));
                        Logger::Log(LogLevel::Warning, "Session restore: mounted directory '{}' changed since snapshot",
                                    MountPathUtf8(mount.path));
                    }
                }
            }
            std::string error;
            started = view.StartHostMountProfile(profile, error);
            if (started)
                view.FlushPendingDisks();
            else if (!error.empty())
                Logger::Log(LogLevel::Error, "Session restore: {}", error);
        }
        if (!started) {
            Logger::Log(LogLevel::Error, "Session restore: emulator failed to power on");
            ShowError("Restored the session, but the emulator failed to start.");
            modalRaised = true;
        } else {
            *view.OpenFlag() = true;
            if (session.hasSnapshot && !session.snapshot.empty() && !goneDrives.empty()) {
                // The saved machine had the drive: its state cannot go on without it.
                std::string gone;
                for (size_t i = 0; i < goneDrives.size(); ++i)
                    gone += (i == 0 ? "" : i + 1 == goneDrives.size() ? " and " : ", ") + goneDrives[i];
                const std::string notice =
                    "The machine snapshot was not restored: " + gone + (goneDrives.size() == 1 ? " is" : " are") +
                    " gone, and the saved machine cannot go on without it. The machine was started fresh; the "
                    "documents, breakpoints and windows were restored.";
                Logger::Log(LogLevel::Warning, "Session restore: {}", notice);
                notices.push_back(notice);
                ShowError(notice);
                modalRaised = true;
            } else if (session.hasSnapshot && !session.snapshot.empty()) {
                AmigaEmulator& emulator = view.GetEmulator();
                emulator.StepOneFrame(true);
                emulator.StepOneFrame(true);
                const bool loaded = view.IsRunning() && emulator.LoadState(session.snapshot);
                snapshotLoaded = loaded;
                if (loaded) RestoreFrameHistory(session);
                if (loaded) {
                    if (session.wasPaused && !view.IsPaused()) {
                        view.TogglePause();
                        view.ReleaseMouse();
                    }
                } else {
                    Logger::Log(LogLevel::Warning, "Session restore: snapshot could not be applied ({}); booting fresh",
                                emulator.GetLastStateError());
                    ShowError("The machine snapshot could not be restored (it may be from a different build or "
                              "model). The disk was booted fresh instead.\n\n" +
                              emulator.GetLastStateError());
                    modalRaised = true;
                }
            }
        }
    }

    if (session.viewState.is_object()) {
        const json& state = session.viewState;
        const auto layout = state.find("imguiLayout");
        if (layout != state.end() && layout->is_string()) m_workspaceLayout.StageIni(layout->get<std::string>());
        if (const std::optional<uint32_t> address = Address(state, "disasmAddress"); address && m_debugger)
            m_debugger->Disassembly().RestoreAddress(*address);
        if (const std::optional<uint32_t> address = Address(state, "memoryAddress"); address && m_memoryView != nullptr)
            m_memoryView->SelectAddress(*address);
    }

    m_sessionNotes = session.notes;
    const auto append = [this](const std::string& notice) {
        m_sessionNotes += (m_sessionNotes.empty() ? "" : "\n") + notice;
    };
    for (const std::string& notice : notices) append(notice);
    if (!readOnlyItems.empty()) {
        std::string notice = "Restored read-only - not your own read-write mount of the folder or file:";
        for (size_t i = 0; i < readOnlyItems.size(); ++i)
            notice += " " + readOnlyItems[i] + (i + 1 == readOnlyItems.size() ? "." : ";");
        Logger::Log(LogLevel::Info, "Session restore: {}", notice);
        append(notice);
        // The user who just chose Keep Read-Only needs no box to say it was done.
        if (!modalRaised && !askedAboutWrites) {
            ShowError(notice);
            modalRaised = true;
        }
    }
    if (!changedFolders.empty() && !modalRaised) {
        std::string text = "One or more mounted directories changed since this session was saved:";
        for (const std::string& folder : changedFolders) text += "\n\n" + folder;
        ShowError(text);
    }
    // "yes" only for a machine that came back as it was saved.
    Logger::Log(LogLevel::Info, "Session restored: {} document(s), snapshot={}", documents.size(),
                snapshotLoaded ? "yes" : "no");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Commands

bool Application::WriteSessionTo(const std::string& path)
{
    const VislSession session = BuildVislSession();
    std::string error;
    if (!SessionSerializer::Write(path, session, error)) {
        Logger::Log(LogLevel::Error, "Failed to save session: {}", error);
        ShowError("Failed to save session:\n" + error);
        return false;
    }
    m_currentSessionPath = path;
    m_userPreferences.AddRecentFile(path);
    // What the folders hold now is what the session holds.
    for (const auto& document : m_documentService.Documents()) {
        document->changedSinceSession = false;
        for (const VislDocument& saved : session.documents) {
            if (saved.id == document->id && saved.kind == VislDocumentKind::HostDirectory)
                document->sessionFingerprint = saved.fingerprint;
        }
    }
    Logger::Log(LogLevel::Info, "Session saved to {}", path);
    return true;
}

void Application::SaveSessionAs()
{
    if (m_documentService.Documents().empty()) {
        ShowError("Nothing to save \u2014 open a disk first.");
        return;
    }
    std::string suggested = "session.visl";
    if (!m_currentSessionPath.empty())
        suggested = fs::path(m_currentSessionPath).filename().string();
    else if (m_activeDocument != nullptr && !m_activeDocument->path.empty())
        suggested = fs::path(m_activeDocument->path).stem().string() + ".visl";
    const ui::FileDialogResult result = ui::FileDialog::Run(ui::FileDialog::Kind::SaveSession, nullptr, suggested);
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().ClearInputKeys();
    const auto write = [this](std::string path) {
        if (fs::path(path).extension() != ".visl") path += ".visl";
        return WriteSessionTo(path);
    };
    if (result.status == ui::FileDialogResult::Status::Unavailable) {
        // No desktop chooser: the user types the path in the program's own dialog.
        Logger::Log(LogLevel::Error, "NFD Error: {}", result.error);
        const std::string folder = m_currentSessionPath.empty() ? fs::current_path().string()
                                                                : fs::path(m_currentSessionPath).parent_path().string();
        m_hostPathInput.Open((fs::path(folder) / suggested).string(),
                             [write](const std::string& path, std::string& error) {
                                 if (path.empty() || path.front() != '/') {
                                     error = "Type an absolute path (beginning with /).";
                                     return false;
                                 }
                                 write(path);
                                 return true;
                             });
        return;
    }
    if (result.status == ui::FileDialogResult::Status::Failed) {
        Logger::Log(LogLevel::Error, "NFD Error: {}", result.error);
        return;
    }
    if (result.status == ui::FileDialogResult::Status::Chosen) write(result.path);
}

void Application::SaveSession()
{
    if (m_documentService.Documents().empty()) {
        ShowError("Nothing to save \u2014 open a disk first.");
        return;
    }
    if (!m_currentSessionPath.empty()) {
        WriteSessionTo(m_currentSessionPath);
        return;
    }
    SaveSessionAs();
}

void Application::OpenSession()
{
    const ui::FileDialogResult result = ui::FileDialog::Run(ui::FileDialog::Kind::OpenSession, nullptr);
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().ClearInputKeys();
    if (result.status == ui::FileDialogResult::Status::Unavailable) {
        // No desktop chooser: the program's own open dialog asks for the path.
        Logger::Log(LogLevel::Error, "NFD Error: {}", result.error);
        m_openFileChooser.Choose([this](const std::string& path) { OpenSessionFromPath(path); });
        return;
    }
    if (result.status == ui::FileDialogResult::Status::Failed) {
        Logger::Log(LogLevel::Error, "NFD Error: {}", result.error);
        return;
    }
    if (result.status == ui::FileDialogResult::Status::Chosen) OpenSessionFromPath(result.path);
}

bool Application::OpenSessionFromPath(const std::string& path, std::shared_ptr<const platform::UniqueFd> opened)
{
    auto session = std::make_shared<VislSession>();
    std::string error;
    if (!SessionSerializer::Read(path, *session, error, SessionSerializer::Limits{}, opened ? opened->Get() : -1)) {
        Logger::Log(LogLevel::Error, "Failed to open session: {}", error);
        ShowError("Failed to open session:\n" + error);
        return false;
    }
    const auto apply = [this, session, path](bool allowSavedWrites, bool asked) {
        RestoreVislSession(*session, allowSavedWrites, asked);
        m_currentSessionPath = path;
        m_userPreferences.AddRecentFile(path);
    };
    // What the session could write when saved, beyond the user's own writable mounts, is asked about
    // in the window first; without a window to ask in it is restored read-only.
    const auto restore = [this, session, apply] {
        const auto& ownMounts = m_userPreferences.prefs.hostDirectoryMounts;
        std::vector<std::string> writes = RestoredWritesToAsk(*session, ownMounts.data(), ownMounts.size());
        if (writes.empty() || ImGui::GetCurrentContext() == nullptr || GetLaunchOptions().hidden) {
            apply(false, false);
            return;
        }
        for (const std::string& item : writes) Logger::Log(LogLevel::Info, "Session restore: asking about {}", item);
        m_sessionWritesDialog.Ask(std::move(writes), [apply](bool allow) { apply(allow, true); });
    };
    // Opening a session closes every document: changes are asked about first, one document at a time.
    const std::vector<uint32_t> changed = UnsavedDocumentIds();
    if (changed.empty()) {
        restore();
        return true;
    }
    for (size_t i = 0; i < changed.size(); ++i) {
        const bool last = i + 1 == changed.size();
        const uint32_t id = changed[i];
        m_unsavedChangesDialog.Enqueue(
            UnsavedName(id), [this, id] { return SaveUnsaved(id); },
            [restore, last] {
                if (last) restore();
            },
            [path] { Logger::Log(LogLevel::Info, "Session not opened: {}", path); });
    }
    return true;
}

}  // namespace vsl::core
