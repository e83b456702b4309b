#pragma once
// The window that plays one tracker module and shows what is inside it: title, artist, tracker,
// duration and counts; transport (play, pause, stop, restart) and a seek bar; per-channel level
// meters with the output waveform; the sample names; and a pattern view that follows playback,
// with an order list and channel muting. The window owns its module and shares the application's
// one audio engine with every other player; closing it stops that engine.
//
// UI thread only. The engine renders the module on the audio device's thread; the player stops
// the engine before it replaces or destroys the module.

#include "core/audio/AudioEngine.h"
#include "core/audio/AudioModule.h"
#include "ui/shell/View.h"

#include <memory>
#include <string>
#include <vector>

namespace vsl::ui {

// Where the last frame drew the transport, in screen coordinates (for tools and tests that press
// the buttons as a user would).
struct ControlRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float CentreX() const { return (x0 + x1) * 0.5f; }
    float CentreY() const { return (y0 + y1) * 0.5f; }
};
struct AudioPlayerLayout {
    ControlRect playPause;
    ControlRect stop;
    ControlRect restart;
    ControlRect seek;
};

class AudioPlayer : public View {
public:
    AudioPlayer(core::AudioEngine* engine, const std::string& title = "Audio Player");
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void SetModule(std::unique_ptr<core::AudioModule> module);
    // The window for one frame; closing it stops the shared engine.
    void DrawViewer();
    void DrawContents() override;

    // What the transport says beside its buttons: "Playing", "Paused", "Stopped", or, while a song is
    // started with no sound device to take its samples (its clock then stands), "No sound device:
    // nothing plays".
    std::string StatusText() const;

    // Transport, as the buttons do it.
    void PlayPressed();
    void PausePressed();
    void StopPressed();
    void RestartPressed();
    // The seek bar grabbed, moved to a fraction of the song, and let go.
    void SeekBegin();
    void SeekTo(float fraction);
    void SeekEnd();
    void ToggleMute(int channel);

    core::AudioModule* Module() const { return module.get(); }
    const AudioPlayerLayout& Layout() const { return layout; }
    bool FollowPlayback() const { return followPlayback; }

    static std::string FormatTime(double seconds);
    // First entry of the order list when `visible` buttons fit and `current` plays.
    static int FirstVisibleOrder(int current, int count, int visible);
    // A channel's column heading, cut to 12 characters.
    static std::string ColumnName(const std::string& name);

private:
    void DrawModuleInfo();
    void DrawPlaybackControls();
    void DrawSeekBar();
    void DrawWaveform();
    void DrawSamplesTab();
    void DrawPatternsTab();
    void DrawOrderList(int currentOrder, int orderCount);

    core::AudioEngine* engine = nullptr;
    std::unique_ptr<core::AudioModule> module;
    bool resumeAfterSeek = false;
    std::vector<std::string> sampleNames;
    std::vector<std::string> channelNames;
    int channelCount = 0;
    int lastFollowedRow = -1;
    bool followPlayback = true;
    std::vector<float> waveform = std::vector<float>(256, 0.0f);
    AudioPlayerLayout layout;
};

}  // namespace vsl::ui
