#pragma once
// The debugger's switches that take the picture apart: the palette shown in place of the picture,
// fine horizontal scroll switched off, copper writes (all of them, or those to chosen bitplane
// pointers) dropped on a band of lines, and blitter destination writes kept from chip RAM. They hold
// over new machines; only what the machine shows or writes changes, never what it runs.

#include <cstdint>

namespace vsl::builtin {

struct DisplayOptions {
    bool paletteVis = false;
    bool fineScroll = true;
    bool copperBlock = false;
    int copperFirst = 52, copperLast = 308;  // frame lines, inclusive
    uint8_t bplptrPlanes = 0;                // bit n: BPL(n+1)PT (BPL7PT and BPL8PT on the AGA chips)
    int bplptrFirst = 52, bplptrLast = 308;
    bool blitterWrites = true;

    // Whether a copper MOVE to this register, on this line of the frame, is dropped.
    bool DropsCopperWrite(uint32_t offset, int line) const
    {
        if (copperBlock && line >= copperFirst && line <= copperLast) return true;
        if (offset < 0x0E0 || offset >= 0x100) return false;
        const int plane = static_cast<int>(offset - 0x0E0) / 4;
        return ((bplptrPlanes >> plane) & 1) != 0 && line >= bplptrFirst && line <= bplptrLast;
    }
};

}  // namespace vsl::builtin
