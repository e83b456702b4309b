// A program that changes the picture and RAM at every count: it prints where it was loaded and where
// its counter is (in the GDB test program's words), then counts forever, writing each count to the
// background colour (COLOR00, so the picture the beam draws changes along the lines) and to a byte of
// a 32 KiB buffer that moves through its eight 4 KiB pages. A return to a place that brought back a
// stale picture or a stale page shows other colours or other bytes than the live run had there.

#include "amiga.h"
#include "serial.h"

enum { kColor00 = 0x180, kPageBytes = 4096, kPages = 8 };

volatile u32 paintCounter;
volatile u8 paintPages[kPages * kPageBytes];

extern char _start[];

int main(void)
{
    SerialText("gdbtest: base ");
    SerialHex((u32)_start);
    SerialText(" counter ");
    SerialHex((u32)&paintCounter);
    SerialText(" bytes ");
    SerialHex((u32)paintPages);
    // The GDB tests wait for two rounds before they begin; the counting is all one round after that.
    SerialText("\r\ngdbtest: round 0\r\ngdbtest: round 1\r\n");
    for (u32 count = 0;; ++count) {
        paintCounter = count;
        *(volatile u16*)(0xDFF000ul + kColor00) = (u16)(count & 0xFFF);
        paintPages[(count * (kPageBytes + 13)) % (kPages * kPageBytes)] = (u8)count;
    }
    return 0;
}
