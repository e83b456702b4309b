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
void CloseLibrary(void* library);
void* AllocMem(u32 size, u32 requirements);
u32 Wait(u32 signals);
void Disable(void);
void Enable(void);
void KPrintF(const char* format, ...);
u32 Open(const char* name, u32 mode);
void Close(u32 file);
long Write(u32 file, const void* buffer, long length);
void Delay(u32 ticks);
void* LockPubScreen(const char* name);
void* OpenWindowTagList(const void* newWindow, const u32* tags);
void SetRGB4(void* viewPort, long index, u32 red, u32 green, u32 blue);
void SetAPen(void* rastPort, u32 pen);
void RectFill(void* rastPort, long left, long top, long right, long bottom);

#define MEMF_CHIP 0x2ul
#define MEMF_CLEAR 0x10000ul
#define MODE_NEWFILE 1006ul

// Offsets in the system's structures: a screen's size, view port and rast port; a window's rast port.
#define SCREEN_WIDTH(screen) (*(short*)((u8*)(screen) + 12))
#define SCREEN_HEIGHT(screen) (*(short*)((u8*)(screen) + 14))
#define SCREEN_VIEWPORT(screen) ((void*)((u8*)(screen) + 44))
#define SCREEN_RASTPORT(screen) ((void*)((u8*)(screen) + 84))

#define TAG_DONE 0ul
#define WA_Left 0x80000064ul
#define WA_Top 0x80000065ul
#define WA_Width 0x80000066ul
#define WA_Height 0x80000067ul
#define WA_PubScreen 0x80000079ul
#define WA_Borderless 0x80000087ul
#define WA_Activate 0x80000088ul

// The custom chips, for the sound and the serial port.
#define CUSTOM(offset) (*(volatile u16*)(0xDFF000ul + (offset)))
#define CUSTOM_LONG(offset) (*(volatile u32*)(0xDFF000ul + (offset)))
