/* Floating-point computations for the 68030 (with its 68882) and the 68040: every result goes out
   through Emit, which each build provides, as bit patterns with the FPSR the operation left. */
#ifndef VSL_FPUCOMPUTE_H
#define VSL_FPUCOMPUTE_H

void Emit(char c);
void FpuCompute(void);

#endif
