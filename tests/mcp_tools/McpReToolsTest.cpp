// The reverse-engineering tools through the tool handler, wired as the program wires them. Without a
// machine: the snapshot store over memory the test owns (one poked byte is one run, the byte cap
// refuses a capture and leaves the store as it was), and a host path that is no plain file (a FIFO, a
// device, a folder, an oversized file) refused without a byte read. With AROS running a program that
// prints through its own Exec calls what the tools must find: free chip memory and its largest piece,
// a resident tag found by name, the cold-capture and kick-tag pointers it set, where it was loaded
// (the file offsets checked with xxd), and ExecBase fields and COLOR00 described by name.

#include "core/debug/CompiledProgram.h"
#include "core/debug/CoreOptionSetter.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfHunkMap.h"
#include "core/debug/MemorySnapshotStore.h"
#include "core/debug/ResidentScanner.h"
#include "core/debug/SourceLevelAnswers.h"
#include "core/debug/SymbolAtLink.h"
#include "core/launch/EmulatorOptions.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/amigacore/TestDisks.h"
#include "ui/debugger/WireEmulatorHostHooks.h"
#include "ui/debugger/WireReverseToolHooks.h"
#include "ui/emulator/EmulatorView.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vsl::AmigaEmulator;

// Folder of the built guest programs, set by the build. A std::string, so that kPrograms +
// "/retest" joins at once; the tests add the slash themselves.
const std::string kPrograms = VSL_DISK_PROGRAMS;

// Two RAM areas and a ROM area the test owns, as a machine's memory map.
struct OwnMemory {
    // The three areas have different fills, so an answer shows which one a byte came from: 00 is
    // chip, 11 is slow, 4E is ROM.
    std::vector<uint8_t> chip = std::vector<uint8_t>(1024, 0), slow = std::vector<uint8_t>(1024, 0x11),
                         rom = std::vector<uint8_t>(256, 0x4E);
    // The regions point straight into the vectors, so a test may change bytes in place but must
    // not resize a vector while a region list is in use. The last field marks writable memory: a
    // capture without ranges takes the two areas with true and leaves the ROM out.
    std::vector<vsl::core::LiveMemoryRegion> Regions() const
    {
        return {{0x0, 1024, chip.data(), "Chip RAM", true},
                {0xC00000, 1024, slow.data(), "Slow RAM", true},
                {0xF80000, 256, rom.data(), "Kickstart ROM", false}};
    }
};

// The fixture gives the handler just three things: the store, the memory map and a frame counter.
// No emulator is built, so every byte and every frame number in an answer is one the test chose.
class McpReToolsOwnMemoryTest : public ::testing::Test {
protected:
    McpReToolsOwnMemoryTest()
    {
        vsl::core::McpHost host;
        host.memorySnapshots = &store;
        // The hooks hold `this` and read the members when they are called, so a byte poked or a
        // frame number set between two tool calls shows up in the next capture without wiring
        // anything again.
        host.liveMemoryRegions = [this] { return memory.Regions(); };
        host.frameCount = [this] { return frame; };
        handler = std::make_unique<vsl::core::McpToolHandler>(std::move(host));
    }
    Json Call(const std::string& tool, const Json& args = Json::object()) { return handler->Handle(tool, args); }

    OwnMemory memory;
    uint64_t frame = 7;
    // Room for two whole captures of the RAM (2048 bytes each) and a little more, not for three.
    vsl::core::MemorySnapshotStore store{5000};
    // Declared last and therefore destroyed first, while the memory, the frame counter and the
    // store that its hooks refer to still exist.
    std::unique_ptr<vsl::core::McpToolHandler> handler;
};

}  // namespace

TEST_F(McpReToolsOwnMemoryTest, OnePokedByteIsOneRunAndTheCapRefusesACaptureWithoutChangingTheStore)
{
    // No ranges are given, so the capture takes both RAM areas: 1024 + 1024 = 2048 bytes. The
    // ROM's 256 bytes would make it 2304.
    const Json before = Call("snapshot_memory", Json{{"name", "before"}});
    ASSERT_EQ(before.value("ok", false), true) << before;
    EXPECT_EQ(before["bytes"], 2048);
    EXPECT_EQ(before["frame"], 7);
    EXPECT_EQ(before["regions"],
              (Json::array({Json{{"addr", "$00000000"}, {"len", 1024}}, Json{{"addr", "$00C00000"}, {"len", 1024}}})));
    // Slow RAM starts at $C00000, so index 0x123 is the address $00C00123 in the run below, and
    // its fill of 0x11 is the run's "before".
    memory.slow[0x123] = 0x5A;
    frame = 8;
    ASSERT_EQ(Call("snapshot_memory", Json{{"name", "after"}})["ok"], true);
    EXPECT_EQ(Call("diff_snapshots", Json{{"a", "before"}, {"b", "after"}}),
              (Json{{"a", "before"},
                    {"available", true},
                    {"b", "after"},
                    {"bytesMatching", 1},
                    {"mode", "changed"},
                    {"runs", Json::array({Json{{"addr", "$00C00123"}, {"after", "5A"}, {"before", "11"}, {"len", 1}}})},
                    {"stableWith", ""},
                    {"totalRuns", 1},
                    {"truncated", false}}));

    // A third whole capture passes the cap: refused with the figures, the store exactly as it was.
    const Json refused = Call("snapshot_memory", Json{{"name", "third"}});
    // The store holds 2 x 2048 = 4096 bytes; a third capture would make 6144, over the 5000 given
    // to the fixture's store. The error must name that cap, so that the caller learns the limit it
    // ran into.
    ASSERT_TRUE(refused.contains("error")) << refused;
    EXPECT_NE(refused["error"].get<std::string>().find("5000-byte cap"), std::string::npos) << refused;
    // The tool's error alone does not prove that the refusal came before the insertion, so the
    // store itself is asked too: the total is unchanged and no entry called "third" is left
    // behind.
    EXPECT_EQ(store.TotalBytes(), 4096u);
    EXPECT_FALSE(store.Find("third"));
    const Json listed = Call("list_memory_snapshots");
    EXPECT_EQ(listed["count"], 2);
    EXPECT_EQ(listed["snapshots"][0]["name"], "after");
    // Replacing a snapshot counts without its old bytes, and a small ranged one still fits.
    EXPECT_EQ(Call("snapshot_memory", Json{{"name", "after"}})["ok"], true);
    // After the replacement the total is 4096 again, and 8 more bytes make 4104, still below 5000.
    // Had the old bytes of "after" been counted beside the new ones, the replacement itself would
    // have needed 6144.
    EXPECT_EQ(Call("snapshot_memory",
                   Json{{"name", "small"}, {"ranges", Json::array({Json{{"addr", "$C00120"}, {"len", 8}}})}})["bytes"],
              8);
    EXPECT_EQ(Call("delete_memory_snapshot", Json{{"name", "small"}}), (Json{{"name", "small"}, {"ok", true}}));
}

