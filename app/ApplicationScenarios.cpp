// Input scenarios' wiring: the scenario service over the emulator view, the frame history and the
// documents; the console's SCEN; the slice of a running replay each frame and its progress line.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "console/ARConsoleView.h"
#include "core/identify/MD5.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/RootWindow.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

namespace vsl::core {

namespace {

// A slice leaves the interface most of a 60 Hz frame; where drawing the window takes longer, the
// replay takes twice the drawing's time, up to a slice that still redraws the window ten times a
// second or more.
constexpr std::chrono::milliseconds kScenarioSlice{12};
constexpr std::chrono::milliseconds kScenarioSliceMost{50};

}  // namespace

void Application::WireScenarios()
{
    ui::EmulatorView* view = m_emulatorView.get();
    ScenarioService::Host host;
    host.machine = [view]() -> AmigaEmulator* { return view && view->IsRunning() ? &view->GetEmulator() : nullptr; };
    host.describeMedia = [this] { return DescribeMountedMedia(); };
    host.pendingMediaHashes = [this] {
        std::vector<std::string> pending;
        DescribeMountedMedia(&pending);
        return pending;
    };
    host.startMachine = [view](std::string& error) {
        if (view == nullptr) return false;
        if (view->PowerOn()) return true;
        error = view->LastStartFailure();
        return false;
    };
    host.coldBoot = [view](std::string& error) {
        if (view != nullptr && view->ColdBoot()) return true;
        error = "no machine is running";
        return false;
    };
    host.releaseMachine = [this] { m_frameTimeline.ReleaseMachine(); };
    host.coreHash = [view] {
        if (!view) return std::string();
        return MD5::ComputeFile(view->GetCorePath().empty() ? AmigaEmulator::GetDefaultCorePath()
                                                            : view->GetCorePath());
    };
    host.isPaused = [view] { return view && view->IsPaused(); };
    host.setPaused = [view](bool paused) {
        if (view && view->IsRunning() && paused != view->IsPaused()) view->TogglePause();
    };
    host.onFinished = [this](const ScenarioResult& result) {
        Logger::Log(result.ok ? LogLevel::Info : LogLevel::Error, "Scenario: {}", result.message);
        if (m_console) m_console->AddOutputLine(result.message, result.ok ? ArColor::Default : ArColor::Error);
        if (m_emulatorView) m_emulatorView->ShowNotice(result.message, !result.ok);
        m_scenarioFilesListed = {};
    };
    host.onStarted = [this](const ScenarioResult& result) {
        Logger::Log(result.ok ? LogLevel::Info : LogLevel::Error, "Scenario: {}", result.message);
        if (m_console) m_console->AddOutputLine(result.message, result.ok ? ArColor::Default : ArColor::Error);
        if (m_emulatorView) m_emulatorView->ShowNotice(result.message, !result.ok);
    };
    m_scenarios = std::make_unique<ScenarioService>(std::move(host));
    if (m_console)
        m_console->onScenario = [this](const ScenarioRequest& request) { return ApplyScenarioRequest(request); };
}

ScenarioResult Application::ApplyScenarioRequest(const ScenarioRequest& request)
{
    return m_scenarios->Apply(request);
}

std::vector<ScenarioMedia> Application::DescribeMountedMedia(std::vector<std::string>* pending)
{
    std::vector<ScenarioMedia> media;
    if (!m_emulatorView) return media;
    for (int drive = 0; drive < 4; ++drive) {
        const ui::EmulatorView::DriveState& state = m_emulatorView->GetDriveState(drive);
        if (!state.hasDisk) continue;
        ScenarioMedia medium;
        medium.drive = static_cast<uint32_t>(drive);
        medium.name = state.diskName;
        // The drive's own document, else the first open document of that file name.
        const DiskDocument* source = nullptr;
        for (const auto& document : m_documentService.Documents()) {
            if (state.documentId != 0 && document->id == state.documentId) {
                source = document.get();
                break;
            }
        }
        for (const auto& document : m_documentService.Documents()) {
            if (source != nullptr) break;
            if (std::filesystem::path(document->path).filename() == state.diskName) source = document.get();
        }
        if (source != nullptr && !source->path.empty()) {
            medium.name = std::filesystem::path(source->path).filename().string();
            std::error_code error;
            medium.size = std::filesystem::file_size(source->path, error);
            const std::optional<std::string> md5 =
                error ? std::optional<std::string>(std::string()) : m_mediaHashes.Md5(source->path);
            medium.md5 = md5.value_or(std::string());
            if (!md5 && pending != nullptr) pending->push_back("DF" + std::to_string(drive) + " " + medium.name);
        }
        media.push_back(std::move(medium));
    }
    return media;
}

std::vector<std::string> Application::ScenarioFileNames()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_scenarioFilesListed != std::chrono::steady_clock::time_point{} &&
        now - m_scenarioFilesListed < std::chrono::seconds(1))
        return m_scenarioFiles;
    m_scenarioFilesListed = now;
    m_scenarioFiles.clear();
    std::string error;
    const std::optional<std::filesystem::path> folder = m_toolOutputFolders.Folder(ToolOutput::Scenarios, error);
    if (!folder) return m_scenarioFiles;
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec) || entry.path().extension() != ".vlscn") continue;
        found.emplace_back(entry.last_write_time(ec), entry.path().filename().string());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (auto& [time, name] : found) m_scenarioFiles.push_back(std::move(name));
    return m_scenarioFiles;
}

