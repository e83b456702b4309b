#pragma once
// The emulator's sound card: a playback stream on the host's sound device, opened through SDL2's
// audio subsystem (the library the rest of the program plays sound with), into which the UI thread
// pushes 16-bit stereo frames at the core's own rate. SDL converts the rate to the device's.
//
// SDL's queue has no size of its own, so this class gives it one: Write never lets more than
// BufferFrames frames wait, exactly like a sound card's buffer, and Queued tells how many still
// wait. SDL's "dummy" driver (SDL_AUDIODRIVER=dummy) plays the queue in real time without sound
// hardware, which is how tests and machines without a sound card exercise this road.
//
// States: closed -> Open -> open (playing) -> Close -> closed. A device that stops (unplugged,
// sound server gone) answers false to IsOpen and to Queued/Write; the owner then opens it again.
//
// Threading: every method on the owner's (UI) thread. SDL's own thread drains the queue; SDL locks
// the queue itself, so no lock is needed here.

#include <cstdint>
#include <string>

namespace vsl {

class AudioPushOutput {
public:
    AudioPushOutput() = default;
    ~AudioPushOutput();
    AudioPushOutput(const AudioPushOutput&) = delete;
    AudioPushOutput& operator=(const AudioPushOutput&) = delete;

    // Opens the default device for 16-bit stereo frames at `sampleRate` with a buffer of
    // `bufferMs` milliseconds, and starts it. False with a sentence in `error` when no driver or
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
    uint32_t m_device = 0;
    bool m_subsystemStarted = false;
    uint32_t m_rate = 0;
    uint32_t m_bufferFrames = 0;
    uint32_t m_periodFrames = 0;
    uint32_t m_deviceRate = 0;
    std::string m_driver;
};

}  // namespace vsl
