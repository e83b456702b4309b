// The test program that reads the CD in CD0: names the disc's volume ("cd list: volume <name>"), lists
// every drawer ("cd list: dir <path>/") and reads every file through, printing its size and the
// CRC-32 of its bytes ("cd list: file <path> <bytes> <crc as 8 hex digits>"), paths relative to the
// disc's root; then tries to write CD0:Written and says how that went ("cd list: write failed <code>"
// with the AmigaDOS error code, or "cd list: wrote <bytes>"), and prints "cd list: listed".
// Then it watches the drive for up to a minute of the machine's time: when the disc leaves it says
// "cd list: no disc", when a disc of another name comes in it lists that one the same way; "cd list:
// done" ends it either way.

#include "amiga.h"

static u32 crcTable[256];

static void MakeCrcTable(void)
{
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320ul ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
}

static char* Append(char* at, const char* text)
{
    while (*text) *at++ = *text++;
    *at = 0;
    return at;
}

static void ReadThrough(const char* path, const char* relative)
{
    static u8 buffer[4096];
    const u32 file = Open(path, MODE_OLDFILE);
    if (!file) {
        KPrintF("cd list: open failed %s %ld\n", relative, IoErr());
        return;
    }
    u32 crc = 0xFFFFFFFFul;
    long total = 0;
    for (;;) {
        const long got = ReadFile(file, buffer, sizeof buffer);
        if (got < 0) {
            KPrintF("cd list: read failed %s %ld\n", relative, IoErr());
            Close(file);
            return;
        }
        if (got == 0) break;
        for (long i = 0; i < got; ++i) crc = crcTable[(crc ^ buffer[i]) & 0xFF] ^ (crc >> 8);
        total += got;
    }
    Close(file);
    KPrintF("cd list: file %s %ld %08lx\n", relative, total, crc ^ 0xFFFFFFFFul);
}

// `path` is "CD0:" followed by the drawer's path, `relative` points past the "CD0:".
static void List(char* path, char* end, const char* relative, int depth)
{
    if (depth > 8) return;
    const u32 lock = Lock(path, ACCESS_READ);
    if (!lock) {
        KPrintF("cd list: no lock on %s %ld\n", path, IoErr());
        return;
    }
    void* fib = AllocMem(260, MEMF_CLEAR);
    if (fib && Examine(lock, fib)) {
        while (ExNext(lock, fib)) {
            char* next = end;
            if (end != relative) next = Append(end, "/");
            next = Append(next, FIB_NAME(fib));
            if (FIB_ENTRY_TYPE(fib) > 0) {
                KPrintF("cd list: dir %s/\n", relative);
                List(path, next, relative, depth + 1);
            } else {
                ReadThrough(path, relative);
            }
            *end = 0;
        }
    }
    UnLock(lock);
}

// The name of the volume in CD0 into `name`; 0 when there is no disc to read.
static int VolumeName(char* name)
{
    static u8 fib[260] __attribute__((aligned(4)));
    const u32 lock = Lock("CD0:", ACCESS_READ);
    if (!lock) return 0;
    const long examined = Examine(lock, fib);
    UnLock(lock);
    if (!examined) return 0;
    const char* text = FIB_NAME(fib);
    int n = 0;
    for (; text[n] && n < 31; ++n) name[n] = text[n];
    name[n] = 0;
    return 1;
}

static int SameName(const char* a, const char* b)
{
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

static void ListDisc(const char* volume)
{
    static char path[300];
    KPrintF("cd list: volume %s\n", volume);
    path[0] = 0;
    char* end = Append(path, "CD0:");
    List(path, end, end, 0);
}

static void TryWrite(void)
{
    static u8 bytes[1000];
    const u32 file = Open("CD0:Written", MODE_NEWFILE);
    if (!file) {
        KPrintF("cd list: write failed %ld\n", IoErr());
        return;
    }
    const long written = Write(file, bytes, sizeof bytes);
    Close(file);
    KPrintF("cd list: wrote %ld\n", written);
}

int main(void)
{
    DOSBase = OpenLibrary("dos.library", 0);
    if (!DOSBase) return 20;
    PROCESS_WINDOW_PTR(FindTask(0)) = -1;  // a missing disc is an error code, not a requester
    MakeCrcTable();
    static char first[32], now[32];
    if (!VolumeName(first)) {
        KPrintF("cd list: no disc %ld\n", IoErr());
    } else {
        ListDisc(first);
        TryWrite();
    }
    KPrintF("cd list: listed\n");
    int gone = 0;
    for (int tick = 0; tick < 600; ++tick) {
        Delay(5);
        if (!VolumeName(now)) {
            if (!gone) KPrintF("cd list: no disc\n");
            gone = 1;
            continue;
        }
        if (SameName(now, first)) continue;
        ListDisc(now);
        break;
    }
    KPrintF("cd list: done\n");
    return 0;
}
