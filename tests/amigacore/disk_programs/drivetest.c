// The test program a hard drive's startup-sequence runs: names the volumes the system has mounted
// before the program touches any drive ("drive test: volume <name>"), lists the names in the root of DH0 on the
// serial port ("drive test: entry <name>") and those of DH1 when there is one ("drive test: DH1 entry
// <name>"), writes DH0:Made (3000 bytes, byte i = (i * 5 + 1) & 255)
// and says how that went ("drive test: wrote 3000", or "drive test: open failed <code>" with the
// AmigaDOS error code), prints four 32-bit quotients and remainders ("drive test: divided ..."), then
// "drive test: done".

#include "amiga.h"

static void ListRoot(const char* volume, const char* format)
{
    const u32 lock = Lock(volume, ACCESS_READ);
    if (!lock) {
        KPrintF("drive test: no lock on %s %ld\n", volume, IoErr());
        return;
    }
    void* fib = AllocMem(260, MEMF_CLEAR);
    if (fib && Examine(lock, fib)) {
        while (ExNext(lock, fib)) KPrintF(format, FIB_NAME(fib));
    }
    UnLock(lock);
}

static void ListVolumes(void)
{
    void* entry = LockDosList(LDF_VOLUMES | LDF_READ);
    for (int n = 0; n < 32 && (entry = NextDosEntry(entry, LDF_VOLUMES)) != 0; ++n) {
        const u8* name = DOSLIST_NAME(entry);
        char text[32];
        const u8 length = name[0] < 31 ? name[0] : 31;
        for (u8 i = 0; i < length; ++i) text[i] = (char)name[1 + i];
        text[length] = 0;
        KPrintF("drive test: volume %s\n", text);
    }
    UnLockDosList(LDF_VOLUMES | LDF_READ);
}

static void WriteFile(void)
{
    static u8 bytes[3000];
    for (int i = 0; i < 3000; ++i) bytes[i] = (u8)(i * 5 + 1);
    const u32 file = Open("DH0:Made", MODE_NEWFILE);
    if (!file) {
        KPrintF("drive test: open failed %ld\n", IoErr());
        return;
    }
    const long written = Write(file, bytes, sizeof bytes);
    Close(file);
    KPrintF("drive test: wrote %ld\n", written);
}

// A 68000 has no 32-bit divide: these go through libgcc's helpers (__udivsi3, __umodsi3, __divsi3,
// __modsi3). The operands are volatile so that the compiler cannot work the answers out itself.
static volatile u32 dividend = 0xF0000005, divisor = 70001;
static volatile long signedDividend = -1000003, signedDivisor = 17;

static void Divide(void)
{
    KPrintF("drive test: divided %lu %lu %ld %ld\n", dividend / divisor, dividend % divisor,
            signedDividend / signedDivisor, signedDividend % signedDivisor);
}

int main(void)
{
    DOSBase = OpenLibrary("dos.library", 0);
    if (!DOSBase) return 20;
    PROCESS_WINDOW_PTR(FindTask(0)) = -1;  // a missing DH1 is an error, not a requester
    ListVolumes();
    ListRoot("DH0:", "drive test: entry %s\n");
    ListRoot("DH1:", "drive test: DH1 entry %s\n");
    WriteFile();
    Divide();
    KPrintF("drive test: done\n");
    return 0;
}
