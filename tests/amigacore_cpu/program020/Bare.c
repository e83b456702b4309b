/* The computation on the bare interpreter: each character goes to a byte port the test's bus collects. */
#include "Compute020.h"

void Emit(char c)
{
    *(volatile char*)0x00E00001 = c;
}

/* Called by the 68000 workload's start-up code (program/Start.s), which runs it and stops: the
   computation, up to its "done", then the condition codes table. */
void WorkloadEntry(void)
{
    Compute020();
    Flags020(1);
}
