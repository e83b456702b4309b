#pragma once
// Plays a scenario back into the machine: restores its seed state, feeds each frame's recorded input
// and steps one frame at a time, collecting what a golden table holds for every frame (the picture's
// and the sound's digests and the sample count) and, when asked, RAM hashes and PNG thumbnails at
// fixed intervals. CompareToGolden judges the collected result against the scenario's golden table.
//
// A replay runs in slices (Begin, then Step with a time budget until it answers true, then Finish), so
// a long one never holds the interface for more than a slice; Replay runs one to the end in one call.
// While a replay runs the machine hears only the recorded input. The player neither pauses nor
// resumes the machine, and the scenario must outlive the replay.
//
// States: Idle -> Begin -> Running -> Step answers true -> Done -> Finish -> Idle (Finish also ends a
// replay early). UI thread only.

#include "core/debug/ScenarioFile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class ScenarioPlayer {
public:
    struct Options {
        bool presentFrames = false;      // show each replayed frame as it is produced
        uint64_t ramHashInterval = 0;    // a RAM hash after every frame whose index is a multiple; 0 none
        uint64_t thumbnailInterval = 0;  // a thumbnail likewise; 0 none
    };
    struct Thumbnail {
        uint64_t frame = 0;
        std::vector<uint8_t> png;  // a PNG file of the emulator's thumbnail picture (160 x 128 RGB)
    };
    struct Result {
        bool ok = false;
        std::string error;
        std::vector<ScenarioGoldenFrame> frames;
        std::vector<ScenarioRamHash> ramHashes;
        std::vector<Thumbnail> thumbnails;
        uint64_t framesReplayed = 0;
    };
    using Progress = std::function<void(uint64_t done, uint64_t total)>;

    static Result Replay(AmigaEmulator& emulator, const ScenarioFile& file, const Options& options,
                         const Progress& progress);

    // Restores the seed and starts routing the recorded input; false (nothing changed, no frame run)
    // with the reason in error.
    bool Begin(AmigaEmulator& emulator, const ScenarioFile& file, const Options& options, Progress progress,
               std::string& error);
    // Replays frames until the budget has passed (at least one frame) or the last one is done; true
    // once every frame is replayed.
    bool Step(std::chrono::nanoseconds budget);
    // Ends the replay (restoring the live input and the captures it switched on) and hands over what
    // it collected; a replay ended before its last frame answers ok false with `error` set to why.
    Result Finish(const std::string& whyUnfinished = "the replay was stopped");

    // Something outside the replay changed the machine between the slices: a reset noted here, or
    // frames run that the replay did not run (a frame stepped by hand). Empty while nothing did; a
    // replay that was disturbed is no longer the scenario's and is ended with this as the reason.
    std::string Disturbance() const;
    void NoteReset(const std::string& what);

    bool IsRunning() const { return m_emulator != nullptr; }
    uint64_t FramesDone() const { return m_next; }
    uint64_t FramesTotal() const { return m_file != nullptr ? m_file->inputs.size() : 0; }

private:
    void ReplayFrame();

    AmigaEmulator* m_emulator = nullptr;
    const ScenarioFile* m_file = nullptr;
    Options m_options;
    Progress m_progress;
    bool m_present = false;
    bool m_hadFrameDigest = false;
    bool m_hadThumbnails = false;
    int m_thumbnailInterval = 0;
    uint64_t m_next = 0;
    // The machine's frame count when the replay last ran a frame (or began).
    uint64_t m_framesAfterReplay = 0;
    std::string m_reset;
    Result m_result;
};

// The verdict of a replay against a golden table.
struct GoldenComparison {
    bool matched = true;
    uint64_t frame = 0;  // the first diverging frame
    std::string what;    // "video", "audio sample count", "audio" or "ram"; empty otherwise
    uint64_t expected = 0;
    uint64_t actual = 0;
    uint64_t videoFramesMatched = 0;
    uint64_t framesMatched = 0;
    uint64_t ramHashesChecked = 0;
    std::string message;
};

GoldenComparison CompareToGolden(const ScenarioGolden& golden, const ScenarioPlayer::Result& result);

// Makes the replay's result the scenario's golden table (RAM hashes included; keyframes of an earlier
// blessing are dropped) and names the core that made it.
void BlessScenario(ScenarioFile& file, const ScenarioPlayer::Result& result, const std::string& coreVersion,
                   const std::string& coreHash = {});

// PNG file bytes of packed RGB rows, top row first; empty for a bad size or too few bytes.
std::vector<uint8_t> EncodeRgbPng(const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace vsl::core
