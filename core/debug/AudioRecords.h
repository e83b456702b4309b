#pragma once
// What the console's and the tools' audio commands read and ask: Paula's four voices as the chips
// hold them, the host sound path's counters with the two recording taps, and a request to start or
// stop recording with its answer. Plain values; LogSnapshots fills them from the emulator.

#include <array>
#include <cstdint>
#include <string>

namespace vsl::core {

struct PaulaChannelState {
    int channel = 0;
    uint32_t location = 0;  // AUDxLC, 24 bits
    uint16_t length = 0;    // words
    uint16_t period = 0;    // colour clocks
    uint16_t volume = 0;    // 0..64
    double frequencyHz = 0.0;
    std::string note;
    bool dmaOn = false;
    bool audible = true;  // the channel mask lets it through
    bool intPending = false;
    bool intEnabled = false;
    bool attachVolume = false;
    bool attachPeriod = false;
    int sampleCount = 0;
    float peak = 0.0f;
    float rms = 0.0f;
};

struct PaulaStateSnapshot {
    bool available = false;       // the custom registers could be read
    bool traceAvailable = false;  // the last frame has sample records, so peak and RMS mean something
    bool masterDmaOn = false;
    bool hostMuted = false;
    uint8_t channelMask = 15;
    bool ledFilterOn = false;
    int filterModel = 0;  // 0 none, 1 A500, 2 A1200, 3 A500 fixed
    std::array<PaulaChannelState, 4> channels{};
};

struct AudioTapState {
    bool recording = false;
    std::string path;
    uint32_t sampleRate = 0;
    uint64_t frames = 0;
    uint64_t lost = 0;
    double seconds = 0.0;
    std::string failure;  // why the last recording was not saved; empty when it was (or runs)
};

// The host sound path in stereo frames; the counters restart when a recording starts.
struct AudioLogSnapshot {
    bool available = false;
    bool initialized = false;
    bool muted = false;
    bool resampling = false;
    std::string backend;
    double coreSampleRate = 0.0;
    uint32_t deviceSampleRate = 0;
    double targetFps = 0.0;
    uint64_t framesProduced = 0;
    uint64_t framesDroppedOverrun = 0;
    uint64_t framesConsumed = 0;
    uint64_t framesHeld = 0;
    uint64_t framesDroppedResampler = 0;
    uint64_t deviceCallbacks = 0;
    uint64_t underrunCallbacks = 0;
    uint32_t ringSize = 0;
    uint32_t ringLevel = 0;
    uint32_t levelMin = 0;
    uint32_t levelMax = 0;
    uint32_t ringTarget = 0;
    double levelMean = 0.0;
    uint32_t levelMinPlaying = 0;
    uint64_t framesTrimmed = 0;
    uint64_t trimEvents = 0;
    double pacePpm = 0.0;
    uint32_t periodFrames = 0;
    uint32_t bufferFrames = 0;
    double latencyMs = 0.0;
    uint64_t blockCount = 0;
    uint32_t lastBlockFrames = 0;
    uint32_t minBlockFrames = 0;
    uint32_t maxBlockFrames = 0;
    double meanBlockFrames = 0.0;
    uint64_t discardedEvents = 0;
    uint64_t discardedFrames = 0;
    uint64_t elapsedClamp = 0;
    uint64_t accumulatorClamp = 0;
    uint64_t frameStopCap = 0;
    double gapMeanMs = 0.0;
    double gapMaxMs = 0.0;
    uint64_t stalls = 0;
    std::array<double, 7> gapEdgesMs{8, 16, 24, 32, 40, 60, 100};
    std::array<uint64_t, 8> gapCounts{};
    double updateMeanMs = 0.0;
    double updateMaxMs = 0.0;
    uint64_t updateSlow = 0;
    AudioTapState coreTap;
    AudioTapState deviceTap;
};

struct AudioRecordRequest {
    bool stop = false;
    bool core = false;
    bool device = false;
    std::string path{};
    double seconds = 0.0;  // 0: until stopped
};

struct AudioRecordResult {
    bool ok = false;
    std::string message;
};

}  // namespace vsl::core
