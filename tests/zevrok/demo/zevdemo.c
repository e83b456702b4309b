// The tracker's test demo: a minimal player that keeps a tracker block ("ZEVB", version 4) in its
// memory, plays the key table in its arena the way a demo's player does, and says on the serial
// port what it played each frame.
//
// Once a frame, from beam line 150 (away from the frame's ends, so a reader between frames never sees
// half an update), it advances its song frame (eight frames a row, 48 rows, then the song loops back
// to row 0), switches its groups (0 always; 1 from frame 30; 2 except in frames 100-149), brings
// every track of an enabled group to its value at the position, fires the event keys the position
// reaches, and writes all of it into the block; once a debugger has asked for it, it also shows the
// colour track ("sky") as the background colour (COLOR00, its top four bits a channel) for the rest of
// the frame. Then it prints
//   "zevdemo: F ffff R rrrr X xxxx G gggggggg V v0 v1 v2 v3 N nnnn E tttt/rrrr/ffff S llll T tttttttt"
// (hex; E only on a frame that fired an event; S and T only on a frame that painted its sky: the beam
// line just after the colour was written, and CIA-A's time-of-day count, the frame's number by the
// vertical blanks). A frame it misses (the system holds the processor over the first 150 lines of about
// one frame in six) prints nothing and shows no sky. Before a frame it takes up what a debugger wrote:
// a new push generation (the arena holds a new key table: "zevdemo: took generation gggg") and a
// reseat request (new music in its buffer: it restarts the song at the row asked for, "zevdemo:
// reseat row rrrr music dddddddd error e", the digest read from the music). At the start it prints
// where the block is,
//   "zevdemo: block bbbbbbbb map mmmmmmmm gate g"
// after registering the block (type 4) and a profile block (type 3) through the debug gate when the
// machine has one; without the gate a debugger finds the block by its magic.
//
// Its song's music is one voice: on rows 4, 8 and 12 Paula's voice 0 starts sample 1 (a square wave in
// chip memory, each note from the other of two copies of it, so that each note starts at a new sample
// location) at period 428 and full volume, and from row 16 on the voice is
// quiet until the song comes round again. It says so when it does,
//   "zevdemo: voice 0 plays sample 1 at row rrrr from llllllll" and "zevdemo: voice 0 quiet at row rrrr"
// (hex; the location is the AUD0LC it wrote). Its cut 0 is ready on frame 10 and made on frame 18 of
// the first time through the song: "zevdemo: cut 0000 ready at row 0002 frame 000A" and "zevdemo: cut
// 0000 made at row 0003 frame 0012".
//
// The profile block ("PRF1") counts the frames in windows of 25 and measures, in beam lines, the
// section "play" (the frame's evaluation) each frame; a second section, "idle", is never run. When a
// window completes it prints what the block then holds for it,
//   "zevdemo: P T tttttttt F ffff R rrrr L llll N nnnn A aaaa X xxxx C cccccccc"
// (hex: total frames rendered, last window's fields and rendered frames, play's last lines, minimum,
// average, maximum and count in that window).
//
// The 68000 has no 32-bit multiply or divide: the few products and quotients are done here in 16-bit
// pieces, so that the program calls nothing outside itself.

#include "amiga.h"
#include "serial.h"

typedef long s32;

enum { kTracks = 4, kRows = 48, kFramesPerRow = 8, kSongFrames = kRows * kFramesPerRow };

struct Block {
    char magic[4];
    u16 version, tracks;
    u32 manifest;
    u16 row, frac, frame, clock;
    u32 groups;
    u16 generation, seen, firedCount;
    u32 values, arena, arenaBytes;
    u16 fired[16][3];
    u16 cutCount;
    u32 cutTable;
    u16 reseat, reseatSeen, reseatRow, reseatError;
    u32 music, musicBytes, memmap;
    u16 shownPart, loadedPart;
    u32 partNames;
    u16 flags, fps;
    u32 tags;
};
_Static_assert(sizeof(struct Block) == 180, "the block's header is 180 bytes");
_Static_assert(__builtin_offsetof(struct Block, values) == 30, "values at 30");
_Static_assert(__builtin_offsetof(struct Block, fired) == 42, "fired ring at 42");
_Static_assert(__builtin_offsetof(struct Block, memmap) == 160, "memory map at 160");
_Static_assert(__builtin_offsetof(struct Block, tags) == 176, "tags at 176");

