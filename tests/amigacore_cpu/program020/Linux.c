/* The computation as a Linux program, for qemu-m68k -cpu m68020. */
#include "Compute020.h"

#include <stdio.h>

void Emit(char c)
{
    putchar(c);
}

int main(void)
{
    Compute020();
    return 0;
}
