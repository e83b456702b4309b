// The tracker session's wiring: its hooks over the emulator view, the frame timeline and the debugger,
// the trusted kits kept in the preferences, and the once-a-frame and once-an-emulated-frame calls,
// all made only while private features are on.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "console/ArHost.h"
#include "console/ConsoleAudioHooks.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "mcp_tools/McpHost.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/layout/WindowStacking.h"
#include "ui/menu/MainLayout.h"
#include "zevrok/ZevrokDiskWrite.h"
#include "zevrok/views/ZevrokControlView.h"
#include "zevrok/views/ZevrokDiskMapView.h"
#include "zevrok/views/ZevrokMemoryView.h"
#include "zevrok/views/ZevrokMusicView.h"
#include "zevrok/views/ZevrokReadingLine.h"
#include "zevrok/views/ZevrokVideoComposer.h"
#include "zevrok/views/ZevrokVideoLayerChoices.h"
#include "zevrok/views/ZevrokView.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>

namespace vsl::core {
namespace {

// The machine's writable RAM regions, as a debugger writes them: every byte checked before any changes.
ArMemoryAccess ZevrokRamAccess(const AmigaEmulator& emulator)
{
    std::vector<ArMemoryAccess::Region> regions;
    for (const AmigaEmulator::MemoryRegion& r : emulator.GetMemoryRegions())
        if (r.host != nullptr && r.writable) regions.push_back({r.host, r.base, r.size, r.name, true});
    ArMemoryAccess access;
    access.SetRegions(std::move(regions));
    access.SetRegionWriter([&emulator](uint32_t address, const uint8_t* data, uint64_t length) {
        return emulator.WriteMemory(address, data, length);
    });
    return access;
}

}  // namespace

void Application::SetupZevrok()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (!ec && std::filesystem::is_regular_file(here / "python" / "python.exe", ec))
        m_zevrokLocalPython = (here / "python" / "python.exe").string();
    if (!ec && std::filesystem::is_directory(here / "zevrok-tools", ec))
        m_zevrokLocalTools = (here / "zevrok-tools").string();

    ui::EmulatorView* view = m_emulatorView.get();
    if (view != nullptr) {
        ui::EmulatorView::ComposedRecording film;
        film.label = "Zevrok film (3840x2160)";
        film.available = [] { return PrivateFeaturesFlag(); };
        film.unavailableReason = [this] { return ui::ZevrokVideoComposer::UnavailableReason(&m_zevrokSession); };
        // The layers the user ticks under the size, kept for the program's run.
        auto layers = std::make_shared<ui::ZevrokVideoLayers>(ui::ZevrokVideoLayerChoices::Defaults());
        film.install = [this, view, layers](AmigaEmulator::VideoCaptureOptions& options) {
            return ui::ZevrokVideoComposer::Install(options, &m_zevrokSession, view, *layers);
        };
        film.drawOptions = [layers](bool enabled) { return ui::ZevrokVideoLayerChoices::Draw(*layers, enabled); };
        view->SetComposedRecording(std::move(film));
    }
    // The speed panel shows the demo engine's profile only with private features on.
    if (view != nullptr)
        view->SetPerfProfileSource([this, view]() -> const DroskProfileStats* {
            if (!PrivateFeaturesFlag() || !view->IsRunning()) return nullptr;
            return &m_zevrokReader.Profile(view->GetEmulator());
        });
    ZevrokSession::Hooks& hooks = m_zevrokSession.hooks;
    hooks.getBlock = [this, view]() -> const ZevrokBlockState* {
        if (view == nullptr || !view->IsRunning()) return nullptr;
        return &m_zevrokReader.Block(view->GetEmulator());
    };
    hooks.getMemory = [this, view]() -> const ZevrokMemoryState* {
        if (view == nullptr || !view->IsRunning()) return nullptr;
        return &m_zevrokReader.Memory(view->GetEmulator());
    };
    hooks.isPaused = [view] { return view != nullptr && view->IsPaused(); };
    hooks.isRam = [view](uint32_t address, uint64_t count) {
        if (view == nullptr) return false;
        const ArMemoryAccess access = ZevrokRamAccess(view->GetEmulator());
        const ArMemoryAccess::Region* region = access.FindRegion(address);
        return region != nullptr && uint64_t(address) + count <= uint64_t(region->base) + region->size;
    };
    hooks.writeMemory = [view](uint32_t address, const uint8_t* bytes, uint64_t count) {
        std::string error;
        return view != nullptr && ZevrokRamAccess(view->GetEmulator()).Write(address, bytes, count, error);
    };
    hooks.releaseMachine = [this] { m_frameTimeline.ReleaseMachine(); };
    hooks.clearHistory = [this] { m_frameTimeline.Clear(); };
    hooks.writeDisk = [this, view](const std::string& path, const std::vector<uint8_t>& image, std::string& error) {
        if (view != nullptr && view->IsRunning()) view->Stop();
        if (!ZevrokReplaceDisk(path, image, error)) return false;
        LoadDocumentExternal(path, true, true);
        return true;
    };
    hooks.bootDisk = [this] {
        const auto& documents = m_documentService.Documents();
        for (size_t i = 0; i < documents.size(); ++i) {
            if (documents[i].get() != m_activeDocument) continue;
            std::string refusal;
            if (!RunDocumentAt(i, refusal)) ShowError(refusal);
        }
    };
    // An audition plays in the program's module player, as a module opened from a disk would.
    hooks.playModule = [this](const std::vector<uint8_t>& module, const std::string& title) {
        if (!m_documentViewers.PlayModule(0, "Zevrok - " + title, module))
            Logger::Log(LogLevel::Error, "Zevrok: the player could not load {}", title);
    };
    // The voice meters read Paula as the console's PAULA and the tools' Paula state do.
    {
        ArHost console;
        ui::WireConsoleAudioHooks(console, view);
        hooks.paulaState = console.getPaulaState;
    }
    // A stop at once ends the current run of frames after this frame, as a debugger breakpoint does; a
    // stop some frames on is counted down by the emulated frames themselves (ZevrokFrame).
    hooks.breakAfter = [this, view](int frames) {
        if (view == nullptr || m_frameTimeline.Replaying()) return;
        if (frames > 0) {
            m_zevrokBreakIn = m_zevrokBreakIn > 0 ? std::min(m_zevrokBreakIn, frames) : frames;
            return;
        }
        m_zevrokBreakIn = 0;
        view->GetEmulator().RequestBreak();
    };

