#pragma once
// The Audio window's settings: the low-pass filter's mode and model as the core's variables take
// them, the scopes' time base and vertical gain, whether the register table shows and whether the
// scopes are frozen. Loaded from and saved to the user preferences' "audio" object (out-of-range
// stored values are brought into range). No ImGui.
//
// UI thread only.

#include "core/settings/UserPreferences.h"

#include <string>

namespace vsl::ui {

class AudioWindowSettings {
public:
    static constexpr int kMinTimeBase = 64, kMaxTimeBase = 4096;
    static constexpr float kMinYZoom = 0.25f, kMaxYZoom = 8.0f;
    static constexpr const char* kFilterVariable = "puae_sound_filter";
    static constexpr const char* kFilterModelVariable = "puae_sound_filter_type";

    int filterMode = 1;   // 0 off, 1 follows the power LED, 2 on
    int filterModel = 0;  // 0 auto, 1 A500, 2 A1200
    int timeBaseSamples = 512;
    float yZoom = 1.0f;
    bool showRegisters = true;
    bool freeze = false;  // not kept

    // The stored values (the channel mask is the caller's: it belongs to the mute buttons).
    void Load(const core::UserPreferences::Preferences::AudioPrefs& stored);
    // Writes the values into stored; false (and nothing written) when they already match.
    bool Store(core::UserPreferences::Preferences::AudioPrefs& stored) const;

    // The core variables' values for the filter mode and model ("off"/"emulated"/"on",
    // "auto"/"standard"/"enhanced"); out-of-range choices are clamped.
    std::string FilterModeValue() const;
    std::string FilterModelValue() const;
    // The name of the filter model the core reports in use ("A500", "A1200", "A500 fixed", "none").
    static const char* ModelInUseName(int model);
};

}  // namespace vsl::ui