struct Key {
    u16 row;
    u8 interp, frac;
    u32 value;
};
struct Track {
    u16 first, count;
    u8 type, group;
    u16 unused;
    u32 fallback;
};
struct Table {
    char magic[4];
    u16 version, tracks;
    u32 manifest, songDigest;
    u16 rows, keys, spans, frames;
    u32 trackTable, keyTable, spanTable, mainDigest;
    struct Track track[kTracks];
    struct Key key[16];
    u16 span[4];
};

struct MapEntry {
    u32 address, size;
    u16 owner;
    u8 kind, flags;
    char name[20];
};
struct Map {
    char magic[4];
    u16 version, entrySize, capacity, count, peak, dropped, generation, reserved;
    u32 changes;
    struct MapEntry entry[4];
};

struct Resource {
    u32 address, size;
    char name[32];
    u16 type, flags, width, height, depth, entries;
    u8 reserved[4];
};

static struct Block block;
static u32 values[kTracks];
static struct Table arena;
static struct Map map;
struct ProfileFrames {
    u8 unread[10];
    u16 rendered, worstGap, lastFields, lastRendered, lastDropped, lastWorstGap;
    u32 totalRendered, totalDropped;
};
struct ProfileSection {
    u32 name, next;
    u8 unread[6];
    u32 windowTotal, windowCount;
    u16 windowMin, windowMax, lastMin, lastAvg, lastMax;
    u32 lastCount;
    u16 lastLines;
};
struct Profile {
    char magic[4];
    u16 version, windowFields, linesPer2Fields, timing;
    u32 frames, first;
};
_Static_assert(sizeof(struct Profile) == 20, "the profile header is 20 bytes");
_Static_assert(sizeof(struct ProfileFrames) == 30, "the frame counters are 30 bytes");
_Static_assert(sizeof(struct ProfileSection) == 38, "a section record is 38 bytes");
_Static_assert(__builtin_offsetof(struct ProfileSection, lastLines) == 36, "last lines at 36");

enum { kProfileWindow = 25 };
static struct Profile profile;
static struct ProfileFrames profileFrames;
static struct ProfileSection profileSections[2];
static char playName[] = "play";
static char idleName[] = "idle";
// The cut table: cut 0 is ready on row 2 (frame 10) and made on row 3 (frame 18), each entry written
// when the song first reaches it; cut 1 is never made.
static u16 cuts[2][4] = {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
// The reader takes tables at even addresses only.
static char partNames[256] __attribute__((aligned(2))) = "intro\0main";
static char tagName[] = "sky colour";
// The program that owns the map's entries: its letter, its colour and its name, a tag of the table.
static char programName[] = "zevdemo";
// Whether the sky is painted: off until a debugger writes a word other than 0 here (it lies as far
// from the block as the symbol table says), so that a machine that only plays keeps the picture the
// system draws.
static volatile u16 paintSky;
static u32 tags[6];
static s32 cursor[kTracks];
static u32 lastPlace;
// The music buffer a debugger injects new music into: "SNM", its digest at 52, the rest the
// replayer's.
static u8 music[256] __attribute__((aligned(4))) = "SNM";
// Two copies of the voice's sample in chip memory, 32 bytes each; null when there was no chip memory.
static u8* voiceSample;

static const struct Key kKeys[16] = {
    // track 0, int: linear, smooth and ramp spans, then a step
    {0, 1, 0, 0},
    {8, 2, 128, 1000},
    {20, 3, 0, (u32)-500},
    {30, 0, 0, 42},
    // track 1, fix
    {2, 1, 64, 0x8000},
    {12, 0, 0, 0x30000},
    // track 2, colour
    {0, 1, 0, 0x000000FF},
    {16, 1, 0, 0xFF8040FF},
    {24, 0, 0, 0x00FF00FF},
    // track 3, events: two on one place, one in the middle of a row
    {3, 0, 0, 1},
    {3, 0, 0, 2},
    {7, 0, 128, 3},
    {15, 0, 0, 4},
    {33, 0, 0, 5},
    {40, 0, 0, 6},
    {46, 0, 0, 7},
};

static u32 Gate(u32 function, const void* argument)
{
    register u32 d0 __asm__("d0") = function;
    register const void* a0 __asm__("a0") = argument;
    __asm__ volatile("jsr 0xF0FF60" : "+d"(d0) : "a"(a0) : "memory", "cc");
    return d0;
}

static u32 Place(const struct Key* key)
{
    return (u32)key->row << 16 | (u32)key->frac << 8;
}

static u32 Divide(u32 dividend, u32 divisor)
{
    u32 quotient = 0, remainder = 0;
    for (int bit = 31; bit >= 0; --bit) {
        remainder = remainder << 1 | ((dividend >> bit) & 1);
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1ul << bit;
        }
    }
    return quotient;
}

