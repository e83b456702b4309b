// Linked into every harness: libFuzzer's mutation that changes a decimal number in the unit looks for a
// digit from a random place on, one isdigit call a byte; on whole disk images, mostly zeros, that walk
// crosses thousands of bytes, and the C library's isdigit (a call, then its locale's table) was a
// fiftieth of a fuzzing run. The harness's link (fuzz/CMakeLists.txt) sends every isdigit here. The
// decimal digits are '0' to '9' in every locale (the C standard fixes them), so the answer is the C
// library's, as a truth value; EOF is no digit.

extern "C" int __wrap_isdigit(int c)
{
    return c >= '0' && c <= '9';
}