TEST_F(McpReToolsOwnMemoryTest, RangesFiltersAndRefusalsAnswerAsTheyShould)
{
    // A range over the end of chip RAM and into nothing captures the mapped half; one over the ROM
    // captures it; one wholly outside is refused and the store keeps nothing.
    const Json half =
        Call("snapshot_memory", Json{{"name", "half"}, {"ranges", Json::array({Json{{"addr", 1016}, {"len", 16}}})}});
    // The range runs from 1016 to 1032, but chip RAM ends at 1024, so 8 bytes remain. 1016 is
    // $3F8, the address the region reports.
    EXPECT_EQ(half["regions"], (Json::array({Json{{"addr", "$000003F8"}, {"len", 8}}}))) << half;
    // Numbers in a string are read as hex, with or without the dollar sign: the length "10" gives
    // 16 bytes, where a JSON number 10 would mean ten. Naming the ROM in a range captures it,
    // although a whole capture leaves it out.
    EXPECT_EQ(Call("snapshot_memory",
                   Json{{"name", "rom"}, {"ranges", Json::array({Json{{"addr", "$F80000"}, {"len", "10"}}})}})["bytes"],
              16);
    EXPECT_EQ(Call("snapshot_memory",
                   Json{{"name", "none"}, {"ranges", Json::array({Json{{"addr", "$400000"}, {"len", 4}}})}}),
              (Json{{"error", "none of the requested ranges are mapped"}}));
    // One snapshot holds 8 bytes of chip RAM and the other 16 bytes of ROM, so there are no pairs
    // of bytes to compare. The escaped bytes in the expected text are a dash in UTF-8.
    EXPECT_EQ(Call("diff_snapshots", Json{{"a", "half"}, {"b", "rom"}}),
              (Json{{"error", "snapshots cover different memory layouts \xE2\x80\x94 recapture them together"}}));
    // One refusal a row, each compared as a whole answer. The names fail on a space and on a
    // length of 65, one over the limit; "half" fails because the capture above still holds it; the
    // last two fail on a range object outside an array and on a zero length.
    for (const auto& [args, error] : std::vector<std::pair<Json, std::string>>{
             {Json{{"name", "bad name"}}, "invalid snapshot name (letters, digits, - _ . only, max 64 chars)"},
             {Json{{"name", std::string(65, 'x')}},
              "invalid snapshot name (letters, digits, - _ . only, max 64 chars)"},
             {Json{{"name", "half"}, {"replace", false}},
              "a snapshot named 'half' already exists (pass replace:true to overwrite)"},
             {Json{{"name", "r"}, {"ranges", Json{{"addr", 0}, {"len", 4}}}},
              "ranges must be an array of {addr, len} objects"},
             {Json{{"name", "r"}, {"ranges", Json::array({Json{{"addr", 0}, {"len", 0}}})}},
              "range length must be at least 1"},
         })
        EXPECT_EQ(Call("snapshot_memory", args), (Json{{"error", error}})) << args;
    // Just "half" and "rom" are stored: neither the unmapped request nor any refused row has left
    // an entry.
    EXPECT_EQ(Call("list_memory_snapshots")["count"], 2);

    // Three changed runs: limit 1 keeps the lowest, the totals cover all three; maxRun drops long ones.
    ASSERT_EQ(Call("snapshot_memory", Json{{"name", "a"}})["ok"], true);
    // These pokes make three runs and five bytes between "a" and "b": one byte at 10, three at 20
    // to 22, and one at the start of slow RAM. The figures below all follow from this layout.
    memory.chip[10] = 1;
    memory.chip[20] = memory.chip[21] = memory.chip[22] = 2;
    memory.slow[5] = 3;
    ASSERT_EQ(Call("snapshot_memory", Json{{"name", "b"}})["ok"], true);
    const Json limited = Call("diff_snapshots", Json{{"a", "a"}, {"b", "b"}, {"limit", 1}, {"includeBytes", false}});
    // The limit shortens the list of runs but not the counting: the one run listed is the lowest
    // address, 10 or $0A, while totalRuns and bytesMatching still cover all three runs, and
    // "truncated" tells the caller that more exist.
    EXPECT_EQ(limited["runs"], (Json::array({Json{{"addr", "$0000000A"}, {"len", 1}}})));
    EXPECT_EQ(limited["totalRuns"], 3);
    EXPECT_EQ(limited["bytesMatching"], 5);
    EXPECT_EQ(limited["truncated"], true);
    // The run of three bytes at 20 is longer than 2 and drops out, which leaves the two runs of
    // one byte. Unlike the limit, this filter lowers totalRuns.
    const Json shortRuns = Call("diff_snapshots", Json{{"a", "a"}, {"b", "b"}, {"maxRun", 2}});
    EXPECT_EQ(shortRuns["totalRuns"], 2);
    // Leaving out byte 21 cuts the run at 20 to 22 into two runs, 20 and 22. With the ones at 10
    // and in slow RAM that makes four, so excluded bytes split a run and do not discard it.
    EXPECT_EQ(
        Call("diff_snapshots",
             Json{{"a", "a"}, {"b", "b"}, {"exclude", Json::array({Json{{"addr", 21}, {"len", 1}}})}})["totalRuns"],
        4);
    // The mode is matched with its case: "CHANGED" is refused and not taken for "changed".
    EXPECT_EQ(Call("diff_snapshots", Json{{"a", "a"}, {"b", "b"}, {"mode", "CHANGED"}}),
              (Json{{"error", "mode must be \"changed\" or \"same\""}}));
    EXPECT_EQ(Call("diff_snapshots", Json{{"a", "a"}, {"b", "zz"}}), (Json{{"error", "no snapshot named 'zz'"}}));
    // A missing name is treated as an empty one, so the answer is the same as for an unknown
    // snapshot.
    EXPECT_EQ(Call("delete_memory_snapshot"), (Json{{"error", "no snapshot named ''"}}));
}

namespace {

// Calls a tool on another thread and says whether it answered within the deadline, so that a read
// that blocks fails the test instead of hanging it: the FIFO then gets a writer, which lets it go.
Json CallWithin(vsl::core::McpToolHandler& handler, const std::string& tool, const Json& args, const fs::path& fifo,
                bool& answered)
{
    // The async policy is needed: under the default policy the call could be deferred, wait_for
    // would report that state at once, and the tool would run only in get(). The lambda may hold
    // references to the arguments because get() below ends the thread's work before this function
    // returns.
    auto pending = std::async(std::launch::async, [&] { return handler.Handle(tool, args); });
    answered = pending.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!answered) {
        // Opening for writing without blocking succeeds once a reader waits on the FIFO, and that
        // lets the reader's own open return. With no reader it fails at once, so this helper
        // cannot hang here itself. Closing the writer again gives the reader an end of file.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    // Waits for the thread in both cases. An exception thrown by the tool comes out here, on the
    // test's thread.
    return pending.get();
}

}  // namespace

