#pragma once
// One decoded tracker module (MOD, XM, S3M, IT, MED and the other formats libopenmpt reads): its
// facts for display, its pattern data, and rendering to stereo float samples for the audio engine.
//
// Threading: the audio device's thread calls Render while the UI thread reads facts and moves the
// position; every method takes the module's own mutex. Everything answers 0, false or empty while
// nothing is decoded.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace openmpt {
class module_ext;
}

namespace vsl::core {

struct AudioModuleInfo {
    std::string title;
    std::string artist;
    std::string tracker;
    double duration = 0.0;
    int channels = 0;
    int patterns = 0;
    int samples = 0;
    int instruments = 0;
};

struct AudioPlaybackPosition {
    int order = 0;
    int pattern = 0;
    int row = 0;
    int orderCount = 0;
    int rowCount = 0;
};

class AudioModule {
public:
    AudioModule();
    ~AudioModule();
    AudioModule(const AudioModule&) = delete;
    AudioModule& operator=(const AudioModule&) = delete;

    // The rate Render produces; set it to the engine's output rate before playing.
    void SetSampleRate(int rate);
    int GetSampleRate() const;

    bool Load(const std::vector<uint8_t>& bytes, const std::string& name);
    bool IsLoaded() const;

    AudioModuleInfo GetInfo() const;
    double GetPositionSeconds() const;
    double GetDurationSeconds() const;
    void SetPositionSeconds(double seconds);
    void SetPositionOrderRow(int order, int row);
    AudioPlaybackPosition GetPlaybackPosition() const;
    int GetOrderPattern(int order) const;
    int GetPatternNumRows(int pattern) const;
    std::string GetPatternRowChannel(int pattern, int row, int channel) const;
    std::vector<std::string> GetSampleNames() const;
    std::vector<std::string> GetChannelNames() const;
    void SetChannelMute(int channel, bool mute);
    bool IsChannelMuted(int channel) const;
    // n points of the latest output, each the mean of left and right; zeros where nothing was rendered.
    std::vector<float> GetCurrentWaveform(int points) const;
    std::vector<float> GetChannelVULevels() const;

    // Fills `frames` stereo frames (interleaved left, right) and returns how many came from the
    // module; the rest are silence. 0 means the song has ended.
    size_t Render(float* interleaved, size_t frames);

private:
    static constexpr size_t kWaveformFrames = 2048;

    mutable std::mutex mutex;
    std::unique_ptr<openmpt::module_ext> module;
    int sampleRate = 48000;
    // The last rendered frames, oldest first (a ring starting at waveformStart).
    std::vector<float> waveform;
    size_t waveformStart = 0;
};

}  // namespace vsl::core
