#include "core/debug/ScenarioService.h"

#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaModel.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

ScenarioResult ScenarioService::Apply(const ScenarioRequest& request)
{
    AmigaEmulator* machine = m_host.machine ? m_host.machine() : nullptr;
    switch (request.verb) {
    case 0:
        if (m_waiting) return {true, WaitingLine()};
        if (m_recorder.IsRecording()) {
            return {true, fmt::format("Recording: {} frames captured{}", m_recorder.FramesCaptured(),
                                      m_recorder.CutShort().empty() ? "" : " - " + m_recorder.CutShort())};
        }
        if (m_player.IsRunning()) {
            return {true, fmt::format("Replaying: {} of {} frames from {}", m_player.FramesDone(),
                                      m_player.FramesTotal(), m_replayPath)};
        }
        return {true, "Not recording"};
    case 1:
    case 3:
    case 4:
        if (m_waiting) return {false, "Error: " + WaitingLine() + " - SCEN STOP cancels it"};
        return request.verb == 1 ? Record(request, machine) : StartReplay(request, machine);
    case 2:
        if (m_waiting) {
            const ScenarioRequest cancelled = *m_waiting;
            m_waiting.reset();
            m_waitingFor.clear();
            const char* what = cancelled.verb == 1 ? "recording to" : cancelled.verb == 4 ? "blessing of" : "replay of";
            return {true, fmt::format("Cancelled the {} {}, which waited for a disk hash", what, cancelled.path)};
        }
        return Stop();
    default: return {false, "Error: unknown scenario verb"};
    }
}

AmigaEmulator* ScenarioService::MachineToUse(AmigaEmulator* machine, ScenarioResult& refusal)
{
    if (machine != nullptr && machine->IsRunning()) return machine;
    std::string error;
    if (!m_host.startMachine || !m_host.startMachine(error)) {
        refusal = {false, error.empty() ? std::string("Error: no machine") : "Error: no machine - " + error};
        return nullptr;
    }
    machine = m_host.machine ? m_host.machine() : nullptr;
    if (machine == nullptr || !machine->IsRunning()) refusal = {false, "Error: no machine"};
    return machine != nullptr && machine->IsRunning() ? machine : nullptr;
}

ScenarioResult ScenarioService::Record(const ScenarioRequest& request, AmigaEmulator* machine)
{
    if (m_player.IsRunning()) return {false, "Error: a scenario is replaying - wait for it to end"};
    if (m_recorder.IsRecording()) return {false, "Error: already recording"};
    // A cold recording begins at power-on, so it starts a machine when none runs; a warm one is a
    // recording of the machine that runs.
    if (!request.cold && (machine == nullptr || !machine->IsRunning())) return {false, "Error: no machine"};
    ScenarioResult refusal;
    if (request.cold && (machine = MachineToUse(machine, refusal)) == nullptr) return refusal;
    if (ScenarioResult answer; WaitsForHashes(request, answer)) return answer;
    if (request.cold) {
        // What ran before the recording is not part of it: the scenario begins with the machine's power-on.
        std::string error;
        if (!m_host.coldBoot || !m_host.coldBoot(error) || !machine->IsRunning())
            return {false,
                    "Error: the machine could not be started from power-on" + (error.empty() ? "" : ": " + error)};
    }
    ScenarioRecorder::Options options;
    options.coldBoot = request.cold;
    options.notes = request.notes;
    options.describeMedia = m_host.describeMedia;
    options.isDriveBridged = m_host.isDriveBridged;
    std::string error;
    if (!m_recorder.Start(*machine, std::move(options), error)) return {false, "Error: " + error};
    m_recordingPath = request.path;
    return {true, "Recording to " + request.path + (request.cold ? " (cold boot)" : "")};
}

ScenarioResult ScenarioService::Stop()
{
    const uint64_t frames = m_recorder.FramesCaptured();
    const std::string cut = m_recorder.CutShort();
    std::string error;
    if (!m_recorder.Stop(m_recordingPath, error)) return {false, "Error: " + error};
    ScenarioResult result{true, fmt::format("Wrote {}: {} frames", m_recordingPath, frames)};
    if (!cut.empty()) result.message += " - " + cut + ", where it ends";
    m_recordingPath.clear();
    return result;
}

