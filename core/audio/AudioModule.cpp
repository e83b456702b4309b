/*
 * Wraps a libopenmpt module so that one thread can render it while another reads or moves it. Load
 * replaces the module, Render advances it and copies what it produced into a ring of recent
 * frames, and GetCurrentWaveform samples that ring for display. The mutex is not recursive, so a
 * method that holds it asks the library directly and must not call another locking method of this
 * class.
 */
#include "core/audio/AudioModule.h"

#include "app/services/Logger.h"

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <sstream>

namespace vsl::core {

// The ring holds two floats a frame, 4096 in all, and keeps that size for good: Render and
// GetCurrentWaveform index it without checking.
AudioModule::AudioModule() : waveform(kWaveformFrames * 2, 0.0f)
{}

// Defined here because the header only forward-declares module_ext, and unique_ptr needs the
// complete type to delete it.
AudioModule::~AudioModule() = default;

// Works before or after Load and even during playback: Render passes the rate to the library with
// each read, so the next read uses the new one.
void AudioModule::SetSampleRate(int rate)
{
    std::lock_guard lock(mutex);
    sampleRate = std::clamp(rate, 8000, 192000);
}

int AudioModule::GetSampleRate() const
{
    std::lock_guard lock(mutex);
    return sampleRate;
}

bool AudioModule::Load(const std::vector<uint8_t>& bytes, const std::string& name)
{
    std::lock_guard lock(mutex);
    // The old module goes before the new bytes are looked at, so a failed load leaves nothing
    // loaded rather than the previous song.
    module.reset();
    std::fill(waveform.begin(), waveform.end(), 0.0f);
    if (bytes.empty()) {
        Logger::Log(LogLevel::Error, "AudioModule: Empty data provided");
        return false;
    }
    try {
        std::ostringstream libraryLog;
        module = std::make_unique<openmpt::module_ext>(bytes, libraryLog);
    } catch (const std::exception&) {
        module.reset();
        Logger::Log(LogLevel::Error, "AudioModule: Failed to load module from {}", name);
        return false;
    }
    // The module's own title names it in the log; the file's name stands in for a module without one.
    const std::string title = module->get_metadata("title");
    Logger::Log(LogLevel::Info, "AudioModule: Loaded '{}' ({:.1f}s)", title.empty() ? name : title,
                module->get_duration_seconds());
    return true;
}

bool AudioModule::IsLoaded() const
{
    std::lock_guard lock(mutex);
    return module != nullptr;
}

AudioModuleInfo AudioModule::GetInfo() const
{
    std::lock_guard lock(mutex);
    AudioModuleInfo info;
    if (!module) {
        return info;
    }
    info.title = module->get_metadata("title");
    info.artist = module->get_metadata("artist");
    info.tracker = module->get_metadata("tracker");
    info.duration = module->get_duration_seconds();
    info.channels = module->get_num_channels();
    info.patterns = module->get_num_patterns();
    info.samples = module->get_num_samples();
    info.instruments = module->get_num_instruments();
    return info;
}

double AudioModule::GetPositionSeconds() const
{
    std::lock_guard lock(mutex);
    return module ? module->get_position_seconds() : 0.0;
}

double AudioModule::GetDurationSeconds() const
{
    std::lock_guard lock(mutex);
    return module ? module->get_duration_seconds() : 0.0;
}

void AudioModule::SetPositionSeconds(double seconds)
{
    std::lock_guard lock(mutex);
    if (module) {
        module->set_position_seconds(std::max(0.0, seconds));
    }
}

void AudioModule::SetPositionOrderRow(int order, int row)
{
    std::lock_guard lock(mutex);
    if (module) {
        module->set_position_order_row(order, row);
    }
}

AudioPlaybackPosition AudioModule::GetPlaybackPosition() const
{
    std::lock_guard lock(mutex);
    AudioPlaybackPosition position;
    if (!module) {
        return position;
    }
    // All five values are read under one lock, so Render cannot move the song between them and the
    // row belongs to the pattern beside it. The row count is looked up from the pattern just
    // stored, so that line must come after it.
    position.order = module->get_current_order();
    position.pattern = module->get_current_pattern();
    position.row = module->get_current_row();
    position.orderCount = module->get_num_orders();
    position.rowCount = module->get_pattern_num_rows(position.pattern);
    return position;
}

int AudioModule::GetOrderPattern(int order) const
{
    std::lock_guard lock(mutex);
    return module ? module->get_order_pattern(order) : 0;
}

int AudioModule::GetPatternNumRows(int pattern) const
{
    std::lock_guard lock(mutex);
    return module ? module->get_pattern_num_rows(pattern) : 0;
}

std::string AudioModule::GetPatternRowChannel(int pattern, int row, int channel) const
{
    std::lock_guard lock(mutex);
    return module ? module->format_pattern_row_channel(pattern, row, channel) : std::string();
}

std::vector<std::string> AudioModule::GetSampleNames() const
{
    std::lock_guard lock(mutex);
    return module ? module->get_sample_names() : std::vector<std::string>();
}

std::vector<std::string> AudioModule::GetChannelNames() const
{
    std::lock_guard lock(mutex);
    std::vector<std::string> names;
    if (!module) {
        return names;
    }
    names = module->get_channel_names();
    // Gives one name per channel, whatever length the library's list has, so that an index into
    // the result is a channel number. With four channels and the names "Bass" and "", the result
    // is "Bass", "Ch 2", "Ch 3", "Ch 4".
    names.resize(size_t(std::max(0, module->get_num_channels())));
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) {
            names[i] = "Ch " + std::to_string(i + 1);
        }
    }
    return names;
}

