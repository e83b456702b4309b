#pragma once
// The frame history's figures as the console, the menu and the tools show them; the frame-cost fields
// are the timeline's and stay 0 when the history alone fills the record.

#include <cstdint>
#include <string>

namespace vsl::core {

struct FrameHistoryStats {
    bool recording = false;
    bool empty = true;
    uint64_t oldestFrame = 0, newestFrame = 0;
    // The frames a seek, rewind or loop can reach: every held frame but the oldest, whose state only
    // seeds the re-run of the one after it.
    bool seekable = false;
    uint64_t seekableFrom = 0, seekableTo = 0;
    uint64_t frameCount = 0;
    uint64_t keyframeCount = 0;
    uint64_t bytesUsed = 0, bytesBudget = 0, saveStateBytes = 0, evictedFrames = 0;
    uint64_t gapCount = 0;
    double avgDeltaBytes = 0.0;  // before packing
    // The entries' states and deltas before packing (bytesUsed counts them as stored, packed), and the
    // mean delta as stored.
    uint64_t unpackedBytes = 0;
    double avgStoredDeltaBytes = 0.0;
    double avgRecordMs = 0.0;
    double frameCostMeanMs = 0.0, frameCostMaxMs = 0.0;
    uint64_t slowFrames = 0;
    uint64_t slowestFrame = 0;
    double slowestSaveStateMs = 0.0, slowestEncodeMs = 0.0, slowestEvictMs = 0.0, slowestThumbnailMs = 0.0;
    uint64_t estimatedCapacityFrames = 0;
    // Deltas taken from the core's list of what changed (the pages written since the frame before)
    // instead of the whole state's comparison, and the check of them against that comparison (the
    // VSL_CHECK_WRITTEN_PAGES=1 switch): deltas checked, deltas that differed.
    uint64_t trackedDeltas = 0, trackedChecked = 0, trackedMismatches = 0;
    // The core's own check of its frame-start states built from the written pages.
    bool captureCheck = false;
    uint64_t captureChecked = 0, captureCheckFailures = 0;
    std::string captureCheckFirst;
    std::string warning;
    std::string recordingWait;  // what recording waits for ("Off", "Idle - ..."); empty while it records
};

}  // namespace vsl::core
