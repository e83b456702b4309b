/* The computation as a Linux program, for qemu-m68k -cpu m68030 or -cpu m68040. */
#include "FpuCompute.h"

#include <stdio.h>

void Emit(char c)
{
    putchar(c);
}

int main(void)
{
    FpuCompute();
    return 0;
}
