// The sound, disk-break and chip-log tools through the tool handler: the tone test program's voices as
// Paula holds them, the sound path's counters, a WAV recorded by name into the recordings folder (sox
// reads its rate, channels, length and the tone's frequency), every refused recording target leaving
// the disk as it was, the disk DMA break armed in and removed from the debugger's registry, and the
// blitter test program's blits and register writes as its source writes them.

#include "core/debug/BreakpointRegistry.h"
#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/LogSnapshots.h"
#include "core/settings/ToolOutputFolders.h"
#include "emulator/AmigaEmulator.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/SoxMeasure.h"
#include "tests/capture/SmallDisk.h"

#include "tests/settings/FolderTree.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vsl::AmigaEmulator;
using vsl::core::McpHost;
using vsl::core::McpToolHandler;

// Paula's PAL clock divided by the period gives 3546895 / 200 = 17734.5 samples a second. Eight
// words are 16 one-byte samples, one cycle of the wave, so the tone lies at about 1108.4 Hz.
constexpr double kLeftTone = 3546895.0 / 200 / 16;  // the program's channel 0

// Gives each test its own emulator, already running the tone program, and a tool handler whose
// host callbacks reach that emulator, the registry and the folders held here.
class McpAudioDiskTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "profile");
        fs::create_directories(m_dir / "outside");
        m_emulator = std::make_unique<AmigaEmulator>();
        m_emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        const std::string core =
            (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
        ASSERT_TRUE(m_emulator->LoadCore(core));
        // The test program stands in for the Kickstart ROM, so it runs from power-on and
        // StartEmpty needs no disk. The variable is set after the core is loaded and before the
        // machine starts.
        m_emulator->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/tone.rom");
        ASSERT_TRUE(m_emulator->StartEmpty());
        // Gives the program time to write its sound registers before a test reads them.
        for (int i = 0; i < 5; ++i) m_emulator->StepOneFrame(true);

        // The members as the application fills them: the same services the console's AUDIO, PAULA,
        // AUDREC and BDSK use.
        McpHost host;
        // The callbacks hold this plain pointer. It stays valid for them because `m_tools`, which
        // owns the callbacks, is declared after `m_emulator` and so is destroyed first.
        AmigaEmulator* machine = m_emulator.get();
        host.getEmulator = [machine] { return machine; };
        host.makeAudioLogSnapshot = [machine] { return vsl::core::LogSnapshots::MakeAudioLogSnapshot(machine); };
        host.buildPaulaSnapshot = [machine] {
            vsl::core::Custom custom;
            // When the registers can't be read, the answer is a default snapshot, which the tool
            // reports as "emulator is not running"; the last part of the test without services
            // relies on that.
            if (!machine->GetCustomRegisters(custom)) return vsl::core::PaulaStateSnapshot{};
            return vsl::core::LogSnapshots::MakePaulaState(custom, machine->GetAudioChannelMask());
        };
        host.applyAudioRecordRequest = [this, machine](const vsl::core::AudioRecordRequest& request) {
            return vsl::core::LogSnapshots::ApplyToolAudioRecordRequest(machine, m_folders, request);
        };
        host.armDiskBreak = [this](int32_t access, int32_t cylinder, int32_t side, int32_t sector, uint32_t low,
                                   uint32_t high) {
            m_registry.SetDiskBreak({access, cylinder, side, sector, low, high});
            return true;
        };
        // The host is moved into the handler, so all callbacks have to be set before this.
        m_tools = std::make_unique<McpToolHandler>(std::move(host));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs frames until the core tap's recording has ended (it stops itself after its seconds).
    bool RunUntilRecordingEnds()
    {
        // The limit keeps a recording that never stops from hanging the test; 400 frames are about
        // eight seconds at 50 frames a second. Nothing else in the test drains the recorders, so
        // the loop does it after each frame.
        for (int frame = 0; frame < 400 && m_emulator->IsAudioRecording(AmigaEmulator::AudioTap::Core); ++frame) {
            m_emulator->StepOneFrame(true);
            m_emulator->DrainAudioRecorders();
        }
        return !m_emulator->IsAudioRecording(AmigaEmulator::AudioTap::Core);
    }

    // The process id keeps test processes that run side by side apart. Tests within one process
    // share the path, so SetUp clears it first. It also has to be declared before `m_folders`,
    // which is built from it.
    fs::path m_dir = fs::temp_directory_path() / ("vsl_mcp_audio_" + std::to_string(::getpid()));
    vsl::core::ToolOutputFolders m_folders{m_dir / "profile"};
    vsl::core::BreakpointRegistry m_registry;
    std::unique_ptr<AmigaEmulator> m_emulator;
    std::unique_ptr<McpToolHandler> m_tools;
};

