// The exec structure readers over a made-up guest memory: ExecBase's checks, the string forms, bounded
// list walks, the record fields at their published offsets, and the naming tables.

#include "core/debug/ExecReaders.h"
#include "tests/debug/GuestMemoryFixture.h"

#include <gtest/gtest.h>

namespace exec = vsl::core::exec;
using vsl::testing::GuestMemory;

// Each test writes big-endian structures into a small guest memory that ends at 0xFFFF, takes a
// Readers over it and compares what the exec functions return with the bytes planted. Readers is a
// set of replaceable read callbacks, so a test can also drop one or use a partly mapped memory.
// Damaged input is expected to shorten a result or leave a field empty, not to raise an error.
// Addresses such as 0x00F00000 and 0x00F80000 lie beyond the memory and stand for broken pointers.
// Later steps in a test often reuse structures planted earlier, so the order of the writes
// matters.
TEST(ExecReaders, ExecBaseIsTakenOnlyWhenReadableNonZeroEvenAndMapped)
{
    struct Case {
        uint32_t value;
        bool checkAddress;
        bool expected;
    } cases[] = {{0, false, false},    {0x1001, false, false},    {0x1000, false, true},
                 {0x1000, true, true}, {0x00F80000, true, false}, {0x00F80000, false, true}};
    for (const Case& c : cases) {
        GuestMemory memory;
        memory.Long(4, c.value);
        exec::Readers readers = memory.Readers();
        // Without this callback only the zero and odd checks remain, which is why 0x00F80000 is
        // refused in one case and accepted in the other.
        if (!c.checkAddress) readers.isValidAddress = nullptr;
        const std::optional<uint32_t> base = exec::ExecBase(readers);
        EXPECT_EQ(base.has_value(), c.expected) << std::hex << c.value << " check " << c.checkAddress;
        if (base) {
            EXPECT_EQ(*base, c.value);
        }
    }
    // Address 4 itself unmapped, and no long reader at all.
    GuestMemory memory;
    vsl::core::ArMemoryAccess empty;
    // Here the long reader exists but no region is mapped, so the pointer at address 4 cannot be
    // fetched; the next line has no reader to call in the first place.
    EXPECT_FALSE(exec::ExecBase(exec::ReadersOver(empty)));
    EXPECT_FALSE(exec::ExecBase(exec::Readers{}));
}

TEST(ExecReaders, WordsAndStringsTolerateUnreadableBytesAndKeepOnlyPrintableOnes)
{
    std::vector<uint8_t> bytes(0x100, 0);
    vsl::core::ArMemoryAccess access;
    // Only 0x10-0x7F is mapped.
    access.SetRegions({{bytes.data() + 0x10, 0x10, 0x70, "part", true}});
    const exec::Readers readers = exec::ReadersOver(access);
    // These are the last and first mapped bytes, so a word read across either edge gets one real
    // byte and one that counts as 0.
    bytes[0x7F] = 0x12;
    bytes[0x10] = 0x34;
    EXPECT_EQ(readers.Word(0x7F), 0x1200);  // low byte at 0x80 unreadable
    EXPECT_EQ(readers.Word(0x0F), 0x0034);  // high byte at 0x0F unreadable
    // A long is all or nothing, unlike a word: 0x7E and 0x7F are readable and hold 0x00 and 0x12,
    // yet the result is 0 and not 0x00120000.
    EXPECT_EQ(readers.Long(0x7E), 0u);

    GuestMemory memory;
    const exec::Readers guest = memory.Readers();
    memory.Text(0x100, std::string(100, 'x'));
    // The limit counts characters: 80 of the 100 are returned although no terminator has been
    // reached.
    EXPECT_EQ(exec::ReadCString(guest, 0x100, 80), std::string(80, 'x'));
    EXPECT_EQ(exec::ReadCString(guest, 0x100, 0), "");
    memory.bytes[0x200] = 'A';
    memory.bytes[0x201] = 'b';
    // An unprintable byte becomes a dot and reading goes on; only the zero after it ends the
    // string.
    memory.bytes[0x202] = 0x07;
    memory.bytes[0x203] = 0;
    EXPECT_EQ(exec::ReadCString(guest, 0x200, 80), "Ab.");
    EXPECT_EQ(exec::ReadCString(guest, 0, 80), "");
    // A string running off the end of memory stops at the first unreadable byte.
    memory.Text(0xFFFC, "xyz");
    // Filling the last byte of memory leaves no terminator, so nothing but the end of memory can
    // stop the read.
    memory.bytes[0xFFFF] = 'w';
    EXPECT_EQ(exec::ReadCString(guest, 0xFFFC, 80), "xyzw");

    // The first byte is the length, so the zero inside the text is data and shows as a dot instead
    // of ending the string.
    const uint8_t bstr[] = {5, 'a', 0, 'b', 'c', 'd'};
    std::copy(std::begin(bstr), std::end(bstr), memory.bytes.begin() + 0x300);
    EXPECT_EQ(exec::ReadBString(guest, 0x300, 255), "a.bcd");
    // The smaller of the length byte and the limit wins: 5 characters are stored, 3 are returned.
    EXPECT_EQ(exec::ReadBString(guest, 0x300, 3), "a.b");
    EXPECT_EQ(exec::ReadBString(readers, 0x200, 255), "");  // length byte unreadable
}

