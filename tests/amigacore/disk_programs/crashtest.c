// A program that takes the machine down: it says that it runs, then reboots the machine through exec's
// ColdReboot, as a program's fatal error does on its way through a guru. A run request for it must be
// reported as failed, and the program must run once: its line said once, however often the machine
// boots again.

#include "amiga.h"
#include "serial.h"

int main(void)
{
    SerialText("crashtest: running\r\n");
    __asm__ volatile("move.l 4.w,%%a6\n\tjsr -726(%%a6)" ::: "a6", "memory");
    SerialText("crashtest: survived\r\n");
    return 0;
}
