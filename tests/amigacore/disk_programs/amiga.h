// The few system calls and structures the disk test programs use (see start.s for the calls).
#pragma once

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned long u32;

extern void* SysBase;
extern void* DOSBase;
extern void* GfxBase;
extern void* IntuitionBase;

void* OpenLibrary(const char* name, u32 version);
void* AllocMem(u32 size, u32 requirements);
u32 Wait(u32 signals);
void* CreateMsgPort(void);
void* CreateIORequest(void* port, u32 size);
long OpenDevice(const char* name, u32 unit, void* request, u32 flags);
long DoIO(void* request);
void* FindTask(const char* name);
void Disable(void);
void Enable(void);
void KPrintF(const char* format, ...);
u32 Open(const char* name, u32 mode);
void Close(u32 file);
long Write(u32 file, const void* buffer, long length);
long ReadFile(u32 file, void* buffer, long length);
void Delay(long ticks);
u32 Lock(const char* name, long mode);
void UnLock(u32 lock);
long Examine(u32 lock, void* infoBlock);
long ExNext(u32 lock, void* infoBlock);
long Info(u32 lock, void* infoData);
long IoErr(void);
void* LockDosList(u32 flags);
void UnLockDosList(u32 flags);
void* NextDosEntry(void* entry, u32 flags);
void* LockPubScreen(const char* name);
void SetRGB4(void* viewPort, long index, u32 red, u32 green, u32 blue);
void SetAPen(void* rastPort, u32 pen);
void RectFill(void* rastPort, long left, long top, long right, long bottom);

#define MEMF_CHIP 0x2ul
#define MEMF_CLEAR 0x10000ul
#define MODE_NEWFILE 1006ul
#define MODE_OLDFILE 1005ul
#define ACCESS_READ -2l
// The signal a shell sends its command for Ctrl-C.
#define SIGBREAKF_CTRL_C (1ul << 12)
// A process's window pointer: -1 keeps DOS from asking the user for a missing volume.
#define PROCESS_WINDOW_PTR(process) (*(long*)((u8*)(process) + 184))
#define FIB_NAME(fib) ((const char*)(fib) + 8)
// A volume's state in its InfoData (a BPTR-aligned block of 36 bytes): 80 when write-protected.
#define INFO_DISK_STATE(info) (*(const long*)((const u8*)(info) + 8))
#define ID_WRITE_PROTECTED 80
// Above zero for a drawer.
#define FIB_ENTRY_TYPE(fib) (*(const long*)((const u8*)(fib) + 4))
#define FIB_SIZE(fib) (*(const long*)((const u8*)(fib) + 124))
// A library's version and revision, from its base.
#define LIB_VERSION(base) (*(const u16*)((const u8*)(base) + 20))
#define LIB_REVISION(base) (*(const u16*)((const u8*)(base) + 22))
// The DOS list: its volumes, read-locked; an entry's name is a BCPL string (a length byte first).
#define LDF_READ 1ul
#define LDF_VOLUMES 8ul
#define DOSLIST_NAME(entry) ((const u8*)(*(u32*)((u8*)(entry) + 40) << 2))

// Offsets in a screen's structure: its size, view port and rast port.
#define SCREEN_WIDTH(screen) (*(short*)((u8*)(screen) + 12))
#define SCREEN_HEIGHT(screen) (*(short*)((u8*)(screen) + 14))
#define SCREEN_VIEWPORT(screen) ((void*)((u8*)(screen) + 44))
#define SCREEN_RASTPORT(screen) ((void*)((u8*)(screen) + 84))

// The custom chips, for the sound and the serial port.
#define CUSTOM(offset) (*(volatile u16*)(0xDFF000ul + (offset)))
#define CUSTOM_LONG(offset) (*(volatile u32*)(0xDFF000ul + (offset)))
