// The program a GDB session attaches to (built with debug information): it prints where it was loaded
// and where its two globals are, then counts forever. Each round Tick stores round * 2 + 1 in
// gdbCounter, which the session watches; gdbBytes holds eight known bytes the session dumps.

#include "amiga.h"
#include "serial.h"

volatile u32 gdbCounter;
volatile u8 gdbBytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

extern char _start[];

void Tick(u32 round)
{
    gdbCounter = round * 2 + 1;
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
    for (u32 round = 0;; ++round) {
        Tick(round);
        SerialText("gdbtest: round ");
        SerialHex(round);
        SerialText("\r\n");
    }
    return 0;
}
