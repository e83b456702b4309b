// The program a GDB session walks backwards and forwards through while its serial output is kept (built
// with debug information): it prints where it was loaded and where its two globals are in the GDB test
// program's words, then one round a frame, each stored in gdbCounter by Tick and printed, and after the
// last round Done says so. Its whole output is known: a walk that ends with Done's line must leave it
// as one plain run does.

#include "amiga.h"
#include "serial.h"

enum { kVposr = 0x004, kRoundLine = 200, kRounds = 300 };

volatile u32 gdbCounter;
volatile u8 gdbBytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

extern char _start[];

static u32 Line(void)
{
    return (CUSTOM_LONG(kVposr) >> 8) & 0x1FFul;
}

__attribute__((noinline)) void Tick(u32 round)
{
    gdbCounter = round * 2 + 1;
}

__attribute__((noinline)) void Done(void)
{
    SerialText("gdbtest: done\r\n");
}

int main(void)
{
    SerialText("gdbtest: base ");
    SerialHex((u32)_start);
    SerialText(" counter ");
    SerialHex((u32)&gdbCounter);
    SerialText(" bytes ");
    SerialHex((u32)gdbBytes);
    SerialText("\r\n");
    for (u32 round = 0; round < kRounds; ++round) {
        Tick(round);
        SerialText("gdbtest: round ");
        SerialHex(round);
        SerialText("\r\n");
        // On to the next frame.
        while (Line() < kRoundLine) {}
        while (Line() >= kRoundLine) {}
    }
    Done();
    for (;;) {}
    return 0;
}