TEST_F(McpAudioDiskTools, PaulaStateAndTheSoundPathShowTheTonePrograms)
{
    const Json paula = m_tools->Handle("get_paula_state", Json::object());
    ASSERT_FALSE(paula.contains("error")) << paula;
    EXPECT_EQ(paula["masterDmaOn"], true);
    ASSERT_EQ(paula["channels"].size(), 4u);
    // What the program wrote: AUD0PER 200 at volume 64, AUD1PER 400 at 32, eight words each.
    const Json& left = paula["channels"][0];
    EXPECT_EQ(left["per"], 200);
    EXPECT_EQ(left["vol"], 64);
    EXPECT_EQ(left["len"], 8);
    EXPECT_EQ(left["dmaOn"], true);
    // The sample rate, 17734.5 Hz, and not the tone's frequency; 1 Hz is left for rounding.
    EXPECT_NEAR(left["hz"].get<double>(), 3546895.0 / 200, 1);
    EXPECT_EQ(paula["channels"][1]["per"], 400);
    EXPECT_EQ(paula["channels"][1]["vol"], 32);
    EXPECT_EQ(paula["channels"][2]["dmaOn"], false);
    EXPECT_EQ(paula["filterModel"].is_string(), true);

    const Json stats = m_tools->Handle("get_audio_stats", Json::object());
    ASSERT_FALSE(stats.contains("error")) << stats;
    // Pins the number of fields in the answer, so adding or removing one means changing this line
    // too.
    EXPECT_EQ(stats.size(), 14u) << stats;
    EXPECT_GT(stats["coreSampleRate"].get<double>(), 0);
    EXPECT_GT(stats["producer"]["framesProduced"].get<uint64_t>(), 0u) << stats;
    EXPECT_EQ(stats["taps"]["core"]["recording"], false);
    EXPECT_EQ(stats["producer"]["gapHistogram"]["counts"].size(), 8u);
}

