// The program the debugger tests stop and step: it prints where it was loaded, then counts forever.
// Each round computes a value, stores it in a global the tests watch, hands the round and the value to
// Checkpoint (which holds them in D0 and D1 at CheckpointReached), hands the round modulo 3 to Select
// (D0 at its first instruction), prints a numbered line straight to the serial port and, every fourth
// round, a line through the debug output (KPrintF). The lines let a test see that a stop lost or
// repeated nothing.

#include "amiga.h"
#include "serial.h"

void Checkpoint(u32 round, u32 value);
void Select(u32 selector);

volatile u32 watchedValue;

// A value the tests can recompute: round * 3 + 7, folded with the round's square.
static u32 Compute(u32 round)
{
    return round * 3 + 7 + ((round * round) & 0xFF) * 0x10000;
}

extern char _start[];

int main(void)
{
    SerialText("debugtest: base ");
    SerialHex((u32)_start);
    SerialText(" data ");
    SerialHex((u32)&watchedValue);
    SerialText("\r\n");
    // The selector is the round modulo 3, counted (a 68000 divides through a library call).
    u32 selector = 0;
    for (u32 round = 0;; ++round) {
        const u32 value = Compute(round);
        watchedValue = value;
        Checkpoint(round, value);
        Select(selector);
        selector = selector == 2 ? 0 : selector + 1;
        SerialText("debugtest: round ");
        SerialHex(round);
        SerialText(" value ");
        SerialHex(value);
        SerialText("\r\n");
        if ((round & 3) == 0) KPrintF("debugtest kprintf %ld\n", round);
    }
    return 0;
}
