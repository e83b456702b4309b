// Linked into every harness: the undefined-behaviour sanitizer checks each pointer sum of the fuzzed
// code (an index into a vector or a block, a step along a table) by comparing the sum with 0 and with
// the pointer it started from, and the fuzzing build traces those comparisons as it traces the code's
// own: two calls into libFuzzer for every element read (a third, the alignment test's, is a small
// value against 0, as the code's own tests can be, and is left as it is). Their values are addresses
// in this process, which no byte of a unit can ever become, so libFuzzer's table of compared values
// only fills with them; a few checks compare an address with a small number (an offset, a length),
// and those pairs put stack addresses, which move from run to run, into the units the fuzzer makes.
// The harness's link (fuzz/CMakeLists.txt) sends the comparison hooks here: a 64-bit comparison with
// an address on either side goes no further; every other one reaches libFuzzer's table as before. The
// checks themselves and their edges (libFuzzer's coverage counters) are untouched.
//
// An address is taken to be a value from 2^44 to 2^47: the user half of the x86-64 address space above
// the first 16 TiB, where the sanitizer's heap (from 0x600000000000), the program, its libraries, their
// mappings and the stacks all lie. The fuzzed code's own 64-bit values come from 32-bit fields of the
// image (and their sums and products with block sizes), far below it.
//
// libFuzzer keeps a 4- or 8-byte comparison in its table of recent comparisons (32 pairs of each width,
// the slot chosen by the two values' exclusive or), which its mutations read to put one value where the
// unit holds the other, and every comparison of any width in its value profile, a bitmap it reads only
// with -use_value_profile=1. The hooks are called tens of thousands of times a run on whole floppies,
// and the value profile was most of each call's work. Without value profiling the pair is written into
// the table here, in the slot and order libFuzzer's own hook writes it, and 1- and 2-byte comparisons
// (which reach only the value profile) end here. The tables are found at the start of libFuzzer's
// trace object, where its own hooks address them; before the first use libFuzzer's hooks are each given
// a pair, and only if the pairs turn up in the slots expected are the tables written here. Otherwise,
// and with value profiling, every comparison goes to libFuzzer's hooks as before.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" void __real___sanitizer_cov_trace_cmp1(uint8_t first, uint8_t second);
extern "C" void __real___sanitizer_cov_trace_const_cmp1(uint8_t constant, uint8_t value);
extern "C" void __real___sanitizer_cov_trace_cmp2(uint16_t first, uint16_t second);
extern "C" void __real___sanitizer_cov_trace_const_cmp2(uint16_t constant, uint16_t value);
extern "C" void __real___sanitizer_cov_trace_cmp4(uint32_t first, uint32_t second);
extern "C" void __real___sanitizer_cov_trace_const_cmp4(uint32_t constant, uint32_t value);
extern "C" void __real___sanitizer_cov_trace_cmp8(uint64_t first, uint64_t second);
extern "C" void __real___sanitizer_cov_trace_const_cmp8(uint64_t constant, uint64_t value);

// libFuzzer's trace object (fuzzer::TPC), whose first members are the 4-byte table and the 8-byte one.
extern char fuzzerTracePc __asm__("_ZN6fuzzer3TPCE");

namespace {

constexpr size_t kSlots = 32;
struct Pair4 {
    uint32_t first;
    uint32_t second;
};
struct Pair8 {
    uint64_t first;
    uint64_t second;
};

enum class Road : uint8_t { Unknown, Table, Hook };
Road road = Road::Unknown;

Pair4* Table4()
{
    return reinterpret_cast<Pair4*>(&fuzzerTracePc);
}

Pair8* Table8()
{
    return reinterpret_cast<Pair8*>(&fuzzerTracePc + kSlots * sizeof(Pair4));
}

bool IsAddress(uint64_t value)
{
    return (value >> 44) != 0 && (value >> 47) == 0;
}

// Whether the run asks for libFuzzer's value profile (-use_value_profile= anything but 0).
bool ValueProfileAsked()
{
    std::FILE* file = std::fopen("/proc/self/cmdline", "rb");
    if (file == nullptr) return true;  // unknown: the hooks keep their whole work
    static constexpr char kFlag[] = "-use_value_profile=";
    char argument[256];
    size_t length = 0;
    bool asked = false;
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        if (c != EOF && c != '\0') {
            if (length + 1 < sizeof argument) argument[length++] = static_cast<char>(c);
            continue;
        }
        argument[length] = '\0';
        if (std::strncmp(argument, kFlag, sizeof kFlag - 1) == 0 && std::strcmp(argument + sizeof kFlag - 1, "0") != 0)
            asked = true;
        length = 0;
        if (c == EOF) break;
    }
    std::fclose(file);
    return asked;
}