static u32 Mul16(u16 a, u16 b)
{
    u32 product = a;
    __asm__("mulu.w %1,%0" : "+d"(product) : "d"(b));
    return product;
}

static u32 SpanFraction(u32 offset, u32 span)
{
    if ((span & 0xFFFF) == 0) return Divide(offset, span >> 16);
    u32 d = span >> 8;
    while (d >= 65536) {
        offset >>= 1;
        d >>= 1;
    }
    return Divide(offset << 8, d);
}

static u32 Shape(u8 interp, u32 t)
{
    const u16 s = (u16)(t >> 8);
    if (interp == 1) return t;
    if (interp == 2) return (Mul16((u16)Mul16((u16)(384 - s), s), s) * 2) >> 8;
    return Mul16(s, s);
}

// from + ((t * (to - from) + 32768) >> 16), the product in 64 bits, the shift arithmetic.
static s32 Lerp(s32 from, s32 to, u32 t)
{
    const long long diff = (long long)to - from;
    const int negative = diff < 0;
    const unsigned long long size = (unsigned long long)(negative ? -diff : diff);
    unsigned long long product;
    if (t >= 65536) {
        product = size << 16;
    } else {
        const u16 low = (u16)size, middle = (u16)(size >> 16), high = (u16)(size >> 32);
        product = (unsigned long long)Mul16((u16)t, low) + ((unsigned long long)Mul16((u16)t, middle) << 16) +
                  ((unsigned long long)Mul16((u16)t, high) << 32);
    }
    const long long signedProduct = (negative ? -(long long)product : (long long)product) + 32768;
    return (s32)(from + (s32)(signedProduct >> 16));
}

static u32 ValueAt(const struct Track* track, u32 q, int colour)
{
    const struct Key* keys = &arena.key[track->first];
    int index = -1;
    for (int k = 0; k < track->count; ++k)
        if (Place(&keys[k]) <= q) index = k;
    if (index < 0) return track->fallback;
    const struct Key* key = &keys[index];
    if (index + 1 >= track->count || key->interp == 0) return key->value;
    const struct Key* next = &keys[index + 1];
    const u32 t = Shape(key->interp, SpanFraction(q - Place(key), Place(next) - Place(key)));
    if (!colour) return (u32)Lerp((s32)key->value, (s32)next->value, t);
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((u32)Lerp((key->value >> shift) & 255, (next->value >> shift) & 255, t) & 255) << shift;
    return out;
}

static void BuildTable(void)
{
    static const u8 kinds[kTracks] = {2, 1, 6, 5};
    static const u8 groupOf[kTracks] = {0, 1, 0, 2};
    static const u16 firsts[kTracks] = {0, 4, 6, 9};
    static const u16 counts[kTracks] = {4, 2, 3, 7};
    static const u32 fallbacks[kTracks] = {5, 0x10000, 0x11223344, 0};
    __builtin_memcpy(arena.magic, "ZEV1", 4);
    arena.version = 3;
    arena.tracks = kTracks;
    arena.manifest = 0x1234ABCD;
    arena.songDigest = 0x0BADF00D;
    arena.rows = kRows;
    arena.keys = 16;
    arena.spans = 1;
    arena.frames = kSongFrames;
    arena.trackTable = __builtin_offsetof(struct Table, track);
    arena.keyTable = __builtin_offsetof(struct Table, key);
    arena.spanTable = __builtin_offsetof(struct Table, span);
    for (int i = 0; i < kTracks; ++i) {
        arena.track[i].first = firsts[i];
        arena.track[i].count = counts[i];
        arena.track[i].type = kinds[i];
        arena.track[i].group = groupOf[i];
        arena.track[i].fallback = fallbacks[i];
        values[i] = fallbacks[i];
        cursor[i] = -1;
    }
    for (int k = 0; k < 16; ++k) arena.key[k] = kKeys[k];
    arena.span[0] = 0;
    arena.span[1] = 0;
    arena.span[2] = kFramesPerRow;
}

