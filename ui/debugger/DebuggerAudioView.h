#pragma once
// The "Audio" window: Paula's four voices as scopes of what each played in the last frame, with their
// registers (pointer, length, period with its frequency and note, volume, DMA), each voice muted or
// soloed through the emulator's channel mask. While it is drawn the emulator keeps its audio trace.
//
// UI thread only.

#include "ui/debugger/AudioChannelMask.h"
#include "ui/debugger/PaulaChannelCapture.h"
#include "ui/shell/View.h"

#include <array>
#include <map>
#include <string>

namespace vsl::ui {

class EmulatorView;

class DebuggerAudioView : public View {
public:
    static constexpr const char* kName = "Audio";
    static constexpr const char* kIdentity = "Audio##debugger";

    explicit DebuggerAudioView(EmulatorView* emulatorView);
    void DrawContents() override;
    // "audiotitle x y", "mute N x y" and "solo N x y" (centres), "mask M" (the emulator's),
    // "voice N PERIOD NOTE VOLUME DMA", "scope N SAMPLES PEAK".
    std::string Describe() const;

private:
    EmulatorView* m_emulatorView;
    AudioChannelMask m_mask;
    PaulaChannelCapture m_capture;
    uint64_t m_capturedFrame = ~0ull;
    std::map<std::string, std::array<float, 2>> m_places;
    std::string m_voices;
    int m_emulatorMask = -1;
};

}  // namespace vsl::ui