    m_zevrokSession.SetTrustStore(
        [this](const std::string& hash) {
            const std::vector<std::string>& kits = m_userPreferences.prefs.zevrokTrustedKits;
            return !hash.empty() && std::find(kits.begin(), kits.end(), hash) != kits.end();
        },
        [this](const std::string& hash) {
            std::vector<std::string>& kits = m_userPreferences.prefs.zevrokTrustedKits;
            if (hash.empty() || std::find(kits.begin(), kits.end(), hash) != kits.end()) return;
            kits.push_back(hash);
            m_userPreferences.Save();
        });

    // The tracker's windows exist only while private features are on, so nothing of them is drawn,
    // listed or restored otherwise.
    if (!PrivateFeaturesFlag()) return;
    m_zevrokControlView = &m_views.Add<ui::ZevrokControlView>(nullptr, &m_zevrokSession, &m_textureManager);
    m_zevrokMemoryView = &m_views.Add<ui::ZevrokMemoryView>(nullptr, &m_zevrokSession);
    m_zevrokMusicView = &m_views.Add<ui::ZevrokMusicView>(nullptr, &m_zevrokSession);
    m_zevrokDiskMapView = &m_views.Add<ui::ZevrokDiskMapView>(nullptr, &m_zevrokSession);
    m_zevrokControlView->openMemory = [this] { m_zevrokMemoryView->Focus(); };
    m_zevrokControlView->openMusic = [this] { m_zevrokMusicView->Focus(); };
    // The timeline rewinds through the frame history the Frame Scrubber browses.
    m_zevrokControlView->historyRange = [this](uint64_t& first, uint64_t& last) {
        return m_frameTimeline.Bounds(first, last);
    };
    m_zevrokControlView->seekFrame = [this](uint64_t frame) {
        if (const std::string error = m_frameTimeline.SeekTo(frame); !error.empty())
            Logger::Log(LogLevel::Info, "Zevrok: frame seek: {}", error);
    };
    m_zevrokControlView->frameThumbnail = [this](uint64_t frame, std::vector<uint8_t>& pixels, int& width, int& height,
                                                 uint64_t& nearest) {
        return m_frameTimeline.GetThumbnail(frame, pixels, width, height, nearest);
    };
    m_zevrokControlView->currentTools = [this] {
        const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
        return std::make_pair(prefs.zevrokPython, prefs.zevrokTools);
    };
    m_zevrokControlView->applyTools = [this](const std::string& python, const std::string& toolsDir) {
        m_userPreferences.prefs.zevrokPython = python;
        m_userPreferences.prefs.zevrokTools = toolsDir;
        m_userPreferences.Save();
    };
    m_zevrokView = &m_views.Add<ui::ZevrokView>(nullptr, &m_zevrokSession);
    m_zevrokControlView->showRow = [this](int row) { m_zevrokView->ShowRow(row); };
    m_zevrokView->togglePause = [view] {
        if (view != nullptr) view->TogglePause();
    };
    m_zevrokView->isRunning = [view] { return view != nullptr && view->IsRunning(); };
    // The eyedropper of a colour key: the pick of the emulator's picture the Display window uses.
    m_zevrokView->pickPixel = [view](std::function<void(bool, uint32_t)> done) {
        if (view != nullptr) view->BeginPixelPick(std::move(done));
    };
    m_zevrokView->bringForward = [this] {
        const std::string identity = ui::ZevrokView::kIdentity;
        if (const uint32_t panel = m_panelDocking.PanelOf(identity); panel != 0) m_panelDocking.Select(panel, identity);
    };
    m_zevrokView->seekableFrame = [this](uint64_t* first, uint64_t* last) {
        return m_frameTimeline.Bounds(*first, *last);
    };
    m_zevrokView->seekToFrame = [this](uint64_t frame) {
        if (const std::string error = m_frameTimeline.SeekTo(frame); !error.empty())
            Logger::Log(LogLevel::Warning, "Zevrok: {}", error);
    };
}

