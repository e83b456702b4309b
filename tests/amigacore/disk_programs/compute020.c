// The 68020 computation of the CPU tests (tests/amigacore_cpu/program020), built for the 68020 and run
// from AmigaDOS, then what the machine says it is: exec's AttnFlags, the Agnus id in VPOSR and LISAID.
// Each of the computation's lines goes to the serial port after "compute020: ", each of the machine's
// after "machine020: ", with task switches held off while a line is sent so that no other task's
// debug output lands inside it.

#include "Compute020.h"
#include "amiga.h"
#include "serial.h"

enum { kAttnFlags = 0x128, kVposr = 0x004, kLisaid = 0x07C };

static char pending[128];
static unsigned pendingLength;

static void SendLine(const char* marker, const char* text)
{
    Disable();
    SerialText(marker);
    SerialText(text);
    SerialText("\r\n");
    Enable();
}

void Emit(char c)
{
    if (c != '\n') {
        if (pendingLength < sizeof pending - 1) pending[pendingLength++] = c;
        return;
    }
    pending[pendingLength] = 0;
    pendingLength = 0;
    SendLine("compute020: ", pending);
}

// "name " and the value's last `digits` hexadecimal digits.
static void SendValue(const char* name, u32 value, int digits)
{
    char text[32];
    unsigned at = 0;
    for (; *name; ++name) text[at++] = *name;
    text[at++] = ' ';
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text[at++] = "0123456789ABCDEF"[(value >> shift) & 15];
    text[at] = 0;
    SendLine("machine020: ", text);
}

int main(void)
{
    Compute020();
    SendValue("attnflags", *(volatile u16*)((volatile u8*)SysBase + kAttnFlags), 4);
    SendValue("agnus", (CUSTOM(kVposr) >> 8) & 0x7F, 2);
    SendValue("lisaid", CUSTOM(kLisaid), 4);
    SendLine("machine020: ", "end");
    return 0;
}