TEST(ExecReaders, ListWalksStopAtTheTailAtTheLimitAndAtBrokenLinks)
{
    GuestMemory memory;
    const exec::Readers readers = memory.Readers();
    std::vector<uint32_t> visited;
    // All walks append to the same vector, so it has to be cleared before each one unless the walk
    // before it visited nothing.
    const auto collect = [&](uint32_t node) { visited.push_back(node); };

    memory.MakeList(0x100, {});
    exec::ForEachNode(readers, 0x100, 512, collect);
    EXPECT_TRUE(visited.empty()) << "an empty list visits nothing";

    std::vector<uint32_t> nodes;
    // 600 nodes are more than the limit of 512, so the walk must be cut before the tail, with the
    // nodes visited in list order from the head.
    for (uint32_t i = 0; i < 600; ++i) nodes.push_back(0x1000 + i * 16);
    memory.MakeList(0x200, nodes);
    exec::ForEachNode(readers, 0x200, 512, collect);
    ASSERT_EQ(visited.size(), 512u);
    EXPECT_TRUE(std::equal(visited.begin(), visited.end(), nodes.begin()));
    for (const int limit : {0, -1}) {
        visited.clear();
        exec::ForEachNode(readers, 0x200, limit, collect);
        EXPECT_TRUE(visited.empty()) << limit;
    }
    // A successor outside memory is not visited: its own ln_Succ cannot be read.
    memory.MakeList(0x300, {0x400, 0x410, 0x420});
    // Node 0x410 is still visited because its own link is readable, though it leads outside; 0x420
    // can no longer be reached.
    memory.Long(0x410, 0x00F00000);
    visited.clear();
    exec::ForEachNode(readers, 0x300, 512, collect);
    EXPECT_EQ(visited, (std::vector<uint32_t>{0x400, 0x410}));
    // A list that loops back on itself is ended by the limit.
    memory.MakeList(0x500, {0x600, 0x610});
    // The walk alternates between 0x600 and 0x610 and never meets a tail, and repeated nodes are
    // not filtered out, so the limit is all that ends it.
    memory.Long(0x610, 0x600);
    visited.clear();
    exec::ForEachNode(readers, 0x500, 512, collect);
    EXPECT_EQ(visited.size(), 512u);
}

