// The library tables, value decoding and the library-call trace over a made-up system: an ExecBase
// whose library list holds exec.library at 0x6000 and dos.library at 0x7000, table files written for
// each case, and a CPU trace history of calls through their jump tables.

#include "core/debug/LibraryCallTracer.h"
#include "core/debug/CpuTraceHistory.h"
#include "tests/debug/GuestMemoryFixture.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace exec = vsl::core::exec;
using vsl::AmigaEmulator;
using vsl::core::CpuTraceHistory;
using vsl::core::LibraryCallQuery;
using vsl::core::LibraryCallTracer;
using vsl::core::LibraryCallTraceResult;
using vsl::core::LvoArgSpec;
using vsl::core::LvoArgType;
using vsl::testing::GuestMemory;

namespace {

// Two library bases sit 0x1000 apart, and a jump table grows downward from its base: the entry at
// LVO n is at base - n, so OpenLibrary at 552 in exec.library is 0x6000 - 552 = 0x5DD8. The tests
// write every entry address as such a difference.
constexpr uint32_t kExecBase = 0x2000, kExec = 0x6000, kDos = 0x7000;

// Each test gets a fresh fixture, so a table loaded or a call recorded in one test cannot reach
// another. The tables start out empty; tests that need names call LoadStandardTables or write
// their own files.
class LibraryCallTracerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 68000 side keeps the ExecBase pointer in the long at address 4. The tests still pass
        // kExecBase to the tracer by hand, which lets them pass 0 for a system that has not
        // booted.
        memory.Long(4, kExecBase);
        memory.MakeList(kExecBase + exec::kLibList, {kExec, kDos});
        memory.MakeList(kExecBase + exec::kDeviceList, {});
        memory.MakeList(kExecBase + exec::kResourceList, {});
        memory.Name(kExec, 0x8000, "exec.library");
        memory.Name(kDos, 0x8100, "dos.library");
        memory.Text(0x9000, "DF0:loader");
        // A second copy of the name, apart from the node name at 0x8100: this one plays the string
        // a program passes to OpenLibrary in a1.
        memory.Text(0x9100, "dos.library");
        // A BCPL string at byte address 0x9200 (BCPL pointer 0x2480).
        memory.bytes[0x9200] = 3;
        // The characters follow the length byte directly. A BCPL pointer counts longs, so 0x2480 *
        // 4 = 0x9200 finds the length 3, and the text begins one byte later.
        memory.Text(0x9201, "abc");
        // Without this the records below would not make a searchable trace; a history left in its
        // default state makes Trace answer that the history is off.
        history.SetEnabled(true);
    }
    // Writes a table file and returns its path, ready for a loader. Using a name again replaces
    // the earlier content.
    std::string Write(const std::string& name, const std::string& text)
    {
        const fs::path path = temp / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a loader opens it.
        std::ofstream(path) << text;
        return path.string();
    }
    // The standard tables: names of exec and dos, arguments of OpenLibrary, AllocMem and Open.
    void LoadStandardTables()
    {
        // The offsets -1536 and -1542 straddle the fallback table limit of 256 entries of 6 bytes,
        // 1536 in total. An ASSERT in a helper leaves just the helper, so a failed load here marks
        // the test as failed but does not stop its body.
        ASSERT_TRUE(tracer.LoadNameTables(Write("names.json", R"({"_comment": "x",
            "exec.library": {"-552": "OpenLibrary", "-198": "AllocMem", "-1542": "TooFar", "-1536": "Last"},
            "dos.library": {"-30": "Open", "-36": "Close"}})")));
        // Three entries carry edge cases: AllocMem has an argument in the unknown register xx,
        // which a trace must drop; LVO 600 has no name here nor in the name table; and Open spells
        // its type CSTR, to show that case does not matter.
        ASSERT_TRUE(tracer.LoadArgTables(Write("args.json", R"({
            "exec.library": {
              "-552": {"name": "OpenLibrary", "args": [{"reg": "a1", "name": "libName", "type": "cstr"},
                       {"reg": "d0", "name": "version", "type": "long"}], "result": {"name": "library", "type": "ptr"}},
              "-198": {"name": "AllocMem", "args": [{"reg": "d0", "name": "byteSize", "type": "long"},
                       {"reg": "xx", "name": "bogus"}, {"reg": "d1", "name": "requirements"}]},
              "-600": {"args": [{"reg": "d0", "name": "n", "type": "long"}]}},
            "dos.library": {
              "-30": {"name": "Open", "args": [{"reg": "d1", "name": "name", "type": "CSTR"},
                     {"reg": "d2", "name": "accessMode", "type": "long"}], "result": {"name": "file", "type": "bptr"}}}})")));
    }
    // One traced instruction at `pc` with the given registers and its return address on the stack.
    void Record(uint64_t frame, uint32_t pc, std::array<uint32_t, 8> d, std::array<uint32_t, 8> a)
    {
        AmigaEmulator::CpuTraceEntry entry;
        entry.pc = pc;
        entry.bytes = {0x4E, 0xF9};  // jmp (xxx).l, as a jump table holds
        entry.length = 6;
        entry.d = d;
        entry.a = a;
        history.AppendFrame(&entry, 1, frame, 0);
    }

    vsl::test::TempFolder temp;
    GuestMemory memory;
    CpuTraceHistory history;
    LibraryCallTracer tracer;
    uint64_t frame = 1;
};

}  // namespace

