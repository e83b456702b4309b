// A program whose registers say at every instruction what the controllers were: it prints where it was
// loaded and where its counter is (in the GDB test program's words), then counts forever, counting in a
// register and in memory the rounds the joystick's fire button (second port) was down and keeping the
// mouse's and the joystick's counters (JOY0DAT, JOY1DAT) beside it. A replay fed other input than the
// live run's shows another count or other counters.

#include "amiga.h"
#include "serial.h"

enum { kJoy0dat = 0x00A, kJoy1dat = 0x00C };

#define CIAA_PRA (*(volatile u8*)0xBFE001ul)

volatile u32 pressedCounter;
volatile u32 controllersSeen;

extern char _start[];

int main(void)
{
    SerialText("gdbtest: base ");
    SerialHex((u32)_start);
    SerialText(" counter ");
    SerialHex((u32)&pressedCounter);
    SerialText(" bytes ");
    SerialHex((u32)&controllersSeen);
    SerialText("\r\ngdbtest: round 0\r\ngdbtest: round 1\r\n");
    u32 pressed = 0;
    for (;;) {
        // The fire button of the joystick in the second port reads low while it is down.
        if ((CIAA_PRA & 0x80) == 0) ++pressed;
        pressedCounter = pressed;
        controllersSeen = (u32)CUSTOM(kJoy0dat) << 16 | CUSTOM(kJoy1dat);
    }
    return 0;
}
