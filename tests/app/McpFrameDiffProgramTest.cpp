// The frame history of the real program under its own Xvfb, recorded while AROS boots and runs a test
// program:
// diff_frames for every adjacent pair of 300 recorded frames names exactly the bytes that differ
// between the two frames' memory as gdb-multiarch dumps it through the GDB server after a goto_frame
// to each.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WalkFixture.h"
#include "tests/mcp_client/BridgeSession.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

constexpr const char* kDiffToken = "9d8c7b6a5f4e3d2c1b0a99887766554f";

// The RAM read back for each frame, by the names diff_frames gives them: chip RAM by gdb, slow RAM
// (which gdb's memory map leaves out) by the console's SM into the profile's dumps folder.
struct DumpedRegion {
    const char* name;
    uint32_t base, size;
    bool byGdb;
};
constexpr DumpedRegion kRegions[] = {{"Chip RAM", 0x000000, 0x80000, true}, {"Slow RAM", 0xC00000, 0x80000, false}};

using Runs = std::vector<std::string>;

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class McpFrameDiffProgramTest : public vsl::test::WalkFixture {
protected:
    McpFrameDiffProgramTest() : WalkFixture("vsl_mcp_framediff", {"profile", "dump", "dumps"}) {}

    std::string Missing() const override
    {
        return std::system("command -v curl >/dev/null && command -v gdb-multiarch >/dev/null") == 0
                   ? ""
                   : "curl and gdb-multiarch are needed";
    }
    std::string CurlTool(const Json& call) const
    {
        const fs::path body = m_dir / "dumps" / fmt::format("call_{}.json", ++m_calls);
        std::ofstream(body) << call.dump();
        return "curl -s --max-time 60 -H 'X-Vislanto-Token: " + std::string(kDiffToken) + "' --data-binary @'" +
               body.string() + "' http://127.0.0.1:" + std::to_string(m_mcpPort) + "/tool";
    }
    Json Tool(const std::string& name, const Json& args = Json::object()) const
    {
        return Json::parse(vsl::test::Shell(CurlTool(Json{{"name", name}, {"args", args}})), nullptr, false);
    }

    int m_mcpPort = 0;
    mutable int m_calls = 0;
};

}  // namespace

