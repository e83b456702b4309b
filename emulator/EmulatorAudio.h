#pragma once
// The emulated machine's sound between the core and the host. Two roads:
//
// - Push (a sound device exists): every block the core delivers is pushed on the UI thread straight
//   into the sound device's queue (AudioPushOutput) at the core's rate. The queue is held at an
//   adaptive cushion of about one emulated frame plus one device period: silence is written when it
//   ran dry, the oldest frames are dropped with a cross-fade when it stayed too full, the cushion
//   grows by a period after every starve and shrinks back slowly.
// - Ring (no sound device, or the null output asked for): a lock-free ring of float frames filled
//   on the UI thread and drained by the null output's thread, with a pre-roll before playback, a
//   short fade when the ring runs dry and a cross-faded trim of the oldest frames when too much has
//   queued up.
//
// Either way the fill steers the emulator's frame pacing (PacingFactor) and the counters below
// describe it.
//
// States: closed -> Init -> open (push, or ring: pre-roll <-> playing) -> Shutdown -> closed. Init
// at the rate the output already runs at only empties the queue or ring. A lost sound device is
// reopened at most once a second.
//
// Threading: everything but DeviceCallback runs on the UI thread. The ring is single-producer
// (Write) and single-consumer (DeviceCallback); counters are atomics; nothing takes a lock.

#include "emulator/AudioOutput.h"
#include "emulator/AudioPushOutput.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vsl {

namespace core {
class AudioRecorder;
}

class EmulatorAudio {
public:
    static constexpr uint32_t kRingFrames = 32768;
    static constexpr uint32_t kUnset = 4294967295u;

    // Counters of the sound path, copied whole by Snapshot.
    struct Counters {
        bool initialized = false;
        bool muted = false;
        uint32_t deviceSampleRate = 0;
        uint64_t framesProduced = 0;
        uint64_t framesDroppedOverrun = 0;
        uint64_t framesConsumed = 0;
        uint64_t framesHeld = 0;
        uint64_t framesDroppedResampler = 0;
        uint64_t deviceCallbacks = 0;
        uint64_t underrunCallbacks = 0;
        uint32_t ringCapacity = kRingFrames;
        uint32_t level = 0;
        uint32_t levelMin = 0;
        uint32_t levelMax = 0;
        uint32_t ringTarget = 0;
        double levelMean = 0.0;
        uint64_t framesTrimmed = 0;
        uint64_t trimEvents = 0;
        uint32_t levelMinPlaying = 0;
        uint32_t periodFrames = 0;
        uint32_t bufferFrames = 0;
        uint32_t lastBlockFrames = 0;
        uint32_t minBlockFrames = 0;
        uint32_t maxBlockFrames = 0;
        uint64_t blockCount = 0;
        uint64_t coreFramesTotal = 0;
        uint64_t gapCount = 0;
        uint64_t gapSumMicros = 0;
        uint32_t gapMaxMicros = 0;
        uint64_t stalls = 0;
        std::array<uint64_t, 8> gapHistogram{};
    };

    // Where the sound goes: the host's sound device (falling back to the null output when none can
    // be opened), or the null output straight away.
    enum class Output { Device, Null };

    // The push road's device, as functions so tests can stand in for the sound card: frames
    // waiting in its queue, and a write of at most the free room (silence when frames is null).
    // Both answer false when the device was lost.
    using PushQueued = std::function<bool(uint32_t& frames)>;
    using PushWrite = std::function<bool(const int16_t* frames, uint32_t count, uint32_t& written)>;

    EmulatorAudio();
    ~EmulatorAudio();
    EmulatorAudio(const EmulatorAudio&) = delete;
    EmulatorAudio& operator=(const EmulatorAudio&) = delete;

    // Opens the output for the core's rate and frame rate, or only flushes the ring when it already
    // runs at that rate.
    void Init(int coreRate, double fps);
    void Shutdown();
    bool IsReady() const { return m_ready.load(); }
    // True when the sound device was asked for and none could be opened: the machine runs silent.
    bool HasNoDevice() const { return m_noDevice; }