TEST_F(McpAudioDiskTools, ARecordingGoesByNameIntoTheRecordingsFolderAndSoxHearsTheTone)
{
    const Json started =
        m_tools->Handle("start_audio_record", Json{{"path", "tone.wav"}, {"tap", "core"}, {"seconds", 1}});
    ASSERT_EQ(started["ok"], true) << started;
    const fs::path wav = m_dir / "profile" / "recordings" / "tone.wav";
    EXPECT_NE(started["message"].get<std::string>().find(wav.string()), std::string::npos) << started;
    EXPECT_EQ(m_tools->Handle("get_audio_stats", Json::object())["taps"]["core"]["recording"], true);
    ASSERT_TRUE(RunUntilRecordingEnds()) << "the recording never ended";
    // The recording ended by itself after its second, so there is nothing left to stop and the
    // tool answers with an error.
    EXPECT_EQ(m_tools->Handle("stop_audio_record", Json::object()),
              (Json{{"error", "no audio recording in progress"}}));

    const std::string quoted = "'" + wav.string() + "'";
    const double rate = m_emulator->GetAudioStats(false).coreSampleRate;
    // sox prints the rate as a whole number, so the core's rate is cut to an int, and the newline
    // at the end of the command's output is part of the comparison.
    EXPECT_EQ(vsl::testing::CommandOutput("sox --i -r " + quoted), std::to_string(int(rate)) + "\n");
    EXPECT_EQ(vsl::testing::CommandOutput("sox --i -c " + quoted), "2\n");
    const double seconds = std::stod(vsl::testing::CommandOutput("sox --i -D " + quoted));
    // The recording may not be shorter than asked, but may run over by less than a tenth of a
    // second, about five frames.
    EXPECT_GE(seconds, 1.0);
    EXPECT_LT(seconds, 1.1);
    // sox's own statistics and spectrum of the left side: a second of the program's square wave.
    const std::string stat = vsl::testing::SoxStat(wav.string(), 1);
    EXPECT_NEAR(vsl::testing::SoxField(stat, "Length (seconds)"), seconds, 0.01) << stat;
    EXPECT_GT(vsl::testing::SoxField(stat, "RMS     amplitude"), 0.1) << stat;
    // One percent of the tone is about 11 Hz either way.
    EXPECT_NEAR(vsl::testing::SoxPeakFrequency(wav.string(), 1), kLeftTone, kLeftTone / 100);
    EXPECT_TRUE(fs::is_regular_file(wav.string() + ".json"));

    // Refused targets: a climb, an absolute path, a folder in the name, a link, a file the user put
    // there, and the program's own recording without "!". None writes anything.
    std::ofstream(m_dir / "outside" / "secret.wav") << "keep";
    const fs::path recordings = m_dir / "profile" / "recordings";
    // `user.wav` has no sidecar and `lone.wav.json` has no recording. Both names are refused even
    // with "!", while `tone.wav`, which has its sidecar beside it, can be replaced further down.
    std::ofstream(recordings / "user.wav") << "the user's own";
    std::ofstream(recordings / "lone.wav.json") << "a stray sidecar";
    // One link leads to a file and one to a folder outside the recordings folder; a tool that
    // followed either would write out there.
    fs::create_symlink(m_dir / "outside" / "secret.wav", recordings / "link.wav");
    fs::create_symlink(m_dir / "outside", recordings / "away");
    // Taken once the bait files and links are in place, so every refusal below is compared with
    // the same state.
    const std::map<std::string, std::string> disk = vsl::testing::FolderTree(m_dir);
    for (const std::string& path :
         {std::string("../../x.wav"), (m_dir / "outside" / "new.wav").string(), std::string("away/new.wav"),
          std::string("link.wav"), std::string("link.wav!"), std::string("user.wav"), std::string("user.wav!"),
          std::string("tone.wav"), std::string("lone.wav"), std::string("lone.wav!"), std::string("..")}) {
        const Json answer = m_tools->Handle("start_audio_record", Json{{"path", path}, {"seconds", 0.1}});
        EXPECT_TRUE(answer.contains("error")) << path << ": " << answer;
        // The request names no tap, so both are checked for a recording that began in spite of the
        // error.
        EXPECT_FALSE(m_emulator->IsAudioRecording(AmigaEmulator::AudioTap::Core)) << path;
        EXPECT_FALSE(m_emulator->IsAudioRecording(AmigaEmulator::AudioTap::Device)) << path;
        EXPECT_EQ(vsl::testing::FolderTree(m_dir), disk) << path;
    }
    const struct {
        Json args;
        std::string error;
    } bad[] = {
        {Json{{"path", "a.wav"}, {"tap", "Core"}}, "tap must be one of: core, device, both"},
        {Json{{"tap", "core"}}, "path is required"},
        {Json{{"path", ""}}, "path is required"},
        {Json{{"path", "a.wav"}, {"seconds", -0.5}}, "seconds must not be negative"},
    };
    // The texts have to match exactly. "Core" fails because tap names are case-sensitive, and a
    // missing path gets the same answer as an empty one.
    for (const auto& row : bad)
        EXPECT_EQ(m_tools->Handle("start_audio_record", row.args), (Json{{"error", row.error}}));
    EXPECT_EQ(vsl::testing::FolderTree(m_dir), disk);

    // The program's own recording is replaced when the name asks.
    const Json again = m_tools->Handle("start_audio_record", Json{{"path", "tone.wav!"}, {"tap", "core"}});
    ASSERT_EQ(again["ok"], true) << again;
    // No length is given, so this recording runs until it is stopped. Ten frames are about 0.2 s,
    // and a file under 0.5 s shows that the earlier one-second recording was replaced and not
    // added to.
    for (int frame = 0; frame < 10; ++frame) {
        m_emulator->StepOneFrame(true);
        m_emulator->DrainAudioRecorders();
    }
    EXPECT_EQ(m_tools->Handle("stop_audio_record", Json::object())["ok"], true);
    EXPECT_LT(std::stod(vsl::testing::CommandOutput("sox --i -D " + quoted)), 0.5);
    // This file was the target of `link.wav`; its unchanged text shows that nothing was written
    // through the link.
    EXPECT_EQ(vsl::testing::CommandOutput("cat '" + (m_dir / "outside" / "secret.wav").string() + "'"), "keep");
}