TEST_F(McpFrameDiffProgramTest, EveryAdjacentPairDiffsAsGdbReadsTheFramesAfterAGotoToEach)
{
    const std::string aros = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"gdbtest"});
    ASSERT_TRUE(aros.empty()) << aros;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "gdbtest", error);
    ASSERT_FALSE(image.empty()) << error;
    ASSERT_TRUE(vsl::testing::WriteImage((m_dir / "gdbtest.adf").string(), image));
    m_mcpPort = vsl::test::FreeLoopbackPort();
    const int gdbPort = vsl::test::FreeLoopbackPort(), httpPort = vsl::test::FreeLoopbackPort();
    LaunchWithDump(R"(,"frameHistoryEnabled":true)",
                   {Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=gdbtest.adf", "--run",
                    "--mute", "--mcp-port", std::to_string(m_mcpPort), "--mcp-token", kDiffToken, "--gdb-port",
                    std::to_string(gdbPort), "--http-port", std::to_string(httpPort)});
    // Frames are recorded while the CPU window is open: from as early as the tool server answers, so
    // that the 300 pairs span AROS booting from the disk and starting the program.
    ASSERT_TRUE(WaitFor([&] { return Tool("get_status").is_object(); }, 120s)) << "the tool server never answered";
    ASSERT_TRUE(Tool("open_window", {{"window", "CPU"}}).value("ok", false));
    ASSERT_TRUE(
        WaitFor([&] { return ReadText(m_dir / "stdout.txt").find("gdbtest: round") != std::string::npos; }, 180s))
        << "the program did not run";
    const uint64_t from = [&] {
        Json history;
        EXPECT_TRUE(WaitFor(
            [&] {
                history = Tool("get_frame_history");
                return history.is_object() && history.value("seekableFrom", uint64_t(0)) != 0;
            },
            180s));
        return history.value("seekableFrom", uint64_t(0));
    }();
    ASSERT_GT(from, 0u);
    Json history;
    // 300 frames at the machine's own pace: six seconds on a quiet machine, many more on a starved one.
    ASSERT_TRUE(WaitFor(
        [&] {
            history = Tool("get_frame_history");
            return history.is_object() && history.value("seekableTo", uint64_t(0)) >= from + 300;
        },
        300s))
        << history.dump();
    ASSERT_TRUE(Tool("pause").value("paused", false));
    history = Tool("get_frame_history");
    ASSERT_GE(history.value("seekableTo", uint64_t(0)), from + 300) << history.dump();
    ASSERT_LE(history.value("seekableFrom", uint64_t(0)), from) << history.dump();

    // One gdb session goes to each frame (through the tool server, from gdb's shell), dumps the RAM
    // and says so with a file; the dumps are compared as they come.
    const fs::path dumps = m_dir / "dumps";
    std::ofstream script(m_dir / "frames.gdb");
    script << "set pagination off\nset confirm off\nset architecture m68k\nset endian big\ntarget remote 127.0.0.1:"
           << gdbPort << "\n";
    for (uint64_t frame = from; frame <= from + 300; ++frame) {
        script << "shell " << CurlTool(Json{{"name", "goto_frame"}, {"args", {{"frame", frame}}}}) << " > '"
               << (dumps / fmt::format("goto_{}.json", frame)).string() << "'\n";
        script << "maintenance flush dcache\n";
        for (const DumpedRegion& region : kRegions) {
            const std::string file = fmt::format("{}_{}.bin", region.base, frame);
            if (region.byGdb)
                script << fmt::format("dump binary memory {} 0x{:X} 0x{:X}\n", (dumps / file).string(), region.base,
                                      region.base + region.size);
            else
                script << "shell "
                       << CurlTool(Json{{"name", "save_memory_file"},
                                        {"args",
                                         {{"arguments", fmt::format("{},{:X} {:X}", file, region.base,
                                                                    region.base + region.size - 1)}}}})
                       << " > /dev/null\n";
        }
        script << "shell touch '" << (dumps / fmt::format("done_{}", frame)).string() << "'\n";
    }
    script.close();
    std::string gdbSaid;
    std::thread gdb([&] {
        gdbSaid = vsl::test::Shell("timeout 900 gdb-multiarch -batch -nx -x '" + (m_dir / "frames.gdb").string() +
                                   "' 2>&1 | tail -20");
    });
    std::vector<std::vector<uint8_t>> previous;
    int wrong = 0;
    std::string firstWrong;
    for (uint64_t frame = from; frame <= from + 300; ++frame) {
        if (!WaitFor([&] { return fs::exists(dumps / fmt::format("done_{}", frame)); }, 300s)) {
            ADD_FAILURE() << "gdb did not dump frame " << frame;
            break;
        }
        const Json went = Json::parse(ReadText(dumps / fmt::format("goto_{}.json", frame)), nullptr, false);
        ASSERT_TRUE(went.is_object() && went.value("frame", uint64_t(0)) == frame) << went.dump();
        std::vector<std::vector<uint8_t>> memory;
        for (const DumpedRegion& region : kRegions) {
            const fs::path file = (region.byGdb ? dumps : m_dir / "profile" / "memory-dumps") /
                                  fmt::format("{}_{}.bin", region.base, frame);
            memory.push_back(ReadBytes(file));
            ASSERT_EQ(memory.back().size(), region.size) << file;
            fs::remove(file);
        }
        if (!previous.empty()) {
            Runs seen;
            for (size_t r = 0; r < memory.size(); ++r) {
                for (uint32_t i = 0; i < kRegions[r].size;) {
                    if (previous[r][i] == memory[r][i]) {
                        ++i;
                        continue;
                    }
                    uint32_t j = i;
                    while (j < kRegions[r].size && previous[r][j] != memory[r][j]) ++j;
                    seen.push_back(fmt::format("{} {:08X}+{}", kRegions[r].name, kRegions[r].base + i, j - i));
                    i = j;
                }
            }
            const Json diff = Tool("diff_frames", {{"frameA", frame - 1}, {"frameB", frame}, {"limit", 0}});
            Runs said;
            for (const Json& run : diff.value("runs", Json::array()))
                said.push_back(fmt::format("{} {}+{}", run.value("region", ""), run.value("addressHex", ""),
                                           run.value("length", 0)));
            if (said != seen || diff.value("truncated", true)) {
                if (wrong++ == 0)
                    firstWrong = fmt::format("{}->{}: diff_frames {} runs ({} bytes, first {}), gdb {} runs (first {})",
                                             frame - 1, frame, said.size(), diff.value("bytesChanged", 0),
                                             said.empty() ? "-" : said[0], seen.size(), seen.empty() ? "-" : seen[0]);
            }
        }
        previous = std::move(memory);
    }
    gdb.join();
    EXPECT_EQ(wrong, 0) << firstWrong << "\ngdb said:\n" << gdbSaid;
}