static void BuildBlock(void)
{
    __builtin_memcpy(block.magic, "ZEVB", 4);
    block.version = 4;
    block.tracks = kTracks;
    block.manifest = 0x1234ABCD;
    block.clock = 1;
    block.values = (u32)values;
    block.arena = (u32)&arena;
    block.arenaBytes = sizeof arena;
    block.cutCount = 2;
    block.cutTable = (u32)cuts;
    block.memmap = (u32)&map;
    block.shownPart = 0x0104;
    block.loadedPart = 0x0201;
    block.partNames = (u32)partNames;
    block.music = (u32)music;
    block.musicBytes = sizeof music;
    block.flags = 1 | 2 | 4 | 8;
    block.fps = 50;
    __builtin_memcpy(&tags[0], "SKY ", 4);
    tags[1] = (u32)tagName;
    __builtin_memcpy(&tags[2], "Z\x40\xC0\xFF", 4);
    tags[3] = (u32)programName;
    block.tags = (u32)tags;

    __builtin_memcpy(map.magic, "MMAP", 4);
    map.version = 1;
    map.entrySize = 32;
    map.capacity = 4;
    map.count = map.peak = 3;
    map.generation = 2;
    map.changes = 3;
    const u32 addresses[3] = {(u32)&block, (u32)&arena, (u32)values};
    const u32 sizes[3] = {sizeof block, sizeof arena, sizeof values};
    const char* names[3] = {"tracker block", "key table", "values"};
    for (int i = 0; i < 3; ++i) {
        map.entry[i].address = addresses[i];
        map.entry[i].size = sizes[i];
        map.entry[i].owner = 'Z';
        map.entry[i].flags = 2;
        for (int c = 0; names[i][c] && c < 20; ++c) map.entry[i].name[c] = names[i][c];
    }
}

static u16 BeamLine(void)
{
    return (u16)((CUSTOM(0x004) & 1) << 8 | CUSTOM(0x006) >> 8);
}

// CIA-A's time-of-day counter, which counts the vertical blanks: the frame the machine is in. The high
// byte is read first, which holds the three still until the low byte is read.
static u32 FrameCount(void)
{
    const u32 high = *(volatile u8*)0xBFEA01ul;
    const u32 middle = *(volatile u8*)0xBFE901ul;
    return high << 16 | middle << 8 | *(volatile u8*)0xBFE801ul;
}

// The beam's line read twice alike: a read across the change of its two halves (line 255 to 256)
// is not taken.
static u16 SteadyLine(void)
{
    u16 line = BeamLine();
    for (u16 again = BeamLine(); again != line; again = BeamLine()) line = again;
    return line;
}

static void BuildProfile(void)
{
    __builtin_memcpy(profile.magic, "PRF1", 4);
    profile.version = 1;
    profile.windowFields = kProfileWindow;
    profile.linesPer2Fields = 625;
    profile.timing = 1;
    profile.frames = (u32)&profileFrames;
    profile.first = (u32)&profileSections[0];
    profileSections[0].name = (u32)playName;
    profileSections[0].next = (u32)&profileSections[1];
    profileSections[1].name = (u32)idleName;
    profileSections[1].next = 0;
}

// One measurement of a section, and the window's end when the frame completes it.
static void ProfileMeasure(struct ProfileSection* section, u16 lines)
{
    section->lastLines = lines;
    section->windowTotal += lines;
    if (section->windowCount == 0 || lines < section->windowMin) section->windowMin = lines;
    if (lines > section->windowMax) section->windowMax = lines;
    ++section->windowCount;
}

static void ProfileCloseWindow(struct ProfileSection* section)
{
    section->lastMin = section->windowCount ? section->windowMin : 0;
    section->lastMax = section->windowMax;
    section->lastAvg = section->windowCount ? (u16)Divide(section->windowTotal, section->windowCount) : 0;
    section->lastCount = section->windowCount;
    section->windowTotal = section->windowCount = 0;
    section->windowMin = section->windowMax = 0;
}

static void Hex16(u16 value);