TEST(ExecReaders, RecordsReadTheirFieldsAtThePublishedOffsets)
{
    GuestMemory memory;
    const exec::Readers readers = memory.Readers();
    const uint32_t execBase = 0x2000;
    memory.Long(4, execBase);
    // Libraries.
    memory.MakeList(execBase + exec::kLibList, {0x3000, 0x3100});
    memory.Name(0x3000, 0x3800, "exec.library");
    memory.Word(0x3000 + 20, 40);
    memory.Word(0x3000 + 22, 3);
    memory.Word(0x3000 + 32, 7);
    // The carriage return and line feed are unprintable, so they come back as the two dots at the
    // end of idString.
    memory.Text(0x3900, "exec 40.3 (1.1.93)\r\n");
    memory.Long(0x3000 + 24, 0x3900);
    // This library gets a name but no ID string pointer; the zero left there must read as an empty
    // string.
    memory.Name(0x3100, 0x3A00, "dos.library");
    const std::vector<exec::LibraryNode> libraries = exec::ListLibraryNodes(readers, execBase + exec::kLibList);
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_EQ(libraries[0].address, 0x3000u);
    EXPECT_EQ(libraries[0].name, "exec.library");
    EXPECT_EQ(libraries[0].version, 40);
    EXPECT_EQ(libraries[0].revision, 3);
    EXPECT_EQ(libraries[0].openCount, 7);
    EXPECT_EQ(libraries[0].idString, "exec 40.3 (1.1.93)..");
    EXPECT_EQ(libraries[1].name, "dos.library");
    EXPECT_EQ(libraries[1].idString, "");

    // Tasks: ThisTask first, then ready and waiting; a zero name pointer and a negative priority.
    memory.Long(execBase + exec::kThisTask, 0x4000);
    memory.Name(0x4000, 0x4800, "Shell");
    memory.bytes[0x4000 + 15] = 2;
    memory.Long(0x4000 + 22, 0x1000);
    memory.Long(0x4000 + 58, 0x5000);
    memory.Long(0x4000 + 62, 0x6000);
    memory.MakeList(execBase + exec::kTaskReady, {0x4100});
    // The priority is a signed byte: 0xFB is 251, and 251 - 256 = -5.
    memory.bytes[0x4100 + 9] = 0xFB;
    memory.MakeList(execBase + exec::kTaskWait, {0x4200});
    memory.Name(0x4200, 0x4900, "input.device");
    std::vector<exec::TaskNode> tasks = exec::ListTasks(readers, execBase);
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_TRUE(tasks[0].running);
    EXPECT_EQ(tasks[0].name, "Shell");
    EXPECT_EQ(tasks[0].state, 2);
    EXPECT_EQ(tasks[0].sigWait, 0x1000u);
    EXPECT_EQ(tasks[0].spLower, 0x5000u);
    EXPECT_EQ(tasks[0].spUpper, 0x6000u);
    EXPECT_FALSE(tasks[1].running);
    EXPECT_EQ(tasks[1].name, "");
    EXPECT_EQ(tasks[1].priority, -5);
    EXPECT_EQ(tasks[2].name, "input.device");
    // With no current task the entry is left out, not returned blank, and the ready and waiting
    // tasks move up without being marked as running.
    memory.Long(execBase + exec::kThisTask, 0);
    tasks = exec::ListTasks(readers, execBase);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_FALSE(tasks[0].running || tasks[1].running);

    // Ports: three messages queued; one whose message list points outside memory counts none.
    memory.MakeList(execBase + exec::kPortList, {0x5000, 0x5100});
    memory.Name(0x5000, 0x5800, "REXX");
    memory.MakeList(0x5000 + 20, {0x5200, 0x5210, 0x5220});
    // Only the message list is broken, not the port's own node, so the port must still be listed.
    memory.Long(0x5100 + 20, 0x00F00000);
    const std::vector<exec::PortNode> ports = exec::ListPorts(readers, execBase);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].name, "REXX");
    EXPECT_EQ(ports[0].queuedMessages, 3u);
    EXPECT_EQ(ports[1].queuedMessages, 0u);
}

