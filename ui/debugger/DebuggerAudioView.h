#pragma once
// The "Audio" window: Paula's four voices as scrolling scopes with level meters (a left click on a
// scope mutes or unmutes its voice, a right click solos it), their registers (pointer, length, period
// with its frequency and note, volume, DMA, interrupts, modulation, levels), the low-pass filter's
// settings and live state, the host mute, and a status bar with the host audio path's health. Each
// voice is muted or soloed through the emulator's channel mask. The emulator keeps its audio trace
// while the window is open; FollowOpenState turns it off again once the window is closed.
//
// UI thread only.

#include "ui/debugger/AudioChannelMask.h"
#include "ui/debugger/AudioWindowSettings.h"
#include "ui/debugger/PaulaChannelCapture.h"
#include "ui/shell/View.h"

#include <array>
#include <map>
#include <string>

namespace vsl::core {
class UserPreferences;
}

namespace vsl::ui {

class EmulatorView;

class DebuggerAudioView : public View {
public:
    static constexpr const char* kName = "Audio";
    static constexpr const char* kIdentity = "Audio##debugger";

    explicit DebuggerAudioView(EmulatorView* emulatorView);
    void DrawContents() override;
    // Set by the container every frame: the machine runs at full speed, only a placeholder is drawn.
    bool turboActive = false;
    // Once a frame, whether or not the window was drawn: a closed window stops the audio trace it
    // started and empties its scopes.
    void FollowOpenState();
    // Where the mask and the settings are kept (null: nowhere); loaded on the next draw.
    void SetUserPreferences(core::UserPreferences* preferences) { m_preferences = preferences; }
    // "audiotitle x y", "mute N x y", "solo N x y", "scopebox N x y", "filtermode x y",
    // "filteritem N x y" (while the list is open), "audioclose x y" (centres), "audiocorner x y",
    // "mask M" (the emulator's), "voice N PERIOD NOTE VOLUME DMA", "scope N SAMPLES PEAK",
    // "meter N PEAK HOLD", "filter MODE MODEL LIVE", "status TEXT".
    std::string Describe() const;

private:
    void SetCaptureActive(bool on);
    void ApplyFilterSettings();
    void SaveSettings();
    // 0 nothing, 1 left click, 2 right click.
    int DrawScope(int voice, ImVec2 position, ImVec2 size);
    void DrawToolbar();
    void DrawScopeGrid();
    void DrawRegisterTable();
    void DrawStatusBar();

    EmulatorView* m_emulatorView;
    core::UserPreferences* m_preferences = nullptr;
    bool m_preferencesLoaded = false;
    AudioChannelMask m_mask;
    AudioWindowSettings m_settings;
    PaulaChannelCapture m_capture;
    bool m_captureActive = false;
    uint64_t m_capturedFrame = ~0ull;
    core::Custom m_custom{};
    bool m_customValid = false;
    std::map<std::string, std::array<float, 2>> m_places;
    std::string m_lines;
    int m_emulatorMask = -1;
};

}  // namespace vsl::ui
