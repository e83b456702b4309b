// Linked into every harness: the undefined-behaviour sanitizer checks each pointer sum of the fuzzed
// code (an index into a vector or a block, a step along a table) by comparing the sum with 0 and with
// the pointer it started from, and the fuzzing build traces those comparisons as it traces the code's
// own: two calls into libFuzzer for every element read (a third, the alignment test's, is a small
// value against 0, as the code's own tests can be, and is left as it is). Their values are addresses
// in this process, which no byte of a unit can ever become, so libFuzzer's table of compared values
// only fills with them. The harness's link (fuzz/CMakeLists.txt) sends the two 64-bit comparison
// hooks here: a comparison of two addresses, or of an address with the constant 0, goes no further;
// every other one reaches libFuzzer as before. The checks themselves and their edges (libFuzzer's
// coverage counters) are untouched.
//
// An address is taken to be a value from 2^44 to 2^47: the user half of the x86-64 address space above
// the first 16 TiB, where the sanitizer's heap (from 0x600000000000), the program, its libraries, their
// mappings and the stacks all lie. The fuzzed code's own 64-bit values come from 32-bit fields of the
// image (and their sums and products with block sizes), far below it.

#include <cstdint>

extern "C" void __real___sanitizer_cov_trace_cmp8(uint64_t first, uint64_t second);
extern "C" void __real___sanitizer_cov_trace_const_cmp8(uint64_t constant, uint64_t value);

namespace {

bool IsAddress(uint64_t value)
{
    return (value >> 44) != 0 && (value >> 47) == 0;
}

}  // namespace

// The real hooks find the comparison by their caller's return address: each is reached by a jump
// (musttail), so the address they see is the instrumented code's, as without the filter.
extern "C" void __wrap___sanitizer_cov_trace_cmp8(uint64_t first, uint64_t second)
{
    if (IsAddress(first) && IsAddress(second)) return;
    [[clang::musttail]] return __real___sanitizer_cov_trace_cmp8(first, second);
}

extern "C" void __wrap___sanitizer_cov_trace_const_cmp8(uint64_t constant, uint64_t value)
{
    if (constant == 0 && IsAddress(value)) return;
    [[clang::musttail]] return __real___sanitizer_cov_trace_const_cmp8(constant, value);
}
