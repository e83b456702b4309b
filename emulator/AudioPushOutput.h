#pragma once
// The emulator's sound card: a stream into the program's one sound device (SharedAudioDevice,
// opened through SDL2's audio subsystem, which the module players play into as well), into which
// the UI thread pushes 16-bit stereo frames at the core's own rate. SDL's audio stream converts
// them to the device's rate and format; the device's thread takes them from there.
//
// The stream has no size of its own, so this class gives it one: Write never lets more than
// BufferFrames frames wait, exactly like a sound card's buffer, and Queued tells how many still
// wait. SDL's "dummy" driver (SDL_AUDIODRIVER=dummy) plays in real time without sound hardware,
// which is how tests and machines without a sound card exercise this road.
//
// States: closed -> Open -> open (playing) -> Close -> closed. A device that stops (unplugged,
// sound server gone) answers false to IsOpen and to Queued/Write; the owner then opens it again.
//
// Threading: every method on the owner's (UI) thread; the device's thread takes the frames through
// the mutex, which guards the converting stream.

#include <cstdint>
#include <mutex>
#include <string>

struct _SDL_AudioStream;

namespace vsl {

class AudioPushOutput {
public:
    AudioPushOutput() = default;
    ~AudioPushOutput();
    AudioPushOutput(const AudioPushOutput&) = delete;
    AudioPushOutput& operator=(const AudioPushOutput&) = delete;

    // Plays 16-bit stereo frames at `sampleRate` through the program's sound device with a buffer
    // of `bufferMs` milliseconds, and starts. False with a sentence in `error` when no driver or
    // device can play; the output then stays closed.
    bool Open(uint32_t sampleRate, uint32_t bufferMs, std::string& error);
    void Close();
    bool IsOpen() const;

    // Frames still waiting to be played. False when the device was lost.
    bool Queued(uint32_t& frames) const;
    // Queues at most the free room of the buffer from `frames` (silence when null); `written` is
    // what was taken. False when the device was lost.
    bool Write(const int16_t* frames, uint32_t count, uint32_t& written);
    // Throws away everything queued.
    void Flush();

    uint32_t BufferFrames() const { return m_bufferFrames; }
    // The device's period converted to frames at the stream's rate.
    uint32_t EnginePeriodFrames() const { return m_periodFrames; }
    uint32_t DeviceSampleRate() const { return m_deviceRate; }
    // The SDL driver in use ("pulseaudio", "alsa", "dummy", ...), empty while closed.
    const std::string& DriverName() const { return m_driver; }

private:
    // Fills the device's share of this stream; silence where nothing waits. The device's thread.
    void Take(float* interleaved, size_t frames);

    mutable std::mutex m_mutex;
    _SDL_AudioStream* m_stream = nullptr;
    uint64_t m_attached = 0;
    uint32_t m_rate = 0;
    uint32_t m_bufferFrames = 0;
    uint32_t m_periodFrames = 0;
    uint32_t m_deviceRate = 0;
    std::string m_driver;
};

}  // namespace vsl
