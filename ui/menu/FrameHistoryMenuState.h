#pragma once
// The Emulator menu's "Frame History" submenu: the recording settings and what the history holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vsl::ui {

struct FrameHistoryMenuState {
    bool frameHistoryRecord = true;
    int frameHistoryBudgetMb = 256;
    bool frameHistorySaveInSession = false;
    bool frameHistoryActive = false;
    // What recording waits for ("Off", "Idle - ..."), shown while nothing is recorded.
    std::string frameHistoryWait;
    uint64_t frameHistoryFrames = 0;
    uint64_t frameHistoryBudgetFrames = 0;
    bool frameHistoryScrubPreviews = true;
    int frameHistoryPreviewEvery = 10;
    size_t frameHistoryPreviewCount = 0;
    size_t frameHistoryPreviewBytes = 0;
    // Any Frame History setting changed; always all five current values.
    std::function<void(bool record, int budgetMb, bool saveInSession, bool scrubPreviews, int previewEvery)>
        onFrameHistorySettings;
    std::function<void()> onClearTimeline;
};

}  // namespace vsl::ui
