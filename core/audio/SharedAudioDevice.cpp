#include "core/audio/SharedAudioDevice.h"

#include <SDL.h>

#include <algorithm>

#include <dlfcn.h>

namespace vsl::core {

namespace {

// alsa-lib prints every failed probe of a missing card to the terminal; the reason a device could
// not be opened reaches the caller through SDL's own error instead.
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

void DeviceCallback(void* context, Uint8* stream, int length)
{
    const size_t frames = size_t(std::max(0, length)) / (2 * sizeof(float));
    static_cast<SharedAudioDevice*>(context)->Mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

SharedAudioDevice& SharedAudioDevice::Instance()
{
    // Never destroyed: streams owned by objects of static lifetime may leave after main.
    static SharedAudioDevice* device = new SharedAudioDevice();
    return *device;
}

bool SharedAudioDevice::OpenLocked(std::string& error)
{
    if (m_device != 0) return true;
    QuietAlsa();
    // SDL would otherwise take SIGINT and SIGTERM for its event queue, which this program never
    // reads: the program would no longer end on them once sound was open.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL could not start its audio subsystem: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    // About 10 ms: short enough for the machine's sound to follow its picture.
    wanted.samples = 512;
    wanted.callback = DeviceCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_device == 0) {
        error = std::string("no sound device could be opened: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_rate = obtained.freq > 0 ? obtained.freq : wanted.freq;
    m_period = obtained.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    m_driver = driver != nullptr ? driver : "";
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SharedAudioDevice::CloseLocked()
{
    if (m_device == 0) return;
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_device = 0;
    m_rate = 0;
    m_period = 0;
    m_driver.clear();
}

uint64_t SharedAudioDevice::Attach(Source source, std::string& error)
{
    if (!source) {
        error = "A sound stream needs a source.";
        return 0;
    }
    std::lock_guard lock(m_mutex);
    // A device that stopped playing (lost) is opened afresh; the streams attached to it play on in
    // the new one.
    if (m_device != 0 && SDL_GetAudioDeviceStatus(m_device) != SDL_AUDIO_PLAYING) CloseLocked();
    if (!OpenLocked(error)) return 0;
    const uint64_t id = m_nextId++;
    SDL_LockAudioDevice(m_device);
    m_streams.push_back({id, std::move(source)});
    SDL_UnlockAudioDevice(m_device);
    return id;
}

void SharedAudioDevice::Detach(uint64_t stream)
{
    if (stream == 0) return;
    std::lock_guard lock(m_mutex);
    // Taken off the list also while no device is open (one lost and not opened again), so that a
    // device opened later never calls a source whose owner has gone.
    if (m_device != 0) SDL_LockAudioDevice(m_device);
    std::erase_if(m_streams, [stream](const Entry& entry) { return entry.id == stream; });
    const bool last = m_streams.empty();
    if (m_device != 0) SDL_UnlockAudioDevice(m_device);
    if (last) CloseLocked();
}

int SharedAudioDevice::SampleRate() const
{
    std::lock_guard lock(m_mutex);
    return m_rate;
}

uint32_t SharedAudioDevice::PeriodFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_period;
}

std::string SharedAudioDevice::DriverName() const
{
    std::lock_guard lock(m_mutex);
    return m_driver;
}

bool SharedAudioDevice::Playing() const
{
    std::lock_guard lock(m_mutex);
    return m_device != 0 && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_PLAYING;
}

void SharedAudioDevice::Mix(float* interleaved, size_t frames)
{
    std::fill(interleaved, interleaved + frames * 2, 0.0f);
    if (m_scratch.size() < frames * 2) m_scratch.resize(frames * 2);
    for (const Entry& entry : m_streams) {
        std::fill(m_scratch.begin(), m_scratch.begin() + std::ptrdiff_t(frames * 2), 0.0f);
        entry.source(m_scratch.data(), frames);
        for (size_t i = 0; i < frames * 2; ++i) interleaved[i] += m_scratch[i];
    }
    for (size_t i = 0; i < frames * 2; ++i) interleaved[i] = std::clamp(interleaved[i], -1.0f, 1.0f);
}

}  // namespace vsl::core
