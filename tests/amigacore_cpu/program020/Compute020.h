/* A computation for the 68020: its results, as text, go out through Emit, which each build provides. */
#ifndef VSL_COMPUTE020_H
#define VSL_COMPUTE020_H

void Emit(char c);
void Compute020(void);
/* The condition codes of the long multiplies and divides on chosen operands (Flags020.c); `all` 0
   leaves out the case qemu-m68k cannot run. */
void Flags020(int all);

#endif