ScenarioResult ScenarioService::StartReplay(const ScenarioRequest& request, AmigaEmulator* machine)
{
    if (m_recorder.IsRecording()) return {false, "Error: still recording - SCEN STOP first"};
    if (m_player.IsRunning()) return {false, "Error: a scenario is already replaying (" + m_replayPath + ")"};
    // A file that cannot be read is the reason to give, whether a machine runs or not.
    std::string error;
    ScenarioFile file;
    if (!file.Load(request.path, error)) return {false, "Error: " + error};
    // A scenario brings its machine: without one running, the machine starts with the media in the
    // drives (a warm scenario's seed then takes it to where the recording began).
    ScenarioResult refusal;
    if ((machine = MachineToUse(machine, refusal)) == nullptr) return refusal;
    if (ScenarioResult answer; WaitsForHashes(request, answer)) return answer;

    ScenarioManifest running;
    running.model = GetAmigaModelInfo(machine->GetModel()).name;
    running.videoStandard = file.manifest.videoStandard;
    running.videoResolution = file.manifest.videoResolution;
    const auto& variables = machine->GetUserVariables();
    if (const auto it = variables.find("puae_video_standard"); it != variables.end())
        running.videoStandard = it->second;
    if (m_host.describeMedia) running.media = m_host.describeMedia();
    std::string why;
    if (!file.MachineMatches(running, why)) return {false, "Error: not the machine this was recorded on - " + why};

    // A cold scenario's frame 0 is the first frame after power-on, wherever the machine is now.
    if (file.seedState.empty()) {
        if (!m_host.coldBoot || !m_host.coldBoot(error) || !machine->IsRunning())
            return {false,
                    "Error: the machine could not be started from power-on" + (error.empty() ? "" : ": " + error)};
    }
    if (m_host.releaseMachine) m_host.releaseMachine();
    m_replayFile = std::move(file);
    ScenarioPlayer::Options options;
    options.presentFrames = true;
    // RAM is sampled when blessing and when there are samples to check against.
    if (request.verb == 4 || !m_replayFile.golden.ramHashes.empty()) options.ramHashInterval = kRamHashInterval;
    if (!m_player.Begin(*machine, m_replayFile, options, nullptr, error)) {
        m_replayFile.Clear();
        return {false, "Error: " + error};
    }
    // Between the slices the machine must not run on its own with the live input.
    m_wasPaused = m_host.isPaused && m_host.isPaused();
    if (m_host.setPaused) m_host.setPaused(true);
    m_replayMachine = machine;
    m_replayPath = request.path;
    m_blessing = request.verb == 4;
    m_replayStart = std::chrono::steady_clock::now();
    m_sliceEnd.reset();
    return {true, fmt::format("{} {} frames from {}", m_blessing ? "Blessing" : "Replaying", m_replayFile.inputs.size(),
                              request.path)};
}

bool ScenarioService::WaitsForHashes(const ScenarioRequest& request, ScenarioResult& answer)
{
    std::vector<std::string> pending =
        m_host.pendingMediaHashes ? m_host.pendingMediaHashes() : std::vector<std::string>();
    if (pending.empty()) return false;
    m_waiting = request;
    m_waitingFor = std::move(pending);
    answer = {true, WaitingLine()};
    return true;
}

std::string ScenarioService::WaitingLine() const
{
    if (!m_waiting) return {};
    std::string disks;
    for (const std::string& name : m_waitingFor) disks += (disks.empty() ? "" : ", ") + name;
    const char* what = m_waiting->verb == 1 ? "recording to" : m_waiting->verb == 4 ? "blessing" : "replaying";
    return fmt::format("Waiting for disk hash of {} - {} {} starts when it is ready", disks, what, m_waiting->path);
}

void ScenarioService::StartWaiting()
{
    std::vector<std::string> pending =
        m_host.pendingMediaHashes ? m_host.pendingMediaHashes() : std::vector<std::string>();
    if (!pending.empty()) {
        m_waitingFor = std::move(pending);
        return;
    }
    const ScenarioRequest request = *m_waiting;
    m_waiting.reset();
    m_waitingFor.clear();
    const ScenarioResult answer = Apply(request);
    // A replay refused once its hashes were known ends there: that is its verdict.
    if (!answer.ok && request.verb != 1) m_lastReplay = answer;
    if (m_host.onStarted) m_host.onStarted(answer);
}