TEST_F(LibraryCallTracerTest, TablesLoadByTheirRulesAndRefuseMalformedFiles)
{
    // Keys of odd shape are read by their number: "-30" and "30" both mean offset 30, "abc" gives
    // 0 and " +42" gives 42. A name that is not a string, or a library that is not an object, does
    // not fail the file.
    ASSERT_TRUE(tracer.LoadNameTables(Write("n.json", R"({"_c": 1, "exec.library": {"-30": "Minus", "30": "Plus",
        "abc": "Zero", " +42": "Blank", "-48": 5}, "odd.library": 12, "dos.library": []})")));
    // "30" sorts after "-30", so it is the one kept at offset 30.
    uint32_t lvo = 99;
    const exec::Readers readers = memory.Readers();
    // Function names match without regard to case, so "plus" finds "Plus"; the library name must
    // match exactly, as the check with a capital E shows.
    EXPECT_EQ(tracer.ResolveEntry(readers, kExecBase, "exec.library", "plus", &lvo), kExec - 30);
    EXPECT_EQ(lvo, 30u);
    // "Minus" lost offset 30 to "Plus", so it can no longer be found. The last argument is
    // optional and may be null.
    EXPECT_FALSE(tracer.ResolveEntry(readers, kExecBase, "exec.library", "Minus", nullptr));
    // An offset of 0 resolves to the library base itself, 0x6000 - 0.
    EXPECT_EQ(tracer.ResolveEntry(readers, kExecBase, "exec.library", "zero", nullptr), kExec);
    EXPECT_EQ(tracer.ResolveEntry(readers, kExecBase, "exec.library", "blank", nullptr), kExec - 42);
    EXPECT_FALSE(tracer.ResolveEntry(readers, kExecBase, "Exec.library", "plus", nullptr)) << "library names are exact";
    EXPECT_FALSE(tracer.ResolveEntry(readers, 0, "exec.library", "plus", nullptr));

    // Files that both loaders must turn down. A null text stands for a file that was never
    // written, and a file whose keys all start with an underscore counts as holding no library at
    // all.
    const std::pair<const char*, const char*> refused[] = {
        {"missing", nullptr},
        {"syntax", "{\"exec.library\": {"},
        {"array root", "[1, 2]"},
        {"only underscores", R"({"_a": {"-30": "X"}})"},
    };
    for (const auto& [what, text] : refused) {
        const std::string path = text ? Write("bad.json", text) : (temp / "none.json").string();
        EXPECT_FALSE(tracer.LoadNameTables(path)) << what;
        EXPECT_FALSE(tracer.LoadArgTables(path)) << what;
    }
    // The names loaded at the top of the test are gone: a refused file does not leave the earlier
    // table in force.
    EXPECT_FALSE(tracer.ResolveEntry(readers, kExecBase, "exec.library", "plus", nullptr)) << "a failed load empties";

    // One mistyped member fails the whole argument file; unknown type names read as ulong.
    ASSERT_TRUE(tracer.LoadArgTables(Write("a.json", R"({"dos.library": {"-30": {"name": "Open",
        "args": [{"reg": "d1", "type": "text"}, {"name": "noreg"}, 7], "result": {"reg": "a0", "type": "cstr"}}}})")));
    const vsl::core::LvoSpec* open = tracer.FindSpec("dos.library", 30);
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->args.size(), 1u);
    EXPECT_EQ(open->args[0].type, LvoArgType::ULong);
    EXPECT_TRUE(open->hasResult);
    // The file names a0 for the result, yet the spec reports d0, so the register given for a
    // result has no effect.
    EXPECT_EQ(open->result.reg, "d0");
    EXPECT_EQ(open->result.type, LvoArgType::CStr);
    EXPECT_EQ(tracer.FindSpec("dos.library", 36), nullptr);
    // Here the type is a number instead of a string, which is a mistyped member and not an unknown
    // name, so the load fails.
    EXPECT_FALSE(
        tracer.LoadArgTables(Write("t.json", R"({"dos.library": {"-30": {"args": [{"reg": "d1", "type": 3}]}}})")));
    // Offset 30 was found a few lines above; the failed load has emptied the argument table as
    // well.
    EXPECT_EQ(tracer.FindSpec("dos.library", 30), nullptr);
    EXPECT_FALSE(tracer.LoadArgTables(Write("r.json", R"({"dos.library": {"-30": {"name": 4}}})")));

    // Starts as Ptr so that the refused "string" can be seen to leave the variable untouched.
    // "BStr" then passes, since type names are compared without regard to case.
    LvoArgType type = LvoArgType::Ptr;
    EXPECT_FALSE(LibraryCallTracer::ParseArgType("string", type));
    EXPECT_EQ(type, LvoArgType::Ptr);
    EXPECT_TRUE(LibraryCallTracer::ParseArgType("BStr", type));
    EXPECT_EQ(type, LvoArgType::BStr);
}

