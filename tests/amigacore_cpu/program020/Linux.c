/* The computation as a Linux program, for qemu-m68k -cpu m68020; with an argument, the condition codes
   table of Flags020.c in its place. */
#include "Compute020.h"

#include <stdio.h>

void Emit(char c)
{
    putchar(c);
}

int main(int argc, char** argv)
{
    (void)argv;
    if (argc > 1)
        Flags020(0);
    else
        Compute020();
    return 0;
}
