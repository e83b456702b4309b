// A program that announces its memory to the debugger through the debug gate at $F0FF60 (D0 the
// function, A0 the argument, D0 the answer): a bitmap and a palette, then refused calls (a record
// without size, an unknown function, the removal of an address never registered). It re-registers
// the bitmap with a new height each round (the entry is replaced, not added), removes the palette in
// round 2 and, after round 3, sleeps. Without the gate it says so and sleeps at once.
//
// Serial lines: "gatetest: bitmap B palette P", then "gatetest: answers A1 A2 A3 A4 A5",
// "gatetest: round N answer A" (N = 0..3), "gatetest: removed A" and "gatetest: done", or
// "gatetest: no gate". All numbers are eight hexadecimal digits.

#include "amiga.h"
#include "serial.h"

struct Resource {
    u32 address;
    u32 size;
    char name[32];
    u16 type, flags, width, height, depth, entries;
    u8 reserved[4];
};

static u16 bitmap[4 * 16];  // 64 x 16 pixels, one plane
static u16 palette[32];

static struct Resource bitmapRecord = {0, sizeof bitmap, "gatetest bitmap", 0, 1, 64, 16, 1, 0, {0}};
static struct Resource paletteRecord = {0, sizeof palette, "gatetest palette", 1, 0, 0, 0, 0, 32, {0}};
static struct Resource emptyRecord = {0x1000, 0, "no size", 0, 0, 0, 0, 0, 0, {0}};

static u32 Gate(u32 function, const void* argument)
{
    register u32 d0 __asm__("d0") = function;
    register const void* a0 __asm__("a0") = argument;
    __asm__ volatile("jsr 0xF0FF60" : "+d"(d0) : "a"(a0) : "memory", "cc");
    return d0;
}

int main(void)
{
    bitmapRecord.address = (u32)bitmap;
    paletteRecord.address = (u32)palette;
    SerialText("gatetest: bitmap ");
    SerialHex((u32)bitmap);
    SerialText(" palette ");
    SerialHex((u32)palette);
    SerialText("\r\n");
    if (*(volatile u16*)0xF0FF60ul != 0xA00E) {
        SerialText("gatetest: no gate\r\n");
        Wait(0);
    }
    const u32 answers[5] = {Gate(1, &bitmapRecord), Gate(1, &paletteRecord), Gate(1, &emptyRecord),
                            Gate(9, &bitmapRecord), Gate(2, (const void*)0x123456ul)};
    SerialText("gatetest: answers");
    for (int i = 0; i < 5; ++i) {
        SerialChar(' ');
        SerialHex(answers[i]);
    }
    SerialText("\r\n");
    for (u16 round = 0; round < 4; ++round) {
        bitmapRecord.height = (u16)(16 + round);
        const u32 answer = Gate(1, &bitmapRecord);
        SerialText("gatetest: round ");
        SerialHex(round);
        SerialText(" answer ");
        SerialHex(answer);
        SerialText("\r\n");
        if (round == 2) {
            SerialText("gatetest: removed ");
            SerialHex(Gate(2, palette));
            SerialText("\r\n");
        }
    }
    SerialText("gatetest: done\r\n");
    Wait(0);
    return 0;
}