TEST_F(LibraryCallTracerTest, ValuesDecodeByTheirType)
{
    const exec::Readers readers = memory.Readers();
    // One row pairs a type and a raw register value with the text expected for it. An empty text
    // means that the value has no decoded form, as for ULong, for an unreadable or null string
    // pointer and for the type number 9 that the enum does not name.
    struct Case {
        LvoArgType type;
        uint32_t value;
        const char* text;
    } cases[] = {
        {LvoArgType::Long, 0xFFFFFFFF, "-1"},
        {LvoArgType::Long, 0x80000000, "-2147483648"},
        {LvoArgType::ULong, 1234, ""},
        {LvoArgType::Ptr, 0, "NULL"},
        {LvoArgType::Ptr, 0xABC, "$00000ABC"},
        {LvoArgType::BPtr, 0x1000, "$00004000"},
        {LvoArgType::BPtr, 0, "NULL"},
        {LvoArgType::CStr, 0x9000, "DF0:loader"},
        {LvoArgType::CStr, 0, ""},
        {LvoArgType::CStr, 0x00F00000, ""},
        {LvoArgType::BStr, 0x2480, "abc"},
        {LvoArgType::BStr, 0x40002480, "abc"},  // wraps at 32 bits
        {LvoArgType(9), 5, ""},
    };
    for (const Case& c : cases) {
        // The BPTR 0x1000 shows the shift, 0x1000 * 4 = 0x4000, and the BSTR 0x40002480 the wrap:
        // times 4 it is 0x100009200, whose low 32 bits are 0x9200 again.
        const vsl::core::LibraryCallValue value =
            LibraryCallTracer::DecodeValue({"d1", "name", c.type}, c.value, readers);
        EXPECT_EQ(value.text, c.text) << int(c.type) << " " << std::hex << c.value;
        // The raw register value is kept beside the text: the BPTR row still reports 0x1000
        // although its text shows $00004000.
        EXPECT_EQ(value.value, c.value);
        EXPECT_EQ(value.reg, "d1");
        EXPECT_EQ(value.name, "name");
    }
}