void Application::ApplyScenarioFromMenu(const ScenarioRequest& request)
{
    const ScenarioResult result = ApplyScenarioRequest(request);
    m_scenarioFilesListed = {};
    if (!result.ok) {
        ShowError(result.message.rfind("Error: ", 0) == 0 ? result.message.substr(7) : result.message);
        return;
    }
    Logger::Log(LogLevel::Info, "Scenario: {}", result.message);
    if (m_emulatorView) m_emulatorView->ShowNotice(result.message);
}

void Application::RecordScenarioFromMenu()
{
    std::string error;
    const std::optional<std::filesystem::path> folder = m_toolOutputFolders.Folder(ToolOutput::Scenarios, error);
    if (!folder) {
        ShowError("Record Scenario: " + error);
        return;
    }
    const std::string stamp = LocalTimeName("scenario-");
    std::filesystem::path path = *folder / (stamp + ".vlscn");
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(path, ec)); ++n)
        path = *folder / (stamp + "-" + std::to_string(n) + ".vlscn");
    ApplyScenarioFromMenu({1, path.string(), false, ""});
}

void Application::PlayScenarioFromMenu(const std::string& name, bool bless)
{
    std::string error;
    const std::optional<std::filesystem::path> path =
        m_toolOutputFolders.ForReading(ToolOutput::Scenarios, name, error);
    if (!path) {
        ShowError((bless ? "Bless Scenario: " : "Play Scenario: ") + error);
        return;
    }
    ApplyScenarioFromMenu({bless ? 4 : 3, path->string(), false, ""});
}

void Application::PumpScenarioReplay(std::chrono::nanoseconds budget)
{
    m_scenarios->Pump(budget);
}

void Application::RunFrameScenario()
{
    // About once a second the disks in the drives are looked at, so a disk mounted or changed is
    // hashed on the task queue before a recording or a replay asks for its hash.
    if (ImGui::GetFrameCount() % 60 == 0) DescribeMountedMedia();
    if (!m_scenarios->IsReplaying() && !m_scenarios->IsWaitingForHashes()) return;
    PumpScenarioReplay(m_scenarios->NextSlice(kScenarioSlice, kScenarioSliceMost));
    const bool waiting = m_scenarios->IsWaitingForHashes();
    if (!waiting && (!m_scenarios->IsReplaying() || m_scenarios->ReplaySeconds() < 0.5)) return;
    // The window says what a waiting record or play waits for, else how far the replay is.
    const uint64_t total = m_scenarios->ReplayFramesTotal();
    const uint64_t done = m_scenarios->ReplayFramesDone();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f, viewport->WorkPos.y + viewport->WorkSize.y * 0.8f),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(ImGui::GetFontSize() * 26.0f, 0.0f), ImGuiCond_Appearing);
    if (ui::BeginRootWindow("Scenario Replay", nullptr,
                            ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                ImGuiWindowFlags_NoFocusOnAppearing)) {
        // Over the other windows, without taking the keyboard from the one that has it.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        if (waiting) {
            ImGui::TextWrapped("%s", m_scenarios->WaitingLine().c_str());
            ImGui::End();
            return;
        }
        ImGui::TextUnformatted(m_scenarios->ReplayPath().c_str());
        const std::string line = std::to_string(done) + " of " + std::to_string(total) + " frames";
        ImGui::ProgressBar(total == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(total), ImVec2(-1, 0),
                           line.c_str());
    }
    ImGui::End();
}

}  // namespace vsl::core
