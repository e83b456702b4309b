/*
 * Plays pushed 16-bit stereo sound through the shared device, with a queue limit that makes an
 * endless converting stream behave like a buffer of fixed length. Open attaches a callback and
 * then builds the SDL stream. Write puts frames in at the source rate, and Take, run by the
 * device's thread, draws them out as floats at the device's rate. Both sides meet only in
 * m_stream, under m_mutex; the other fields belong to the owner's thread.
 */
#include "emulator/AudioPushOutput.h"

#include "core/audio/SharedAudioDevice.h"

#include <SDL.h>

#include <algorithm>

namespace vsl {
namespace {

constexpr uint32_t kBytesPerFrame = 4;                        // 16-bit stereo, as pushed
constexpr uint32_t kDeviceBytesPerFrame = 2 * sizeof(float);  // float stereo, as the device takes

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
    core::SharedAudioDevice& device = core::SharedAudioDevice::Instance();
    const uint64_t attached =
        device.Attach([this](float* interleaved, size_t frames) { Take(interleaved, frames); }, error);
    if (attached == 0) return false;
    const int deviceRate = device.SampleRate();
    _SDL_AudioStream* stream =
        SDL_NewAudioStream(AUDIO_S16SYS, 2, int(sampleRate), AUDIO_F32SYS, 2, deviceRate > 0 ? deviceRate : 48000);
    if (stream == nullptr) {
        error = std::string("SDL could not convert the machine's sound: ") + SDL_GetError();
        // The id is still only in the local variable, so Close could not undo this attachment
        // later.
        device.Detach(attached);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stream = stream;
    }
    m_attached = attached;
    m_rate = sampleRate;
    m_deviceRate = deviceRate > 0 ? uint32_t(deviceRate) : sampleRate;
    // The limit Write keeps, in source frames: 44100 Hz and 100 ms give 4410.
    m_bufferFrames = sampleRate * bufferMs / 1000;
    m_periodFrames = uint32_t(uint64_t(device.PeriodFrames()) * sampleRate / m_deviceRate);
    m_driver = device.DriverName();
    return true;
}

void AudioPushOutput::Close()
{
    // Detached first: the device's thread no longer takes from the stream freed below.
    core::SharedAudioDevice::Instance().Detach(m_attached);
    // Zero means closed, and IsOpen tests it before asking the device.
    m_attached = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_stream != nullptr) SDL_FreeAudioStream(m_stream);
        m_stream = nullptr;
    }
    m_bufferFrames = 0;
    m_periodFrames = 0;
    m_driver.clear();
}

bool AudioPushOutput::IsOpen() const
{
    return m_attached != 0 && core::SharedAudioDevice::Instance().Playing();
}

bool AudioPushOutput::Queued(uint32_t& frames) const
{
    frames = 0;
    if (!IsOpen()) return false;
    std::lock_guard lock(m_mutex);
    // What waits is held at the device's rate: counted back in frames of the stream's own rate.
    const uint64_t waiting = uint64_t(std::max(0, SDL_AudioStreamAvailable(m_stream))) / kDeviceBytesPerFrame;
    // At 44100 Hz into 48000, 38400 waiting bytes are 4800 device frames, reported as 4410.
    frames = uint32_t(waiting * m_rate / std::max(m_deviceRate, 1u));
    return true;
}

bool AudioPushOutput::Write(const int16_t* frames, uint32_t count, uint32_t& written)
{
    written = 0;
    uint32_t queued = 0;
    // Queued locks the same non-recursive mutex, so it must be called before the lock below. In
    // between, the device's thread can only remove frames, so the room found here stays available.
    if (!Queued(queued)) return false;
    const uint32_t room = queued < m_bufferFrames ? m_bufferFrames - queued : 0;
    const uint32_t n = std::min(count, room);
    // A full buffer is no failure: the result is true with nothing written, so callers must look
    // at `written`.
    if (n == 0) return true;
    std::lock_guard lock(m_mutex);
    if (frames == nullptr) {
        // Silence without a source buffer: zeros in small pieces, never a large allocation.
        static const int16_t kZeros[1024 * 2] = {};
        uint32_t left = n;
        while (left > 0) {
            const uint32_t piece = std::min<uint32_t>(left, 1024);
            if (SDL_AudioStreamPut(m_stream, kZeros, int(piece * kBytesPerFrame)) != 0) return true;
            left -= piece;
            written += piece;
        }
        return true;
    }
    if (SDL_AudioStreamPut(m_stream, frames, int(n * kBytesPerFrame)) != 0) return true;
    written = n;
    return true;
}

void AudioPushOutput::Flush()
{
    std::lock_guard lock(m_mutex);
    if (m_stream != nullptr) SDL_AudioStreamClear(m_stream);
}

void AudioPushOutput::Take(float* interleaved, size_t frames)
{
    std::lock_guard lock(m_mutex);
    if (m_stream == nullptr) return;
    const int got = SDL_AudioStreamGet(m_stream, interleaved, int(frames * kDeviceBytesPerFrame));
    // An error counts as nothing received. If 512 frames are wanted and 3200 bytes come, 800
    // floats are kept and the last 224 become silence.
    const size_t filled = got > 0 ? size_t(got) / sizeof(float) : 0;
    std::fill(interleaved + filled, interleaved + frames * 2, 0.0f);
}

}  // namespace vsl