TEST_F(LibraryCallTracerTest, TraceNamesAndDecodesCallsThroughTheJumpTables)
{
    LoadStandardTables();
    const exec::Readers readers = memory.Readers();
    memory.Long(0x7F00, 0x4444);  // the caller's return address on the stack
    memory.Long(0x7E00, 0x5555);
    // OpenLibrary("dos.library", 33), its return with d0 = dos base; AllocMem(100, $10001); Open("DF0:loader")
    // whose return never comes; a call at LVO 600 that only the argument table knows.
    Record(frame++, kExec - 552, {33}, {0, 0x9100, 0, 0, 0, 0, kExec, 0x7F00});
    // This record is the return: its pc equals the long stored at 0x7F00, and d0 holds the result.
    Record(frame++, 0x4444, {kDos}, {});
    // The same address is reached again with another d0. Taking this later record would give
    // 0x1234 as the result of OpenLibrary.
    Record(frame++, 0x4444, {0x1234}, {});
    Record(frame++, kExec - 198, {100, 0x10001}, {0, 0, 0, 0, 0, 0, kExec, 0x7E00});
    Record(frame++, kDos - 30, {0, 0x9000, 1005}, {0, 0, 0, 0, 0, 0, kDos, 0x7E00});
    Record(frame++, kExec - 600, {7}, {0, 0, 0, 0, 0, 0, kExec, 0x00F00000});
    // LVO 1542 is entry 257. The test sets no lib_NegSize, so the table ends at 256 * 6 = 1536 and
    // this record must not count, although the name table lists it.
    Record(frame++, kExec - 1542, {}, {});

    LibraryCallTraceResult result = tracer.Trace(history, readers, kExecBase, {});
    ASSERT_TRUE(result.available) << result.message;
    EXPECT_EQ(result.librariesScanned, 2u);
    // Seven records less the two at the return address and the one beyond the table leave four
    // calls.
    EXPECT_EQ(result.totalCalls, 4u);
    ASSERT_EQ(result.calls.size(), 4u);
    const auto& open = result.calls[0];
    EXPECT_EQ(open.function, "OpenLibrary");
    EXPECT_EQ(open.library, "exec.library");
    EXPECT_EQ(open.lvo, 552u);
    EXPECT_EQ(open.entryPc, kExec - 552);
    EXPECT_EQ(open.returnsTo, 0x4444u);
    ASSERT_EQ(open.args.size(), 2u);
    EXPECT_EQ(open.args[0].text, "dos.library");
    EXPECT_EQ(open.args[1].text, "33");
    ASSERT_TRUE(open.hasResult);
    EXPECT_EQ(open.result.value, kDos) << "the first return after the call";
    EXPECT_EQ(open.result.text, "$00007000");
    const auto& alloc = result.calls[1];
    EXPECT_EQ(alloc.function, "AllocMem");
    ASSERT_EQ(alloc.args.size(), 2u) << "the argument with register xx is left out";
    EXPECT_EQ(alloc.args[0].text, "100");
    EXPECT_EQ(alloc.args[1].name, "requirements");
    EXPECT_EQ(alloc.args[1].value, 0x10001u);
    // AllocMem has no result in its table entry, and its return address 0x5555 is not among the
    // records either.
    EXPECT_FALSE(alloc.hasResult);
    const auto& dosOpen = result.calls[2];
    EXPECT_EQ(dosOpen.function, "Open");
    EXPECT_EQ(dosOpen.args.at(0).text, "DF0:loader");
    EXPECT_FALSE(dosOpen.hasResult) << "its return never came";
    // With no name in either table the function is named after its offset.
    EXPECT_EQ(result.calls[3].function, "LVO-600");
    // The stack pointer 0x00F00000 gives no return address, and the call is still listed, with 0
    // in its place.
    EXPECT_EQ(result.calls[3].returnsTo, 0u);

    LibraryCallQuery query;
    // The filter ignores case but compares the whole name, so "open" picks Open and not
    // OpenLibrary.
    query.functions = {"open"};
    result = tracer.Trace(history, readers, kExecBase, query);
    ASSERT_EQ(result.calls.size(), 1u);
    EXPECT_EQ(result.calls[0].library, "dos.library");
    query = {};
    // The library filter also narrows the scan itself, which the count of libraries scanned shows.
    query.library = "dos.library";
    result = tracer.Trace(history, readers, kExecBase, query);
    EXPECT_EQ(result.librariesScanned, 1u);
    EXPECT_EQ(result.totalCalls, 1u);
    query = {};
    // The limit cuts the list of calls but not the count: totalCalls still gives 4, and truncated
    // tells the caller that calls were left out.
    query.limit = 2;
    result = tracer.Trace(history, readers, kExecBase, query);
    EXPECT_EQ(result.calls.size(), 2u);
    EXPECT_EQ(result.totalCalls, 4u);
    EXPECT_TRUE(result.truncated);
    query = {};
    // Record 4 is the AllocMem call and is itself included, so AllocMem, Open and LVO 600 remain.
    query.sinceSeq = 4;
    result = tracer.Trace(history, readers, kExecBase, query);
    EXPECT_EQ(result.totalCalls, 3u) << "records before sinceSeq are not searched";
    // One past the seventh and last record. The search itself was possible, so the result stays
    // available and a message explains the empty list.
    query.sinceSeq = 8;
    result = tracer.Trace(history, readers, kExecBase, query);
    EXPECT_TRUE(result.available);
    EXPECT_EQ(result.message, "No matching library calls in the recorded trace. Enable the CPU trace and history, "
                              "then run the frames you care about.");
}

