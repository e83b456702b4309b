// The program the scenario tests run: once a frame, when the beam passes line 200, it reads the
// joystick in the second port (its direction counters and the fire button) and the byte the keyboard
// sent, if any, answering the keyboard's handshake; it prints the frame, the joystick word, the fire
// button, the last key and how many keys came on the serial port, and paints the rest of the frame in
// a colour made of them, so every frame's picture shows the input it read.

#include "amiga.h"
#include "serial.h"

enum { kVposr = 0x004, kJoy1dat = 0x00C, kSerper = 0x032, kColor0 = 0x180, kLine = 200 };

#define CIAA_PRA (*(volatile u8*)0xBFE001ul)
#define CIAA_SDR (*(volatile u8*)0xBFEC01ul)
#define CIAA_ICR (*(volatile u8*)0xBFED01ul)
#define CIAA_CRA (*(volatile u8*)0xBFEE01ul)

static u32 Line(void)
{
    return (CUSTOM_LONG(kVposr) & 0x1FFFFul) >> 8;
}

int main(void)
{
    u32 key = 0, keys = 0;
    CUSTOM(kSerper) = 1;
    // The keyboard is read here, not by the system's handler.
    Disable();
    for (u32 frame = 0;; ++frame) {
        while (Line() < kLine) {}
        const u32 joy = CUSTOM(kJoy1dat);
        const u32 fire = (CIAA_PRA & 0x80) ? 0 : 1;
        if (CIAA_ICR & 0x08) {
            // The keyboard shifts out the code rotated left by one, active low.
            const u32 rotated = (u8)~CIAA_SDR;
            key = ((rotated >> 1) | (rotated << 7)) & 0xFF;
            ++keys;
            // The handshake: the serial line driven low for more than 75 microseconds.
            CIAA_CRA |= 0x40;
            const u32 from = Line();
            while (Line() < from + 3) {}
            CIAA_CRA &= (u8)~0x40;
        }
        CUSTOM(kColor0) = (u16)((joy * 0x111 + fire * 0xF00 + key * 0x035 + keys * 0x101) & 0xFFF);
        SerialText("inputecho: ");
        SerialHex(frame);
        SerialChar(' ');
        SerialHex(joy);
        SerialChar(' ');
        SerialHex(fire);
        SerialChar(' ');
        SerialHex(key);
        SerialChar(' ');
        SerialHex(keys);
        SerialText("\r\n");
        while (Line() >= kLine) {}
    }
    return 0;
}
