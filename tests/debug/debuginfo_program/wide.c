// 64-bit division, which the compiler hands to libgcc's __udivdi3: it brings its unwind table
// (.eh_frame) into the link, which no hunk holds and the call-frame reader takes from the ELF.
unsigned long long wide_quotient(unsigned long long a, unsigned long long b)
{
    return a / b;
}