void Application::WireMcpZevrokHooks(McpHost& host)
{
    if (!PrivateFeaturesFlag()) return;
    ui::EmulatorView* view = m_emulatorView.get();
    host.getZevrokSnapshot = [this, view] {
        ZevrokSnapshot snapshot;
        if (view != nullptr && view->IsRunning()) snapshot.block = m_zevrokReader.Block(view->GetEmulator());
        const bool active = m_activeDocument != nullptr && m_activeDocument->path == m_zevrokDocument.DiskPath();
        if (active) {
            snapshot.pack = m_zevrokDocument.Pack();
            snapshot.packError = m_zevrokDocument.Error();
        }
        snapshot.reading = m_zevrokDocument.Reader().File();
        snapshot.diskPath = m_activeDocument != nullptr ? m_activeDocument->path : std::string();
        if (m_zevrokSession.Activity().rows > 0) snapshot.activity = m_zevrokSession.Activity().ToJson();
        return snapshot;
    };
    host.getZevrokMemory = [this, view] {
        return view != nullptr && view->IsRunning() ? m_zevrokReader.Memory(view->GetEmulator()) : ZevrokMemoryState();
    };
    host.getZevrokSession = [this]() -> ZevrokSession* { return &m_zevrokSession; };
    host.getDroskProfileStats = [this, view] {
        return view != nullptr && view->IsRunning() ? m_zevrokReader.Profile(view->GetEmulator()) : DroskProfileStats();
    };
}

void Application::UpdateZevrok()
{
    if (!PrivateFeaturesFlag()) return;
    const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    ZevrokTools tools;
    tools.python = !prefs.zevrokPython.empty()    ? prefs.zevrokPython
                   : !m_zevrokLocalPython.empty() ? m_zevrokLocalPython
                                                  : std::string("python");
    tools.toolsDir = !prefs.zevrokTools.empty() ? prefs.zevrokTools : m_zevrokLocalTools;
    m_zevrokSession.SetTools(tools);
    // A stop asked for some frames on lapses when the machine stops before it.
    if (m_emulatorView == nullptr || !m_emulatorView->IsRunning() || m_emulatorView->IsPaused()) m_zevrokBreakIn = 0;
    // The document beside the disk image the user opened, while that image is the active one.
    const bool active = m_activeDocument != nullptr && m_activeDocument->path == m_zevrokDocument.DiskPath();
    m_zevrokSession.SetPack(active ? m_zevrokDocument.Pack() : nullptr, active ? m_zevrokDocument.Error() : "",
                            active ? m_zevrokDocument.DiskPath() : "");
    m_zevrokSession.Update();
    // A document read on a worker shows its line, with a Cancel, until the read ends.
    const std::string reading = ui::ZevrokReadingLine::Draw(m_zevrokDocument.Reader());
    if (m_documentDump.Enabled()) m_documentDump.UpdateNamed("zevrok_reading.txt", reading);
    if (m_zevrokControlView != nullptr && m_documentDump.Enabled()) {
        m_documentDump.UpdateNamed("zevrok_control.txt", m_zevrokControlView->Describe());
        m_documentDump.UpdateNamed("zevrok_menu.txt", ui::MainLayout::DescribeZevrokMenu());
        m_documentDump.UpdateNamed("zevrok_memory.txt", m_zevrokMemoryView->Describe());
        m_documentDump.UpdateNamed("zevrok_music.txt", m_zevrokMusicView->Describe());
        m_documentDump.UpdateNamed("zevrok_diskmap.txt", m_zevrokDiskMapView->Describe());
        if (m_zevrokView != nullptr) m_documentDump.UpdateNamed("zevrok_grid.txt", m_zevrokView->Describe());
    }
}

