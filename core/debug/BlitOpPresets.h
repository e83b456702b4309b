#pragma once
// The blitter operations the debugger names: a name, the two control words and what the operation
// does. The Blitter Minterm window offers them as buttons; the blit logs, the console and the tools
// name a blit by the same words, so every face calls one blit by one name.
//
// The fill presets follow BLTCON1's bits: IFE (bit 3) is the inclusive fill and EFE (bit 4) the
// exclusive one, and the blitter fills only in descending mode (DESC, bit 1), so "fill" is $000A
// and "xfill" $0012.

#include <cstdint>
#include <span>

namespace vsl::core {

struct BlitOpPreset {
    const char* name;
    uint16_t bltcon0;
    uint16_t bltcon1;
    const char* description;
    bool namesBlits;  // a blit with exactly these words is called by this name
};

class BlitOpPresets {
public:
    // In button order: "clear", "copy", "fill", "xfill", "mask", "cookie", "bob".
    static std::span<const BlitOpPreset> All();
    // The name of a blit with these words: "line" in line mode, a preset's name for its exact words,
    // else null.
    static const char* NameOf(uint16_t bltcon0, uint16_t bltcon1);
};

}  // namespace vsl::core