static void ProfileFrame(u16 playLines)
{
    ProfileMeasure(&profileSections[0], playLines);
    ++profileFrames.rendered;
    ++profileFrames.totalRendered;
    if (profileFrames.worstGap == 0) profileFrames.worstGap = 1;
    if (profileFrames.rendered < kProfileWindow) return;
    profileFrames.lastFields = profileFrames.rendered;
    profileFrames.lastRendered = profileFrames.rendered;
    profileFrames.lastDropped = 0;
    profileFrames.lastWorstGap = profileFrames.worstGap;
    profileFrames.rendered = 0;
    profileFrames.worstGap = 0;
    for (int i = 0; i < 2; ++i) ProfileCloseWindow(&profileSections[i]);
    const struct ProfileSection* play = &profileSections[0];
    SerialText("zevdemo: P T ");
    SerialHex(profileFrames.totalRendered);
    SerialText(" F ");
    Hex16(profileFrames.lastFields);
    SerialText(" R ");
    Hex16(profileFrames.lastRendered);
    SerialText(" L ");
    Hex16(play->lastLines);
    SerialText(" N ");
    Hex16(play->lastMin);
    SerialText(" A ");
    Hex16(play->lastAvg);
    SerialText(" X ");
    Hex16(play->lastMax);
    SerialText(" C ");
    SerialHex(play->lastCount);
    SerialText("\r\n");
}

static void Play(u32 songFrame, u32 previousGroups)
{
    const u32 row = songFrame >> 3;
    const u32 frac = (songFrame & 7) << 13;
    const u32 q = row << 16 | frac;
    const int back = q < lastPlace;
    lastPlace = q;
    for (int i = 0; i < kTracks; ++i) {
        const struct Track* track = &arena.track[i];
        const u32 bit = 1ul << track->group;
        if (!(block.groups & bit)) continue;
        if (track->type != 5) {
            values[i] = ValueAt(track, q, track->type == 6);
            continue;
        }
        const struct Key* keys = &arena.key[track->first];
        if (!(previousGroups & bit) || back || cursor[i] < 0) {
            cursor[i] = 0;
            while (cursor[i] < track->count && Place(&keys[cursor[i]]) < q) ++cursor[i];
        }
        if (cursor[i] >= track->count || q < Place(&keys[cursor[i]])) {
            values[i] = 0;
            continue;
        }
        values[i] = keys[cursor[i]].value;
        ++cursor[i];
        u16* entry = block.fired[block.firedCount & 15];
        entry[0] = (u16)i;
        entry[1] = (u16)row;
        entry[2] = (u16)songFrame;
        ++block.firedCount;
    }
    block.row = (u16)row;
    block.frac = (u16)frac;
    block.frame = (u16)songFrame;
}

static void Hex16(u16 value)
{
    for (int shift = 12; shift >= 0; shift -= 4) SerialChar("0123456789ABCDEF"[(value >> shift) & 15]);
}

// Cut 0 as the song first reaches it (a demo makes its cut once): says so when its entry changes.
static void PlayCut(u32 songFrame)
{
    if (songFrame == 10 && cuts[0][1] == 0xFFFF) {
        cuts[0][0] = 2;
        cuts[0][1] = 10;
        SerialText("zevdemo: cut 0000 ready at row 0002 frame 000A\r\n");
    } else if (songFrame == 18 && cuts[0][3] == 0xFFFF) {
        cuts[0][2] = 3;
        cuts[0][3] = 18;
        SerialText("zevdemo: cut 0000 made at row 0003 frame 0012\r\n");
    }
}

// The song's one voice, at the first frame of a row.
static void PlayVoice(u32 songFrame)
{
    if (voiceSample == 0 || (songFrame & 7) != 0) return;
    const u32 row = songFrame >> 3;
    if (row == 4 || row == 8 || row == 12) {
        static u32 notes;
        const u32 location = (u32)voiceSample + (notes++ & 1) * 32;
        CUSTOM(0x0A0) = (u16)(location >> 16);
        CUSTOM(0x0A2) = (u16)location;
        CUSTOM(0x0A4) = 16;
        CUSTOM(0x0A6) = 428;
        CUSTOM(0x0A8) = 64;
        CUSTOM(0x096) = 0x8201;
        SerialText("zevdemo: voice 0 plays sample 1 at row ");
        Hex16((u16)row);
        SerialText(" from ");
        SerialHex(location);
        SerialText("\r\n");
    } else if (row == 16) {
        CUSTOM(0x096) = 0x0001;
        SerialText("zevdemo: voice 0 quiet at row ");
        Hex16((u16)row);
        SerialText("\r\n");
    }
}

