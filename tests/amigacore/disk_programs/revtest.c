// The program reverse execution walks back through (built with debug information): it prints where it
// was loaded and where its counter is (in the GDB test program's words), then twice a frame, once the
// beam is past line 100 and again past line 250, recurses through Depth down to Mark, which counts the
// marks and says which of the frame's two this one is. A breakpoint in Mark is hit twice a frame, so
// three hits in a row that begin with a frame's first mark cross the frame's end.

#include "amiga.h"
#include "serial.h"

enum { kVposr = 0x004, kFirstLine = 100, kSecondLine = 250 };

volatile u32 revCount;
volatile u32 revPlace;
volatile u32 revSink;

extern char _start[];

static u32 Line(void)
{
    return (CUSTOM_LONG(kVposr) >> 8) & 0x1FFul;
}

__attribute__((noinline)) void Mark(u32 place)
{
    revPlace = place;
    revCount = revCount + 1;  // MARK LINE
}

__attribute__((noinline)) u32 Depth(u32 level, u32 place)
{
    if (level == 0) {
        Mark(place);
        return 1;
    }
    const u32 below = Depth(level - 1, place);
    revSink += below;
    return below + level;
}

int main(void)
{
    SerialText("gdbtest: base ");
    SerialHex((u32)_start);
    SerialText(" counter ");
    SerialHex((u32)&revCount);
    SerialText(" bytes ");
    SerialHex((u32)&revPlace);
    SerialText("\r\ngdbtest: round 0\r\ngdbtest: round 1\r\n");
    for (;;) {
        while (Line() < kFirstLine || Line() >= kSecondLine) {}
        Depth(3, 0);
        while (Line() < kSecondLine) {}
        Depth(3, 1);
        // On into the next frame.
        while (Line() >= kSecondLine) {}
    }
    return 0;
}
