#include "emulator/AudioPushOutput.h"

#include <SDL.h>

#include <algorithm>

#include <dlfcn.h>

namespace vsl {
namespace {

constexpr uint32_t kBytesPerFrame = 4;

// alsa-lib prints every failed probe of a missing card to the terminal; the reason a device could
// not be opened reaches the log through SDL's own error instead.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...)
{}

void QuietAlsa()
{
    static const bool quieted = [] {
        // The library SDL loads later is this one: a process holds one copy of it.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (alsa == nullptr) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (set != nullptr) set(&IgnoreAlsaMessage);
        return set != nullptr;
    }();
    (void)quieted;
}

}  // namespace

AudioPushOutput::~AudioPushOutput()
{
    Close();
}

bool AudioPushOutput::Open(uint32_t sampleRate, uint32_t bufferMs, std::string& error)
{
    Close();
    if (sampleRate == 0 || bufferMs == 0) {
        error = "The sound output was asked for a rate or buffer of zero.";
        return false;
    }
    QuietAlsa();
    // SDL would otherwise take SIGINT and SIGTERM for its event queue, which this program never
    // reads: the program would no longer end on them once sound was open.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL could not start its audio subsystem: ") + SDL_GetError();
        return false;
    }
    m_subsystemStarted = true;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(sampleRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    // About 10 ms, rounded to the power of two drivers prefer.
    uint32_t samples = 256;
    while (samples * 100 < sampleRate && samples < 4096) samples *= 2;
    wanted.samples = static_cast<Uint16>(samples);
    wanted.callback = nullptr;  // pushed with SDL_QueueAudio
    SDL_AudioSpec obtained{};
    // No allowed changes: SDL converts our rate and format to whatever the device runs at.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_device == 0) {
        error = std::string("no sound device could be opened: ") + SDL_GetError();
        Close();
        return false;
    }
    m_rate = sampleRate;
    m_bufferFrames = sampleRate * bufferMs / 1000;
    m_periodFrames = obtained.samples;
    m_deviceRate = obtained.freq > 0 ? static_cast<uint32_t>(obtained.freq) : sampleRate;
    const char* driver = SDL_GetCurrentAudioDriver();
    m_driver = driver != nullptr ? driver : "";
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void AudioPushOutput::Close()
{
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemStarted = false;
    }
    m_bufferFrames = 0;
    m_periodFrames = 0;
    m_driver.clear();
}

bool AudioPushOutput::IsOpen() const
{
    return m_device != 0 && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_PLAYING;
}

bool AudioPushOutput::Queued(uint32_t& frames) const
{
    frames = 0;
    if (!IsOpen()) return false;
    frames = SDL_GetQueuedAudioSize(m_device) / kBytesPerFrame;
    return true;
}

bool AudioPushOutput::Write(const int16_t* frames, uint32_t count, uint32_t& written)
{
    written = 0;
    uint32_t queued = 0;
    if (!Queued(queued)) return false;
    const uint32_t room = queued < m_bufferFrames ? m_bufferFrames - queued : 0;
    const uint32_t n = std::min(count, room);
    if (n == 0) return true;
    if (frames == nullptr) {
        // Silence without a source buffer: zeros in small pieces, never a large allocation.
        static const int16_t kZeros[1024 * 2] = {};
        uint32_t left = n;
        while (left > 0) {
            const uint32_t piece = std::min<uint32_t>(left, 1024);
            if (SDL_QueueAudio(m_device, kZeros, piece * kBytesPerFrame) != 0) return true;
            left -= piece;
            written += piece;
        }
        return true;
    }
    if (SDL_QueueAudio(m_device, frames, n * kBytesPerFrame) != 0) return true;
    written = n;
    return true;
}

void AudioPushOutput::Flush()
{
    if (m_device != 0) SDL_ClearQueuedAudio(m_device);
}

}  // namespace vsl