int main(void)
{
    BuildTable();
    BuildBlock();
    BuildProfile();
    voiceSample = (u8*)AllocMem(64, MEMF_CHIP);
    if (voiceSample != 0)
        for (int i = 0; i < 64; ++i) voiceSample[i] = (i & 15) < 8 ? 100 : (u8)-100;
    const int gate = *(volatile u16*)0xF0FF60ul == 0xA00E;
    if (gate) {
        static struct Resource record = {0, sizeof block, "zevdemo tracker block", 4, 0, 0, 0, 0, 0, {0}};
        static struct Resource profileRecord = {0, sizeof profile, "zevdemo profile", 3, 0, 0, 0, 0, 0, {0}};
        record.address = (u32)&block;
        profileRecord.address = (u32)&profile;
        Gate(1, &record);
        Gate(1, &profileRecord);
    }
    SerialText("zevdemo: block ");
    SerialHex((u32)&block);
    SerialText(" map ");
    SerialHex((u32)&map);
    SerialText(gate ? " gate 1\r\n" : " gate 0\r\n");
    for (u32 count = 0, songFrame = 0;; ++count, songFrame = songFrame + 1 == kSongFrames ? 0 : songFrame + 1) {
        // From line 150 on, so that a system interrupt holding the processor over line 150 itself does
        // not make the player miss the frame.
        while (SteadyLine() < 150) {}
        // The debugger writes the block, arena and music between frames.
        __asm__ volatile("" ::: "memory");
        if (block.generation != block.seen) {
            block.seen = block.generation;
            for (int i = 0; i < kTracks; ++i) cursor[i] = -1;
            SerialText("zevdemo: took generation ");
            Hex16(block.generation);
            SerialText("\r\n");
        }
        if (block.reseat != block.reseatSeen) {
            const u32 digest = (u32)music[52] << 24 | (u32)music[53] << 16 | (u32)music[54] << 8 | music[55];
            block.reseatError = music[0] != 'S' || music[1] != 'N' || music[2] != 'M' ? 1
                                : block.reseatRow >= kRows                            ? 6
                                                                                      : 0;
            if (block.reseatError == 0) {
                songFrame = (u32)block.reseatRow * kFramesPerRow;
                for (int i = 0; i < kTracks; ++i) cursor[i] = -1;
            }
            block.reseatSeen = block.reseat;
            SerialText("zevdemo: reseat row ");
            Hex16(block.reseatRow);
            SerialText(" music ");
            SerialHex(digest);
            SerialText(" error ");
            Hex16(block.reseatError);
            SerialText("\r\n");
        }
        const u32 previous = block.groups;
        block.groups = 1ul | (songFrame >= 30 ? 2ul : 0) | (songFrame < 100 || songFrame >= 150 ? 4ul : 0);
        const u16 before = block.firedCount;
        const u16 startLine = BeamLine();
        Play(songFrame, count == 0 ? 0 : previous);
        // The sky: the colour track's value (its top four bits of red, green and blue) as the
        // background colour from here to the frame's end, where the system's copper list sets its own.
        u16 paintLine = 0xFFFF;
        u32 paintFrame = 0;
        if (paintSky) {
            const u32 sky = values[2];
            CUSTOM(0x180) = (u16)((sky >> 20 & 0xF00) | (sky >> 16 & 0x0F0) | (sky >> 12 & 0x00F));
            paintLine = BeamLine();
            paintFrame = FrameCount();
        }
        const u16 endLine = BeamLine();
        const u16 fired = block.firedCount;
        SerialText("zevdemo: F ");
        Hex16((u16)songFrame);
        SerialText(" R ");
        Hex16(block.row);
        SerialText(" X ");
        Hex16(block.frac);
        SerialText(" G ");
        SerialHex(block.groups);
        SerialText(" V");
        for (int i = 0; i < kTracks; ++i) {
            SerialChar(' ');
            SerialHex(values[i]);
        }
        SerialText(" N ");
        Hex16(fired);
        if (fired != before) {
            const u16* entry = block.fired[(fired - 1) & 15];
            SerialText(" E ");
            Hex16(entry[0]);
            SerialChar('/');
            Hex16(entry[1]);
            SerialChar('/');
            Hex16(entry[2]);
        }
        if (paintLine != 0xFFFF) {
            SerialText(" S ");
            Hex16(paintLine);
            SerialText(" T ");
            SerialHex(paintFrame);
        }
        SerialText("\r\n");
        PlayVoice(songFrame);
        PlayCut(songFrame);
        ProfileFrame((u16)(endLine >= startLine ? endLine - startLine : endLine + 313 - startLine));
        while (SteadyLine() >= 150) {}
    }
    return 0;
}
