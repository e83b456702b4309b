// The program the reverse-engineering tools' test runs: with task switching off it asks Exec how much
// chip memory is free and how big its largest piece is, looks up dos.library's resident tag by name,
// sets a cold-capture vector and a kick-tag list of its own (with the checksum Exec computes over it),
// prints all of that and where it was loaded on the serial port, and then spins, so that nothing else
// in the machine allocates or frees memory while the test compares the tools' answers with the line.
// With the debugger's gate present it first registers a picture and a palette there.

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

// The four Exec calls only this program makes, with their register arguments (a6 = SysBase); d0, d1,
// a0 and a1 are scratch across them.
static u32 AvailMem(u32 requirements)
{
    register u32 d0 __asm__("d0");
    register u32 d1 __asm__("d1") = requirements;
    register void* a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -216(%%a6)" : "=d"(d0), "+d"(d1) : "a"(a6) : "a0", "a1", "memory", "cc");
    return d0;
}

static const void* FindResident(const char* name)
{
    register const void* d0 __asm__("d0");
    register const char* a1 __asm__("a1") = name;
    register void* a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -96(%%a6)" : "=d"(d0), "+a"(a1) : "a"(a6) : "d1", "a0", "memory", "cc");
    return d0;
}

static u32 SumKickData(void)
{
    register u32 d0 __asm__("d0");
    register void* a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -612(%%a6)" : "=d"(d0) : "a"(a6) : "d1", "a0", "a1", "memory", "cc");
    return d0;
}

static void Forbid(void)
{
    register void* a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -132(%%a6)" : : "a"(a6) : "d0", "d1", "a0", "a1", "memory", "cc");
}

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

// What it registers with the debugger's gate when the machine has one: a HAM picture and a palette.
struct Resource {
    u32 address;
    u32 size;
    char name[32];
    u16 type, flags, width, height, depth, entries;
    u8 reserved[4];
};
static u16 picture[512];
static u16 colours[32];
static struct Resource pictureRecord = {0, sizeof picture, "retest picture", 0, 5, 320, 200, 6, 0, {0}};
static struct Resource paletteRecord = {0, sizeof colours, "retest palette", 1, 0, 0, 0, 0, 32, {0}};

static u32 Gate(u32 function, const void* argument)
{
    register u32 d0 __asm__("d0") = function;
    register const void* a0 __asm__("a0") = argument;
    __asm__ volatile("jsr 0xF0FF60" : "+d"(d0) : "a"(a0) : "memory", "cc");
    return d0;
}

static void Field(const char* name, u32 value)
{
    SerialText(name);
    SerialHex(value);
}

int main(void)
{
    u32 registered = 0;
    if (*(volatile u16*)0xF0FF60ul == 0xA00E) {
        pictureRecord.address = (u32)picture;
        paletteRecord.address = (u32)colours;
        registered = (Gate(1, &pictureRecord) == 0) + (Gate(1, &paletteRecord) == 0);
    }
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
    Field(" negsize ", *(const u16*)(exec + 16));  // lib_NegSize
    Field(" base ", (u32)_start);
    Field(" poke ", (u32)retestPoke);
    Field(" registered ", registered);
    Field(" picture ", (u32)picture);
    SerialText("\r\n");
    for (;;) {}
    return 0;
}