    // Takes effect at the next Init.
    void SetOutput(Output output) { m_outputChoice = output; }
    Output GetOutput() const { return m_outputChoice; }
    // True while blocks go to the sound device's queue.
    bool IsPushMode() const { return m_pushMode; }
    // "SDL <driver>" on the push road, "null" on the ring, empty while closed.
    std::string BackendName() const;

    // The machine did not run this displayed frame: the stream ends with a short ramp to silence,
    // and the next block starts it again without counting a starve.
    void EndPushStream();
    // Reopens a lost sound device, looked at no more than once a second.
    void CheckDevice();

    // Producer road: interleaved 16-bit stereo frames at the core's rate.
    void Write(const int16_t* data, size_t frames);

    // The device's pull: n stereo float frames. Public so tests can play the device's part.
    void DeviceCallback(float* output, uint32_t n);

    // The device tap: receives what goes to the host output, as float frames at TapSampleRate
    // (null: none), while the machine runs and until the ring has played what it gave, never the
    // device's silence of a paused machine. Set before the output opens; the recorder ignores
    // frames while not recording.
    void SetTap(core::AudioRecorder* tap) { m_tap = tap; }
    // The rate of the frames the tap receives; 0 while no output is open.
    uint32_t TapSampleRate() const;

    void SetVolume(int volume);
    int Volume() const { return m_volume; }
    float VolumeGain() const;

    // Silence of the host output; once set, everything buffered is thrown away.
    std::atomic<bool> hostMuted{false};

    // The pacing factor the fill of the ring asks for (1.0 when none applies): at most 0.6 % either
    // way, slower when the ring is fuller than its centre.
    double PacingFactor() const;

    Counters Snapshot() const;
    // Zeroes the counters (not the ring, not the pacing state).
    void ResetCounters();

    // Pacing state, read by tests and statistics.
    bool Primed() const { return m_primed.load(); }
    uint32_t TargetFill() const { return m_targetFill; }
    uint32_t FrameSpan() const { return m_frameSpan; }
    uint32_t Fill() const;
    float SmoothedFill() const { return m_smoothedFill.load(); }

    // Test seam: opens the ring without any device at the given device rate and period, as Init
    // would with a device of those properties, so DeviceCallback can be driven by hand.
    void OpenWithoutDevice(int coreRate, double fps, uint32_t deviceRate, uint32_t periodFrames);
    // Test seam: opens the push road on a stand-in device with the given period (0: none known).
    void OpenPushWithoutDevice(int coreRate, double fps, uint32_t periodFrames, PushQueued queued, PushWrite write);

    // Push road state, read by tests and statistics.
    uint32_t PushTarget() const { return m_target; }
    uint32_t CushionFloor() const { return m_cushionFloor; }
    uint32_t CushionCeiling() const { return m_cushionCeiling; }
    uint32_t PendingDrop() const { return m_pendingDrop; }
    double SmoothedQueue() const { return m_smoothedQueue; }

private:
    void SetupPacing(int rate, double fps);
    uint32_t FillUnderrun(float* output, uint32_t from, uint32_t frames);
    uint64_t DropOldest(uint64_t readIndex, uint64_t fill, uint64_t count);
    void CountBlock(size_t frames);
    bool OpenPushOutput(int coreRate, double fps);
    void ConfigurePushCushion(int coreRate, double fps);
    void ReopenPushOutput();
    void PushAudio(const int16_t* frames, uint32_t count);
    // Fills the device's buffer; the number of frames that came out of the ring.
    uint32_t FillDevice(float* output, uint32_t n);
    void TapInt16(const int16_t* frames, uint32_t count);
    bool PushPlaying(std::chrono::steady_clock::time_point now) const;
    bool QueuedFrames(uint32_t& frames) const;
    bool WriteFrames(const int16_t* frames, uint32_t count, uint32_t& written);
    bool PushDeviceOpen() const;

