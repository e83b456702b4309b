// 64-bit arithmetic as C programs write it: division, remainder, multiplication and shifts of
// `long long` values, which the compiler hands to helper routines (__udivdi3 and its kin: the
// run-time's, or libgcc's), and a struct copy and a local array initialiser, which it makes calls
// to memcpy and memset. Each result prints as "longlong: <name>=<hex>"; the same file built as a
// Linux program (LONGLONG_LINUX) prints the same lines with printf. Then the program divides in a
// loop for ever, through Mix and Quotient, for a debugger to stop in __udivdi3.

#ifdef LONGLONG_LINUX
#include <stdio.h>
#else
#include "amiga.h"
#include "serial.h"
#endif

typedef unsigned long long u64;
typedef long long s64;

volatile u64 llA = 0x123456789ABCDEF0ULL, llB = 0x00000000FEDCBA98ULL, llC = 7;
volatile s64 llS = -0x0FEDCBA987654321LL, llT = 12345;
volatile int llShift = 37;
volatile u64 llSink;

static void Print(const char* name, u64 value)
{
#ifdef LONGLONG_LINUX
    printf("longlong: %s=%08lX%08lX\n", name, (unsigned long)(value >> 32), (unsigned long)value);
#else
    SerialText("longlong: ");
    SerialText(name);
    SerialChar('=');
    SerialHex((u32)(value >> 32));
    SerialHex((u32)value);
    SerialText("\r\n");
#endif
}

__attribute__((noinline)) u64 Quotient(u64 a, u64 b)
{
    return a / b;
}

struct Record {
    u64 value;
    char name[40];
    unsigned count;
};

volatile struct Record llRecord = {0x0123456789ABCDEFULL, "a record copied whole", 3};

__attribute__((noinline)) struct Record Copied(const struct Record* from, unsigned by)
{
    struct Record copy = *from;
    copy.count += by;
    copy.name[0] = 'A';
    return copy;
}

// A sum of a local array's bytes that its initialiser gives, string and zeros alike.
__attribute__((noinline)) u64 LineSum(unsigned seed)
{
    char line[60] = "longlong: a local line, the rest zeros";
    line[seed % 60] = (char)seed;
    u64 sum = 0;
    for (unsigned i = 0; i < sizeof line; ++i) sum = sum * 31 + (unsigned char)line[i];
    return sum;
}

__attribute__((noinline)) u64 Mix(u64 a, u64 b)
{
    return Quotient(a, b) + Quotient(b, 3);
}

int main(void)
{
    Print("udiv", llA / llB);
    Print("umod", llA % llB);
    Print("udiv7", llA / llC);
    Print("sdiv", (u64)(llS / llT));
    Print("smod", (u64)(llS % llT));
    Print("sdivneg", (u64)(llS / -llT));
    Print("mul", llA * llB);
    Print("smul", (u64)(llS * llT));
    Print("shl", llA << llShift);
    Print("shr", llA >> llShift);
    Print("sar", (u64)(llS >> llShift));
    Print("mix", Mix(llA, llB));
    const struct Record copy = Copied((const struct Record*)&llRecord, 4);
    u64 named = 0;
    for (unsigned i = 0; i < sizeof copy.name; ++i) named = named * 31 + (unsigned char)copy.name[i];
    Print("copy", copy.value ^ named ^ copy.count);
    Print("line", LineSum(41));
    Print("end", 0);
#ifndef LONGLONG_LINUX
    for (;;) llSink = Mix(llA, llC);
#endif
    return 0;
}
