#include "core/debug/ScenarioPlayer.h"

#include "core/capture/PngImage.h"
#include "emulator/AmigaEmulator.h"

#include <fmt/format.h>

namespace vsl::core {

ScenarioPlayer::Result ScenarioPlayer::Replay(AmigaEmulator& emulator, const ScenarioFile& file, const Options& options,
                                              const Progress& progress)
{
    ScenarioPlayer player;
    std::string error;
    if (!player.Begin(emulator, file, options, progress, error)) {
        Result failed;
        failed.error = error;
        return failed;
    }
    while (!player.Step(std::chrono::nanoseconds::max())) {}
    return player.Finish();
}

bool ScenarioPlayer::Begin(AmigaEmulator& emulator, const ScenarioFile& file, const Options& options, Progress progress,
                           std::string& error)
{
    error.clear();
    if (m_emulator != nullptr) {
        error = "a replay is already running";
        return false;
    }
    if (file.inputs.empty()) {
        error = "scenario has no frames";
        return false;
    }
    if (!emulator.IsRunning()) {
        error = "no machine is running";
        return false;
    }
    // The seed may come from another run: a run's temporary boot folder is named afresh in each.
    if (!file.seedState.empty() && !emulator.LoadState(file.seedState, true)) {
        error = "the core refused the scenario's seed state (different core build, model or media?)";
        return false;
    }
    m_emulator = &emulator;
    m_file = &file;
    m_options = options;
    m_progress = std::move(progress);
    m_hadFrameDigest = emulator.IsFrameDigestEnabled();
    m_hadThumbnails = emulator.IsThumbnailCaptureEnabled();
    m_thumbnailInterval = emulator.GetThumbnailInterval();
    emulator.SetFrameDigestEnabled(true);
    if (options.thumbnailInterval != 0) emulator.SetThumbnailCapture(true, 1);
    // Thumbnails are taken only of frames that are shown.
    m_present = options.presentFrames || options.thumbnailInterval != 0;
    m_next = 0;
    m_framesAfterReplay = emulator.GetTotalFrames();
    m_reset.clear();
    m_result = Result{};
    m_result.frames.reserve(file.inputs.size());
    emulator.BeginInputReplay();
    return true;
}

void ScenarioPlayer::ReplayFrame()
{
    const uint64_t i = m_next;
    const uint64_t total = m_file->inputs.size();
    if (m_progress && i % 50 == 0) m_progress(i, total);
    m_emulator->SetReplayInput(m_file->inputs[i]);
    m_emulator->StepOneFrame(m_present);
    const FrameDigest& digest = m_emulator->GetLastFrameDigest();
    m_result.frames.push_back({digest.picture, digest.sound, digest.samples});
    if (m_options.ramHashInterval != 0 && i % m_options.ramHashInterval == 0)
        m_result.ramHashes.push_back({i, m_emulator->ComputeRamDigest()});
    if (m_options.thumbnailInterval != 0 && i % m_options.thumbnailInterval == 0) {
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        if (m_emulator->CopyThumbnail(rgb, width, height)) {
            std::vector<uint8_t> png = EncodeRgbPng(rgb, width, height);
            if (!png.empty()) m_result.thumbnails.push_back({i, std::move(png)});
        }
    }
    ++m_next;
    m_framesAfterReplay = m_emulator->GetTotalFrames();
}

std::string ScenarioPlayer::Disturbance() const
{
    if (m_emulator == nullptr) return {};
    if (!m_reset.empty()) return "the machine was reset during the replay (" + m_reset + ")";
    const uint64_t frames = m_emulator->GetTotalFrames();
    if (frames != m_framesAfterReplay)
        return fmt::format("the machine ran {} frame{} outside the replay (a frame stepped by hand?)",
                           frames > m_framesAfterReplay ? frames - m_framesAfterReplay : 1,
                           frames == m_framesAfterReplay + 1 ? "" : "s");
    return {};
}

void ScenarioPlayer::NoteReset(const std::string& what)
{
    if (m_emulator != nullptr && m_reset.empty()) m_reset = what;
}

bool ScenarioPlayer::Step(std::chrono::nanoseconds budget)
{
    if (m_emulator == nullptr) return true;
    const auto start = std::chrono::steady_clock::now();
    const uint64_t total = m_file->inputs.size();
    do {
        ReplayFrame();
    } while (m_next < total && std::chrono::steady_clock::now() - start < budget);
    return m_next >= total;
}

ScenarioPlayer::Result ScenarioPlayer::Finish(const std::string& whyUnfinished)
{
    if (m_emulator == nullptr) return std::move(m_result);
    m_emulator->EndInputReplay();
    if (!m_hadFrameDigest) m_emulator->SetFrameDigestEnabled(false);
    if (m_options.thumbnailInterval != 0 && !m_hadThumbnails)
        m_emulator->SetThumbnailCapture(false, m_thumbnailInterval);
    const uint64_t total = m_file->inputs.size();
    m_result.framesReplayed = m_next;
    m_result.ok = m_next == total;
    if (!m_result.ok) m_result.error = whyUnfinished;
    if (m_result.ok && m_progress) m_progress(total, total);
    m_emulator = nullptr;
    m_file = nullptr;
    m_progress = nullptr;
    return std::move(m_result);
}

GoldenComparison CompareToGolden(const ScenarioGolden& golden, const ScenarioPlayer::Result& result)
{
    GoldenComparison out;
    if (golden.frames.empty()) {
        out.matched = false;
        out.message = "the scenario has no golden table - bless it first";
        return out;
    }
    if (result.frames.size() != golden.frames.size()) {
        out.matched = false;
        out.message = fmt::format("golden table covers {} frames, the replay produced {}", golden.frames.size(),
                                  result.frames.size());
        return out;
    }
    for (uint64_t k = 0; k < golden.frames.size() && out.matched; ++k) {
        const ScenarioGoldenFrame& want = golden.frames[k];
        const ScenarioGoldenFrame& got = result.frames[k];
        if (want.videoHash != got.videoHash) {
            out = {false, k, "video", want.videoHash, got.videoHash, out.videoFramesMatched, out.framesMatched, 0, ""};
            break;
        }
        out.videoFramesMatched = k + 1;
        if (want.audioSamples != got.audioSamples) {
            out.matched = false;
            out.frame = k;
            out.what = "audio sample count";
            out.expected = want.audioSamples;
            out.actual = got.audioSamples;
        } else if (want.audioHash != got.audioHash) {
            out.matched = false;
            out.frame = k;
            out.what = "audio";
            out.expected = want.audioHash;
            out.actual = got.audioHash;
        } else {
            out.framesMatched = k + 1;
        }
    }
    if (out.matched) {
        for (const ScenarioRamHash& want : golden.ramHashes) {
            const ScenarioRamHash* got = nullptr;
            for (const ScenarioRamHash& taken : result.ramHashes) {
                if (taken.frame == want.frame) {
                    got = &taken;
                    break;
                }
            }
            if (got == nullptr) continue;
            ++out.ramHashesChecked;
            if (got->ramHash != want.ramHash) {
                out.matched = false;
                out.frame = want.frame;
                out.what = "ram";
                out.expected = want.ramHash;
                out.actual = got->ramHash;
                break;
            }
        }
    }
    if (out.matched) {
        out.message =
            fmt::format("all {} frames matched ({} RAM samples checked)", golden.frames.size(), out.ramHashesChecked);
    } else {
        out.message = out.what.empty() ? std::string("did not match")
                                       : fmt::format("diverged at frame {} ({})", out.frame, out.what);
    }
    return out;
}

void BlessScenario(ScenarioFile& file, const ScenarioPlayer::Result& result, const std::string& coreVersion,
                   const std::string& coreHash)
{
    file.golden.frames = result.frames;
    file.golden.ramHashes = result.ramHashes;
    file.golden.keyframes.clear();
    file.manifest.blessedCore = coreVersion;
    file.manifest.blessedCoreHash = coreHash;
}

std::vector<uint8_t> EncodeRgbPng(const std::vector<uint8_t>& rgb, int width, int height)
{
    if (width <= 0 || height <= 0) return {};
    if (rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3) return {};
    std::vector<uint8_t> png;
    if (!EncodePng(rgb.data(), width, height, png)) png.clear();
    return png;
}

}  // namespace vsl::core
