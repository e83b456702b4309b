/*
 * Feeds the current module's samples to a stream of the shared sound device, or to whoever calls
 * Pull when InitNull left the device out. Play, Pause, Resume and Stop change state under the
 * mutex and Pull reads it under the same one, so a change takes effect between two buffers. The
 * four do nothing before Init or InitNull.
 */
#include "core/audio/AudioEngine.h"

#include "app/services/Logger.h"

#include "core/audio/SharedAudioDevice.h"

#include <algorithm>

namespace vsl::core {

AudioEngine::~AudioEngine()
{
    Shutdown();
}

bool AudioEngine::Init(std::string& error)
{
    if (initialised) {
        return true;
    }
    // A stream into the program's one sound device, beside the emulated machine's.
    SharedAudioDevice& shared = SharedAudioDevice::Instance();
    std::string why;
    device = shared.Attach([this](float* interleaved, size_t frames) { Pull(interleaved, frames); }, why);
    if (device == 0) {
        error = "The sound device could not be opened: " + why + ".";
        Logger::Log(LogLevel::Error, "Failed to initialize audio device");
        return false;
    }
    sampleRate = shared.SampleRate();
    initialised = true;
    Logger::Log(LogLevel::Info, "Audio engine initialized (sample rate: {} Hz)", sampleRate);
    Logger::Log(LogLevel::Info, "Audio: {} output", shared.DriverName());
    return true;
}

void AudioEngine::InitNull(int rate)
{
    if (initialised) {
        return;
    }
    // The same range as AudioModule::SetSampleRate, so one rate given to both stays equal.
    sampleRate = std::clamp(rate, 8000, 192000);
    initialised = true;
}

void AudioEngine::Shutdown()
{
    if (!initialised) {
        return;
    }
    // Stop has let go of the mutex before Detach waits for SDL's device lock. The callback holds
    // that lock while Pull waits for the mutex, so detaching with the mutex held could deadlock.
    Stop();
    // Detached, the device no longer calls Pull: the engine may go.
    SharedAudioDevice::Instance().Detach(device);
    device = 0;
    initialised = false;
    Logger::Log(LogLevel::Info, "Audio engine shutdown");
}

void AudioEngine::Play(AudioModule* module)
{
    if (!initialised) {
        return;
    }
    {
        std::lock_guard lock(mutex);
        current = module;
        framesPlayed = 0;
        paused = false;
        playing = module != nullptr;
    }
    if (!playing) Logger::Log(LogLevel::Error, "Failed to start audio device");
}

void AudioEngine::Pause()
{
    if (!initialised || !playing) {
        return;
    }
    std::lock_guard lock(mutex);
    paused = true;
}

void AudioEngine::Resume()
{
    if (!initialised || !paused) {
        return;
    }
    std::lock_guard lock(mutex);
    paused = false;
}

void AudioEngine::Stop()
{
    if (!initialised) {
        return;
    }
    std::lock_guard lock(mutex);
    current = nullptr;
    playing = false;
    paused = false;
}

size_t AudioEngine::Pull(float* interleaved, size_t frames)
{
    std::lock_guard lock(mutex);
    if (current == nullptr || !playing || paused) {
        std::fill(interleaved, interleaved + frames * 2, 0.0f);
        return 0;
    }
    const size_t rendered = current->Render(interleaved, frames);
    framesPlayed += rendered;
    // An empty render ends the song, a short one does not: asked for 512 frames and given 200,
    // this counts 200 and keeps playing; the next call gets 0 and clears playing.
    if (rendered == 0) {
        playing = false;
    }
    return rendered;
}

}  // namespace vsl::core
