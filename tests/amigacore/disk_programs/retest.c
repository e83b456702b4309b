// The program the reverse-engineering tools' test runs: with task switching off it asks Exec how much
// chip memory is free and how big its largest piece is, looks up dos.library's resident tag by name,
// sets a cold-capture vector and a kick-tag list of its own (with the checksum Exec computes over it),
// prints all of that and where it was loaded on the serial port, and then spins, so that nothing else
// in the machine allocates or frees memory while the test compares the tools' answers with the line.

#include "amiga.h"
#include "serial.h"

#define MEMF_LARGEST 0x20000ul

// A resident tag as Exec lays it out: 26 bytes, word-aligned.
struct __attribute__((packed, aligned(2))) RomTag {
    u16 matchWord;
    const struct RomTag* matchTag;
    const void* endSkip;
    u8 flags, version, type;
    signed char priority;
    const char* name;
    const char* idString;
    const void* init;
};

extern char _start[];

static const char kTagName[] = "retest.resident";
static const char kTagId[] = "retest 1.0 (19.12.2026)";

__attribute__((noinline)) static void ColdEntry(void)
{
    __asm__ volatile("jmp (%a5)");
}

static const struct RomTag kTag = {0x4AFC, &kTag, &kTag + 1, 0, 1, 0, -5, kTagName, kTagId, 0};
static const void* kKickTags[2] = {&kTag, 0};

// The byte the test pokes between two snapshots; nothing in the program touches it.
volatile u8 retestPoke[16];

static void Field(const char* name, u32 value)
{
    SerialText(name);
    SerialHex(value);
}

int main(void)
{
    Forbid();
    u8* exec = (u8*)SysBase;
    *(const void**)(exec + 42) = (const void*)ColdEntry;  // ColdCapture
    *(const void**)(exec + 550) = kKickTags;              // KickTagPtr
    *(u32*)(exec + 554) = SumKickData();                  // KickCheckSum
    const u32 chip = AvailMem(MEMF_CHIP);
    const u32 largest = AvailMem(MEMF_CHIP | MEMF_LARGEST);
    const void* resident = FindResident("dos.library");
    Field("retest: exec ", (u32)SysBase);
    Field(" chip ", chip);
    Field(" largest ", largest);
    Field(" resident ", (u32)resident);
    Field(" cold ", *(const u32*)(exec + 42));
    Field(" kicktag ", *(const u32*)(exec + 550));
    Field(" kicksum ", *(const u32*)(exec + 554));
    Field(" base ", (u32)_start);
    Field(" poke ", (u32)retestPoke);
    SerialText("\r\n");
    for (;;) {}
    return 0;
}