void ScenarioService::Pump(std::chrono::nanoseconds budget)
{
    if (m_waiting) StartWaiting();
    if (!m_player.IsRunning()) return;
    AmigaEmulator* machine = m_host.machine ? m_host.machine() : nullptr;
    if (machine != m_replayMachine || machine == nullptr || !machine->IsRunning()) {
        EndReplay(m_player.Finish("the machine stopped during the replay"));
        return;
    }
    // A reset, or frames run by hand between the slices: what follows is no longer the scenario.
    if (const std::string why = m_player.Disturbance(); !why.empty()) {
        EndReplay(m_player.Finish(why));
        return;
    }
    // Frames the machine ran by itself between the slices were not the scenario's.
    if (m_host.isPaused && !m_host.isPaused()) {
        EndReplay(m_player.Finish("the machine was set running during the replay"));
        return;
    }
    if (m_player.Step(budget)) {
        EndReplay(m_player.Finish());
        return;
    }
    m_sliceEnd = std::chrono::steady_clock::now();
}

std::chrono::nanoseconds ScenarioService::SliceFor(std::chrono::nanoseconds outside, std::chrono::nanoseconds least,
                                                   std::chrono::nanoseconds most)
{
    return std::clamp(2 * outside, least, std::max(least, most));
}

std::chrono::nanoseconds ScenarioService::NextSlice(std::chrono::nanoseconds least, std::chrono::nanoseconds most) const
{
    if (!m_player.IsRunning() || !m_sliceEnd) return least;
    return SliceFor(std::chrono::steady_clock::now() - *m_sliceEnd, least, most);
}

void ScenarioService::Abandon()
{
    m_recorder.Abandon();
    m_recordingPath.clear();
    m_waiting.reset();
    m_waitingFor.clear();
    if (m_player.IsRunning()) (void)m_player.Finish("the program is closing");
    m_replayFile.Clear();
    m_replayMachine = nullptr;
}

double ScenarioService::ReplaySeconds() const
{
    if (!m_player.IsRunning()) return 0.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_replayStart).count();
}

void ScenarioService::EndReplay(ScenarioPlayer::Result result)
{
    ScenarioResult verdict;
    AmigaEmulator* machine = m_replayMachine;
    m_replayMachine = nullptr;
    if (!result.ok) {
        verdict = {false, "Error: " + result.error};
    } else if (m_blessing) {
        BlessScenario(m_replayFile, result, machine != nullptr ? machine->GetCoreVersion() : std::string(),
                      m_host.coreHash ? m_host.coreHash() : std::string());
        std::string error;
        if (m_replayFile.Save(m_replayPath, error)) {
            verdict = {true, fmt::format("Blessed {}: {} frames, {} RAM samples", m_replayPath, result.framesReplayed,
                                         result.ramHashes.size())};
        } else {
            verdict = {false, "Error: " + error};
        }
    } else {
        verdict = {true, fmt::format("Replayed {} frames from {}", result.framesReplayed, m_replayPath)};
        if (!m_replayFile.golden.frames.empty()) {
            const GoldenComparison comparison = CompareToGolden(m_replayFile.golden, result);
            verdict.ok = comparison.matched;
            verdict.message += comparison.matched ? " - matched its goldens" : " - " + comparison.message;
            // A divergence after a change of core says so: the goldens may need blessing again.
            const std::string running = machine != nullptr ? machine->GetCoreVersion() : std::string();
            const std::string& blessed = m_replayFile.manifest.blessedCore;
            if (!comparison.matched && !blessed.empty() && blessed != running)
                verdict.message += " (blessed with core \"" + blessed + "\", this is \"" + running + "\")";
        }
    }
    m_replayFile.Clear();
    if (m_host.setPaused && machine != nullptr && machine->IsRunning()) m_host.setPaused(m_wasPaused);
    m_lastReplay = verdict;
    if (m_host.onFinished) m_host.onFinished(verdict);
}

}  // namespace vsl::core
