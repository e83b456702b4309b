#include "console/ConsoleFrameHistoryHooks.h"

#include "core/debug/FrameTimeline.h"

namespace vsl::ui {

void WireConsoleFrameHistoryHooks(core::ArHost& host, core::FrameTimeline* timeline)
{
    if (timeline == nullptr) return;
    host.getFrameHistoryInfo = [timeline] {
        const core::FrameHistoryStats stats = timeline->Stats();
        const core::FrameTimeline::PlaybackState playback = timeline->GetPlayback();
        core::ArHost::FrameHistoryInfo info;
        info.recording = stats.recording;
        info.empty = stats.empty;
        info.firstFrame = stats.oldestFrame;
        info.lastFrame = stats.newestFrame;
        info.frameCount = stats.frameCount;
        info.keyframeCount = stats.keyframeCount;
        info.usedBytes = stats.bytesUsed;
        info.budgetBytes = stats.bytesBudget;
        info.stateBytes = stats.saveStateBytes;
        info.droppedFrames = stats.evictedFrames;
        info.gapCount = stats.gapCount;
        info.averageDeltaBytes = stats.avgDeltaBytes;
        info.recordMilliseconds = stats.avgRecordMs;
        info.reachFrames = stats.estimatedCapacityFrames;
        info.message = stats.warning;
        info.parkedFrame = timeline->Position();
        info.loopStart = playback.loopStart;
        info.loopEnd = playback.looping ? playback.loopEnd : 0;
        info.playing = playback.playing;
        info.direction = static_cast<int>(playback.playDirection);
        info.speed = playback.playSpeed;
        return info;
    };
    host.clearFrameHistory = [timeline] { timeline->Clear(); };
    host.rewindFrames = [timeline](uint64_t count) { return timeline->Rewind(count); };
    host.seekToFrame = [timeline](uint64_t frame) { return timeline->SeekTo(frame); };
    host.diffFrames = [timeline](uint64_t a, uint64_t b, std::vector<core::FrameDiffRun>& runs, uint64_t maxRuns,
                                 bool& truncated) { return timeline->DiffFrames(a, b, runs, maxRuns, truncated); };
    host.setFrameLoop = [timeline](uint64_t start, uint64_t end) { return timeline->SetLoop(start, end); };
    host.setFramePlaying = [timeline](bool playing) { timeline->SetPlaying(playing); };
    host.stepFramePlayback = [timeline](int direction) { return timeline->Step(direction); };
    host.setFramePlaybackDirection = [timeline](int direction) {
        timeline->SetPlayMode(static_cast<core::FrameTimeline::PlayMode>(direction));
    };
    host.setFramePlaybackSpeed = [timeline](double speed) { timeline->SetSpeed(speed); };
}

}  // namespace vsl::ui
