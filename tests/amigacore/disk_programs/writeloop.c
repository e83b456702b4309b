// The program a host folder's startup-sequence runs for the session tests: it says "write loop: start"
// on the serial port, then once a second (dos.library's Delay of 50 ticks) writes its round number
// into DH0:Tick and says how that went: "write loop: <n> wrote", or "write loop: <n> refused <code>"
// with the AmigaDOS error code (214 for a write-protected volume). It runs until the machine stops, so
// a machine saved and restored goes on counting where it was, and a machine booted afresh starts again.

#include "amiga.h"

int main(void)
{
    DOSBase = OpenLibrary("dos.library", 0);
    if (!DOSBase) return 20;
    PROCESS_WINDOW_PTR(FindTask(0)) = -1;  // a refused write is an error code, not a requester
    KPrintF("write loop: start\n");
    for (u32 round = 1;; ++round) {
        Delay(50);
        char text[12];
        int length = 0;
        char digits[12];
        int count = 0;
        u32 value = round;
        do {
            digits[count++] = (char)('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) text[length++] = digits[--count];
        text[length++] = '\n';
        const u32 file = Open("DH0:Tick", MODE_NEWFILE);
        if (!file) {
            KPrintF("write loop: %lu refused %ld\n", round, IoErr());
            continue;
        }
        Write(file, text, length);
        Close(file);
        KPrintF("write loop: %lu wrote\n", round);
    }
    return 0;
}
