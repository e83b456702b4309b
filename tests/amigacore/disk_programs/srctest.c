// The program the source-level walk stops in (built with debug information). It prints its base and
// the count of its loop, waits until the debugger sets srcGo, runs the loop that many times (the
// marked line stores once a round), lets three frames pass, then recurses from main through Descend
// into Leaf, which an always-inlined helper is part of and which multiplies through libgcc, forever.

#include "amiga.h"
#include "serial.h"

#define SRC_COUNT 37

volatile u32 srcGo;
volatile u32 srcSink;

extern char _start[];

// Returns once the beam has passed line 32 this many times, so the frames before are complete.
static void WaitFrames(u32 frames)
{
    while (frames-- > 0) {
        while ((CUSTOM(0x006) >> 8) != 32) {}
        while ((CUSTOM(0x006) >> 8) == 32) {}
    }
}

static inline __attribute__((always_inline)) void Accumulate(u32 value)
{
    srcSink += value;  // INLINED LINE
}

__attribute__((noinline)) void Leaf(u32 depth)
{
    Accumulate(depth * 3 + 1);
    srcSink ^= 0x55;
    // A 32-bit product is libgcc's __mulsi3 on the 68000: code without call-frame information.
    srcSink = srcSink * (srcGo + depth);
}

__attribute__((noinline)) u32 Descend(u32 depth)
{
    if (depth == 0) {
        Leaf(depth);
        return 1;
    }
    const u32 below = Descend(depth - 1);
    srcSink += below;
    return below + depth;
}

int main(void)
{
    SerialText("srctest: base ");
    SerialHex((u32)_start);
    SerialText(" count ");
    SerialHex(SRC_COUNT);
    SerialText("\r\n");
    while (srcGo == 0) {}
    for (u32 round = 0; round < SRC_COUNT; ++round) {
        srcSink = round;  // COUNTED LINE
    }
    SerialText("srctest: loop done\r\n");
    WaitFrames(3);
    for (;;) Descend(3);
    return 0;
}
