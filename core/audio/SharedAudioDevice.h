#pragma once
// The program's one sound device, which every sound source plays into as a stream of its own: the
// module players and the emulated machine are mixed in the device's callback, so that neither
// keeps the other silent by holding the device (SDL's dummy driver, and some real drivers, open
// only one output device per program). The device is opened, through SDL2's audio subsystem, with
// the first stream and closed with the last.
//
// The device runs 32-bit float stereo at the rate the driver gives (48,000 Hz asked for); each
// stream fills its share at that rate and the shares are added.
//
// Threading: Attach, Detach and the queries on any thread but SDL's. The sources are called on
// SDL's audio thread under SDL's lock of the device, which Attach and Detach take to change the
// list: once Detach returns, the stream's source is never called again. A source must not call
// back into this class. The mutex guards the device's opening and closing, never the callback.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vsl::core {

class SharedAudioDevice {
public:
    // Fills `frames` stereo frames (interleaved floats) with the stream's sound; silence is zeros.
    using Source = std::function<void(float* interleaved, size_t frames)>;

    static SharedAudioDevice& Instance();

    // Adds a stream, opening the device for the first one. 0 with a sentence in `error` when no
    // driver or device can play.
    uint64_t Attach(Source source, std::string& error);
    void Detach(uint64_t stream);

    // The device's rate and period (in its own frames), and SDL's driver ("pulseaudio", "dummy",
    // ...): 0 and empty while the device is closed.
    int SampleRate() const;
    uint32_t PeriodFrames() const;
    std::string DriverName() const;
    // False while closed, and once the device stopped (unplugged, sound server gone).
    bool Playing() const;

    // Called by SDL for each period.
    void Mix(float* interleaved, size_t frames);

private:
    SharedAudioDevice() = default;
    bool OpenLocked(std::string& error);
    void CloseLocked();

    struct Entry {
        uint64_t id = 0;
        Source source;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_streams;
    std::vector<float> m_scratch;
    uint64_t m_nextId = 1;
    uint32_t m_device = 0;
    int m_rate = 0;
    uint32_t m_period = 0;
    std::string m_driver;
};

}  // namespace vsl::core
