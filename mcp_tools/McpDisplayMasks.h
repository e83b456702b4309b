#pragma once
// The display masks as the tools read and set them: one mask argument in any accepted form, the
// answer that shows each bitplane, sprite and playfield with the bitplanes that end up drawn, and
// the screen mode the custom registers set up.

#include "emulator/AmigaEmulator.h"
#include "emulator/DebugRecords.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vsl::core {

struct MaskGroupInfo {
    const char* name;
    const char* prefix;
    int items;
    int first;
    uint8_t full;
    uint8_t AmigaEmulator::DisplayMasks::*byte;
};

// Bitplanes, sprites, playfields.
extern const MaskGroupInfo kMaskGroups[3];

// An integer or hex mask, "all", "none", or an array of item indexes; false with the message in error.
bool ParseMaskArg(const nlohmann::json& value, const MaskGroupInfo& group, uint8_t& out, std::string& error);
nlohmann::json DisplayMasksToJson(const AmigaEmulator::DisplayMasks& masks, const AmigaEmulator* emulator);
nlohmann::json ScreenModeToJson(const Custom& custom);

}  // namespace vsl::core
