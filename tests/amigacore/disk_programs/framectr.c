// The program the frame history's tests run: once a frame, when the beam passes line 200, it stirs a
// block of RAM with a xorshift generator and prints its own frame count, a checksum of the block and
// where the beam was when it started printing, and paints the rest of the frame's background in a
// colour taken from the checksum. A replayed frame that differs from the live one in any
// of them prints another line.

#include "amiga.h"
#include "serial.h"

enum { kVposr = 0x004, kSerper = 0x032, kLine = 200, kWords = 64 };

volatile u32 framectrBlock[kWords];

static u32 Beam(void)
{
    return CUSTOM_LONG(kVposr) & 0x1FFFFul;
}

static u32 Line(void)
{
    return Beam() >> 8;
}

int main(void)
{
    u32 seed = 0x2545F491ul;
    // The fastest bit rate: a line a frame must leave within the frame.
    CUSTOM(kSerper) = 1;
    // Nothing else may take the processor away long enough to miss a frame.
    Disable();
    for (u32 frame = 0;; ++frame) {
        while (Line() < kLine) {}
        const u32 beam = Beam();
        u32 sum = 0;
        for (int i = 0; i < kWords; ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            framectrBlock[i] ^= seed + frame;
            sum = ((sum << 1) | (sum >> 31)) ^ framectrBlock[i];
        }
        // The background below the line takes the checksum's colour, so every frame's picture differs.
        CUSTOM(0x180) = (u16)(sum & 0xFFF);
        SerialText("framectr: ");
        SerialHex(frame);
        SerialChar(' ');
        SerialHex(sum);
        SerialChar(' ');
        SerialHex(beam);
        SerialText("\r\n");
        while (Line() >= kLine) {}
    }
    return 0;
}
