// The test program a live floppy's startup-sequence runs: lists every entry of DF0 on the serial port,
// drawers first by their own line ("floppy list: dir <path>/") and files with their sizes ("floppy list:
// file <path> <bytes>"), then, unless the volume says it is write-protected ("floppy list:
// write-protected"; the file system would ask the user with a requester), writes DF0:Written (2000
// bytes, byte i = (i * 3 + 7) & 255) and says how that went ("floppy list: wrote 2000", or "floppy
// list: open failed <code>" with the AmigaDOS error code), then "floppy list: done".

#include "amiga.h"

static char* Append(char* at, const char* text)
{
    while (*text) *at++ = *text++;
    *at = 0;
    return at;
}

// `path` is "DF0:" followed by the drawer's path, `relative` points past the "DF0:".
static void List(char* path, char* end, const char* relative, int depth)
{
    if (depth > 8) return;
    const u32 lock = Lock(path, ACCESS_READ);
    if (!lock) {
        KPrintF("floppy list: no lock on %s %ld\n", path, IoErr());
        return;
    }
    void* fib = AllocMem(260, MEMF_CLEAR);
    if (fib && Examine(lock, fib)) {
        while (ExNext(lock, fib)) {
            char* next = end;
            if (end != relative) next = Append(end, "/");
            next = Append(next, FIB_NAME(fib));
            if (FIB_ENTRY_TYPE(fib) > 0) {
                KPrintF("floppy list: dir %s/\n", relative);
                List(path, next, relative, depth + 1);
            } else {
                KPrintF("floppy list: file %s %ld\n", relative, FIB_SIZE(fib));
            }
            *end = 0;
        }
    }
    UnLock(lock);
}

static int WriteProtected(void)
{
    const u32 lock = Lock("DF0:", ACCESS_READ);
    if (!lock) return 0;
    void* info = AllocMem(36, MEMF_CLEAR);  // AllocMem's blocks are longword-aligned, as Info wants
    const int state = info && Info(lock, info) ? (int)INFO_DISK_STATE(info) : 0;
    UnLock(lock);
    return state == ID_WRITE_PROTECTED;
}

static void WriteFile(void)
{
    static u8 bytes[2000];
    for (int i = 0; i < 2000; ++i) bytes[i] = (u8)(i * 3 + 7);
    const u32 file = Open("DF0:Written", MODE_NEWFILE);
    if (!file) {
        KPrintF("floppy list: open failed %ld\n", IoErr());
        return;
    }
    const long written = Write(file, bytes, sizeof bytes);
    Close(file);
    KPrintF("floppy list: wrote %ld\n", written);
}

int main(void)
{
    DOSBase = OpenLibrary("dos.library", 0);
    if (!DOSBase) return 20;
    PROCESS_WINDOW_PTR(FindTask(0)) = -1;  // a refused write is an error code, not a requester
    static char path[300] = "DF0:";
    List(path, path + 4, path + 4, 0);
    if (WriteProtected())
        KPrintF("floppy list: write-protected\n");
    else
        WriteFile();
    KPrintF("floppy list: done\n");
    return 0;
}
