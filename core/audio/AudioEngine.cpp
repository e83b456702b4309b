#include "core/audio/AudioEngine.h"

#include "app/services/Logger.h"

#include <SDL.h>

#include <algorithm>

namespace vsl::core {

namespace {

void DeviceCallback(void* context, Uint8* stream, int length)
{
    auto* engine = static_cast<AudioEngine*>(context);
    const size_t frames = size_t(std::max(0, length)) / (2 * sizeof(float));
    engine->Pull(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

AudioEngine::~AudioEngine()
{
    Shutdown();
}

bool AudioEngine::Init(std::string& error)
{
    if (initialised) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("The sound output could not be started: ") + SDL_GetError() + ".";
        Logger::Log(LogLevel::Error, "Failed to initialize audio device");
        return false;
    }
    sdlAudioStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = DeviceCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        error = std::string("The sound device could not be opened: ") + SDL_GetError() + ".";
        Logger::Log(LogLevel::Error, "Failed to initialize audio device");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioStarted = false;
        return false;
    }
    sampleRate = obtained.freq;
    initialised = true;
    Logger::Log(LogLevel::Info, "Audio engine initialized (sample rate: {} Hz)", sampleRate);
    Logger::Log(LogLevel::Info, "Audio: {} output", SDL_GetCurrentAudioDriver());
    return true;
}

void AudioEngine::InitNull(int rate)
{
    if (initialised) {
        return;
    }
    sampleRate = std::clamp(rate, 8000, 192000);
    initialised = true;
}

void AudioEngine::Shutdown()
{
    if (!initialised) {
        return;
    }
    Stop();
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    if (sdlAudioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioStarted = false;
    }
    initialised = false;
    Logger::Log(LogLevel::Info, "Audio engine shutdown");
}

void AudioEngine::StartDevice()
{
    if (device != 0) {
        SDL_PauseAudioDevice(device, 0);
    }
}

void AudioEngine::StopDevice()
{
    if (device != 0) {
        SDL_PauseAudioDevice(device, 1);
    }
}

void AudioEngine::Play(AudioModule* module)
{
    if (!initialised) {
        return;
    }
    StopDevice();
    {
        std::lock_guard lock(mutex);
        current = module;
        framesPlayed = 0;
    }
    paused = false;
    playing = module != nullptr;
    if (!playing) {
        Logger::Log(LogLevel::Error, "Failed to start audio device");
        return;
    }
    StartDevice();
}

void AudioEngine::Pause()
{
    if (!initialised || !playing) {
        return;
    }
    paused = true;
    StopDevice();
}

void AudioEngine::Resume()
{
    if (!initialised || !paused) {
        return;
    }
    paused = false;
    StartDevice();
}

void AudioEngine::Stop()
{
    if (!initialised) {
        return;
    }
    StopDevice();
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
    if (rendered == 0) {
        playing = false;
    }
    return rendered;
}

}  // namespace vsl::core
