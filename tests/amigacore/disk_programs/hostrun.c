// The program a run from the host starts: one line on the serial port, then it ends at once without
// reading its arguments, as many a small tool of the user's does. What the shell's window shows
// after it is AROS's shell's own answer to that.

#include "amiga.h"
#include "serial.h"

int main(void)
{
    SerialText("hostrun: ran\r\n");
    return 0;
}
