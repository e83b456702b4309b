#pragma once
// The one sound output of the program, shared by every module player: plays one AudioModule at a
// time through the sound device, or through no device at all (the null output) where the program
// runs without sound hardware and in tests, which then pull the samples themselves.
//
// The device is the program's one sound device (SharedAudioDevice), into which the engine plays as
// a stream beside the emulated machine's. It is opened through SDL2's audio subsystem. SDL was chosen over PortAudio and
// PulseAudio because it alone ships a "dummy" driver (SDL_AUDIODRIVER=dummy) that runs the same
// callback path in real time with no sound hardware or sound server, so the window's transport is
// tested under Xvfb exactly as it runs on a desktop; it is in Debian as libsdl2-dev.
//
// Threading: the UI thread calls everything but Pull; the device thread calls Pull. The mutex
// guards the module pointer and the pause, so once Stop, Pause or Play returns, the device thread
// no longer touches the previous module (or plays a paused one) and its owner may destroy it.
//
// States (playing, paused):
//   stopped (false, false) --Play-->   playing (true, false)
//   playing                --Pause-->  paused (true, true)   --Resume--> playing
//   any                    --Stop-->   stopped
//   playing                --the song ends--> stopped (the module stays set until Stop or Play)

#include "core/audio/AudioModule.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vsl::core {

class AudioEngine {
public:
    AudioEngine() = default;
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Plays into the program's sound device (opening it when nothing else plays), stereo float at
    // its rate. False with a sentence in `error` when SDL has no usable audio driver or device; the
    // engine then stays uninitialised.
    bool Init(std::string& error);
    // No device; Pull renders on demand.
    void InitNull(int rate = 48000);
    void Shutdown();
    bool IsInitialised() const { return initialised; }
    bool HasDevice() const { return device != 0; }

    void Play(AudioModule* module);
    void Pause();
    void Resume();
    void Stop();

    bool IsPlaying() const { return playing.load(); }
    bool IsPaused() const { return paused.load(); }
    int GetSampleRate() const { return sampleRate; }
    // Frames the output has taken from modules since Play.
    uint64_t FramesPlayed() const { return framesPlayed.load(); }

    // Fills `frames` stereo frames; silence unless a module is playing. Returns the frames that
    // came from the module.
    size_t Pull(float* interleaved, size_t frames);

private:
    bool initialised = false;
    uint64_t device = 0;  // the stream into the shared device; 0: none
    int sampleRate = 48000;
    std::atomic<bool> playing{false};
    std::atomic<bool> paused{false};
    std::atomic<uint64_t> framesPlayed{0};
    std::mutex mutex;
    AudioModule* current = nullptr;
};

}  // namespace vsl::core
