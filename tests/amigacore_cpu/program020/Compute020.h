/* A computation for the 68020: its results, as text, go out through Emit, which each build provides. */
#ifndef VSL_COMPUTE020_H
#define VSL_COMPUTE020_H

void Emit(char c);
void Compute020(void);

#endif
