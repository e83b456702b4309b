// The test program a disk's startup-sequence runs: draws a known picture over the whole Workbench
// screen (the shell's window included) through graphics.library, prints a line through
// the debug output (RawDoFmt into RawPutChar) and one straight to the serial port, plays a square wave
// through audio DMA for a counted number of blocks, writes a file through dos.library, and says so on
// the serial port. Then it waits forever, so the picture stays.
//
// The picture, in the screen's pixels: the screen's colours 0-2 set to blue, yellow and green; blue
// everywhere, a yellow rectangle from (80,40) to (559,215), a green one inside it from (200,100) to
// (439,155).
// The sound: 16 samples (eight at +100, eight at -100) at period 254 on channel 0 at full volume,
// 873 blocks: 3546895 / 254 / 16 = 872.8 Hz for 873 x 16 x 254 / 3546895 = 1.0003 s.
// The file: DF0:Made, 3000 bytes, byte i = (i * 7 + 3) & 255.

#include "amiga.h"

enum {
    kSerdatr = 0x018,
    kSerdat = 0x030,
    kDmacon = 0x096,
    kIntena = 0x09A,
    kIntreq = 0x09C,
    kIntreqr = 0x01E,
    kAud0lc = 0x0A0,
    kAud0len = 0x0A4,
    kAud0per = 0x0A6,
    kAud0vol = 0x0A8
};

static void SerialLine(const char* text)
{
    for (; *text; ++text) {
        while (!(CUSTOM(kSerdatr) & 0x2000)) {}
        CUSTOM(kSerdat) = (u16)(0x100 | (u8)*text);  // with its stop bit
    }
}

static int Draw(void)
{
    void* screen = LockPubScreen(0);
    if (!screen) return 0;
    void* viewPort = SCREEN_VIEWPORT(screen);
    void* rastPort = SCREEN_RASTPORT(screen);
    SetRGB4(viewPort, 0, 0, 0, 15);
    SetRGB4(viewPort, 1, 15, 15, 0);
    SetRGB4(viewPort, 2, 0, 15, 0);
    SetAPen(rastPort, 0);
    RectFill(rastPort, 0, 0, SCREEN_WIDTH(screen) - 1, SCREEN_HEIGHT(screen) - 1);
    SetAPen(rastPort, 1);
    RectFill(rastPort, 80, 40, 559, 215);
    SetAPen(rastPort, 2);
    RectFill(rastPort, 200, 100, 439, 155);
    return 1;
}

static void PlayTone(void)
{
    signed char* sample = AllocMem(16, MEMF_CHIP | MEMF_CLEAR);
    if (!sample) return;
    for (int i = 0; i < 16; ++i) sample[i] = i < 8 ? 100 : -100;
    // The blocks are counted here with the system's interrupts off, so none is missed.
    Disable();
    CUSTOM(kIntena) = 0x0080;
    CUSTOM_LONG(kAud0lc) = (u32)sample;
    CUSTOM(kAud0len) = 8;
    CUSTOM(kAud0per) = 254;
    CUSTOM(kAud0vol) = 64;
    CUSTOM(kIntreq) = 0x0080;
    CUSTOM(kDmacon) = 0x8201;
    // Each block raises the interrupt as it starts: the 874th marks the end of the 873rd.
    for (int blocks = 0; blocks < 874;) {
        if (CUSTOM(kIntreqr) & 0x0080) {
            CUSTOM(kIntreq) = 0x0080;
            ++blocks;
        }
    }
    CUSTOM(kDmacon) = 0x0001;
    CUSTOM(kAud0vol) = 0;
    Enable();
}

static int WriteFile(void)
{
    static u8 bytes[3000];
    for (int i = 0; i < 3000; ++i) bytes[i] = (u8)(i * 7 + 3);
    const u32 file = Open("DF0:Made", MODE_NEWFILE);
    if (!file) return 0;
    const long written = Write(file, bytes, sizeof bytes);
    Close(file);
    return written == (long)sizeof bytes;
}

int main(void)
{
    DOSBase = OpenLibrary("dos.library", 0);
    GfxBase = OpenLibrary("graphics.library", 0);
    IntuitionBase = OpenLibrary("intuition.library", 0);
    if (!DOSBase || !GfxBase || !IntuitionBase) {
        SerialLine("Vislanto test: a library did not open\n");
        return 20;
    }
    if (!Draw()) {
        SerialLine("Vislanto test: no screen to draw on\n");
        return 20;
    }
    KPrintF("Vislanto test: drew %ld rectangles\n", 3l);
    SerialLine("Vislanto test: picture drawn\n");
    PlayTone();
    SerialLine("Vislanto test: tone played\n");
    SerialLine(WriteFile() ? "Vislanto test: file written\n" : "Vislanto test: the file was not written\n");
    Wait(0);
    return 0;
}