// Two tools open a path that the caller names, attach_symbols and map_file_to_memory. Both get
// paths that could block or run on without end, and must answer with an error. The second also
// gets an oversized file, a missing one and a file of the wrong kind.
TEST(McpReToolsHostPaths, OnlyAPlainFileOfAnExecutablesSizeIsRead)
{
    // The process id keeps test processes running side by side apart. The folder is cleared first
    // because an earlier run that stopped at an ASSERT leaves its files behind, and mkfifo fails
    // on a name that exists.
    const fs::path folder = fs::temp_directory_path() / ("vsl-re-paths-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = folder / "big";
    {
        // The block closes the stream, which writes out its buffer, before the file is resized.
        // The four bytes are the id that opens an AmigaDOS load file, so the contents give no
        // ground to refuse the file and its size must.
        std::ofstream out(big, std::ios::binary);
        const uint8_t header[4] = {0, 0, 3, 0xF3};
        out.write(reinterpret_cast<const char*>(header), 4);
    }
    // One byte over 16 MiB: 16 << 20 is 16777216, the figure the error must quote. Resizing
    // extends the file with zeros, so the test need not write them.
    fs::resize_file(big, (16u << 20) + 1);
    const fs::path disk = folder / "disk.adf";
    // An existing plain file of modest size that starts with zeros and not with the load file id:
    // it passes the checks on kind and size and must fail on its contents. The temporary stream
    // closes at the end of the statement.
    std::ofstream(disk, std::ios::binary) << std::string(1024, '\0');

    vsl::core::McpHost host;
    // The program's own answer of attach_symbols, which reads the ELF named by the call.
    vsl::core::CompiledProgram program;
    // The hook runs the real symbol reader on an empty CompiledProgram owned by the test, so a
    // path that gets past the checks would in fact be opened.
    host.attachSymbols = [&program](const std::string& elf, const std::map<std::string, uint32_t>& addresses) {
        return vsl::core::SourceLevelAnswers::AttachSymbols(program, elf, addresses);
    };
    vsl::core::McpToolHandler handler(std::move(host));
    for (const std::string& path : {fifo.string(), std::string("/dev/zero"), folder.string()}) {
        bool answered = false;
        const Json answer = CallWithin(handler, "attach_symbols", Json{{"elf", path}}, fifo, answered);
        // A blocked call ends the test here, since later rows would tell nothing more. The answer
        // is fetched with a default of "", so a reply without an error fails the check below with
        // its text printed and does not throw.
        ASSERT_TRUE(answered) << path << " blocked attach_symbols";
        EXPECT_NE(answer.value("error", "").find("not a file"), std::string::npos) << path << ": " << answer;
    }
    // Each row holds a path and a piece of the error expected for it. Pieces are compared and not
    // whole sentences, but every message must also contain the path, checked at the end of the
    // loop.
    for (const auto& [path, words] :
         std::vector<std::pair<std::string, std::string>>{{fifo.string(), "not a file"},
                                                          {"/dev/zero", "not a file"},
                                                          {folder.string(), "not a file"},
                                                          {big.string(), "16777216 bytes"},
                                                          {(folder / "missing").string(), "cannot open"},
                                                          {disk.string(), "is not an AmigaDOS executable"}}) {
        bool answered = false;
        const Json answer = CallWithin(handler, "map_file_to_memory", Json{{"path", path}}, fifo, answered);
        ASSERT_TRUE(answered) << path << " blocked the call";
        ASSERT_TRUE(answer.contains("error")) << path << ": " << answer;
        EXPECT_NE(answer["error"].get<std::string>().find(words), std::string::npos) << path << ": " << answer;
        EXPECT_NE(answer["error"].get<std::string>().find(path), std::string::npos) << answer;
    }
    // Without a path the tool would fall back on the open document. This host offers none, so the
    // error explains the missing default as well.
    EXPECT_EQ(handler.Handle("map_file_to_memory", Json::object()),
              (Json{{"error", "path is required (no document is open to default to)"}}));
    // Without a machine the machine's tools say what they need.
    for (const auto& [tool, hint] : std::vector<std::pair<std::string, std::string>>{
             {"get_debug_resources", "Orlimar's debug registry needs a running emulator."},
             {"list_free_memory", "The free list needs a running emulator."},
             {"list_resident_modules", "Resident modules need a running emulator."},
             {"get_reboot_survivors", "Reset survivors need a running emulator."},
             {"snapshot_memory", "Memory snapshots need a running emulator."},
             {"list_memory_snapshots", "Memory snapshots need a running emulator."}})
        EXPECT_EQ(handler.Handle(tool, Json::object()), (Json{{"available", false}, {"hint", hint}})) << tool;
    // Kept apart from the loop because it is called with an address. A machine that is missing is
    // reported as available:false with a hint and not as an error, which lets a caller tell a
    // wrong request from a machine that is not there.
    EXPECT_EQ(handler.Handle("describe_address", Json{{"addr", 4}}),
              (Json{{"available", false}, {"hint", "Address description needs a running emulator."}}));
    fs::remove_all(folder);
}

namespace {

// Wires the handler through the same two functions as the program, to a real EmulatorView, so a
// test here covers the hooks as well as the tools. The test itself starts the machine and fills
// the symbols; the constructor does neither.
class McpReToolsArosTest : public ::testing::Test {
protected:
    McpReToolsArosTest() : m_previousFolder(fs::current_path())
    {
        // The shipped register file is read from the program's folder, as in the program.
        fs::current_path(fs::path(VSL_BINARY_DIR) / "bin");
        vsl::core::McpHost host;
        // The two wiring functions run first and the assignments after them. In this order the
        // emulator and the symbol lookup set below are the ones the handler gets, whatever the
        // wiring put in those two hooks.
        vsl::ui::WireEmulatorHostHooks(host, &view, nullptr);
        vsl::ui::WireReverseToolHooks(host, &view, &store);
        host.getEmulator = [this] { return &view.GetEmulator(); };
        // Refers to the fixture's symbols and hunk map and does not copy them. Both are empty at
        // this point; the test loads them near its end, and the lookup then uses them without a
        // new handler.
        host.resolveSymbol = [this](uint32_t link, std::string& name, uint32_t& start, uint32_t& size) {
            return vsl::core::SymbolAtLink::Find(&symbols, hunkMap, link, name, start, size);
        };
        handler = std::make_unique<vsl::core::McpToolHandler>(std::move(host));
    }
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    ~McpReToolsArosTest() override { fs::current_path(m_previousFolder); }

    Json Call(const std::string& tool, const Json& args = Json::object()) { return handler->Handle(tool, args); }

    // Filled in the initializer list, before the constructor's body changes the folder.
    fs::path m_previousFolder;
    vsl::ui::EmulatorView view;
    vsl::core::MemorySnapshotStore store;
    vsl::core::DebugSymbols symbols;
    vsl::core::ElfHunkMap hunkMap;
    std::unique_ptr<vsl::core::McpToolHandler> handler;
};

// Reads an address as the tools print it: "$00DFF180" gives 0xDFF180. A value that is not a
// string, or holds no hex digits, throws and so fails the test.
uint32_t HexValue(const Json& text)
{
    std::string digits = text.get<std::string>();
    if (!digits.empty() && digits[0] == '$') digits.erase(0, 1);
    return uint32_t(std::stoul(digits, nullptr, 16));
}

// The layer of a kind in a describe_address answer; null when there is none.
Json Layer(const Json& answer, const std::string& kind)
{
    // The first layer of the kind wins. With none, the caller gets a JSON null, and indexing that
    // temporary by a key gives another null: a check such as Layer(...)["name"] == "COLOR00" then
    // fails with a message and does not throw.
    for (const Json& layer : answer.value("layers", Json::array()))
        if (layer["kind"] == kind) return layer;
    return nullptr;
}

std::string HexOnly(std::string text)
{
    // Brings the output of xxd and the tool's hex to one form: spaces and line ends go and letters
    // become small, so "4E 71\n" and "4e71" compare equal. The casts matter because the character
    // functions are undefined for negative char values.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return !std::isxdigit((unsigned char)c); }),
               text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(std::tolower((unsigned char)c)); });
    return text;
}

}  // namespace

