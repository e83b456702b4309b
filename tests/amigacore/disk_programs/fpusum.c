// A computation in double precision for the 68030 and the 68040, each result printed as the bit
// pattern of its double. Built with -m68040 it computes with the 68040's own double-rounding
// instructions (FDADD, FDMUL, FDDIV); with -m68030 with the 68881's, whose extended precision
// rounds a sum's terms otherwise: the two builds print sums that differ in their last bits.
// Freestanding (the Amiga program) it writes each line to the serial port after "fpusum: "; built
// hosted for Linux, to standard output, so that qemu-m68k -cpu m68040 / -cpu m68030 can run it.

#if __STDC_HOSTED__
#include <stdio.h>
static void Print(const char* text)
{
    fputs(text, stdout);
}
static const char kLineEnd[] = "\n";
#else
#include "serial.h"
static void Print(const char* text)
{
    SerialText(text);
}
static const char kLineEnd[] = "\r\n";
#endif

// "name " and the double's 64 bits in hexadecimal.
static void Line(const char* name, double value)
{
    union {
        double d;
        unsigned long long bits;
    } pattern = {value};
    char digits[17];
    for (int i = 0; i < 16; ++i) digits[i] = "0123456789abcdef"[(pattern.bits >> (60 - 4 * i)) & 15];
    digits[16] = 0;
    Print("fpusum: ");
    Print(name);
    Print(" ");
    Print(digits);
    Print(kLineEnd);
}

volatile int terms = 1000;
volatile double three = 3.0, big = 1e300, tiny = 1e-300;

int main(void)
{
    double sum = 0;
    for (int i = 1; i <= terms; ++i) sum += 1.0 / ((double)i * i);
    Line("sum", sum);
    Line("third", 1.0 / three);
    Line("overflow", big * big);
    Line("underflow", tiny * tiny);
    Line("rounded", (double)(long)(sum * 1e6) / 1e6);
    Print("fpusum: done");
    Print(kLineEnd);
    return 0;
}