void Application::ZevrokFrame(uint64_t frame)
{
    if (!PrivateFeaturesFlag()) return;
    // A reset, or the demo registering its block after one, begins a new run: the record of the run
    // before it must not meet the new run's frames at the same block address.
    if (ui::EmulatorView* view = m_emulatorView.get(); view != nullptr && view->IsRunning()) {
        AmigaEmulator& emulator = view->GetEmulator();
        m_zevrokReader.Block(emulator);
        m_zevrokSession.NoteMachineRun(emulator.GetFrameSession(), m_zevrokReader.RegisteredAddress());
        // The stop asked for some frames ago falls due with this frame.
        if (m_zevrokBreakIn > 0 && !m_frameTimeline.Replaying() && --m_zevrokBreakIn == 0) emulator.RequestBreak();
    } else {
        m_zevrokBreakIn = 0;
    }
    m_zevrokSession.OnFrame(frame);
}

void Application::KeepZevrokWindowsInFront()
{
    // The tracker's open windows are watched beside the machine: its window, raised as the machine
    // starts or by a click into it (which gives the machine the keyboard), never covers them.
    if (!PrivateFeaturesFlag() || m_emulatorView == nullptr) return;
    std::vector<ImGuiWindow*> windows;
    const std::initializer_list<ui::View*> views = {m_zevrokControlView, m_zevrokView, m_zevrokMemoryView,
                                                    m_zevrokMusicView, m_zevrokDiskMapView};
    for (ui::View* view : views)
        if (view != nullptr && view->IsOpen()) windows.push_back(ImGui::FindWindowByName(view->Title().c_str()));
    ui::WindowStacking::KeepOver(ImGui::FindWindowByName("###Amiga Emulator"), std::move(windows));
}

bool Application::ZevrokUnsaved(uint32_t id) const
{
    if (!PrivateFeaturesFlag()) return false;
    const std::shared_ptr<ZevrokPack>& pack = m_zevrokDocument.Pack();
    const DiskDocument* document = FindDocumentById(id);
    return pack && pack->dirty && document != nullptr && !document->path.empty() &&
           document->path == m_zevrokDocument.DiskPath();
}

DocumentService::CloseNeed Application::CloseNeedOf(uint32_t id, bool force) const
{
    const DocumentService::CloseNeed need = m_documentService.DecideClose(id, force);
    if (need == DocumentService::CloseNeed::CloseNow && !force && ZevrokUnsaved(id))
        return DocumentService::CloseNeed::AskFirst;
    return need;
}

std::string Application::UnsavedName(uint32_t id) const
{
    const DiskDocument* document = FindDocumentById(id);
    if (document == nullptr) return std::string();
    const std::string name = document->DisplayName();
    if (!ZevrokUnsaved(id)) return name;
    const std::string keys = std::filesystem::path(m_zevrokDocument.Pack()->path).filename().string();
    return document->HasUnsavedChanges() ? name + " and " + keys : keys + " (the keys of " + name + ")";
}

bool Application::SaveUnsaved(uint32_t id)
{
    const DiskDocument* document = FindDocumentById(id);
    if (document == nullptr) return true;  // closed meanwhile: nothing left to save
    if (document->HasUnsavedChanges() && !SaveDocument(id)) return false;
    if (!ZevrokUnsaved(id)) return true;
    const std::shared_ptr<ZevrokPack> pack = m_zevrokDocument.Pack();
    std::string error;
    if (!pack->Save(&error)) {
        ShowError("Could not save " + pack->path + ": " + error);
        return false;
    }
    Logger::Log(LogLevel::Info, "Zevrok: saved {}", pack->path);
    return true;
}

}  // namespace vsl::core