// A recording the recordings folder's disk has no room for ends there, and every answer says it failed:
// the stop's, the sound statistics', and the console line's that the program's own AUDREC gives.
// Nothing of it is left in the folder.
TEST_F(McpAudioDiskTools, ARecordingTheDiskHasNoRoomForIsAFailureInEveryAnswer)
{
    const fs::path recordings = m_dir / "profile" / "recordings";
    vsl::testing::SmallDisk disk(recordings, "1m");
    // Mounting a file system needs rights that not every machine gives the test, so it is skipped
    // there and not failed.
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const Json started =
        m_tools->Handle("start_audio_record", Json{{"path", "long.wav"}, {"tap", "core"}, {"seconds", 20}});
    ASSERT_EQ(started["ok"], true) << started;
    // 1 MiB holds about six seconds; the recording ends there on its own, long before its 20 s.
    int frames = 0;
    // A thousand frames are about 20 s, the full length asked for. Ending before frame 400, about
    // 8 s, shows that the full disk stopped the recording and not its own time limit.
    for (; frames < 1000 && m_emulator->IsAudioRecording(AmigaEmulator::AudioTap::Core); ++frames) {
        m_emulator->StepOneFrame(true);
        m_emulator->DrainAudioRecorders();
    }
    EXPECT_LT(frames, 400);
    const fs::path wav = recordings / "long.wav";
    const Json stats = m_tools->Handle("get_audio_stats", Json::object());
    // The default makes a missing "failure" field an empty string, so the checks below fail with
    // the statistics printed and no exception is thrown.
    const std::string failure = stats["taps"]["core"].value("failure", std::string());
    // `rfind` from position 0 tests the start of the text. What follows "after " varies from run
    // to run, so the message is checked in two pieces around it.
    EXPECT_EQ(failure.rfind("could not write " + wav.string() + " after ", 0), 0u) << stats["taps"];
    EXPECT_NE(failure.find("(is the disk full?); the recording was not saved"), std::string::npos) << failure;
    const Json stopped = m_tools->Handle("stop_audio_record", Json::object());
    EXPECT_EQ(stopped, (Json{{"error", "Audio recording failed. Core tap: " + failure + "."}}));
    // This is the second stop, after the tool's own. It still gives the failure, so the first stop
    // must not clear it.
    const vsl::core::AudioRecordResult console =
        vsl::core::LogSnapshots::ApplyAudioRecordRequest(m_emulator.get(), vsl::core::AudioRecordRequest{.stop = true});
    EXPECT_FALSE(console.ok);
    EXPECT_EQ(console.message, "Audio recording failed. Core tap: " + failure + ".");
    // An empty folder means that no sidecar stayed behind either.
    EXPECT_TRUE(fs::is_empty(recordings)) << "a part of the recording was left in the folder";
}

