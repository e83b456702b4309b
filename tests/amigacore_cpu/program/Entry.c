/* Bare-metal entry for the workload on the interpreter: results go to a fixed address, then the CPU stops. */
#include "Workload.h"

void WorkloadEntry(void)
{
    volatile uint32_t* out = (volatile uint32_t*)0x8000;
    uint32_t results[WORKLOAD_RESULTS];
    Workload(0xC0FFEEu, results);
    for (int i = 0; i < WORKLOAD_RESULTS; ++i) out[i] = results[i];
}