TEST(ExecReaders, FreeChunksEndAtTheFirstChunkOutsideItsHeader)
{
    GuestMemory memory;
    const exec::Readers readers = memory.Readers();
    const uint32_t execBase = 0x2000;
    memory.MakeList(execBase + exec::kMemList, {0x3000});
    memory.Name(0x3000, 0x3800, "chip memory");
    memory.Word(0x3000 + 14, 3);
    memory.Long(0x3000 + 16, 0x8000);
    memory.Long(0x3000 + 20, 0x8000);
    memory.Long(0x3000 + 24, 0xC000);
    // The free total is just read back and does not bound the chunk list: the chain of three below
    // adds up to 0x2000, more than this 0x1800, and is still listed whole.
    memory.Long(0x3000 + 28, 0x1800);
    const std::vector<exec::MemHeaderNode> headers = exec::ListMemHeaders(readers, execBase);
    ASSERT_EQ(headers.size(), 1u);
    const exec::MemHeaderNode& header = headers[0];
    EXPECT_EQ(header.name, "chip memory");
    EXPECT_EQ(header.attributes, 3);
    EXPECT_EQ(header.first, 0x8000u);
    EXPECT_EQ(header.lower, 0x8000u);
    EXPECT_EQ(header.upper, 0xC000u);
    EXPECT_EQ(header.free, 0x1800u);

    // Each chunk holds the address of the next at +0 and its size at +4. The chain runs 0x8000,
    // 0x9000, 0xB000, and only the last size varies, so a changed count comes from that chunk
    // alone.
    const auto chain = [&](uint32_t lastSize) {
        memory.Long(0x8000, 0x9000);
        memory.Long(0x8004, 0x800);
        memory.Long(0x9000, 0xB000);
        memory.Long(0x9004, 0x800);
        memory.Long(0xB000, 0);
        memory.Long(0xB004, lastSize);
        return exec::ListFreeChunks(readers, header);
    };
    // The upper bound is exclusive: 0xB000 + 0x1000 = 0xC000 just fits, while a size of 0x1001
    // ends at 0xC001 and drops the chunk.
    std::vector<exec::FreeChunk> chunks = chain(0x1000);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[2].address, 0xB000u);
    EXPECT_EQ(chunks[2].size, 0x1000u);
    EXPECT_EQ(chain(0x1001).size(), 2u) << "a chunk running past upper ends the list";
    EXPECT_EQ(chain(0).size(), 2u) << "a chunk of size 0 ends the list";
    // A chain looping on itself stops at 512 chunks.
    memory.Long(0x8000, 0x8000);
    EXPECT_EQ(exec::ListFreeChunks(readers, header).size(), 512u);
}

TEST(ExecReaders, NamesOfTaskStatesVectorsAndInterrupts)
{
    // The named states are 1 to 6; the values on either side, 0 and 7, must give the placeholder
    // and not read outside a table.
    const std::pair<uint8_t, const char*> states[] = {{0, "?"},    {1, "Added"},  {2, "Run"},     {3, "Ready"},
                                                      {4, "Wait"}, {5, "Except"}, {6, "Removed"}, {7, "?"}};
    for (const auto& [state, name] : states) EXPECT_STREQ(exec::TaskStateName(state), name);
    // The cases sit on the edges of the ranges. A TRAP number is the vector minus 32, so 47 gives
    // 15. Vectors from 48 up, and negative ones, fall through to the generic text with the number
    // as given.
    const std::pair<int32_t, const char*> vectors[] = {{0, "Reset SSP"},
                                                       {1, "Reset PC"},
                                                       {2, "Bus Error"},
                                                       {11, "Line-F (1111)"},
                                                       {12, "reserved vector 12"},
                                                       {23, "reserved vector 23"},
                                                       {24, "Spurious Int"},
                                                       {31, "Level 7 Int"},
                                                       {32, "TRAP #0"},
                                                       {47, "TRAP #15"},
                                                       {48, "user interrupt vector 48"},
                                                       {64, "user interrupt vector 64"},
                                                       {-1, "user interrupt vector -1"}};
    for (const auto& [vector, name] : vectors) EXPECT_EQ(exec::VectorName(vector), name) << vector;
    // Vector 12 has no fixed name, so this lookup returns nothing, whereas VectorName builds a
    // text for the same number.
    EXPECT_FALSE(exec::ExceptionVectorName(12));
    EXPECT_STREQ(*exec::ExceptionVectorName(4), "Illegal Instruct.");
    EXPECT_STREQ(*exec::InterruptName(0), "TBE");
    EXPECT_STREQ(*exec::InterruptName(5), "VERTB");
    EXPECT_STREQ(*exec::InterruptName(15), "NMI");
    // Valid interrupt numbers run from 0 to 15, so the first one past the end and a negative one
    // both give no name.
    EXPECT_FALSE(exec::InterruptName(16));
    EXPECT_FALSE(exec::InterruptName(-1));
}
