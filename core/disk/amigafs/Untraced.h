#pragma once
// A fuzzing build traces every comparison for coverage. Plain loops over the longs of a block (sums,
// packing and unpacking) have none worth tracing, and tracing their bound checks cost more than the
// loops themselves: functions holding only such a loop are marked VSL_UNTRACED.

#if defined(__clang__)
#define VSL_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define VSL_UNTRACED
#endif