// libFuzzer's own hooks given a pair each: the tables are where they are thought to lie only if each
// pair turns up in its slot there. The slots are put back as they were.
bool TablesFound()
{
    const uint32_t first4 = 0x5a17c3e1u;
    const uint32_t second4 = 0x0f3c96d2u;
    Pair4& slot4 = Table4()[(first4 ^ second4) % kSlots];
    const Pair4 kept4 = slot4;
    __real___sanitizer_cov_trace_cmp4(first4, second4);
    const bool found4 = slot4.first == first4 && slot4.second == second4;
    const uint64_t first8 = 0x3c5a17c3e1a2b4c6u;
    const uint64_t second8 = 0x0f3c96d2d4e6f801u;
    Pair8& slot8 = Table8()[(first8 ^ second8) % kSlots];
    const Pair8 kept8 = slot8;
    __real___sanitizer_cov_trace_cmp8(first8, second8);
    const bool found8 = slot8.first == first8 && slot8.second == second8;
    if (!found4 || !found8) return false;
    slot4 = kept4;
    slot8 = kept8;
    return true;
}

[[gnu::noinline]] Road Choose()
{
    road = !ValueProfileAsked() && TablesFound() ? Road::Table : Road::Hook;
    return road;
}

// The pair written into its slot of the table, as libFuzzer's hook writes it.
template <typename Pair, typename Value>
inline void Record(Pair* table, Value first, Value second)
{
    table[(first ^ second) % kSlots] = {first, second};
}

// The roads other than the tables written here: the first comparison, which chooses the road, and
// libFuzzer's hooks. The hooks below reach them by a jump, so that the road of the tables saves nothing
// on the stack, and libFuzzer's hook still sees the instrumented code as its caller.
template <typename Value, void (*Hook)(Value, Value), auto* Table>
[[gnu::noinline]] void OtherRoad(Value first, Value second)
{
    if ((road == Road::Unknown ? Choose() : road) == Road::Table) return Record(Table(), first, second);
    [[clang::musttail]] return Hook(first, second);
}

// A 1- or 2-byte comparison reaches only the value profile: where the tables are written here, it ends.
template <typename Value, void (*Hook)(Value, Value)>
[[gnu::noinline]] void ValueProfileRoad(Value first, Value second)
{
    if ((road == Road::Unknown ? Choose() : road) == Road::Table) return;
    [[clang::musttail]] return Hook(first, second);
}

}  // namespace

extern "C" void __wrap___sanitizer_cov_trace_cmp1(uint8_t first, uint8_t second)
{
    if (road == Road::Table) return;
    [[clang::musttail]] return ValueProfileRoad<uint8_t, __real___sanitizer_cov_trace_cmp1>(first, second);
}

extern "C" void __wrap___sanitizer_cov_trace_const_cmp1(uint8_t constant, uint8_t value)
{
    if (road == Road::Table) return;
    [[clang::musttail]] return ValueProfileRoad<uint8_t, __real___sanitizer_cov_trace_const_cmp1>(constant, value);
}

extern "C" void __wrap___sanitizer_cov_trace_cmp2(uint16_t first, uint16_t second)
{
    if (road == Road::Table) return;
    [[clang::musttail]] return ValueProfileRoad<uint16_t, __real___sanitizer_cov_trace_cmp2>(first, second);
}

extern "C" void __wrap___sanitizer_cov_trace_const_cmp2(uint16_t constant, uint16_t value)
{
    if (road == Road::Table) return;
    [[clang::musttail]] return ValueProfileRoad<uint16_t, __real___sanitizer_cov_trace_const_cmp2>(constant, value);
}

extern "C" void __wrap___sanitizer_cov_trace_cmp4(uint32_t first, uint32_t second)
{
    if (road == Road::Table) return Record(Table4(), first, second);
    [[clang::musttail]] return OtherRoad<uint32_t, __real___sanitizer_cov_trace_cmp4, Table4>(first, second);
}

extern "C" void __wrap___sanitizer_cov_trace_const_cmp4(uint32_t constant, uint32_t value)
{
    if (road == Road::Table) return Record(Table4(), constant, value);
    [[clang::musttail]] return OtherRoad<uint32_t, __real___sanitizer_cov_trace_const_cmp4, Table4>(constant, value);
}

extern "C" void __wrap___sanitizer_cov_trace_cmp8(uint64_t first, uint64_t second)
{
    if (IsAddress(first) || IsAddress(second)) return;
    if (road == Road::Table) return Record(Table8(), first, second);
    [[clang::musttail]] return OtherRoad<uint64_t, __real___sanitizer_cov_trace_cmp8, Table8>(first, second);
}

extern "C" void __wrap___sanitizer_cov_trace_const_cmp8(uint64_t constant, uint64_t value)
{
    if (IsAddress(constant) || IsAddress(value)) return;
    if (road == Road::Table) return Record(Table8(), constant, value);
    [[clang::musttail]] return OtherRoad<uint64_t, __real___sanitizer_cov_trace_const_cmp8, Table8>(constant, value);
}
