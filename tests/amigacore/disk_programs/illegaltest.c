// A program that takes the machine down without a reboot of its own: it says that it runs, then
// executes an ILLEGAL instruction, which the guest's exec answers with an alert (a guru, a Software
// Failure) that may stop the machine where it stands. A run request for it must be reported as failed.

#include "amiga.h"
#include "serial.h"

int main(void)
{
    SerialText("illegaltest: running\r\n");
    __asm__ volatile("illegal" ::: "memory");
    SerialText("illegaltest: survived\r\n");
    return 0;
}
