// A program that takes the machine down without a reboot of its own: it says that it runs, then jumps
// to an odd address, which the 68000 answers with an address error and the guest's exec with an alert
// (a guru, a Software Failure). A run request for it must be reported as failed.

#include "amiga.h"
#include "serial.h"

int main(void)
{
    SerialText("oddjumptest: running\r\n");
    __asm__ volatile("lea 0x10001,%%a0\n\tjmp (%%a0)" ::: "a0", "memory");
    SerialText("oddjumptest: survived\r\n");
    return 0;
}
