/*
 * Copies the audio settings between the window and the preferences, and turns the numeric choices
 * into the texts the core expects.
 */
#include "ui/debugger/AudioWindowSettings.h"

#include <algorithm>

namespace vsl::ui {

void AudioWindowSettings::Load(const core::UserPreferences::Preferences::AudioPrefs& stored)
{
    filterMode = stored.filterMode;
    filterModel = stored.filterModel;
    // The scopes' ranges are enforced on loading. The two filter choices are taken as stored and
    // clamped when their text is asked for.
    timeBaseSamples = std::clamp(stored.timeBaseSamples, kMinTimeBase, kMaxTimeBase);
    yZoom = std::clamp(stored.yZoom, kMinYZoom, kMaxYZoom);
    showRegisters = stored.showRegisters;
}

bool AudioWindowSettings::Store(core::UserPreferences::Preferences::AudioPrefs& stored) const
{
    // The result tells the caller whether anything changed. The freeze flag is left out, so
    // toggling it does not count as a change.
    if (stored.filterMode == filterMode && stored.filterModel == filterModel &&
        stored.timeBaseSamples == timeBaseSamples && stored.yZoom == yZoom && stored.showRegisters == showRegisters)
        return false;
    stored.filterMode = filterMode;
    stored.filterModel = filterModel;
    stored.timeBaseSamples = timeBaseSamples;
    stored.yZoom = yZoom;
    stored.showRegisters = showRegisters;
    return true;
}

std::string AudioWindowSettings::FilterModeValue() const
{
    static const char* const kModes[] = {"off", "emulated", "on"};
    // Clamping keeps the index inside the table: a mode of 7 reads as "on", -1 as "off".
    return kModes[std::clamp(filterMode, 0, 2)];
}

std::string AudioWindowSettings::FilterModelValue() const
{
    static const char* const kModels[] = {"auto", "standard", "enhanced"};
    return kModels[std::clamp(filterModel, 0, 2)];
}

const char* AudioWindowSettings::ModelInUseName(int model)
{
    switch (model) {
    case 1: return "A500";
    case 2: return "A1200";
    case 3: return "A500 fixed";
    default: return "none";
    }
}

}  // namespace vsl::ui
