// A floating-point computation for the 68030 and the 68040, built with -m68040 (or -m68030): a sum of
// a thousand terms in double, a third and their product, each printed over the serial port as its bit
// pattern, and where FputestReady and fputestGo lie; it waits until fputestGo is set (by a debugger)
// or a hundred frames have passed, then puts the values into fp0-fp7 with other known ones and FPCR
// set to round toward zero before FputestReady is called, where the debugger's tests stop it. A few
// FPU instructions follow, for stepping forwards and back over them, before FputestDone; it prints
// fp7 (which they leave alone, so that what a debugger wrote there shows), says "done" and waits for
// good.

#include "amiga.h"
#include "serial.h"

enum { kVposr = 0x004, kLine = 200 };

static u32 Line(void)
{
    return (CUSTOM_LONG(kVposr) & 0x1FFFFul) >> 8;
}

static void SendDouble(const char* name, double value)
{
    union {
        double d;
        u32 w[2];
    } bits = {value};
    Disable();
    SerialText("fputest: ");
    SerialText(name);
    SerialChar(' ');
    SerialHex(bits.w[0]);
    SerialHex(bits.w[1]);
    SerialText("\r\n");
    Enable();
}

// Where the values stand in the FPU's registers.
void __attribute__((noinline)) FputestReady(void)
{
    __asm__ volatile("" ::: "memory");
}

// After the steps.
void __attribute__((noinline)) FputestDone(void)
{
    __asm__ volatile("" ::: "memory");
}

volatile double fputestThree = 3.0;
volatile u32 fputestGo;

static void SendPlace(const char* name, u32 address)
{
    Disable();
    SerialText("fputest: ");
    SerialText(name);
    SerialChar(' ');
    SerialHex(address);
    SerialText("\r\n");
    Enable();
}

int main(void)
{
    double sum = 0.0;
    for (int k = 1; k <= 1000; ++k) sum += 1.0 / (double)k;
    const double third = 1.0 / fputestThree;
    const double product = sum * third;
    SendDouble("sum", sum);
    SendDouble("third", third);
    SendDouble("product", product);
    SendPlace("ready", (u32)&FputestReady);
    SendPlace("go", (u32)&fputestGo);
    for (int frames = 0; fputestGo == 0 && frames < 100; ++frames) {
        while (Line() < kLine && fputestGo == 0) {}
        while (Line() >= kLine && fputestGo == 0) {}
    }
    Disable();
    __asm__ volatile("fmove.d %0,%%fp0\n\t"
                     "fmove.d %1,%%fp1\n\t"
                     "fmove.d %2,%%fp2\n\t"
                     "fmove.l #-7,%%fp3\n\t"
                     "fmovecr #0,%%fp4\n\t"
                     "fmove.s #0x7f800000,%%fp5\n\t"
                     "fmove.d %2,%%fp6\n\t"
                     "fneg.x %%fp6\n\t"
                     "fmove.l #0,%%fp7\n\t"
                     "fmove.l #0x10,%%fpcr"
                     :
                     : "m"(sum), "m"(third), "m"(product)
                     : "fp0", "fp1", "fp2", "fp3", "fp4", "fp5", "fp6", "fp7", "memory");
    FputestReady();
    __asm__ volatile("fadd.x %%fp1,%%fp0\n\t"
                     "fmul.x %%fp0,%%fp2\n\t"
                     "fsqrt.x %%fp2,%%fp3\n\t"
                     "fdiv.x %%fp4,%%fp1\n\t"
                     "fmove.l #0,%%fpcr\n\t"
                     "fneg.x %%fp0"
                     :
                     :
                     : "fp0", "fp1", "fp2", "fp3", "memory");
    FputestDone();
    // fp7 as it stands now (the steps above leave it alone; a debugger may have written it), in the
    // 68881's memory format: sign and exponent, a zero word, the mantissa.
    u32 fp7[3];
    __asm__ volatile("fmove.x %%fp7,%0" : "=m"(fp7) : : "memory");
    Disable();
    SerialText("fputest: fp7 ");
    for (int i = 0; i < 3; ++i) SerialHex(fp7[i]);
    SerialText("\r\n");
    Enable();
    SerialText("fputest: done\r\n");
    for (;;) {}
    return 0;
}