// The rows share one registry and run in order: each accepted request replaces the break before
// it, and the last accepted one stays armed for the refusals below.
TEST_F(McpAudioDiskTools, TheDiskBreakIsArmedInTheRegistryAndRemoved)
{
    const struct {
        Json args;
        Json answer;
        // The values are access, cylinder, side, sector, low and high address. Access is 0 for
        // any, 1 for read and 2 for write; -1 in cylinder, side or sector matches all. A track is
        // cylinder * 2 + side, so 159 gives cylinder 79, side 1. Track 10 gives 5 and 0 and
        // overrides the cylinder 90 beside it, which alone would be refused. A negative cylinder
        // such as -4 is stored as -1.
        vsl::core::DiskBreak armed;  // what the registry holds afterwards
    } cases[] = {
        {Json{{"access", "any"}}, Json{{"access", "any"}, {"ok", true}}, {0, -1, -1, -1, 0, 0}},
        {Json{{"access", "read"}, {"track", 159}},
         Json{{"access", "read"}, {"cyl", 79}, {"ok", true}, {"side", 1}},
         {1, 79, 1, -1, 0, 0}},
        {Json{{"access", "any"}, {"track", 10}, {"cyl", 90}},
         Json{{"access", "any"}, {"cyl", 5}, {"ok", true}, {"side", 0}},
         {0, 5, 0, -1, 0, 0}},
        {Json{{"access", "write"}, {"cyl", -4}, {"sector", 0}},
         Json{{"access", "write"},
              {"note", "sector filter breaks at transfer completion, not at the arming instruction"},
              {"ok", true},
              {"sector", 0}},
         {2, -1, -1, 0, 0, 0}},
        {Json{{"access", "any"}, {"addrLo", "$1000"}, {"addrHi", "0x2000"}},
         Json{{"access", "any"}, {"addrRange", "001000-002000"}, {"ok", true}},
         {0, -1, -1, -1, 0x1000, 0x2000}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(m_tools->Handle("add_disk_breakpoint", row.args), row.answer) << row.args;
        const vsl::core::DiskBreak& held = m_registry.GetDiskBreak();
        // Widened to int64_t so that signed and unsigned fields compare in one check, and a
        // mismatch prints all six values.
        EXPECT_EQ((std::vector<int64_t>{held.access, held.cyl, held.side, held.sector, held.addrLo, held.addrHi}),
                  (std::vector<int64_t>{row.armed.access, row.armed.cyl, row.armed.side, row.armed.sector,
                                        row.armed.addrLo, row.armed.addrHi}))
            << row.args;
    }
    // Every refusal leaves the break that was armed.
    const struct {
        Json args;
        std::string error;
    } refused[] = {
        {Json{{"access", "READ"}}, "access must be read, write or any"},
        {Json{{"track", 10}}, "access is required: read, write or any"},
        {Json::object(), "access is required: read, write or any"},
        {Json{{"access", "read"}, {"track", 160}}, "track must be 0-159"},
        {Json{{"access", "read"}, {"track", -1}}, "track must be 0-159"},
        {Json{{"access", "read"}, {"cyl", 83}}, "cyl must be 0-82 and side 0-1"},
        {Json{{"access", "read"}, {"side", 2}}, "cyl must be 0-82 and side 0-1"},
        {Json{{"access", "read"}, {"sector", 11}}, "sector must be 0-10"},
        // Past 63 signed bits a number read as a signed one came out negative, which means "any".
        {Json{{"access", "read"}, {"cyl", UINT64_MAX}}, "cyl must be 0-82 and side 0-1"},
        {Json{{"access", "read"}, {"side", 9223372036854775808ull}}, "cyl must be 0-82 and side 0-1"},
        {Json{{"access", "read"}, {"sector", UINT64_MAX}}, "sector must be 0-10"},
        {Json{{"access", "read"}, {"track", UINT64_MAX}}, "track must be 0-159"},
        {Json{{"access", "read"}, {"cyl", 1.5}}, "cyl must be 0-82 and side 0-1"},
        {Json{{"access", "read"}, {"sector", Json::parse("1234567890123456789012345678901234567890")}},
         "sector must be 0-10"},
        {Json{{"access", "read"}, {"addrLo", 4096}, {"addrHi", 16}}, "addrHi must be >= addrLo"},
    };
    // A negative track is refused, although a negative cylinder means any. Tracks end at 159,
    // which is cylinder 79, while a cylinder given by itself may go up to 82. The 40-digit sector
    // fits no integer type, so the JSON parser holds it as a floating-point number, like the
    // cylinder 1.5.
    for (const auto& row : refused) {
        EXPECT_EQ(m_tools->Handle("add_disk_breakpoint", row.args), (Json{{"error", row.error}})) << row.args;
        // $1000 comes from the last accepted row. A refused row without addresses would leave 0
        // here if it had armed its break after all.
        EXPECT_EQ(m_registry.GetDiskBreak().addrLo, 0x1000u) << row.args;
    }
    EXPECT_TRUE(m_tools->Handle("add_disk_breakpoint", Json{{"access", "any"}, {"addrLo", "zz"}}).contains("error"));
    EXPECT_EQ(m_tools->Handle("remove_disk_breakpoint", Json::object()), (Json{{"ok", true}}));
    // -1 means that no break is armed, unlike 0, which breaks on any access.
    EXPECT_EQ(m_registry.GetDiskBreak().access, -1);
    // Removing when nothing is armed succeeds as well, so a caller needn't check first.
    EXPECT_EQ(m_tools->Handle("remove_disk_breakpoint", Json::object()), (Json{{"ok", true}}));
}

// With no callbacks set, each tool has to answer with its own error and not call an empty
// function, which would throw. The arguments are empty too, so the missing service is reported
// before a missing path or access.
TEST(McpAudioDiskToolsWithoutServices, EachToolSaysWhatIsMissing)
{
    McpToolHandler tools{McpHost{}};
    for (const auto& [tool, error] :
         std::map<std::string, std::string>{{"get_audio_stats", "audio statistics unavailable"},
                                            {"get_paula_state", "Paula state unavailable"},
                                            {"start_audio_record", "audio recording unavailable"},
                                            {"stop_audio_record", "audio recording unavailable"},
                                            {"add_disk_breakpoint", "disk breakpoints unavailable"},
                                            {"remove_disk_breakpoint", "disk breakpoints unavailable"}})
        EXPECT_EQ(tools.Handle(tool, Json::object()), (Json{{"error", error}})) << tool;
    // Here the services exist but return default snapshots, which the tools have to tell apart
    // from a missing service: the error now says that the emulator is not running.
    McpHost stopped;
    stopped.makeAudioLogSnapshot = [] { return vsl::core::AudioLogSnapshot{}; };
    stopped.buildPaulaSnapshot = [] { return vsl::core::PaulaStateSnapshot{}; };
    McpToolHandler idle{std::move(stopped)};
    EXPECT_EQ(idle.Handle("get_audio_stats", Json::object()), (Json{{"error", "emulator is not running"}}));
    EXPECT_EQ(idle.Handle("get_paula_state", Json::object()), (Json{{"error", "emulator is not running"}}));
}

// The blitter test program's eight area blits, as its source sets them up: BLTSIZE (4<<6)+3 (three
// words by four rows), BLTCON0 $4Fxx with the minterm of its table, BLTCON1 $7000, all four channels
// on, D stepping by $40 from $4000; the register log holds those very writes by name.
TEST(McpChipLogsOfTheBlitterProgram, TheLogsHoldTheBlitsAndWritesTheSourceMakes)
{
    AmigaEmulator emulator;
    emulator.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator.LoadCore(
        (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string()));
    emulator.SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/blitter.rom");
    ASSERT_TRUE(emulator.StartEmpty());
    vsl::core::DebugFrameHarvest harvest;
    McpHost host;
    host.getEmulator = [&emulator] { return &emulator; };
    // The handler gets only a pointer, so `harvest` is declared before `tools` and outlives it.
    host.frameHarvest = &harvest;
    McpToolHandler tools{std::move(host)};

    std::vector<Json> blits, writes;
    // Each frame is harvested before its logs are read, and the entries are gathered over all
    // twenty frames, so the checks don't depend on the frame in which the program makes its blits.
    for (int frame = 0; frame < 20; ++frame) {
        emulator.StepOneFrame(true);
        harvest.Harvest(&emulator);
        const Json blitLog = tools.Handle("get_blitter_log", Json{{"limit", 0}});
        const Json registerLog = tools.Handle("get_register_log", Json{{"limit", 0}});
        ASSERT_TRUE(blitLog.contains("blits")) << blitLog;
        ASSERT_TRUE(registerLog.contains("writes")) << registerLog;
        blits.insert(blits.end(), blitLog["blits"].begin(), blitLog["blits"].end());
        writes.insert(writes.end(), registerLog["writes"].begin(), registerLog["writes"].end());
    }
    // In the order in which the program makes its blits; `area` is the index into this table and
    // also counts the blits found.
    const int minterms[] = {0xF0, 0xCC, 0xAA, 0xCA, 0x96, 0x80, 0x3C, 0x1E};
    size_t area = 0;
    for (const Json& blit : blits) {
        // BLTCON1 $7000 picks the program's area blits out of the log. The count is tested first,
        // because a ninth match would read past the end of the table.
        if (area == 8 || blit["bltcon1"] != "7000") continue;
        SCOPED_TRACE(blit.dump());
        char bltcon0[8];
        // The second area blit, for example, has to show "4FCC".
        std::snprintf(bltcon0, sizeof bltcon0, "4F%02X", minterms[area]);
        EXPECT_EQ(blit["bltcon0"], bltcon0);
        EXPECT_EQ(blit["wordsPerRow"], 3);
        // Three words of 16 pixels each.
        EXPECT_EQ(blit["widthPx"], 48);
        EXPECT_EQ(blit["rows"], 4);
        EXPECT_EQ(blit["lineMode"], false);
        EXPECT_EQ(blit["trigger"], "cpu");
        EXPECT_EQ(blit["channels"].size(), 4u);
        EXPECT_EQ(blit["channels"]["A"]["addr"], "003000");
        EXPECT_EQ(blit["channels"]["A"]["mod"], 2);
        // The destination moves on with each blit: the first is "004000" and the eighth 0x4000 +
        // 0x40 * 7, "0041C0".
        EXPECT_EQ(blit["channels"]["D"]["addr"], fmt::format("{:06X}", 0x4000 + 0x40 * area));
        ++area;
    }
    // The checks in the loop run only for blits that were found, so without this count an empty
    // log would pass.
    EXPECT_EQ(area, 8u) << "area blits found among " << blits.size();
    // The register log has the program's writes, named: eight BLTSIZE $0103 and its masks.
    std::map<std::string, std::multiset<std::string>> written;
    // A multiset keeps repeated values, so the eight equal writes can be counted. Writes from a
    // source other than the CPU are left out.
    for (const Json& write : writes)
        if (write["source"] == "cpu") written[write["register"].get<std::string>()].insert(write["value"]);
    // $0103 is (4 << 6) + 3, the size of one area blit. The counts are lower limits, so further
    // writes of the same value do no harm.
    EXPECT_GE(written["BLTSIZE"].count("0103"), 8u);
    EXPECT_GE(written["BLTCON1"].count("7000"), 8u);
    EXPECT_GE(written["BLTAFWM"].count("0FFF"), 8u);
    EXPECT_GE(written["BLTALWM"].count("FFF0"), 8u);
    // $8240 is the set bit $8000 with the master DMA bit $0200 and the blitter bit $0040, which
    // switches blitter DMA on.
    EXPECT_GE(written["DMACON"].count("8240"), 1u);
}

}  // namespace