// The guest program asks Exec itself and prints the results on the serial line; the tools then
// read the same facts out of memory from outside. The two ways share no code, so agreement means
// something. The machine runs first, is then left standing, and all the tools look at that one
// state.
TEST_F(McpReToolsArosTest, TheToolsReportWhatTheProgramFoundThroughExec)
{
    // The guest programs are built separately, so a tree without them skips this test with the
    // reason and does not fail.
    if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"retest"}); !missing.empty())
        GTEST_SKIP() << missing;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kPrograms, "retest", error);
    ASSERT_FALSE(image.empty()) << error;
    // The values the program printed, by field name. The checks below use them as the expected
    // side, so no address is written into the test.
    std::map<std::string, uint32_t> said;
    std::string lastLine;
    // The constructor has moved the working folder, so the core's path is built from the program
    // folder and not left relative.
    view.SetCorePath((fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
    AmigaEmulator& emulator = view.GetEmulator();
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    // Lines are kept whole for the failure message, but only those that start with "retest: " are
    // parsed. The prefix is 8 characters, hence begin() + 8. A field is a lower-case name, a space
    // and eight capital hex digits: "chip 001F0000" would store 0x1F0000 under "chip". A name
    // printed twice keeps the later value.
    emulator.SetOnSerialLine([&](const std::string& line) {
        lastLine = line;
        if (line.rfind("retest: ", 0) != 0) return;
        static const std::regex kField("([a-z]+) ([0-9A-F]{8})");
        for (std::sregex_iterator it(line.begin() + 8, line.end(), kField), end; it != end; ++it)
            said[(*it)[1]] = uint32_t(std::stoul((*it)[2], nullptr, 16));
    });
    // The view can ask for an image again by its id, so the source answers for id 1, the id the
    // disk is mounted with below, and gives an empty image for others.
    view.SetDiskImageSource([image](uint32_t id) { return id == 1 ? image : std::vector<uint8_t>(); });
    view.MountDisk(0, image, "retest.adf", 1, "adf", false);
    // The debugger's gate, through which the program registers its picture and palette.
    emulator.SetOrlimarDebugSupport(true);
    ASSERT_TRUE(view.PowerOn());
    // Paused right after power-on, so that the machine moves on through StepFrame and the loop
    // below really counts frames.
    view.TogglePause();
    // Waits for the field "picture" and gives up after 4000 frames, so a program that crashes or
    // does not start fails the test with the last serial line and does not hang it.
    for (int frame = 0; frame < 4000 && !said.count("picture"); ++frame) view.StepFrame();
    ASSERT_TRUE(said.count("picture")) << "the program never printed its line; last line: " << lastLine;
    // A few frames more: the program is spinning with task switching off when the tools look.
    for (int frame = 0; frame < 3; ++frame) view.StepFrame();

    // Free memory: the chip total and its largest piece as AvailMem gave them.
    const Json free = Call("list_free_memory");
    // The value() form with a default of false lets an answer without the key fail here with its
    // text; plain indexing of a missing key in a const JSON object is not allowed. ASSERT is used
    // since the checks after it index into the answer.
    ASSERT_EQ(free.value("available", false), true) << free;
    EXPECT_EQ(HexValue(free["execBase"]), said["exec"]);
    EXPECT_EQ(free["chip"]["free"], said["chip"]) << free;
    EXPECT_EQ(free["chip"]["largest"], said["largest"]) << free;
    // A header is consistent when its own free count equals the sum of its chunks. This holds here
    // because the machine stands still between frames; a walk made while Exec edits the list could
    // see it half changed.
    for (const Json& header : free["memHeaders"]) EXPECT_EQ(header["consistent"], true) << header;

    // The resident tag FindResident gave for dos.library.
    const Json residents = Call("list_resident_modules");
    ASSERT_EQ(residents.value("available", false), true) << residents;
    // Stays null until the module turns up, so a list without dos.library is reported as such and
    // not as a mismatch of addresses.
    Json dos;
    for (const Json& module : residents["modules"])
        if (module["name"] == "dos.library") dos = module;
    ASSERT_FALSE(dos.is_null()) << residents;
    EXPECT_EQ(HexValue(dos["addr"]), said["resident"]);
    EXPECT_EQ(dos["valid"], true);
    EXPECT_EQ(residents["count"], residents["modules"].size());

    // The vectors it set to outlive a reset.
    const Json survivors = Call("get_reboot_survivors");
    ASSERT_EQ(survivors.value("available", false), true) << survivors;
    EXPECT_EQ(survivors["anySurvivors"], true);
    EXPECT_EQ(survivors["captures"][0]["name"], "ColdCapture");
    EXPECT_EQ(HexValue(survivors["captures"][0]["value"]), said["cold"]);
    // The tool reports both the vector's value and the address of the field that holds it.
    // ColdCapture is 42 bytes into ExecBase, so the field's address follows from the base the
    // program printed.
    EXPECT_EQ(HexValue(survivors["captures"][0]["field"]), said["exec"] + 42);
    EXPECT_EQ(survivors["captures"][0]["set"], true);
    // The program put its own code into the vector, and that code was loaded into RAM.
    EXPECT_EQ(survivors["captures"][0]["pointsToRom"], false);
    EXPECT_EQ(HexValue(survivors["kickTagPtr"]), said["kicktag"]);
    EXPECT_EQ(HexValue(survivors["kickCheckSum"]), said["kicksum"]);
    ASSERT_EQ(survivors["kickTags"].size(), 1u) << survivors;
    EXPECT_EQ(survivors["kickTags"][0]["name"], "retest.resident");
    EXPECT_EQ(survivors["kickTags"][0]["idString"], "retest 1.0 (19.12.2026)");
    // The priority is a signed byte in the tag: -5 must not come out as 251.
    EXPECT_EQ(survivors["kickTags"][0]["pri"], -5);
    EXPECT_EQ(survivors["kickTags"][0]["valid"], true);

    // Where it was loaded, in memory and in its file; the file's bytes there are the memory's.
    const Json segments = Call("list_segments");
    ASSERT_EQ(segments.value("available", false), true) << segments;
    EXPECT_EQ(HexValue(segments["segments"][0]["base"]), said["base"]);
    const std::string file = kPrograms + "/retest";
    // Two bytes into the code, eight bytes that no relocation changes (start.s's first instructions).
    const Json map = Call("map_file_to_memory", Json{{"path", file}, {"addr", said["base"] + 2}});
    ASSERT_EQ(map.value("loaded", false), true) << map;
    Json code;
    // Takes the first code hunk and ignores later ones, since the base the program printed is that
    // of its first segment.
    for (const Json& hunk : map["hunks"])
        if (hunk["type"] == "HUNK_CODE" && code.is_null()) code = hunk;
    ASSERT_FALSE(code.is_null()) << map;
    EXPECT_EQ(HexValue(code["base"]), said["base"]) << map;
    const Json toFile = map["addressToFile"];
    ASSERT_EQ(toFile.value("found", false), true) << map;
    const uint32_t offset = toFile["fileOffset"];
    // The file is read by xxd and not by the project's own loader, so an error in the offset
    // cannot cancel itself out on both sides.
    const std::string inFile = vsl::testing::CommandOutput("xxd -p -s " + std::to_string(offset) + " -l 8 " + file);
    const Json inMemory = Call("read_memory", Json{{"addr", said["base"] + 2}, {"len", 8}});
    // Eight bytes are sixteen digits. Without this check, a failed command and an empty memory
    // read would compare equal below.
    EXPECT_EQ(HexOnly(inFile).size(), 16u) << inFile;
    EXPECT_EQ(HexOnly(inFile), HexOnly(inMemory["hex"])) << inFile << " / " << inMemory;
    // The hunk's block starts with its id (HUNK_CODE) and size longs, the contents after them.
    EXPECT_EQ(HexOnly(vsl::testing::CommandOutput("xxd -p -s " + std::to_string(offset - 2 - 8) + " -l 4 " + file)),
              "000003e9");
    // The same place the other way round: the offset found from the address must lead back to that
    // address.
    const Json back = Call("map_file_to_memory", Json{{"path", file}, {"offset", offset}});
    EXPECT_EQ(HexValue(back["fileToAddress"]["addr"]), said["base"] + 2) << back;

    // Addresses by name: a colour register, ExecBase fields, the program's own hunk.
    const Json color = Call("describe_address", Json{{"addr", "$DFF180"}});
    EXPECT_EQ(Layer(color, "customRegister")["name"], "COLOR00") << color;
    EXPECT_EQ(color["mapped"], true);
    // The field starts at 42, so 44 is two bytes into it. The layer must name the field that
    // covers the address and give the distance, not demand the exact start.
    const Json cold = Call("describe_address", Json{{"addr", said["exec"] + 44}});
    EXPECT_EQ(Layer(cold, "execBase")["name"], "ExecBase.ColdCapture") << cold;
    EXPECT_EQ(Layer(cold, "execBase")["offset"], 2);
    EXPECT_EQ(Layer(Call("describe_address", Json{{"addr", said["exec"] + 276}}), "execBase")["name"],
              "ExecBase.ThisTask");
    // "poke" is a byte of the program's own data, so the address must lie in writable memory and
    // also inside one of the segments DOS loaded.
    const Json own = Call("describe_address", Json{{"addr", said["poke"]}});
    EXPECT_EQ(Layer(own, "region")["detail"], "writable") << own;
    EXPECT_FALSE(Layer(own, "segment").is_null()) << own;
    // A library's jump table lies below its base with six bytes an entry, so offsets count
    // downwards: 552 is entry 92.
    EXPECT_EQ(Layer(Call("describe_address", Json{{"addr", said["exec"] - 552}}), "libraryVector")["name"],
              "exec.library LVO -552");
    // Exec's jump table ends where its own lib_NegSize, as the program read it, says.
    const uint32_t lastVector = said["negsize"] / 6 * 6;
    // Also confirms that the entry at -552 checked above lies inside the table. An unsigned zero
    // here would make the next two addresses meaningless.
    ASSERT_GT(lastVector, 552u) << "negsize " << said["negsize"];
    const Json last = Call("describe_address", Json{{"addr", said["exec"] - lastVector}});
    EXPECT_EQ(Layer(last, "libraryVector")["name"], fmt::format("exec.library LVO -{}", lastVector)) << last;
    // One entry further down is past the table, where naming a vector would invent one.
    const Json below = Call("describe_address", Json{{"addr", said["exec"] - lastVector - 6}});
    EXPECT_TRUE(Layer(below, "libraryVector").is_null()) << below;

    // The resources it registered, as the core's registry holds them.
    EXPECT_EQ(said["registered"], 2u);
    const Json resources = Call("get_debug_resources");
    EXPECT_EQ(resources["supportEnabled"], true) << resources;
    EXPECT_FALSE(resources.contains("hint"));
    ASSERT_EQ(resources["count"], 2) << resources;
    // Compared as a whole object, so an extra key fails just as a wrong value does. The address is
    // the one the program printed, formatted as the tool writes it.
    EXPECT_EQ(resources["resources"][0], (Json{{"address", fmt::format("${:08X}", said["picture"])},
                                               {"ham", true},
                                               {"height", 200},
                                               {"interleaved", true},
                                               {"masked", false},
                                               {"name", "retest picture"},
                                               {"planes", 6},
                                               {"size", 1024},
                                               {"type", "bitmap"},
                                               {"width", 320}}));
    // The second resource is a palette: it has a number of entries and must not carry the keys of
    // a bitmap.
    EXPECT_EQ(resources["resources"][1]["entries"], 32);
    EXPECT_FALSE(resources["resources"][1].contains("width"));
    EXPECT_GT(resources["generation"].get<uint64_t>(), 0u);

    // With the program's ELF symbols, an address inside main names main (nm gives its link address).
    const std::string elf = kPrograms + "/retest.elf";
    // Loaded this late on purpose of order: the checks above need no symbols, and the handler's
    // lookup reads these two members when asked. The hunk map joins the ELF's link addresses to
    // the hunks of the file that DOS loads.
    ASSERT_TRUE(symbols.LoadFromElf(elf));
    ASSERT_TRUE(hunkMap.Build(elf, file, error)) << error;
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(elf);
    ASSERT_TRUE(link.count("main") && link.count("_start"));
    // The link addresses serve only for their distance. The program's code begins with _start, so
    // if _start were linked at 0 and main at 0x124, main would be at the printed base + 0x124.
    const uint32_t mainAt = said["base"] + (link.at("main") - link.at("_start"));
    const Json inMain = Layer(Call("describe_address", Json{{"addr", mainAt + 2}}), "function");
    EXPECT_EQ(inMain["name"], "main") << inMain;
    EXPECT_EQ(HexValue(inMain["base"]), mainAt);
    EXPECT_EQ(inMain["offset"], 2);

    // The registers: the model and stack pointers of the extended state beside the 68000's own.
    const Json registers = Call("get_registers");
    EXPECT_EQ(registers["cpu"]["model"], 68000) << registers;
    EXPECT_EQ(registers["cpu"]["fpu"], "None");
    EXPECT_TRUE(registers["stack"].contains("SSP") && registers["stack"].contains("USP")) << registers;
    // The master and interrupt stack pointers belong to later processors of the family, so a 68000
    // must not show them, not even as zero.
    EXPECT_FALSE(registers["stack"].contains("MSP") || registers["stack"].contains("ISP")) << registers;
    // The S bit of the status register picks the stack in use. The expected name follows the flag
    // in the same answer, so the check holds in whichever mode the program was halted.
    EXPECT_EQ(registers["stack"]["active"], registers["flags"]["S"] == 1 ? "SSP" : "USP");
    EXPECT_EQ(registers["flags"]["STOP"], 0);

    // Snapshots around one written byte differ in one run of one byte.
    const Json range = Json::array({Json{{"addr", said["poke"] - 2048}, {"len", 4096}}});
    ASSERT_EQ(Call("snapshot_memory", Json{{"name", "before"}, {"ranges", range}})["ok"], true);
    ASSERT_EQ(Call("write_memory", Json{{"addr", said["poke"]}, {"hex", "5A"}})["ok"], true);
    ASSERT_EQ(Call("snapshot_memory", Json{{"name", "after"}, {"ranges", range}})["ok"], true);
    const Json diff = Call("diff_snapshots", Json{{"a", "before"}, {"b", "after"}});
    ASSERT_EQ(diff["totalRuns"], 1) << diff;
    EXPECT_EQ(diff["runs"][0],
              (Json{{"addr", fmt::format("${:08X}", said["poke"])}, {"after", "5A"}, {"before", "00"}, {"len", 1}}));
    // The whole of memory, too.
    const Json whole = Call("snapshot_memory", Json{{"name", "whole"}});
    ASSERT_EQ(whole.value("ok", false), true) << whole;
    // A lower bound of 512 KiB and not an exact figure, since the total depends on the memory the
    // machine is configured with.
    EXPECT_GE(whole["bytes"].get<uint64_t>(), 512u * 1024u);
    EXPECT_EQ(whole["frame"], emulator.GetTotalFrames());
}

namespace {

// A member of the saved preferences' "emulatorSettings", read by Python from the file on disk; "<none>"
// when the key is absent.
std::string SavedSetting(const fs::path& file, const std::string& key)
{
    std::string text =
        vsl::testing::CommandOutput("python3 -c 'import json,sys; "
                                    "print(json.load(open(sys.argv[1])).get(\"emulatorSettings\", {}).get(sys.argv[2], "
                                    "\"<none>\"))' '" +
                                    file.string() + "' '" + key + "'");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The raw contents, for comparing before and after. Writing the same settings again in another
// layout would show up here, though SavedSetting would not notice it. A file that cannot be opened
// gives an empty string.
std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The test passes through three states in order: a saved value, a session value over it, and the
// session value cleared. Then come refusals, and at last the saved value is removed. The emulator
// is never powered on, so what is checked is which value the core would be given.
TEST(McpReToolsCoreOptions, ASessionValueLeavesTheSettingsFileAndOnlyListedValuesReachTheCore)
{
    const fs::path folder = fs::temp_directory_path() / ("vsl-re-options-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "settings.json";
    vsl::core::UserPreferences preferences{file};
    vsl::ui::EmulatorView view;
    AmigaEmulator& emulator = view.GetEmulator();
    vsl::core::McpHost host;
    // Counts how often a request gets as far as the hook. It tells a refusal by the tool handler
    // from one made further down, in the setter.
    int calls = 0;
    host.setCoreOption = [&](const std::string& key, const std::string& value, bool persist) {
        ++calls;
        return vsl::core::CoreOptionSetter::Set(&emulator, &preferences, key, value, persist);
    };
    vsl::core::McpToolHandler handler(std::move(host));
    const auto call = [&](const Json& args) { return handler.Handle("set_core_option", args); };

    const Json saved = call(Json{{"key", "puae_floppy_speed"}, {"value", "400"}, {"persist", true}});
    EXPECT_EQ(saved["scope"], "saved") << saved;
    EXPECT_EQ(saved["effective"], "400");
    ASSERT_EQ(SavedSetting(file, "puae_floppy_speed"), "400");
    // The contents right after the one save. Later steps without "persist" are held against these
    // bytes.
    const std::string savedBytes = FileBytes(file);

    // A session value goes before the saved one and leaves the file as it was.
    const Json session = call(Json{{"key", "puae_floppy_speed"}, {"value", "800"}});
    EXPECT_EQ(session,
              (Json{{"effective", "800"},
                    {"key", "puae_floppy_speed"},
                    {"note", "the core reads options on its next update: some take effect at once, the machine's "
                             "shape (CPU, memory, chipset, Kickstart) on the next start or reset"},
                    {"ok", true},
                    {"previous", "400"},
                    {"running", false},
                    {"scope", "session"},
                    {"value", "800"}}));
    EXPECT_EQ(FileBytes(file), savedBytes);
    // Clearing without "persist" drops the session value alone, so the saved 400 applies again and
    // the file is not touched.
    const Json cleared = call(Json{{"key", "puae_floppy_speed"}, {"clear", true}});
    EXPECT_EQ(cleared["effective"], "400") << cleared;
    EXPECT_EQ(cleared["cleared"], true);
    EXPECT_FALSE(cleared.contains("value"));
    EXPECT_EQ(FileBytes(file), savedBytes);

    // Keys off the list (a ROM path among them) and values the option does not take never reach the
    // core or the file.
    const int before = calls;
    // Three kinds of refusal: a key that may not be set, a value missing from an option's list,
    // and bad numbers for the throttle. Among the numbers are a path, an exponent, one out of
    // range and an empty string. Each must give an error.
    for (const Json& args :
         {Json{{"key", "puae_kickstart"}, {"value", "/dev/zero"}},
          Json{{"key", "puae_floppy_speed"}, {"value", "/dev/zero"}},
          Json{{"key", "puae_cpu_throttle"}, {"value", "/dev/zero"}},
          Json{{"key", "puae_cpu_throttle"}, {"value", "1e9"}}, Json{{"key", "puae_cpu_throttle"}, {"value", "6000"}},
          Json{{"key", "puae_cpu_throttle"}, {"value", ""}}}) {
        const Json answer = call(args);
        EXPECT_TRUE(answer.contains("error")) << args << " -> " << answer;
    }
    // The counter has not moved, so all six were stopped in the handler before the hook was
    // called.
    EXPECT_EQ(calls, before);
    EXPECT_EQ(FileBytes(file), savedBytes);
    // The throttle still has its default, so no refused value was kept on the way. The next call
    // shows that the option does take a number within its range, negative and with a decimal
    // point.
    EXPECT_EQ(emulator.ResolveCoreVariable("puae_cpu_throttle"), vsl::core::EmulatorOptionDefault("puae_cpu_throttle"));
    EXPECT_EQ(call(Json{{"key", "puae_cpu_throttle"}, {"value", "-450.5"}})["effective"], "-450.5");

    // Saving an empty value takes the key out of the file.
    const Json removed = call(Json{{"key", "puae_floppy_speed"}, {"clear", true}, {"persist", true}});
    EXPECT_EQ(removed["scope"], "saved") << removed;
    EXPECT_EQ(SavedSetting(file, "puae_floppy_speed"), "<none>");
    // With both the session value and the saved one gone, the option falls back to something other
    // than 400; its default is deliberately not spelled out here.
    EXPECT_NE(removed["effective"], "400");
    fs::remove_all(folder);
}

namespace {

// Guest memory of 64 KiB at address 0 that the test lays out by hand, behind the tools' readers.
struct HandMadeMemory {
    // All zeros to begin with, and the layouts below rely on that: an unset long ends a chunk
    // chain or a resident array, and text needs no terminator written after it.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000, 0);
    // Stores the highest byte first, as the 68000 does: Long(4, 0x800) puts 00 00 08 00 at
    // addresses 4 to 7. There is no range check, so the four bytes must lie inside the 64 KiB.
    void Long(uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
    }
    void Word(uint32_t at, uint16_t value)
    {
        bytes[at] = uint8_t(value >> 8);
        bytes[at + 1] = uint8_t(value);
    }
    vsl::core::exec::Readers Readers()
    {
        // The readers refer to this object, so it must outlive the handler that uses them, and a
        // value written between two tool calls is seen by the second.
        vsl::core::exec::Readers readers;
        readers.readByte = [this](uint32_t at, bool& ok) {
            ok = at < bytes.size();
            return ok ? bytes[at] : uint8_t(0);
        };
        readers.readLong = [this](uint32_t at, bool& ok) {
            // Both ends of the long are checked. The second comparison catches wrap-around: for at
            // = 0xFFFFFFFE, at + 3 is 1, which is below the size but not above `at`. The last
            // address that reads is 0xFFFC.
            ok = at + 3 < bytes.size() && at + 3 > at;
            return ok ? uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                            bytes[at + 3]
                      : 0u;
        };
        return readers;
    }
    // An Exec list at `list` holding one node at `node` named `name` (written at node + 0x40).
    void ListOfOne(uint32_t list, uint32_t node, const std::string& name)
    {
        // An Exec list header holds head, tail and tail predecessor at 0, 4 and 8. The tail at +4
        // is left zero: the node's successor points there, and a walk that reads a zero successor
        // at that place knows it has reached the end.
        Long(list, node);
        Long(list + 8, node);
        Long(node, list + 4);
        Long(node + 4, list);
        // The name pointer is at +10, after two links of four bytes and the bytes for type and
        // priority. The name's text at node + 0x40 leaves room for the fields of a library or
        // memory header below it.
        Long(node + 10, node + 0x40);
        std::copy(name.begin(), name.end(), bytes.begin() + node + 0x40);
    }
    // A resident tag at `at` naming itself `name` (written at at + 0x40).
    void Tag(uint32_t at, uint32_t matchTag, const std::string& name, uint8_t type, uint8_t priority)
    {
        // The match word that opens a resident tag. A real tag also points to itself right after
        // it, so `matchTag` is a parameter: passing `at` makes a valid tag and anything else a
        // false one.
        Word(at, 0x4AFC);
        Long(at + 2, matchTag);
        bytes[at + 12] = type;
        bytes[at + 13] = priority;
        Long(at + 14, at + 0x40);
        std::copy(name.begin(), name.end(), bytes.begin() + at + 0x40);
    }
};

}  // namespace

TEST(McpReToolsHandMadeMemory, ResidentArraysRedirectsAndAddressLayersReadAsExecLaysThemOut)
{
    HandMadeMemory memory;
    constexpr uint32_t kExec = 0x800;
    // The long at address 4 is where ExecBase is looked up, so this one write makes the memory
    // count as booted. Setting it to zero further down takes the OS away again.
    memory.Long(4, kExec);
    memory.Long(kExec + 300, 0x1000);  // ResModules
    memory.Long(0x1000, 0x3000);
    // An entry with the top bit set is not a tag: its other 31 bits are the address where the
    // array goes on. A zero long ends the array, which at $1108 is simply memory left unset.
    memory.Long(0x1004, 0x80001100);  // continues at $1100
    memory.Long(0x1100, 0x3100);
    memory.Long(0x1104, 0x3200);
    // The priority byte 0xFF must be read as -1 in the answer below.
    memory.Tag(0x3000, 0x3000, "first.library", 9, 0xFF);
    memory.Tag(0x3100, 0x3100, "moved.device", 3, 5);
    // Its match tag is 0x1234 and not its own address 0x3200, so the pointer in the array leads to
    // something that merely looks like a tag.
    memory.Tag(0x3200, 0x1234, "bogus", 7, 0);
    vsl::core::McpHost host;
    host.execReaders = [&memory] { return memory.Readers(); };
    host.addressRegions = [] { return std::vector<vsl::core::AddressRegion>{{0, 0x10000, "Chip RAM", true}}; };
    vsl::core::McpToolHandler handler(std::move(host));

    // Booted memory but free-list arguments it does not take; then no OS at all.
    EXPECT_EQ(handler.Handle("list_free_memory", Json{{"limit", -1}}),
              (Json{{"error", "limit must be a non-negative integer"}}));
    EXPECT_EQ(handler.Handle("list_free_memory", Json{{"minSize", "4"}}),
              (Json{{"error", "minSize must be a non-negative integer"}}));
    // The same bad limit now gets another answer: whether an OS is there is checked before the
    // arguments are.
    memory.Long(4, 0);
    EXPECT_EQ(handler.Handle("list_free_memory", Json{{"limit", -1}}),
              (Json{{"available", false}, {"hint", "ExecBase unavailable \xE2\x80\x94 no AmigaOS is booted."}}));
    memory.Long(4, kExec);
    const Json residents = handler.Handle("list_resident_modules", Json::object());
    // The false tag is counted too: it is listed with valid:false and a note, so a damaged array
    // is visible to the caller. Two of the three entries come after the jump to $1100.
    ASSERT_EQ(residents["count"], 3) << residents;
    EXPECT_EQ(residents["reachedByRedirect"], 2);
    EXPECT_EQ(residents["modules"][0], (Json{{"addr", "$00003000"},
                                             {"endSkip", "$00000000"},
                                             {"flags", "$00"},
                                             {"init", "$00000000"},
                                             {"name", "first.library"},
                                             {"pri", -1},
                                             {"type", "Library"},
                                             {"typeCode", 9},
                                             {"valid", true},
                                             {"version", 0}}));
    EXPECT_EQ(residents["modules"][1]["indirect"], true);
    EXPECT_EQ(residents["modules"][2]["valid"], false);
    EXPECT_EQ(residents["modules"][2]["type"], "Unknown");
    EXPECT_EQ(residents["modules"][2]["note"],
              "matchword/matchtag do not check out \xE2\x80\x94 this pointer is not a real RomTag");
    // An array that continues into itself ends after 512 reads.
    memory.Long(0x1000, 0x80001000);
    EXPECT_EQ(handler.Handle("list_resident_modules", Json::object())["count"], 0);

    // The kick pointers' checksum, end-around carry included.
    for (const auto& [mem, tag, sum] :
         std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{0x10, 0x20, 0xFFFFFFCF},
                                                               {0xFFFFFFF0, 0x20, 0xFFFFFFEE},
                                                               {0, 0x20, 0xFFFFFFDF},
                                                               {0x80000000, 0x80000001, 0xFFFFFFFD},
                                                               {0xF80000, 0, 0xFF07FFFF}})
        EXPECT_EQ(vsl::core::ResidentScanner::PointerSum(mem, tag), sum) << mem << " " << tag;
    // Neither kick pointer is set. The sum is then reported as zero and not as the complement of
    // zero, 0xFFFFFFFF, and although the stored checksum is zero as well this does not count as a
    // match.
    const Json none = handler.Handle("get_reboot_survivors", Json::object());
    EXPECT_EQ(none["anySurvivors"], false) << none;
    EXPECT_EQ(none["pointerSumCheckSum"], "$00000000");
    EXPECT_EQ(none["matchesPointerSum"], false);
    // The kick tags use the same array format, so the table at $1100 serves again. It is now the
    // start and not a continuation, which is why its first entry has no "indirect" mark this time.
    memory.Long(kExec + 550, 0x1100);  // KickTagPtr
    const Json tags = handler.Handle("get_reboot_survivors", Json::object());
    EXPECT_EQ(tags["anySurvivors"], true);
    ASSERT_EQ(tags["kickTags"].size(), 2u) << tags;
    EXPECT_FALSE(tags["kickTags"][0].contains("indirect"));

    // Layers that follow from the address alone.
    const auto layers = [&](uint32_t address) {
        // With inspectOs off the answer does not come from walking Exec's structures, so the
        // layers depend on the address and the region list alone.
        return handler.Handle("describe_address", Json{{"addr", address}, {"inspectOs", false}})["layers"];
    };
    // Gathers all layers of the kind, so comparing with an array of one also fails when a layer is
    // reported twice.
    const auto only = [&](uint32_t address, const std::string& kind) {
        Json found = Json::array();
        for (const Json& layer : layers(address))
            if (layer["kind"] == kind) found.push_back(layer);
        return found;
    };
    EXPECT_EQ(only(0xBFE001, "cia"), (Json::array({Json{{"base", "$00BFE001"},
                                                        {"detail", "register 0 of CIA-A"},
                                                        {"kind", "cia"},
                                                        {"name", "CIA-A PRA"},
                                                        {"offset", 0},
                                                        {"size", 1}}})));
    // The register number is bits 8 to 11 of the address: $BFEB01 gives 11, which a CIA does not
    // use, and $BFDF00 below gives 15.
    EXPECT_EQ(only(0xBFEB01, "cia")[0]["name"], "CIA-A (unused)");
    EXPECT_EQ(only(0xBFDF00, "cia")[0]["detail"], "register 15 of CIA-B");
    // Near misses that must have no layer at all: an even address for CIA-A, an odd one for CIA-B,
    // an address between registers, one outside both chips, and the first one after the custom
    // registers. The region list ends at $10000, so no region layer covers them either.
    for (uint32_t address : {0xBFE000u, 0xBFD001u, 0xBFE002u, 0xBFF001u, 0xDFF200u})
        EXPECT_TRUE(layers(address).empty()) << address;
    // A vector is four bytes long, so address 6 is byte 2 of vector 1, which starts at 4.
    EXPECT_EQ(only(6, "vector"), (Json::array({Json{{"base", "$00000004"},
                                                    {"detail", "68k exception vector 1 (byte 2 of the longword)"},
                                                    {"kind", "vector"},
                                                    {"name", "Reset PC"},
                                                    {"offset", 2},
                                                    {"size", 4}}})));
    // 0x3FF is 1023, and 1023 = 4 x 255 + 3: the last byte of the last vector. The next address,
    // 0x400, is past the table and just has its region.
    EXPECT_EQ(only(0x3FF, "vector")[0]["detail"], "68k exception vector 255 (byte 3 of the longword)");
    EXPECT_TRUE(only(0x400, "vector").empty());
    EXPECT_EQ(layers(0x400)[0]["kind"], "region");
    EXPECT_EQ(
        layers(0xDFF1FF),
        (Json::array({Json{
            {"base", "$00DFF1FE"}, {"kind", "customRegister"}, {"name", "$DFF1FE"}, {"offset", 1}, {"size", 2}}})));
    // With the OS walked, the ExecBase fields by name.
    const Json field = handler.Handle("describe_address", Json{{"addr", kExec + 100}});
    Json exec;
    for (const Json& layer : field["layers"])
        if (layer["kind"] == "execBase") exec = layer;
    EXPECT_EQ(exec, (Json{{"base", "$00000854"},
                          {"detail", "ExecBase+84"},
                          {"kind", "execBase"},
                          {"name", "ExecBase.IntVects[16]"},
                          {"offset", 16},
                          {"size", 192}}));
    EXPECT_EQ(handler.Handle("describe_address", Json::object()), (Json{{"error", "addr is required"}}));
}

TEST(McpReToolsHandMadeMemory, ALibrarysVectorsEndAtItsOwnNegativeSize)
{
    HandMadeMemory memory;
    constexpr uint32_t kExec = 0x800, kLibrary = 0x4000;
    memory.Long(4, kExec);
    // ExecBase's LibList holding one library, "small.library" at $4000.
    memory.ListOfOne(kExec + 378, kLibrary, "small.library");
    memory.bytes[kLibrary + 8] = 9;  // NT_LIBRARY
    vsl::core::McpHost host;
    host.execReaders = [&memory] { return memory.Readers(); };
    host.addressRegions = [] { return std::vector<vsl::core::AddressRegion>{{0, 0x10000, "Chip RAM", true}}; };
    vsl::core::McpToolHandler handler(std::move(host));
    // Gives the vector layer at an address, or a JSON null when no vector is named there.
    const auto vector = [&](uint32_t address) {
        const Json answer = handler.Handle("describe_address", Json{{"addr", address}});
        for (const Json& found : answer["layers"])
            if (found["kind"] == "libraryVector") return found;
        return Json();
    };

    // lib_NegSize, the last vector it holds and the first slot below its table; a size too small for the
    // four standard vectors or beyond any real table stands for 256 vectors.
    struct Case {
        uint16_t negSize;
        uint32_t last;
    };
    // 32 rounds down to 30, since its last two bytes hold no whole entry. 24 is the smallest size
    // accepted, four vectors of six bytes, and 18 falls short of it. The sizes not believed give
    // 256 x 6 = 1536.
    for (const Case& c : {Case{30, 30}, Case{32, 30}, Case{24, 24}, Case{2400, 2400}, Case{0, 1536}, Case{18, 1536},
                          Case{0xFFFF, 1536}}) {
        // Rewrites the size in place under the same handler, so a table length remembered from the
        // previous case would fail the next one.
        memory.Word(kLibrary + 16, c.negSize);
        EXPECT_EQ(vector(kLibrary - c.last),
                  (Json{{"base", fmt::format("${:08X}", kLibrary - c.last)},
                        {"detail", fmt::format("jump-table entry {} of small.library", c.last / 6)},
                        {"kind", "libraryVector"},
                        {"name", fmt::format("small.library LVO -{}", c.last)},
                        {"offset", 0},
                        {"size", 6}}))
            << c.negSize;
        EXPECT_EQ(vector(kLibrary - 6)["name"], "small.library LVO -6") << c.negSize;
        // The slot right below the last vector must have no name. Together with the check on the
        // last vector this pins the table's end exactly.
        EXPECT_TRUE(vector(kLibrary - c.last - 6).is_null()) << c.negSize << ": " << vector(kLibrary - c.last - 6);
    }
    // Between the vectors and at the base itself no vector is named.
    memory.Word(kLibrary + 16, 30);
    // An address 8 below the base is inside the entry at -12 but not at its start. A vector is
    // named at its first byte alone.
    EXPECT_TRUE(vector(kLibrary - 8).is_null());
    EXPECT_TRUE(vector(kLibrary).is_null());
}

TEST(McpReToolsHandMadeMemory, TheFreeListIsReadChunkByChunkAndAnAddressInItNamesItsChunk)
{
    HandMadeMemory memory;
    constexpr uint32_t kExec = 0x800, kHeader = 0x3000;
    memory.Long(4, kExec);
    // ExecBase's MemList with one header: a CHIP pool $4000-$8000 with three free chunks.
    memory.ListOfOne(kExec + 322, kHeader, "chip memory");
    // Memory attributes are bits: 0x400 + 0x100 + 0x2 + 0x1 make 0x503, in the answer's order from
    // PUBLIC at the lowest bit to KICK at the highest.
    memory.Word(kHeader + 14, 0x503);  // PUBLIC, CHIP, LOCAL, KICK
    // From here the header holds the first free chunk, the lower and upper bounds and the free
    // count. The count must equal the chunks laid out below: 0x100 + 0x800 + 0x800 = 0x1100.
    memory.Long(kHeader + 16, 0x4000);
    memory.Long(kHeader + 20, 0x4000);
    memory.Long(kHeader + 24, 0x8000);
    memory.Long(kHeader + 28, 0x1100);
    // A free chunk describes itself in its first eight bytes: the address of the next chunk, then
    // its own size. The chunk at $6000 has its size set but its link left zero, which ends the
    // chain.
    memory.Long(0x4000, 0x5000);
    memory.Long(0x4004, 0x100);
    memory.Long(0x5000, 0x6000);
    memory.Long(0x5004, 0x800);
    memory.Long(0x6004, 0x800);
    vsl::core::McpHost host;
    host.execReaders = [&memory] { return memory.Readers(); };
    host.addressRegions = [] { return std::vector<vsl::core::AddressRegion>{{0, 0x10000, "Chip RAM", true}}; };
    vsl::core::McpToolHandler handler(std::move(host));

    // The limit shortens the list of chunks and nothing else: the free total, the chunk count and
    // the largest piece still cover all three, and "truncated" says that the list is incomplete.
    const Json one = handler.Handle("list_free_memory", Json{{"limit", 1}});
    EXPECT_EQ(one["chip"], (Json{{"free", 0x1100}, {"largest", 0x800}})) << one;
    EXPECT_EQ(one["fast"], (Json{{"free", 0}, {"largest", 0}}));
    ASSERT_EQ(one["memHeaders"].size(), 1u) << one;
    // Two chunks share the largest size of 0x800; the one reached first, at $5000, is reported.
    EXPECT_EQ(one["memHeaders"][0], (Json{{"attributes", "PUBLIC|CHIP|LOCAL|KICK"},
                                          {"chunkCount", 3},
                                          {"chunks", Json::array({Json{{"addr", "$00004000"}, {"size", 0x100}}})},
                                          {"consistent", true},
                                          {"free", 0x1100},
                                          {"largest", Json{{"addr", "$00005000"}, {"size", 0x800}}},
                                          {"lower", "$00004000"},
                                          {"name", "chip memory"},
                                          {"node", "$00003000"},
                                          {"truncated", true},
                                          {"upper", "$00008000"}}));
    // A limit of 0 means no limit. The small chunk at $4000 is left out by minSize, and that does
    // not count as truncation.
    const Json big = handler.Handle("list_free_memory", Json{{"minSize", 0x200}, {"limit", 0}});
    EXPECT_EQ(big["memHeaders"][0]["chunks"], (Json::array({Json{{"addr", "$00005000"}, {"size", 0x800}},
                                                            Json{{"addr", "$00006000"}, {"size", 0x800}}})));
    EXPECT_FALSE(big["memHeaders"][0].contains("truncated"));

    const auto layer = [&](uint32_t address, const std::string& kind) {
        const Json answer = handler.Handle("describe_address", Json{{"addr", address}});
        for (const Json& found : answer["layers"])
            if (found["kind"] == kind) return found;
        return Json();
    };
    EXPECT_EQ(layer(0x5010, "memoryHeader")["detail"], "CHIP pool $00004000-$00008000, 4352 bytes free");
    // 0x5010 is 0x10 into the free chunk that starts at $5000, so the layer can give its base and
    // size.
    EXPECT_EQ(layer(0x5010, "allocation"),
              (Json{{"base", "$00005000"},
                    {"detail", "inside a 2048-byte free chunk \xE2\x80\x94 not owned by anything"},
                    {"kind", "allocation"},
                    {"name", "free"},
                    {"offset", 0x10},
                    {"size", 0x800}}));
    // $4800 lies between the first chunk, which ends at $4100, and the second at $5000: inside the
    // pool but not free. Exec's list records free pieces only, so the layer says "allocated" and
    // claims no base for the piece.
    EXPECT_EQ(layer(0x4800, "allocation")["name"], "allocated");
    EXPECT_FALSE(layer(0x4800, "allocation").contains("base"));

    // A free count the chunks do not add up to is reported, not hidden.
    memory.Long(kHeader + 28, 0x1000);
    EXPECT_EQ(handler.Handle("list_free_memory", Json::object())["memHeaders"][0]["consistent"], false);
}

// Three captures of the same 16 bytes at different times. The third tells a change that stayed
// from a value that keeps moving.
TEST_F(McpReToolsOwnMemoryTest, SameModeAndAStableThirdSnapshotNarrowTheRuns)
{
    ASSERT_EQ(
        Call("snapshot_memory", Json{{"name", "a"}, {"ranges", Json::array({Json{{"addr", 0}, {"len", 16}}})}})["ok"],
        true);
    memory.chip[2] = 1;  // changes and stays
    memory.chip[5] = 1;  // changes, then changes again
    ASSERT_EQ(
        Call("snapshot_memory", Json{{"name", "b"}, {"ranges", Json::array({Json{{"addr", 0}, {"len", 16}}})}})["ok"],
        true);
    memory.chip[5] = 2;
    ASSERT_EQ(
        Call("snapshot_memory", Json{{"name", "c"}, {"ranges", Json::array({Json{{"addr", 0}, {"len", 16}}})}})["ok"],
        true);
    // Both byte 2 and byte 5 differ between "a" and "b". Byte 5 is 1 in "b" but 2 in "c", so it is
    // dropped; byte 2 is 1 in both and stays.
    const Json stable = Call("diff_snapshots", Json{{"a", "a"}, {"b", "b"}, {"stableWith", "c"}});
    EXPECT_EQ(stable["runs"],
              (Json::array({Json{{"addr", "$00000002"}, {"after", "01"}, {"before", "00"}, {"len", 1}}})))
        << stable;
    EXPECT_EQ(stable["stableWith"], "c");
    // A snapshot against itself: every byte matches, so "same" gives one run over the whole range,
    // and the default mode on the next check gives none.
    const Json same = Call("diff_snapshots", Json{{"a", "a"}, {"b", "a"}, {"mode", "same"}, {"includeBytes", false}});
    EXPECT_EQ(same["runs"], (Json::array({Json{{"addr", "$00000000"}, {"len", 16}}})));
    EXPECT_EQ(Call("diff_snapshots", Json{{"a", "a"}, {"b", "a"}})["totalRuns"], 0);
    // The third snapshot's name is checked like the other two, so a misspelt one is an error and
    // not a comparison without the filter.
    EXPECT_EQ(Call("diff_snapshots", Json{{"a", "a"}, {"b", "b"}, {"stableWith", "gone"}}),
              (Json{{"error", "no snapshot named 'gone'"}}));
}
