#pragma once
// The host end of the emulator's sound: a playback device that asks for interleaved stereo float
// frames on a thread of its own, at its own rate.
//
// This is the null output: a timer thread that takes exactly as many frames as real time plays,
// one period at a time, and throws them away. The sound card itself is fed by AudioPushOutput;
// tests, benchmarks and machines without a sound device use this one, which paces the emulator
// exactly like a sound card would.
//
// States: closed -> Open -> open (the pull callback runs on the device thread) -> Close -> closed.
//
// Threading: Open, Close and SetGain on the owner's thread; the pull callback runs on the device
// thread only between Open and the return of Close.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace vsl {

class AudioOutput {
public:
    // Fills `frames` stereo frames at `output` (left, right, left, ...). Must not block or allocate.
    using Pull = std::function<void(float* output, uint32_t frames)>;

    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the device at `sampleRate` (0: the device's own rate) with a period of `periodMs`
    // milliseconds. False with a sentence in error when it cannot run.
    bool Open(uint32_t sampleRate, uint32_t periodMs, Pull pull, std::string& error);
    void Close();
    bool IsOpen() const { return m_running.load(); }

    uint32_t SampleRate() const { return m_rate; }
    uint32_t PeriodFrames() const { return m_periodFrames; }
    uint32_t BufferFrames() const { return m_periodFrames * kPeriods; }
    const char* BackendName() const { return "null"; }

    // Master gain applied to what the pull callback wrote.
    void SetGain(float gain) { m_gain.store(gain); }

    // The rate the null device plays at when asked for its own rate.
    static constexpr uint32_t kDefaultRate = 48000;
    static constexpr uint32_t kPeriods = 3;

private:
    void Run();

    Pull m_pull;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<float> m_gain{1.0f};
    uint32_t m_rate = 0;
    uint32_t m_periodFrames = 0;
};

}  // namespace vsl