// Each library's jump table ends at its own lib_NegSize: a library with a long table has its far
// functions traced, one with a short table not the functions a name table lists below it (what lies
// there belongs to something else), and a size that cannot be a table falls back to 256 entries.
TEST_F(LibraryCallTracerTest, TraceBoundsEachJumpTableByTheLibrarysOwnSize)
{
    LoadStandardTables();
    // The new names lie on both sides of the limits: 1800 and 1806 around a 300-entry table, 36
    // and 42 around a 6-entry one.
    ASSERT_TRUE(tracer.LoadNameTables(Write("bounds.json", R"({
        "exec.library": {"-552": "OpenLibrary", "-1542": "FarOut", "-1800": "Last", "-1806": "PastTheEnd"},
        "dos.library": {"-30": "Open", "-36": "Close", "-42": "BelowTheTable"}})")));
    const exec::Readers readers = memory.Readers();
    struct Case {
        const char* name;
        uint16_t execNegSize, dosNegSize;
        std::vector<std::string> traced;
    };
    // With 1800 the last exec entry is 1800 / 6 = 300, so LVO 1806 is out, and with 36 dos keeps
    // 30 and 36 but not 42. In the second row 0 and 6 both fall back to 1536 bytes: exec loses
    // 1542 and beyond, while dos gains 42.
    const Case cases[] = {
        {"a long exec table, a short dos table", 1800, 36, {"OpenLibrary", "FarOut", "Last", "Open", "Close"}},
        {"sizes that cannot be tables", 0, 6, {"OpenLibrary", "Open", "Close", "BelowTheTable"}},
    };
    // The calls are recorded once for both cases, because the size is looked up when Trace runs
    // and not when a call is recorded.
    for (const uint32_t lvo : {552u, 1542u, 1800u, 1806u}) Record(frame++, kExec - lvo, {}, {});
    for (const uint32_t lvo : {30u, 36u, 42u}) Record(frame++, kDos - lvo, {}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // lib_NegSize is the word at offset 16 of the library base.
        memory.Word(kExec + 16, c.execNegSize);
        memory.Word(kDos + 16, c.dosNegSize);
        const LibraryCallTraceResult result = tracer.Trace(history, readers, kExecBase, {});
        ASSERT_TRUE(result.available) << result.message;
        std::vector<std::string> traced;
        for (const auto& call : result.calls) traced.push_back(call.function);
        // Compares the order too: the calls come out in the order they were recorded.
        EXPECT_EQ(traced, c.traced);
    }
}

TEST_F(LibraryCallTracerTest, TraceExplainsWhyItCannotSearch)
{
    const exec::Readers readers = memory.Readers();
    // An ExecBase of 0 stands for a machine with no system running.
    LibraryCallTraceResult result = tracer.Trace(history, readers, 0, {});
    EXPECT_FALSE(result.available);
    EXPECT_EQ(result.librariesScanned, 0u);
    EXPECT_EQ(result.message,
              "ExecBase unavailable — no AmigaOS is booted, so there are no library jump tables to watch.");
    // This must come before LoadStandardTables: the libraries are in the list, but with no tables
    // loaded none of them can be matched.
    result = tracer.Trace(history, readers, kExecBase, {});
    EXPECT_EQ(result.message, "No open library matched a known LVO table.");
    LoadStandardTables();
    LibraryCallQuery query;
    // The tables are now loaded and the filter names a library that is not in the list, so the
    // message quotes the filter.
    query.library = "graphics.library";
    EXPECT_EQ(tracer.Trace(history, readers, kExecBase, query).message,
              "'graphics.library' is not open, or no LVO table covers it.");
    // A history that was never enabled. ExecBase and the tables are in place by now, which leaves
    // the history as the reason for the refusal.
    const CpuTraceHistory off;
    result = tracer.Trace(off, readers, kExecBase, {});
    EXPECT_FALSE(result.available);
    EXPECT_EQ(result.message, "CPU trace history is off - turn it on with configure_cpu_trace_history, enable "
                              "set_cpu_trace, then run a frame.");
}
