#pragma once
// One of Paula's four voices as the tracker's lamps show it: a flash that jumps to 1 when the voice
// starts a new sample while it plays with a volume above 0 and fades by 0.7 with each demo frame, and
// a level from 0 to 1 (the voice's loudness when the core traces its samples, else its volume / 64).
// Plain values; the session updates them from the machine's Paula state once a demo frame.

#include "core/debug/AudioRecords.h"

#include <array>
#include <cstdint>

namespace vsl::core {

struct ZevrokVoiceMeter {
    float flash = 0, level = 0;
    bool operator==(const ZevrokVoiceMeter&) const = default;

    // What the lamp shows: the flash, or 0.6 of the level, whichever is more.
    float Lit() const { return flash > 0.6f * level ? flash : 0.6f * level; }

    // One demo frame of all four meters from a Paula snapshot; location holds each voice's sample
    // location as last seen and is updated.
    static void Advance(std::array<ZevrokVoiceMeter, 4>& meters, std::array<uint32_t, 4>& location,
                        const PaulaStateSnapshot& paula);
};

}  // namespace vsl::core
