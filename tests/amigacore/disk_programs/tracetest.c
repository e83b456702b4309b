// The program the debugger's analysis tests watch. It prints where it was loaded, its task and the
// addresses of its two variables, then waits for the test to raise `goFlag`. Each round then opens
// dos.library, allocates 2108 bytes of chip memory and builds a one-pattern "M.K." module in them,
// stores a marker through StoreMarker, opens DF0:tracetest-input and prints "tracetest: round <n>
// module <address> file <handle>". A round whose number has bit 7 set draws instead: it fills the
// rectangle (32,24)-(95,33) of the Workbench screen with pen 1 through graphics.library and prints
// "tracetest: drew <n> screen <address>". A round with bit 6 set writes DF0:tracetest-output, 3000
// bytes with byte i = (i * 5 + round) & 255, and prints "tracetest: wrote <n> file <handle>".

#include "amiga.h"
#include "serial.h"

volatile u32 goFlag;
volatile u32 markerValue;

extern char _start[];

__attribute__((noinline)) void StoreMarker(u32 value)
{
    markerValue = value;
}

static void BuildModule(u8* module)
{
    const char* title = "vislanto trace";
    for (int i = 0; title[i]; ++i) module[i] = (u8)title[i];
    for (int k = 0; k < 31; ++k) module[45 + 30 * k] = 64;
    module[950] = 1;  // one position in the song, pattern 0
    module[1080] = 'M';
    module[1081] = '.';
    module[1082] = 'K';
    module[1083] = '.';
}

static void DrawRound(u32 round)
{
    GfxBase = OpenLibrary("graphics.library", 0);
    IntuitionBase = OpenLibrary("intuition.library", 0);
    void* screen = (GfxBase && IntuitionBase) ? LockPubScreen(0) : 0;
    if (screen) {
        SetAPen(SCREEN_RASTPORT(screen), 1);
        RectFill(SCREEN_RASTPORT(screen), 32, 24, 95, 33);
    }
    SerialText("tracetest: drew ");
    SerialHex(round);
    SerialText(" screen ");
    SerialHex((u32)screen);
    SerialText("\r\n");
}

static void WriteRound(u32 round)
{
    static u8 bytes[3000];
    for (u32 i = 0; i < sizeof bytes; ++i) bytes[i] = (u8)(i * 5 + round);
    DOSBase = OpenLibrary("dos.library", 0);
    const u32 file = DOSBase ? Open("DF0:tracetest-output", MODE_NEWFILE) : 0;
    if (file) {
        Write(file, bytes, sizeof bytes);
        Close(file);
    }
    SerialText("tracetest: wrote ");
    SerialHex(round);
    SerialText(" file ");
    SerialHex(file);
    SerialText("\r\n");
}

int main(void)
{
    SerialText("tracetest: base ");
    SerialHex((u32)_start);
    SerialText(" task ");
    SerialHex((u32)FindTask(0));
    SerialText(" go ");
    SerialHex((u32)&goFlag);
    SerialText(" marker ");
    SerialHex((u32)&markerValue);
    SerialText("\r\n");
    for (u32 round = 0;;) {
        while (goFlag == round) {}
        round = goFlag;
        if (round & 0x80) {
            DrawRound(round);
            continue;
        }
        if (round & 0x40) {
            WriteRound(round);
            continue;
        }
        DOSBase = OpenLibrary("dos.library", 0);
        u8* module = AllocMem(2108, MEMF_CHIP | MEMF_CLEAR);
        if (module) BuildModule(module);
        StoreMarker(0x5EED0000 + round);
        const u32 file = Open("DF0:tracetest-input", MODE_OLDFILE);
        SerialText("tracetest: round ");
        SerialHex(round);
        SerialText(" module ");
        SerialHex((u32)module);
        SerialText(" file ");
        SerialHex(file);
        SerialText("\r\n");
        if (file) Close(file);
    }
}
