#include "core/debug/ScenarioRecorder.h"

#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaModel.h"

#include <ctime>

namespace vsl::core {

namespace {

std::string RecordingTimeUtc()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

const char* ResolutionName(AmigaEmulator::VideoResolution resolution)
{
    switch (resolution) {
    case AmigaEmulator::VideoResolution::Lores: return "Lores";
    case AmigaEmulator::VideoResolution::Superhires: return "SuperHires";
    default: return "Hires";
    }
}

// The resolution of the pictures the machine draws, which the video goldens are taken of: read from
// the width of its last frame (a core left to choose, as with "auto", or one that always draws hires
// pixels, says nothing by its option), or from the option before any frame was drawn.
const char* DrawnResolution(const AmigaEmulator& machine)
{
    if (machine.GetTotalFrames() == 0) return ResolutionName(machine.GetVideoResolution());
    const int width = machine.GetFrameWidth();
    if (width >= 1280) return ResolutionName(AmigaEmulator::VideoResolution::Superhires);
    if (width >= 640) return ResolutionName(AmigaEmulator::VideoResolution::Hires);
    return ResolutionName(AmigaEmulator::VideoResolution::Lores);
}

}  // namespace

bool ScenarioRecorder::Start(AmigaEmulator& machine, Options startOptions, std::string& error)
{
    error.clear();
    if (emulator != nullptr) {
        error = "already recording";
        return false;
    }
    if (!machine.IsRunning()) {
        error = "no machine is running";
        return false;
    }
    if (startOptions.isDriveBridged && startOptions.isDriveBridged()) {
        error = "a drive is bridged to real hardware - a scenario cannot replay a physical disk";
        return false;
    }
    file.Clear();
    ScenarioManifest manifest;
    manifest.created = RecordingTimeUtc();
    manifest.coreVersion = machine.GetCoreVersion();
    manifest.model = GetAmigaModelInfo(machine.GetModel()).name;
    manifest.videoResolution = DrawnResolution(machine);
    manifest.videoStandard = "PAL";
    for (const auto& [name, value] : machine.GetUserVariables()) {
        manifest.userVariables[name] = value;
        if (name == "puae_video_standard") manifest.videoStandard = value;
    }
    manifest.notes = startOptions.notes;
    manifest.coldboot = startOptions.coldBoot;
    if (startOptions.describeMedia) manifest.media = startOptions.describeMedia();
    file.manifest = std::move(manifest);

    hadInputCapture = machine.IsInputCaptureEnabled();
    hadStateCapture = machine.IsStateCaptureEnabled();
    hadFrameDigest = machine.IsFrameDigestEnabled();
    hadThumbnailCapture = machine.IsThumbnailCaptureEnabled();
    priorThumbnailInterval = machine.GetThumbnailInterval();
    if (!startOptions.coldBoot) {
        machine.SetStateCaptureEnabled(true);
        file.seedState = machine.SaveStateForRestore();
        if (file.seedState.empty()) {
            if (!hadStateCapture) machine.SetStateCaptureEnabled(false);
            error = "could not capture a restorable save state for the seed";
            return false;
        }
    }
    machine.SetInputCaptureEnabled(true);
    session = machine.GetFrameSession();
    lastFrame = 0;
    cutShort.clear();
    options = std::move(startOptions);
    emulator = &machine;
    return true;
}

void ScenarioRecorder::OnFrameComplete(uint64_t frame)
{
    if (emulator == nullptr || !cutShort.empty()) return;
    if (emulator->GetFrameSession() != session || (!file.inputs.empty() && frame != lastFrame + 1)) {
        cutShort = "the machine was restarted or given another state after frame " +
                   std::to_string(file.inputs.size()) + " of the recording";
        return;
    }
    file.inputs.push_back(emulator->GetLastFrameInput());
    lastFrame = frame;
}

bool ScenarioRecorder::Stop(const std::filesystem::path& path, std::string& error)
{
    error.clear();
    if (emulator == nullptr) {
        error = "not recording";
        return false;
    }
    if (file.inputs.empty()) {
        error = "nothing was recorded - no frame completed while recording";
        return false;
    }
    file.manifest.frameCount = file.inputs.size();
    if (!file.Save(path, error)) return false;
    Disarm();
    return true;
}

void ScenarioRecorder::Abandon()
{
    if (emulator != nullptr) Disarm();
}

void ScenarioRecorder::Disarm()
{
    if (emulator != nullptr) {
        if (!hadInputCapture) emulator->SetInputCaptureEnabled(false);
        if (!hadStateCapture) emulator->SetStateCaptureEnabled(false);
        if (!hadFrameDigest) emulator->SetFrameDigestEnabled(false);
        if (!hadThumbnailCapture) emulator->SetThumbnailCapture(false, priorThumbnailInterval);
    }
    emulator = nullptr;
    file.Clear();
    options = Options{};
    cutShort.clear();
}

}  // namespace vsl::core
