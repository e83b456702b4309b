#pragma once
// The frontend's recording state (private to the emulator's sources).

#include "core/capture/AudioRecorder.h"
#include "core/capture/VideoCaptureSink.h"
#include "emulator/AmigaEmulator.h"

#include <memory>
#include <string>
#include <vector>

namespace vsl {

struct AmigaEmulator::CaptureState {
    struct Finishing {
        std::unique_ptr<core::VideoCaptureSink> sink;
        std::string messagePrefix;
    };

    // The last delivered picture as RGBA, kept while a recording runs or a copy was asked for.
    bool copyRequested = false;
    std::vector<uint8_t> frame;
    int frameWidth = 0;
    int frameHeight = 0;
    bool framePending = false;

    std::unique_ptr<core::VideoCaptureSink> videoSink;
    std::vector<Finishing> finishingSinks;
    std::unique_ptr<core::VideoCaptureSink> lastVideoSink;
    std::string videoResultMessage;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int repeatedFrames = 0;
    VideoCaptureOptions::ComposeSource composeSource;
    std::function<bool(const VideoCaptureOptions::ComposeSource&, std::vector<uint8_t>&)> compose;
    std::vector<uint8_t> composedPicture;

    core::AudioRecorder coreTap;
    core::AudioRecorder deviceTap;
    uint64_t coreFramesDelivered = 0;

    bool CopyingFrames() const { return copyRequested || (videoSink && videoSink->IsActive()); }
};

}  // namespace vsl
