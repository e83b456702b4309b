/* The computation on the bare interpreter: each character goes to a byte port the test's bus collects. */
#include "FpuCompute.h"

void Emit(char c)
{
    *(volatile char*)0x00E00001 = c;
}

/* Called by the workload's start-up code (program/Start.s), which runs it and stops. */
void WorkloadEntry(void)
{
    FpuCompute();
}
