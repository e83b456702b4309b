#include "core/debug/BlitOpPresets.h"

#include <iterator>

namespace vsl::core {

namespace {

constexpr BlitOpPreset kBlitOpPresets[] = {
    {"clear", 0x0100, 0x0000, "D = 0 (zero-fill the destination)", true},
    {"copy", 0x09F0, 0x0000, "D = A (straight copy of source A)", true},
    {"fill", 0x09F0, 0x000A, "Area fill (inclusive) of A", true},
    {"xfill", 0x09F0, 0x0012, "Area fill (exclusive) of A", true},
    {"mask", 0x0DC0, 0x0000, "D = A AND B (mask A through B)", true},
    // The cookie-cut is a button only: the blit lists keep calling its words by no name.
    {"cookie", 0x0FCA, 0x0000,
     "D = A\xC2\xB7"
     "B + !A\xC2\xB7"
     "C (cookie-cut bob)",
     false},
    {"bob", 0x0FEA, 0x0000, "Blit a masked bob over a background", true},
};

}  // namespace

std::span<const BlitOpPreset> BlitOpPresets::All()
{
    return {kBlitOpPresets, std::size(kBlitOpPresets)};
}

const char* BlitOpPresets::NameOf(uint16_t bltcon0, uint16_t bltcon1)
{
    if ((bltcon1 & 1) != 0) return "line";
    for (const BlitOpPreset& preset : kBlitOpPresets) {
        if (preset.namesBlits && preset.bltcon0 == bltcon0 && preset.bltcon1 == bltcon1) return preset.name;
    }
    return nullptr;
}

}  // namespace vsl::core
