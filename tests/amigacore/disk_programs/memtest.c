// The program the memory debugger's tests run: it prints where it was loaded and where its counter,
// its request word and its eight known bytes are, then counts forever: each round Count stores
// round * 2 + 1 in memtestCounter.
// When the test writes a size into memtestRequest, the program allocates that many bytes of chip
// memory and of fast memory once and prints where they are. A request with its top bit set asks for
// a division by zero instead (the CPU's zero-divide exception).

#include "amiga.h"
#include "serial.h"

#define MEMF_FAST 0x4ul

volatile u32 memtestCounter;
volatile u32 memtestRequest;
volatile u8 memtestBytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

extern char _start[];

__attribute__((noinline)) void Count(u32 round)
{
    memtestCounter = round * 2 + 1;
}

int main(void)
{
    SerialText("memtest: base ");
    SerialHex((u32)_start);
    SerialText(" counter ");
    SerialHex((u32)&memtestCounter);
    SerialText(" request ");
    SerialHex((u32)&memtestRequest);
    SerialText(" bytes ");
    SerialHex((u32)memtestBytes);
    SerialText("\r\n");
    for (u32 round = 0;; ++round) {
        Count(round);
        if (memtestRequest & 0x80000000ul) {
            memtestRequest = 0;
            u32 quotient = round;
            __asm__ volatile("divu.w %1,%0" : "+d"(quotient) : "d"(0));
            memtestCounter = quotient;
        } else if (memtestRequest != 0) {
            const u32 size = memtestRequest;
            void* chip = AllocMem(size, MEMF_CHIP);
            void* fast = AllocMem(size, MEMF_FAST);
            memtestRequest = 0;
            SerialText("memtest: chip ");
            SerialHex((u32)chip);
            SerialText(" fast ");
            SerialHex((u32)fast);
            SerialText(" size ");
            SerialHex(size);
            SerialText("\r\n");
        }
        SerialText("memtest: round ");
        SerialHex(round);
        SerialText("\r\n");
    }
    return 0;
}