    std::unique_ptr<AudioOutput> m_output;
    core::AudioRecorder* m_tap = nullptr;
    uint64_t m_tapBlocks = 0;
    Output m_outputChoice = Output::Device;

    // Push road.
    std::unique_ptr<AudioPushOutput> m_push;
    PushQueued m_pushQueued;  // stand-in device of tests
    PushWrite m_pushWrite;
    bool m_pushMode = false;
    bool m_noDevice = false;
    double m_fps = 50.0;
    uint32_t m_cushionFloor = 0;
    uint32_t m_cushionCeiling = 0;
    uint32_t m_shrinkInterval = 0;
    uint32_t m_framesSinceGrow = 0;
    uint32_t m_pendingDrop = 0;
    double m_smoothedQueue = 0.0;
    bool m_pushPlaying = false;
    std::chrono::steady_clock::time_point m_pushPlayingSince{};
    std::chrono::steady_clock::time_point m_lastReopenAttempt{};
    std::chrono::steady_clock::time_point m_lastDeviceCheck{};
    int16_t m_lastPushLeft = 0;
    int16_t m_lastPushRight = 0;
    bool m_haveLastPush = false;
    std::vector<int16_t> m_pushGainScratch;
    std::vector<int16_t> m_pushKeepScratch;
    std::unique_ptr<float[]> m_ring;  // kRingFrames stereo frames
    std::atomic<uint64_t> m_write{0};
    std::atomic<uint64_t> m_read{0};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_primed{false};
    // The machine delivers sound: set by Write, cleared by EndPushStream when a displayed frame ran
    // none. The device tap records while it is set or the ring still plays what the machine gave.
    std::atomic<bool> m_streamLive{false};
    int m_openedRate = 0;
    uint32_t m_deviceRate = 0;
    uint32_t m_periodFrames = 0;
    uint32_t m_bufferFrames = 0;
    uint32_t m_targetFill = 2048;
    uint32_t m_target = 2048;
    uint32_t m_frameSpan = 882;
    uint32_t m_periodSpan = 0;
    uint32_t m_windowLength = 0;
    uint32_t m_windowMinFill = kUnset;
    uint32_t m_windowFrames = 0;
    std::atomic<float> m_smoothedFill{0.0f};
    std::atomic<float> m_lastLeft{0.0f};
    std::atomic<float> m_lastRight{0.0f};
    int m_volume = 100;

    std::atomic<uint64_t> m_framesProduced{0};
    std::atomic<uint64_t> m_framesDroppedOverrun{0};
    std::atomic<uint64_t> m_framesConsumed{0};
    std::atomic<uint64_t> m_framesHeld{0};
    std::atomic<uint64_t> m_deviceCallbacks{0};
    std::atomic<uint64_t> m_underrunCallbacks{0};
    std::atomic<uint32_t> m_level{0};
    std::atomic<uint32_t> m_levelMin{kUnset};
    std::atomic<uint32_t> m_levelMax{0};
    std::atomic<uint64_t> m_levelSum{0};
    std::atomic<uint64_t> m_levelSamples{0};
    std::atomic<uint64_t> m_framesTrimmed{0};
    std::atomic<uint64_t> m_trimEvents{0};
    std::atomic<uint32_t> m_levelMinPlaying{kUnset};
    std::atomic<uint32_t> m_lastBlockFrames{0};
    std::atomic<uint32_t> m_minBlockFrames{kUnset};
    std::atomic<uint32_t> m_maxBlockFrames{0};
    std::atomic<uint64_t> m_blockCount{0};
    std::atomic<uint64_t> m_coreFramesTotal{0};
    std::atomic<uint64_t> m_gapCount{0};
    std::atomic<uint64_t> m_gapSumMicros{0};
    std::atomic<uint32_t> m_gapMaxMicros{0};
    std::atomic<uint64_t> m_stalls{0};
    std::array<std::atomic<uint64_t>, 8> m_gapHistogram{};
    std::chrono::steady_clock::time_point m_lastBlockTime{};
    bool m_haveLastBlock = false;
};

}  // namespace vsl