void AudioModule::SetChannelMute(int channel, bool mute)
{
    std::lock_guard lock(mutex);
    if (!module) {
        return;
    }
    // The interface pointer belongs to the module and is null where the library does not offer it.
    // It is fetched anew for each call because Load would leave a stored one dangling.
    auto* interactive = static_cast<openmpt::ext::interactive*>(module->get_interface(openmpt::ext::interactive_id));
    if (interactive != nullptr && channel >= 0 && channel < module->get_num_channels()) {
        interactive->set_channel_mute_status(channel, mute);
    }
}

bool AudioModule::IsChannelMuted(int channel) const
{
    std::lock_guard lock(mutex);
    if (!module || channel < 0 || channel >= module->get_num_channels()) {
        return false;
    }
    auto* interactive = static_cast<openmpt::ext::interactive*>(module->get_interface(openmpt::ext::interactive_id));
    return interactive != nullptr && interactive->get_channel_mute_status(channel);
}

std::vector<float> AudioModule::GetCurrentWaveform(int points) const
{
    std::lock_guard lock(mutex);
    std::vector<float> result(size_t(std::max(0, points)), 0.0f);
    for (size_t i = 0; i < result.size(); ++i) {
        // Spreads the points evenly over the ring from its oldest frame. With 512 points each step
        // is 4 frames: from waveformStart 2046, point 1 reads (2046 + 4) % 2048 = 2. Above 2048
        // points frames repeat. Multiplying before dividing keeps the step from rounding to 0, and
        // with no points the loop never reaches the division.
        const size_t frame = (waveformStart + i * kWaveformFrames / result.size()) % kWaveformFrames;
        result[i] = (waveform[frame * 2] + waveform[frame * 2 + 1]) * 0.5f;
    }
    return result;
}

std::vector<float> AudioModule::GetChannelVULevels() const
{
    std::lock_guard lock(mutex);
    std::vector<float> levels;
    if (!module) {
        return levels;
    }
    for (int c = 0; c < module->get_num_channels(); ++c) {
        levels.push_back(module->get_current_channel_vu_mono(c));
    }
    return levels;
}

size_t AudioModule::Render(float* interleaved, size_t frames)
{
    std::lock_guard lock(mutex);
    size_t rendered = 0;
    if (module) {
        // A read may return fewer frames than asked, so reading goes on until the buffer is full
        // or a read gives nothing.
        while (rendered < frames) {
            const size_t got =
                module->read_interleaved_stereo(sampleRate, frames - rendered, interleaved + rendered * 2);
            if (got == 0) {
                break;
            }
            rendered += got;
        }
    }
    std::fill(interleaved + rendered * 2, interleaved + frames * 2, 0.0f);
    // Only frames from the module enter the ring, so the padding silence does not push out the
    // last sound. Each frame overwrites the oldest, and the start moves on to the next oldest:
    // after slot 2047 (floats 4094 and 4095) it wraps to 0.
    for (size_t i = 0; i < rendered; ++i) {
        waveform[waveformStart * 2] = interleaved[i * 2];
        waveform[waveformStart * 2 + 1] = interleaved[i * 2 + 1];
        waveformStart = (waveformStart + 1) % kWaveformFrames;
    }
    return rendered;
}

}  // namespace vsl::core
