// The real program under its own Xvfb, used as a person would: Disk > Hard Drives, DH0 enabled, a host
// folder typed into its path field, made writable through the confirmation, made bootable, then
// "Apply and Restart". AROS boots from the folder with no floppy: its startup-sequence runs the test
// program, whose file appears in the folder, DH0's chip reads "mounted" and its lamp sits in the
// emulator window's strip. Each edit is followed in the settings file the window saves at once; the
// screenshots are kept. A hardfile started from the command line with --run is booted beside Debian's
// fs-uae, whose guest must print the same shell text and show the same shell window.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/Formatter.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/app/FsUaePeer.h"
#include "tests/app/LoopbackPort.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vsl::test::PixelColour;

// Places on a 1600x1200 screen with the program's window at (100, 80), 1000x700; those inside the
// Hard Drives window as they are when it lies 60 pixels into the program's window (kFirstX, kFirstY on
// the screen): the walk moves them to where the program reports the window.
constexpr int kDiskMenuX = 377;
constexpr int kMenuBarY = 91;
constexpr int kHardDrivesRowX = 433;
constexpr int kHardDrivesRowY = 178;
constexpr int kProgramX = 100;
constexpr int kProgramY = 80;
constexpr int kFirstX = 160;
constexpr int kFirstY = 140;
constexpr int kEnableX = 310;
constexpr int kEnableY = 233;
constexpr int kPathX = 530;
constexpr int kPathY = 285;
constexpr int kAccessX = 370;
constexpr int kAccessY = 337;
constexpr int kReadWriteRowX = 345;
constexpr int kReadWriteRowY = 384;
constexpr int kConfirmX = 396;  // "Enable Read-write" in the question, centred on the screen's window
constexpr int kConfirmY = 451;
constexpr int kBootableX = 310;
constexpr int kBootableY = 363;
constexpr int kApplyX = 242;
constexpr int kApplyY = 705;
// The emulator window's arrow, from its top left corner; it lies over the Hard Drives window.
constexpr int kEmulatorCollapseX = 12;
constexpr int kEmulatorCollapseY = 11;
// DF0, DF1 and DH0 in the emulator window's strip at its foot (on the toolbar's row, or on a row of
// their own below it in a narrow window), short of the power LED at its right end.
constexpr int kDriveStripUp = 56;
constexpr int kPowerLedWidth = 80;
constexpr int kDh0ChipX = 168;  // DH0's chip status text
constexpr int kDh0ChipY = 190;

// The output of a shell command line, its errors with it (below).
std::string CommandText(const std::string& command);

class HardDrivesProgramTest : public vsl::test::WalkFixture {
protected:
    HardDrivesProgramTest() : WalkFixture("vsl_harddrives", {"profile", "dump"}) {}

    // A place of the Hard Drives window given as it is at its old first place, where the program
    // reports the window now (unmoved while it is not drawn).
    std::pair<int, int> InHardDrives(int x, int y) const
    {
        const DrawnWindow window = WindowDrawn(m_dir / "dump", "Hard Drives");
        if (window.width == 0) return {x, y};
        return {x + kProgramX + window.x - kFirstX, y + kProgramY + window.y - kFirstY};
    }
    void ClickInHardDrives(int x, int y)
    {
        const auto [atX, atY] = InHardDrives(x, y);
        SlowClick(atX, atY);
    }

    std::string Missing() const override
    {
        if (!fs::exists(Program().parent_path() / "emulation" / "aros-amiga-m68k-rom.bin") ||
            !fs::exists(fs::path(VSL_DISK_PROGRAMS) / "drivetest")) {
            return "no AROS ROM or no disk test programs in the build";
        }
        return {};
    }

    fs::path Settings() const { return m_dir / "profile" / "user_prefs.json"; }
    // DH0's record in the saved settings, or null before the first save.
    nlohmann::json SavedDh0() const
    {
        const nlohmann::json root = nlohmann::json::parse(ReadText(Settings()), nullptr, false);
        if (!root.is_object() || !root.contains("hostDirectoryMounts")) return nullptr;
        const nlohmann::json& mounts = root["hostDirectoryMounts"];
        return mounts.is_array() && !mounts.empty() ? mounts[0] : nlohmann::json(nullptr);
    }
    // Clicks until the saved DH0 shows what `saved` looks for (a frame may miss a press on a busy
    // machine); says what it last saw.
    void ClickUntilSaved(int x, int y, const std::string& what, const std::function<bool(const nlohmann::json&)>& saved)
    {
        for (int attempt = 0; attempt < 6; ++attempt) {
            SlowClick(x, y);
            if (PollUntil([&] { return saved(SavedDh0()); }, 5s)) return;
        }
        Screenshot("hard_drives_failed_" + what + ".png");
        FAIL() << what << ": the saved DH0 is " << SavedDh0().dump();
    }

    // extraSettings: further members of the settings file (",\"name\":value"...); replaced:
    // variables ("NAME=value") that take the place of the program's inherited ones of that name.
    void StartProgram(const std::vector<std::string>& extra = {}, const std::string& extraSettings = "",
                      const std::vector<std::string>& replaced = {})
    {
        // The block maps shut, so the Hard Drives window opens first in the cascade at its whole height.
        std::ofstream(Settings()) << R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
                                     R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false,)"
                                     R"("showDiskBitmap":false,"showBlockTypeMap":false,"showNdosMap":false,)"
                                     R"("showBlockChangeMap":false)"
                                  << extraSettings << "}";
        std::vector<std::string> without{"VSL_FILE_LIST_DUMP"};
        for (const std::string& variable : replaced) without.push_back(variable.substr(0, variable.find('=')));
        std::vector<std::string> environment = Environment(without);
        environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
        environment.insert(environment.end(), replaced.begin(), replaced.end());
        vsl::platform::SpawnOptions options;
        options.environment = &environment;
        options.workdir = m_dir.string();
        const int log = ::open((m_dir / "program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(log, 0);
        options.stdoutFd = log;
        options.stderrFd = log;
        int error = 0;
        std::vector<std::string> arguments{Program().string(), "--profile", (m_dir / "profile").string(), "--mute"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const bool spawned = m_program.Spawn(WithOwnHttpPort(arguments), options, error);
        ::close(log);
        ASSERT_TRUE(spawned) << error;
        WatchPointer();
    }
    std::string Log() const { return ReadText(m_dir / "program.log"); }

    // The image gzip'd by the real gzip into the profile's own hard-drives folder (where a tool mounts a
    // drive from by its plain name), as NAME.hdz; the plain image is not kept.
    fs::path PackedDrive(const std::vector<uint8_t>& image, const std::string& name) const
    {
        const fs::path drives = m_dir / "profile" / "hard-drives";
        fs::create_directories(drives);
        fs::permissions(drives, fs::perms::owner_all);
        const fs::path plain = drives / (name + ".hdf");
        std::ofstream(plain, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        CommandText("gzip -9 -n -c '" + plain.string() + "' > '" + (drives / (name + ".hdz")).string() + "'");
        fs::remove(plain);
        return drives / (name + ".hdz");
    }
    // A tool call sent by curl to the program's MCP port, and its answer (null when curl got none).
    nlohmann::json Tool(int port, const std::string& token, const nlohmann::json& call)
    {
        const fs::path body = m_dir / ("call" + std::to_string(++m_bodies) + ".json");
        std::ofstream(body) << call.dump();
        const std::string out =
            CommandText("curl -s --max-time 60 -H 'X-Vislanto-Token: " + token + "' --data-binary @'" + body.string() +
                        "' http://127.0.0.1:" + std::to_string(port) + "/tool");
        return nlohmann::json::parse(out, nullptr, false);
    }
    // A console line through the exec_console tool: the console's text, or the whole answer when it has
    // none (for a failure's message).
    std::string Console(int port, const std::string& token, const std::string& line)
    {
        const nlohmann::json answer = Tool(port, token, {{"name", "exec_console"}, {"args", {{"cmd", line}}}});
        return answer.is_object() && answer.contains("output") ? answer.value("output", std::string()) : answer.dump();
    }

private:
    int m_bodies = 0;
};

TEST_F(HardDrivesProgramTest, FolderOnDh0IsConfiguredAppliedAndBootedUnderRealInput)
{
    const fs::path folder = m_dir / "Work";
    fs::create_directories(folder / "S");
    std::ofstream(folder / "S" / "startup-sequence") << "DH0:drivetest\n";
    fs::copy_file(fs::path(VSL_DISK_PROGRAMS) / "drivetest", folder / "drivetest");
    StartProgram();
    ASSERT_TRUE(PollUntil([] { return Screenshot("hard_drives_start.png"); }, 60s));
    // The menu bar drawn: the window takes clicks.
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width > 0; }, 120s));

    // Disk > Hard Drives: the window's first save comes with the first edit; until then, wait for
    // the menu to be taken by looking at the window's Enable box through the settings below.
    for (int attempt = 0; attempt < 4; ++attempt) {
        SlowClick(kDiskMenuX, kMenuBarY);
        PollUntil([&] { return PopupsDrawn(m_dir / "dump") > 0; }, 30s);
        SlowMove(kHardDrivesRowX, kHardDrivesRowY);
        Screenshot("hard_drives_menu.png");
        SlowClick(kHardDrivesRowX, kHardDrivesRowY);
        PollUntil([&] { return WindowDrawn(m_dir / "dump", "Hard Drives").width > 0; }, 30s);
        Screenshot("hard_drives_window.png");
        ClickInHardDrives(kEnableX, kEnableY);
        if (PollUntil([&] { return SavedDh0().is_object() && SavedDh0().value("enabled", false); }, 5s)) break;
    }
    ASSERT_TRUE(SavedDh0().is_object() && SavedDh0().value("enabled", false))
        << "DH0 was not enabled: " << SavedDh0().dump();

    // The folder typed into the path field (again, when a busy frame lost the first keys).
    for (int attempt = 0; attempt < 3 && SavedDh0().value("directory", "") != folder.string(); ++attempt) {
        ClickInHardDrives(kPathX, kPathY);
        // The field has the keys once the program says a text field takes them.
        PollUntil([&] { return Dump("keyboard.txt") == "text\n"; }, 30s);
        Input("key ctrl+a BackSpace");
        Input("type --delay 60 '" + folder.string() + "'");
        PollUntil([&] { return SavedDh0().value("directory", "") == folder.string(); }, 10s);
    }
    ASSERT_EQ(SavedDh0().value("directory", ""), folder.string()) << SavedDh0().dump();

    // Access > Read-write asks first; "Enable Read-write" makes it so.
    for (int attempt = 0; attempt < 6 && SavedDh0().value("readOnly", true); ++attempt) {
        ClickInHardDrives(kAccessX, kAccessY);
        PollUntil([&] { return PopupsDrawn(m_dir / "dump") > 0; }, 30s);
        ClickInHardDrives(kReadWriteRowX, kReadWriteRowY);
        // The question drawn before its button is pressed.
        PollUntil([&] { return Dump("windows.txt").find("\tmodal\n") != std::string::npos; }, 30s);
        Screenshot("hard_drives_read_write_question.png");
        SlowClick(kConfirmX, kConfirmY);
        PollUntil([&] { return !SavedDh0().value("readOnly", true); }, 5s);
    }
    ASSERT_FALSE(SavedDh0().value("readOnly", true)) << SavedDh0().dump();

    const auto [bootableX, bootableY] = InHardDrives(kBootableX, kBootableY);
    ClickUntilSaved(bootableX, bootableY, "bootable",
                    [](const nlohmann::json& dh0) { return dh0.value("bootPriority", -128) == 0; });
    if (HasFatalFailure()) return;
    Screenshot("hard_drives_configured.png");

    // Apply and Restart: AROS boots from the folder and its program writes Made into it.
    const fs::path made = folder / "Made";
    for (int attempt = 0; attempt < 4 && !fs::exists(made); ++attempt) {
        ClickInHardDrives(kApplyX, kApplyY);
        PollUntil([&] { return fs::exists(made); }, 60s);
    }
    ASSERT_TRUE(PollUntil([&] { return fs::file_size(made) == 3000u; }, 120s)) << "the guest's file did not appear";
    const std::string bytes = ReadText(made);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(i * 5 + 1)) << i;

    // DH0's lamp sits in the emulator window's strip (dark when idle, green reading, red writing).
    const fs::path booted = Screenshots() / "hard_drives_booted.png";
    // Its colours: dark green (0,60,0), green (0,255,0) or red (255,0,0), nothing else has no blue.
    const DrawnWindow emulator = WindowDrawn(m_dir / "dump", "Amiga Emulator");
    ASSERT_GT(emulator.width, 0) << ReadText(m_dir / "dump" / "windows.txt");
    const std::string driveStrip = std::to_string(emulator.width - kPowerLedWidth) + "x" +
                                   std::to_string(kDriveStripUp) + "+" + std::to_string(kProgramX + emulator.x) + "+" +
                                   std::to_string(kProgramY + emulator.y + emulator.height - kDriveStripUp);
    int lamp = 0;
    EXPECT_TRUE(PollUntil(
        [&] {
            lamp = Screenshot("hard_drives_booted.png")
                       ? PixelsWhere(booted, driveStrip,
                                     [](const PixelColour& c) { return c.b < 0.05 && (c.r > 0.9 || c.g > 0.2); })
                       : 0;
            return lamp > 40;
        },
        120s))
        << "no DH0 lamp in the emulator window's strip: " << lamp << " pixels";

    // With the emulator window folded away, the Hard Drives window shows DH0 mounted by the guest: its
    // chip's text in green (the other states are grey, blue, orange or red).
    const fs::path chips = Screenshots() / "hard_drives_mounted.png";
    const auto [chipX, chipY] = InHardDrives(kDh0ChipX, kDh0ChipY);
    const std::string dh0Chip = "92x20+" + std::to_string(chipX) + "+" + std::to_string(chipY);
    const bool mounted = PollUntil(
        [&] {
            SlowClick(kProgramX + emulator.x + kEmulatorCollapseX, kProgramY + emulator.y + kEmulatorCollapseY);
            return PollUntil(
                [&] {
                    return Screenshot(chips.filename().string()) &&
                           PixelsWhere(chips, dh0Chip,
                                       [](const PixelColour& c) { return c.g > 0.6 && c.r < 0.45 && c.b < 0.55; }) > 20;
                },
                3s);
        },
        60s);
    EXPECT_TRUE(mounted) << "DH0's chip never read \"mounted\" (see " << chips << ")";
    const nlohmann::json dh0 = SavedDh0();
    EXPECT_EQ(dh0.value("directory", ""), fs::canonical(folder).string()) << dh0.dump();
    EXPECT_TRUE(dh0.value("enabled", false));

    // Escape closes the Hard Drives window while it has the focus, as it closes an error box.
    const fs::path dump = m_dir / "dump";
    ASSERT_TRUE(RaiseWindow(dump, "Hard Drives", kProgramX, kProgramY)) << ReadText(dump / "windows.txt");
    const DrawnWindow raised = WindowDrawn(dump, "Hard Drives");
    const std::string titleBar = std::to_string(raised.width - 40) + "x12+" +
                                 std::to_string(kProgramX + raised.x + 20) + "+" +
                                 std::to_string(kProgramY + raised.y + 4);
    const auto titleBlue = [&](const char* name) {
        return Screenshot(name)
                   ? PixelsWhere(Screenshots() / name, titleBar,
                                 [](const PixelColour& c) {
                                     return std::abs(c.r - 41 / 255.0) < 0.03 && std::abs(c.g - 74 / 255.0) < 0.03 &&
                                            std::abs(c.b - 122 / 255.0) < 0.03;
                                 })
                   : -1;
    };
    EXPECT_TRUE(PollUntil([&] { return titleBlue("hard_drives_before_escape.png") > 200; }, 10s))
        << "the focused Hard Drives window's title bar is not where the program says";
    const bool closed = PollUntil(
        [&] {
            Input("key Escape");
            return PollUntil([&] { return WindowDrawn(dump, "Hard Drives").width == 0; }, 3s);
        },
        30s);
    EXPECT_TRUE(closed) << ReadText(dump / "windows.txt");
    // The picture agrees: the focused title bar's blue is gone from where the window's title was.
    EXPECT_TRUE(PollUntil([&] { return titleBlue("hard_drives_escape.png") == 0; }, 10s))
        << "the Hard Drives window's title bar still shows";
    ::kill(m_program.Pid(), SIGTERM);
    ASSERT_EQ(m_program.Reap(), 0);

    // Started with the folder on the command line and --run, the machine boots from it again (the
    // guest writes its file anew) and the Hard Drives window stays shut over the Amiga's picture.
    fs::remove(made);
    fs::remove(dump / "windows.txt");
    StartProgram({"--dh0-dir", folder.string(), "--run"});
    ASSERT_TRUE(PollUntil([&] { return fs::exists(made) && fs::file_size(made) == 3000u; }, 180s))
        << "the guest's file did not appear after a start with --dh0-dir and --run";
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(dump, "Amiga Emulator").width > 0; }, 30s));
    Screenshot("hard_drives_command_line_run.png");
    EXPECT_EQ(WindowDrawn(dump, "Hard Drives").width, 0) << ReadText(dump / "windows.txt");
}

// The rounds writeloop reported in a log ("write loop: <n> wrote" or "... refused <code>"), in order,
// as (round, the rest of its line); its "write loop: start" is round 0 with an empty rest.
std::vector<std::pair<int, std::string>> WriteLoopRounds(const std::string& log)
{
    static const std::string kMarker = "write loop: ";
    std::vector<std::pair<int, std::string>> rounds;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(kMarker);
        if (at == std::string::npos) continue;
        const std::string said = line.substr(at + kMarker.size());
        if (said.rfind("start", 0) == 0) {
            rounds.emplace_back(0, std::string());
            continue;
        }
        std::istringstream words(said);
        int round = 0;
        std::string rest;
        if (!(words >> round)) continue;
        std::getline(words >> std::ws, rest);
        rounds.emplace_back(round, rest);
    }
    return rounds;
}

// How many of the rounds said `outcome` ("wrote", "refused 214").
int RoundsSaying(const std::vector<std::pair<int, std::string>>& rounds, const std::string& outcome)
{
    return static_cast<int>(
        std::count_if(rounds.begin(), rounds.end(), [&outcome](const auto& r) { return r.second == outcome; }));
}

// A session saved while the machine runs from a host folder on DH0 that the command line gave (so not
// one of the user's own mounts) brings that machine back in the next run, in a real window under real
// input: the window asks whether the session may write to the folder as it did. Keep Read-Only brings
// the machine back read-only: the guest goes on counting where it was saved (a machine booted afresh
// would say "write loop: start" again), its writes get the write-protect error (214), the folder's
// file stays as the first run left it, and the program says the write was refused. Allow Writing
// brings it back writable: its next rounds reach the folder's file. The guest's serial lines and the
// folder judge.
TEST_F(HardDrivesProgramTest, ASessionWithAHostFolderDh0BringsItsMachineBackAndAsksBeforeItWrites)
{
    const fs::path loop = fs::path(VSL_DISK_PROGRAMS) / "writeloop";
    if (!fs::exists(loop)) GTEST_SKIP() << "the disk test programs were not built";
    const fs::path folder = m_dir / "Work";
    fs::create_directories(folder / "S");
    fs::copy_file(loop, folder / "writeloop");
    std::ofstream(folder / "S" / "startup-sequence") << "echo \"Hello from a host folder\"\nDH0:writeloop\n";
    const fs::path disk = m_dir / "disk.adf";
    fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "blank.adf", disk);
    const fs::path session = m_dir / "s.visl";
    // The desktop's file chooser, answering Save Session As... with the session's path.
    const fs::path chooser = m_dir / "chooser";
    fs::create_directories(chooser);
    std::ofstream(chooser / "zenity") << "#!/bin/sh\necho '" << session.string() << "'\n";
    fs::permissions(chooser / "zenity", fs::perms::owner_all);
    const std::vector<std::string> path{"PATH=" + chooser.string() + ":/usr/bin:/bin"};
    const auto saved = [&] { return Log().find("Session saved to " + session.string()) != std::string::npos; };

    StartProgram({"--run", "--dh0-dir", folder.string(), disk.string()}, "", path);
    ASSERT_TRUE(PollUntil([&] { return RoundsSaying(WriteLoopRounds(Log()), "wrote") >= 3; }, 300s)) << Log();
    // File > Save Session As... (the File menu of the 1000 x 700 window at 100, 80).
    for (int attempt = 0; attempt < 5 && !saved(); ++attempt) {
        SlowClick(115, 90);
        SlowClick(150, 310);
        PollUntil(saved, 10s);
    }
    ASSERT_TRUE(saved()) << Log();
    m_program.Kill();
    m_program.Reap();
    const std::vector<std::pair<int, std::string>> firstRun = WriteLoopRounds(Log());
    ASSERT_FALSE(firstRun.empty());
    ASSERT_EQ(firstRun.front().first, 0) << Log();
    // The guest's last round as the kill left it: empty when the kill came between the guest's open,
    // which empties the file, and its write.
    ASSERT_TRUE(fs::exists(folder / "Tick")) << "the first run's writes never reached the folder";
    const std::string tickAfterFirstRun = ReadText(folder / "Tick");
    const int lastRound = firstRun.back().first;

    // The question on the screen: its box drawn in light text over the dark window (the screen is
    // black before the program's window shows).
    const auto questionShown = [&](const std::string& picture) {
        return PollUntil(
            [&] {
                const DrawnWindow box = WindowDrawn(m_dir / "dump", "Session Writes");
                if (box.width < 200 || box.height < 80 || !Screenshot(picture)) return false;
                const std::string rectangle = std::to_string(box.width - 16) + "x" + std::to_string(box.height - 40) +
                                              "+" + std::to_string(kProgramX + box.x + 8) + "+" +
                                              std::to_string(kProgramY + box.y + 30);
                return PixelsWhere(Screenshots() / picture, rectangle,
                                   [](const PixelColour& c) { return c.r > 0.8 && c.g > 0.8 && c.b > 0.8; }) > 200;
            },
            60s);
    };
    // Opens the session in a new run and answers the question with its first button (Keep Read-Only)
    // or its second (Allow Writing), until the restore has said how it went; `resized` makes the
    // program's window smaller first, and the question stays whole in the middle of it.
    const auto openAndAnswer = [&](int button, const std::string& picture, bool resized) {
        StartProgram({session.string()});
        ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "Session Writes").width > 0; }, 120s)) << Log();
        EXPECT_NE(Log().find("Session restore: asking about DH0 (host folder " + folder.string() + ")"),
                  std::string::npos)
            << Log();
        // Nothing is restored before the answer: the machine waits for it.
        EXPECT_EQ(Log().find("Session restored:"), std::string::npos) << Log();
        ASSERT_TRUE(questionShown(picture)) << "the question is not on the screen";
        if (resized) {
            const DrawnWindow before = WindowDrawn(m_dir / "dump", "Session Writes");
            Input("search --name VISLanto windowsize %1 800 560");
            ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "Session Writes").x < before.x; }, 30s))
                << "the question did not move with the smaller window";
            ASSERT_TRUE(questionShown("resized_" + picture)) << "the question is not on the screen";
            const DrawnWindow box = WindowDrawn(m_dir / "dump", "Session Writes");
            EXPECT_GE(box.x, 0);
            EXPECT_LE(box.x + box.width, 800);
            EXPECT_LE(box.y + box.height, 560);
        }
        for (int attempt = 0; attempt < 5 && Log().find("Session restored:") == std::string::npos; ++attempt) {
            const DrawnWindow box = WindowDrawn(m_dir / "dump", "Session Writes");
            if (box.width == 0) break;
            // The two buttons on its last line, each 140 pixels wide, the item spacing between them.
            SlowClick(kProgramX + box.x + 8 + 70 + button * 148, kProgramY + box.y + box.height - 18);
            PollUntil([&] { return Log().find("Session restored:") != std::string::npos; }, 30s);
        }
        ASSERT_NE(Log().find("Session restored: 1 document(s), snapshot=yes"), std::string::npos) << Log();
    };

    openAndAnswer(0, "session_writes_question.png", false);
    ASSERT_TRUE(PollUntil([&] { return RoundsSaying(WriteLoopRounds(Log()), "refused 214") >= 2; }, 120s)) << Log();
    const std::vector<std::pair<int, std::string>> readOnly = WriteLoopRounds(Log());
    EXPECT_NE(readOnly.front().first, 0) << "the machine booted afresh instead of coming back";
    EXPECT_LE(readOnly.front().first, lastRound + 1);
    EXPECT_EQ(RoundsSaying(readOnly, "wrote"), 0) << Log();
    EXPECT_EQ(ReadText(folder / "Tick"), tickAfterFirstRun) << "a read-only restore wrote into the folder";
    EXPECT_TRUE(PollUntil(
        [&] {
            return Log().find("DH0 is read-only (restored from a session without write access): the Amiga's write "
                              "was refused.") != std::string::npos;
        },
        30s))
        << Log();
    Screenshot("session_restored_read_only.png");
    m_program.Kill();
    m_program.Reap();

    openAndAnswer(1, "session_writes_question_again.png", true);
    ASSERT_TRUE(PollUntil([&] { return RoundsSaying(WriteLoopRounds(Log()), "wrote") >= 2; }, 120s)) << Log();
    const std::vector<std::pair<int, std::string>> writable = WriteLoopRounds(Log());
    EXPECT_NE(writable.front().first, 0) << "the machine booted afresh instead of coming back";
    EXPECT_EQ(RoundsSaying(writable, "refused 214"), 0) << Log();
    EXPECT_NE(Log().find("Session restore: writing allowed as saved for DH0 (host folder " + folder.string() + ")"),
              std::string::npos)
        << Log();
    // The folder holds a round this run's guest wrote.
    std::set<std::string> writtenNow;
    for (const auto& [round, rest] : writable)
        if (rest == "wrote") writtenNow.insert(std::to_string(round) + "\n");
    EXPECT_TRUE(PollUntil([&] { return writtenNow.count(ReadText(folder / "Tick")) == 1; }, 30s))
        << ReadText(folder / "Tick");
    Screenshot("session_restored_writable.png");
}

// A DH0 saved on a folder that has gone (a stick pulled out): the program turns the drive off as it
// reads its settings and the Hard Drives window opens saying so (its red sentence); the toolbar's
// Play, pressed with the pointer, then starts the machine without the drive, and AROS shows its own
// boot picture, the blue eyes that wait for a disk, instead of an error box.
TEST_F(HardDrivesProgramTest, ASavedFolderThatHasGoneIsTurnedOffAndPlayStartsTheMachineWithoutIt)
{
    const fs::path gone = m_dir / "stick";
    StartProgram({}, R"(,"hostDirectoryMounts":[{"device":"DH0","enabled":true,"directory":")" + gone.string() +
                         R"(","label":"Stick","readOnly":true,"bootPriority":0}])");
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width > 0; }, 120s)) << Log();
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "Hard Drives").width > 0; }, 60s))
        << "the Hard Drives window did not open: " << ReadText(m_dir / "dump" / "windows.txt");
    EXPECT_NE(Log().find("Settings: DH0 was turned off when the settings were read: host path is missing or is not "
                         "a directory (" +
                         gone.string() + ")"),
              std::string::npos)
        << Log();
    // The window's sentence: red text in its lower half (the chips and the editor above hold none), at
    // the program's first size and with its window made larger.
    const auto saysWhy = [&](const std::string& png) {
        const DrawnWindow drives = WindowDrawn(m_dir / "dump", "Hard Drives");
        const std::string lower = std::to_string(drives.width - 20) + "x" + std::to_string(drives.height / 2) + "+" +
                                  std::to_string(kProgramX + drives.x + 10) + "+" +
                                  std::to_string(kProgramY + drives.y + drives.height / 2);
        return Screenshot(png) && PixelsWhere(Screenshots() / png, lower, [](const PixelColour& c) {
                                      return c.r > 0.85 && c.g < 0.5 && c.b < 0.5;
                                  }) > 100;
    };
    EXPECT_TRUE(PollUntil([&] { return saysWhy("hard_drives_gone_folder.png"); }, 30s))
        << "no red sentence in the Hard Drives window (see hard_drives_gone_folder.png)";
    Input("search --name VISLanto windowsize %1 1400 1000");
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width > 1200; }, 60s))
        << ReadText(m_dir / "dump" / "windows.txt");
    EXPECT_TRUE(PollUntil([&] { return saysWhy("hard_drives_gone_folder_large.png"); }, 30s))
        << "no red sentence in the larger window (see hard_drives_gone_folder_large.png)";

    // The toolbar's Play ("Run in Emulator"), the 14th button of the toolbar under the menu bar.
    constexpr int kPlayX = kProgramX + 567;
    constexpr int kPlayY = kProgramY + 45;
    for (int attempt = 0; attempt < 4 && Log().find("Emulator: LoadCore") == std::string::npos; ++attempt) {
        SlowClick(kPlayX, kPlayY);
        PollUntil([&] { return Log().find("Emulator: LoadCore") != std::string::npos; }, 10s);
    }
    ASSERT_NE(Log().find("Emulator: LoadCore"), std::string::npos) << "the machine did not start:\n" << Log();
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "Amiga Emulator").width > 0; }, 60s));
    const DrawnWindow emulator = WindowDrawn(m_dir / "dump", "Amiga Emulator");
    const std::string picture = std::to_string(emulator.width - 20) + "x" + std::to_string(emulator.height - 100) +
                                "+" + std::to_string(kProgramX + emulator.x + 10) + "+" +
                                std::to_string(kProgramY + emulator.y + 50);
    const fs::path booted = Screenshots() / "hard_drives_gone_folder_play.png";
    EXPECT_TRUE(PollUntil(
        [&] {
            return Screenshot(booted.filename().string()) && PixelsWhere(booted, picture, [](const PixelColour& c) {
                                                                 return c.b > 0.6 && c.g > 0.4 && c.r < 0.4;
                                                             }) > 200;
        },
        120s))
        << "AROS's boot picture did not appear (see " << booted << ")";
    EXPECT_EQ(Log().find("Failed to start the emulator"), std::string::npos) << Log();
    EXPECT_EQ(Dump("windows.txt").find("\tmodal\n"), std::string::npos) << "an error box is open";
    EXPECT_EQ(Log().find("host path is missing or is not a directory", Log().find("Emulator: LoadCore")),
              std::string::npos)
        << "the start still tried the drive:\n"
        << Log();
}

// Started from the command line with a host folder on DH0 that boots and a second on DH1 that the
// guest only lists (drivetest reads no byte of it): the guest's file appears in DH0's folder and both
// drives are confirmed by the guest, so that the log has no drive timed out waiting for the guest
// (once confirmed, a drive is no longer waited for).
TEST_F(HardDrivesProgramTest, FoldersOnDh0AndDh1FromTheCommandLineAreBothConfirmedByTheGuest)
{
    const fs::path dh0 = m_dir / "boot";
    const fs::path dh1 = m_dir / "second";
    fs::create_directories(dh0 / "S");
    fs::create_directories(dh1);
    std::ofstream(dh0 / "S" / "startup-sequence") << "DH0:drivetest\n";
    fs::copy_file(fs::path(VSL_DISK_PROGRAMS) / "drivetest", dh0 / "drivetest");
    std::ofstream(dh1 / "Second") << "second drive\n";
    LaunchWithDump("", {Program().string(), "--profile", (m_dir / "profile").string(), "--mute", "--dh0-dir",
                        dh0.string(), "--dh1-dir", dh1.string(), "--run"});
    const auto log = [&] { return ReadText(m_dir / "stdout.txt"); };
    ASSERT_TRUE(WaitFor([&] { return ReadText(dh0 / "Made").size() == 3000; }, 300s)) << log();
    ASSERT_TRUE(WaitFor(
        [&] {
            return log().find("Host mounts: guest confirmed DH0 mounted") != std::string::npos &&
                   log().find("Host mounts: guest confirmed DH1 mounted") != std::string::npos;
        },
        120s))
        << log();
    EXPECT_EQ(log().find("timed out waiting for guest confirmation"), std::string::npos) << log();
    ASSERT_TRUE(Screenshot("hard_drives_dh0_dh1_confirmed.png"));
}

// The lines a guest sent after "shell text: " (disk_programs/shelltee.c), from our program's log of
// the serial port or from the file fs-uae writes it to. Another task's debug output can stand before
// the marker on its line, never after it: each of the guest's lines is sent in one go.
std::vector<std::string> ShellText(const std::string& serial)
{
    static const std::string kMarker = "shell text: ";
    std::vector<std::string> lines;
    std::istringstream in(serial);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find(kMarker);
        if (at != std::string::npos) lines.push_back(line.substr(at + kMarker.size()));
    }
    return lines;
}

bool Ended(const std::vector<std::string>& lines)
{
    return std::find(lines.begin(), lines.end(), "end") != lines.end();
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// DH1 alone, saved as the Hard Drives window saves it (a host folder labelled Work, bootable, DH0
// off): the window's "mounted" is what the guest's shell finds. AROS boots from the folder and its
// startup-sequence changes to DH1: and to the volume's own name, then shelltee sends what the shell
// printed (the directory CD reports and the folder's files) to the serial port.
TEST_F(HardDrivesProgramTest, ADh1TheWindowCallsMountedIsTheVolumeTheGuestsShellChangesTo)
{
    const fs::path tee = fs::path(VSL_DISK_PROGRAMS) / "shelltee";
    if (!fs::exists(tee)) GTEST_SKIP() << "the disk test programs were not built";
    const fs::path folder = m_dir / "Work";
    fs::create_directories(folder / "S");
    fs::copy_file(tee, folder / "shelltee");
    std::ofstream(folder / "Hello") << "hi\n";
    std::ofstream(folder / "S" / "startup-sequence")
        << "CD >RAM:out DH1:\nCD >>RAM:out\nCD >>RAM:out Work:\nCD >>RAM:out\nDH1:shelltee <RAM:out\n";
    StartProgram({"--run"}, R"(,"hostDirectoryMounts":[{"device":"DH0","enabled":false},{"device":"DH1",)"
                            R"("enabled":true,"directory":")" +
                                folder.string() + R"(","label":"Work","readOnly":true,"bootPriority":0}])");
    ASSERT_TRUE(PollUntil([&] { return Ended(ShellText(Log())); }, 300s)) << Log();
    const std::vector<std::string> text = ShellText(Log());
    EXPECT_NE(Log().find("Host mounts: guest confirmed DH1 mounted as 'Work'"), std::string::npos) << Log();
    // CD printed the volume it stands in after each change; the listing is the folder's.
    ASSERT_GE(text.size(), 5u) << Log();
    EXPECT_EQ(text[0], "Work:");
    EXPECT_EQ(text[1], "Work:");
    EXPECT_NE(std::find(text.begin(), text.end(), "Hello 3"), text.end()) << Log();
    Screenshot("hard_drives_dh1_shell.png");
}

// A plain hardfile: one FFS volume over the whole image, no partition table, holding the files (the
// root's, or one drawer deep as "S/name"); empty, with the reason, when our library refuses a step.
std::vector<uint8_t> PlainHardfile(size_t bytes, const std::string& volume,
                                   const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                                   std::string& error)
{
    std::vector<uint8_t> image(bytes, 0);
    vsl::core::amigafs::Device device("shell.hdf", static_cast<uint32_t>(bytes / 512), vsl::testing::MemoryIo(image));
    vsl::core::amigafs::VolumeSpan span;
    span.lastBlock = static_cast<uint32_t>(bytes / 512 - 1);
    span.fsId = {'D', 'O', 'S'};
    if (!vsl::core::amigafs::Formatter::FormatVolume(device, span, volume, 1, 0, error)) return {};
    vsl::core::AdfHandler handler;
    if (!handler.Mount(image)) {
        error = "our library did not mount the new volume";
        return {};
    }
    handler.SetWriteProtected(false);
    for (const auto& [path, content] : files) {
        uint32_t parent = 0;
        std::string name = path;
        if (const size_t slash = path.find('/'); slash != std::string::npos) {
            const std::string drawer = path.substr(0, slash);
            name = path.substr(slash + 1);
            parent = handler.FindFile(0, drawer);
            if (parent == 0 && handler.CreateDirectory(0, drawer)) parent = handler.FindFile(0, drawer);
            if (parent == 0) {
                error = "our library did not make the drawer " + drawer;
                return {};
            }
        }
        if (!handler.ImportFile(parent, name, content)) {
            error = "our library did not store " + path;
            return {};
        }
    }
    return handler.GetImageContent();
}

// AROS's window blue (its palette's colour 3), the colour of the shell window's title bar, frame
// gadgets and scroller: the box around its pixels inside `area` is the shell window as far as it
// shows. Zero size when there is none.
vsl::test::ScreenArea ShellWindowBox(const vsl::test::ScreenGrab& grab, const vsl::test::ScreenArea& area)
{
    int left = area.x + area.width, top = area.y + area.height, right = -1, bottom = -1;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            uint8_t r = 0, g = 0, b = 0;
            grab.At(x, y, r, g, b);
            if (r != 0x66 || g != 0x88 || b != 0xBB) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// The mouse pointer is red and dark red; nothing else of AROS's shell screen is reddish.
bool Pointer(const uint8_t* rgb)
{
    return rgb[0] > 24 && rgb[1] * 2 < rgb[0] && rgb[2] * 2 < rgb[0];
}

// How many pixels of two boxes of the same size differ (a channel by more than 8), the pointer left
// out of both.
int DifferingPixels(const vsl::test::ScreenGrab& a, const vsl::test::ScreenArea& boxA, const vsl::test::ScreenGrab& b,
                    const vsl::test::ScreenArea& boxB)
{
    int differing = 0;
    for (int y = 0; y < boxA.height; ++y) {
        for (int x = 0; x < boxA.width; ++x) {
            uint8_t pa[3], pb[3];
            a.At(boxA.x + x, boxA.y + y, pa[0], pa[1], pa[2]);
            b.At(boxB.x + x, boxB.y + y, pb[0], pb[1], pb[2]);
            if (Pointer(pa) || Pointer(pb)) continue;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(pa[c] - pb[c]) > 8) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

// A plain hardfile (one FFS volume, no partition table) named on the command line with --run boots
// from DH0 to AROS's shell, as a user starts it, and the shell shows the text fs-uae shows for the
// same image. The startup-sequence runs some of the shell's own commands (the ROM has no others) into
// RAM:, and shelltee (disk_programs/shelltee.c) shows their text in the shell's window, then a listing
// of the volume's root and the system's versions, and sends each line to the serial port too: our
// program logs the guest's serial lines, fs-uae writes them to a file. The two machines' lines are the
// same, and they hold what the image and the commands give. Both show the Amiga's picture unscaled, so
// their shell windows (found by the blue of their frames) are the same size and agree pixel for pixel,
// the mouse pointer left out. Both screens are kept as screenshots.
TEST_F(HardDrivesProgramTest, HardfileOnTheCommandLineWithRunShowsTheShellTextFsUaeShows)
{
    if (std::system("command -v fs-uae >/dev/null") != 0) GTEST_SKIP() << "fs-uae is needed";
    const fs::path tee = fs::path(VSL_DISK_PROGRAMS) / "shelltee";
    if (!fs::exists(tee)) GTEST_SKIP() << "the disk test programs were not built";
    // The long list of resident commands first, so that the window, which shows its last lines, has
    // the others' text too.
    const std::string startup = "Resident >RAM:shell\n"
                                "Echo >>RAM:shell \"Shell of a hard disk\"\n"
                                "CD >>RAM:shell\n"
                                "Fault >>RAM:shell 205\n"
                                "DH0:shelltee <RAM:shell\n";
    const std::string notes(1234, 'n');
    const std::string program = ReadText(tee);
    std::string error;
    const std::vector<uint8_t> image = PlainHardfile(
        4u << 20, "ShellDisk",
        {{"S/startup-sequence", Bytes(startup)}, {"shelltee", Bytes(program)}, {"Notes", Bytes(notes)}}, error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path ours = m_dir / "shell.hdf", theirs = m_dir / "peer" / "shell.hdf";
    fs::create_directories(theirs.parent_path());
    for (const fs::path& path : {ours, theirs}) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    // Debian's unadf reads the image as a plain hardfile: one FFS volume over all its blocks, with the files.
    const std::string listing = [&] {
        std::string out;
        FILE* pipe = ::popen(("unadf -lr '" + ours.string() + "' 2>&1").c_str(), "r");
        if (pipe == nullptr) return out;
        char buffer[4096];
        for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
        return out;
    }();
    EXPECT_NE(listing.find("Device : Hardfile."), std::string::npos) << listing;
    EXPECT_NE(listing.find("between sectors [0-8191]. FFS"), std::string::npos) << listing;
    for (const char* file : {"S/startup-sequence", "shelltee", "Notes"})
        EXPECT_NE(listing.find(file), std::string::npos) << file << "\n" << listing;

    // Ours, as a user starts it: the image's name and --run.
    LaunchWithDump("", {Program().string(), "--profile", (m_dir / "profile").string(), "--mute",
                        ours.filename().string(), "--run"});
    const auto log = [&] { return ReadText(m_dir / "stdout.txt"); };
    ASSERT_TRUE(WaitFor([&] { return Ended(ShellText(log())); }, 300s)) << log();
    const std::vector<std::string> ourText = ShellText(log());
    EXPECT_NE(log().find("Emulator: booting hardfile document"), std::string::npos) << log();
    EXPECT_NE(log().find("Host mounts: guest confirmed DH0 mounted"), std::string::npos) << log();
    const DrawnWindow emulator = WindowDrawn(m_dir / "dump", "Amiga Emulator");
    ASSERT_GT(emulator.width, 0) << ReadText(m_dir / "dump" / "windows.txt");
    const vsl::test::ScreenArea emulatorArea{vsl::test::kWindowX + emulator.x, vsl::test::kWindowY + emulator.y,
                                             emulator.width, emulator.height};

    vsl::test::FsUaePeer peer(m_dir / "peer",
                              {"--amiga_model=A500", "--slow_memory=512", "--hard_drive_0=" + theirs.string()});
    const std::string serial = peer.Run([](const std::string& text) { return Ended(ShellText(text)); }, error);
    const std::vector<std::string> peerText = ShellText(serial);
    ASSERT_TRUE(Ended(peerText)) << error << "\nserial: " << serial;
    EXPECT_EQ(ourText, peerText);

    // Both show the picture unscaled: once each has drawn the guest's last frame, the shell windows are
    // the same size and show the same pixels. Neither guest changes its picture after its last line.
    std::optional<vsl::test::ScreenGrab> ourScreen, peerScreen;
    vsl::test::ScreenArea ourShell, peerShell;
    int differing = -1;
    std::string why;
    const bool same = WaitFor(
        [&] {
            ourScreen = vsl::test::ScreenGrab::OfRoot(nullptr, why);
            peerScreen = peer.Screen(why);
            if (!ourScreen || !peerScreen) return false;
            ourShell = ShellWindowBox(*ourScreen, emulatorArea);
            peerShell = ShellWindowBox(*peerScreen, {0, 0, peerScreen->Width(), peerScreen->Height()});
            if (ourShell.width != peerShell.width || ourShell.height != peerShell.height) return false;
            differing = DifferingPixels(*ourScreen, ourShell, *peerScreen, peerShell);
            return differing == 0 && ourShell.width > 600 && ourShell.height > 400;
        },
        120s);
    ASSERT_TRUE(ourScreen && peerScreen) << why;
    EXPECT_TRUE(ourScreen->SavePng(Screenshots() / "hardfile_shell_text.png", why)) << why;
    EXPECT_TRUE(peerScreen->SavePng(Screenshots() / "hardfile_shell_text_fs-uae.png", why)) << why;
    EXPECT_TRUE(same) << "our shell window " << ourShell.width << "x" << ourShell.height << " at " << ourShell.x << ","
                      << ourShell.y << ", fs-uae's " << peerShell.width << "x" << peerShell.height << "; " << differing
                      << " pixels differ (see the screenshots)";
    if (std::getenv("VSL_SHOW_SERIAL")) std::printf("%s\n", ::testing::PrintToString(ourText).c_str());

    // What the commands and the image give, whichever machine printed it.
    const std::set<std::string> shown(ourText.begin(), ourText.end());
    for (const std::string& line :
         {std::string("Shell of a hard disk"), std::string("ShellDisk:"), std::string("Fault 205: object not found"),
          std::string("Notes 1234"), std::string("S (dir)"), "shelltee " + std::to_string(program.size())})
        EXPECT_EQ(shown.count(line), 1u) << line << "\n" << ::testing::PrintToString(ourText);
    EXPECT_TRUE(std::any_of(ourText.begin(), ourText.end(), [](const std::string& line) {
        return line.rfind("exec.library ", 0) == 0;
    })) << ::testing::PrintToString(ourText);
}

// The output of a shell command line, its errors with it.
std::string CommandText(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::vector<char> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The console's HD MOUNT and HD APPLY in the real program, reached as an assistant reaches it: curl
// calls the MCP server's exec_console and get_status. Compressed hardfiles packed by the real gzip:
// a damaged one and one that unpacks to less than an image are refused in HD, get_status and the Hard
// Drives window and stay as they were; then a 40 MiB bootable image on DH0 (read-write) and a second
// one on DH1 (read-only, packed to less than the 2 KiB the core reads as an image) are unpacked
// while the walk holds the workers at their gate: the console and get_status answer "unpacking"
// meanwhile, so the interface thread is free. Once the gate opens the machine boots from DH0, whose
// program lists DH1 and writes DH0:Made on the serial port; when the program ends its writes are
// packed back into DH0's file, where gunzip and unadf find them, and DH1's file is as it was. Ended
// while its drives are being unpacked, the program leaves nothing in the folder they go to.
TEST_F(HardDrivesProgramTest, CompressedHardfilesThroughTheConsoleAreUnpackedWhileTheProgramAnswers)
{
    const std::string program = ReadText(fs::path(VSL_DISK_PROGRAMS) / "drivetest");
    std::string error;
    const std::vector<uint8_t> boot = PlainHardfile(
        40u << 20, "Boot", {{"S/startup-sequence", Bytes("DH0:drivetest\n")}, {"drivetest", Bytes(program)}}, error);
    ASSERT_FALSE(boot.empty()) << error;
    const std::vector<uint8_t> second = PlainHardfile(1u << 20, "Second", {{"Packed", Bytes("packed\n")}}, error);
    ASSERT_FALSE(second.empty()) << error;
    const fs::path drives = m_dir / "profile" / "hard-drives";
    const auto pack = [this](const std::vector<uint8_t>& image, const std::string& name) {
        return PackedDrive(image, name);
    };
    const fs::path bootHdz = pack(boot, "boot"), secondHdz = pack(second, "second");
    const fs::path cutHdz = drives / "cut.hdz", tinyHdz = drives / "tiny.hdz";
    CommandText("head -c 3000 '" + bootHdz.string() + "' > '" + cutHdz.string() + "'");
    pack(std::vector<uint8_t>(1000, 0x44), "tiny");
    const std::vector<char> secondBefore = FileBytes(secondHdz);
    // Packed, DH1's image is smaller than the least hard-disk image the core reads: only its unpacked
    // image is the drive.
    EXPECT_LT(fs::file_size(secondHdz), 2048u);

    const fs::path gate = m_dir / "gate";
    std::ofstream(gate) << "open";
    const int mcpPort = vsl::test::FreeLoopbackPort();
    const std::string token = "3a9c1e7b5d2f4068a1c3e5b7d9f10246";
    StartProgram({"--mcp-port", std::to_string(mcpPort), "--mcp-token", token, "--http-port",
                  std::to_string(vsl::test::FreeLoopbackPort())},
                 "", {std::string("VSL_UNPACK_GATE=") + gate.string()});
    const auto tool = [&](const nlohmann::json& call) { return Tool(mcpPort, token, call); };
    const auto console = [&](const std::string& line) { return Console(mcpPort, token, line); };
    const auto drive = [&](int slot) {
        const nlohmann::json status = tool({{"name", "get_status"}});
        return status.is_object() && status.contains("hardDrives") ? status["hardDrives"][slot]
                                                                   : nlohmann::json::object();
    };
    // get_status waits for the program's first frame, late on a starved machine, and one curl that
    // meets a busy frame may take a minute of the wait.
    ASSERT_TRUE(PollUntil([&] { return drive(1).contains("state"); }, 180s)) << "the tool server never answered\n"
                                                                             << Log();

    // Refusals: the drive is Failed with the worker's reason in every face, nothing runs, the file is
    // as it was.
    const struct {
        fs::path file;
        std::string reason;
    } refusals[] = {{cutHdz, "DH1: the compressed hard-disk image cut.hdz is damaged"},
                    {tinyHdz, "DH1: tiny.hdz unpacks to 1000 bytes, which is no hard-disk image"}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.file.filename().string());
        const std::vector<char> before = FileBytes(refusal.file);
        const std::string mounted = console("HD MOUNT DH1 " + refusal.file.filename().string());
        EXPECT_NE(mounted.find("DH1 configuration updated"), std::string::npos) << mounted;
        console("HD APPLY");
        ASSERT_TRUE(PollUntil([&] { return drive(1).value("state", "") == "failed"; }, 60s)) << drive(1).dump();
        EXPECT_EQ(drive(1).value("error", "").rfind(refusal.reason, 0), 0u) << drive(1).dump();
        EXPECT_FALSE(drive(1).value("inMachine", true)) << drive(1).dump();
        EXPECT_NE(console("HD").find("S: Failed: " + refusal.reason), std::string::npos) << console("HD");
        EXPECT_EQ(FileBytes(refusal.file), before);
    }
    // The Hard Drives window opened and brought to the front, for the pictures.
    const auto showHardDrives = [&](const std::string& picture) {
        tool({{"name", "open_window"}, {"args", {{"window", "Hard Drives"}}}});
        EXPECT_TRUE(PollUntil([&] { return WindowDrawn(m_dir / "dump", "Hard Drives").width > 0; }, 30s));
        tool({{"name", "focus_window"}, {"args", {{"window", "Hard Drives"}}}});
        Screenshot(picture);
    };
    // No machine runs: the Amiga's window that HD APPLY opened is shut, so that nothing covers the drives.
    tool({{"name", "close_window"}, {"args", {{"window", "Amiga Emulator"}}}});
    showHardDrives("hard_drives_hdz_refused.png");

    // Held at the gate, the workers leave the drives unpacking while the program answers.
    fs::remove(gate);
    console("HD MOUNT DH0 " + bootHdz.filename().string() + " RW PRI 0");
    console("HD MOUNT DH1 " + secondHdz.filename().string());
    EXPECT_NE(console("HD APPLY").find("DH0 and DH1 are being unpacked; the machine restarts when it is done"),
              std::string::npos);
    EXPECT_EQ(drive(0).value("state", ""), "unpacking") << drive(0).dump();
    EXPECT_EQ(drive(0).value("progress", ""), "unpacking boot.hdz: 0 of 40 MiB") << drive(0).dump();
    EXPECT_EQ(drive(1).value("state", ""), "unpacking") << drive(1).dump();
    EXPECT_NE(console("HD").find("S: Unpacking: unpacking second.hdz: 0 of 1 MiB"), std::string::npos) << console("HD");
    showHardDrives("hard_drives_hdz_unpacking.png");

    std::ofstream(gate) << "open";
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::string log = Log();
            return log.find("drive test: DH1 entry Packed") != std::string::npos &&
                   log.find("drive test: done") != std::string::npos;
        },
        300s))
        << Log();
    EXPECT_NE(Log().find("drive test: wrote 3000"), std::string::npos) << Log();
    EXPECT_NE(Log().find("drive test: entry drivetest"), std::string::npos) << Log();
    ASSERT_TRUE(PollUntil([&] { return drive(0).value("state", "") == "confirmed"; }, 60s)) << drive(0).dump();
    EXPECT_TRUE(drive(0).value("inMachine", false)) << drive(0).dump();
    EXPECT_NE(console("HD").find("S: Mounted by guest"), std::string::npos) << console("HD");
    showHardDrives("hard_drives_hdz_booted.png");
    // The guest's file system puts the file's size in place a moment after the program closed it:
    // once unadf finds it in the image the machine runs on (beside its launch configuration), it is
    // the machine's write.
    const std::string started = "started from the configuration ";
    const size_t at = Log().find(started);
    ASSERT_NE(at, std::string::npos) << Log();
    const fs::path launchFolder =
        fs::path(Log().substr(at + started.size(), Log().find('\n', at) - at - started.size())).parent_path();
    const auto madeIn = [](const std::string& listing) {
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);)
            if (line.find(" 3000 ") != std::string::npos && line.size() > 4 && line.substr(line.size() - 4) == "Made")
                return true;
        return false;
    };
    ASSERT_TRUE(PollUntil(
        [&] {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(launchFolder, ec))
                if (entry.path().filename().string().rfind("unpacked-DH0-", 0) == 0)
                    return madeIn(CommandText("unadf -l '" + entry.path().string() + "'"));
            return false;
        },
        120s))
        << "the guest's file never reached the image in " << launchFolder;
    // The machine's write is in the unpacked image only, until the drives leave the machine.
    EXPECT_EQ(CommandText("gunzip -c '" + bootHdz.string() + "' > '" + (m_dir / "check.hdf").string() +
                          "' && unadf -l '" + (m_dir / "check.hdf").string() + "'")
                  .find("Made"),
              std::string::npos);

    ::kill(m_program.Pid(), SIGTERM);
    ASSERT_EQ(m_program.Reap(), 0);
    const std::string listing =
        CommandText("gunzip -c '" + bootHdz.string() + "' > '" + (m_dir / "check.hdf").string() + "' && unadf -l '" +
                    (m_dir / "check.hdf").string() + "'");
    EXPECT_TRUE(madeIn(listing)) << listing;
    EXPECT_NE(listing.find("drivetest"), std::string::npos) << listing;
    EXPECT_EQ(FileBytes(secondHdz), secondBefore);

    // The program ends while the drives are being unpacked (their workers held at the gate):
    // it ends as it should, the folder they were unpacked into holds nothing, and the files are as
    // they were.
    fs::remove(gate);
    const std::vector<char> bootBefore = FileBytes(bootHdz);
    StartProgram({"--mcp-port", std::to_string(mcpPort), "--mcp-token", token, "--http-port",
                  std::to_string(vsl::test::FreeLoopbackPort())},
                 "", {std::string("VSL_UNPACK_GATE=") + gate.string()});
    ASSERT_TRUE(PollUntil([&] { return drive(1).contains("state"); }, 180s)) << Log();
    console("HD MOUNT DH0 " + bootHdz.filename().string() + " RW PRI 0");
    console("HD MOUNT DH1 " + secondHdz.filename().string());
    console("HD APPLY");
    ASSERT_EQ(drive(0).value("state", ""), "unpacking") << drive(0).dump();
    const std::string into = " into ";
    const size_t named = Log().find(into, Log().find("Host mounts: unpacking " + bootHdz.string()));
    ASSERT_NE(named, std::string::npos) << Log();
    const fs::path heldFolder =
        fs::path(Log().substr(named + into.size(), Log().find(" on a worker", named) - named - into.size()))
            .parent_path();
    ::kill(m_program.Pid(), SIGTERM);
    ASSERT_EQ(m_program.Reap(), 0) << Log();
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(heldFolder, ec) || fs::is_empty(heldFolder, ec)) << heldFolder;
    EXPECT_EQ(FileBytes(bootHdz), bootBefore);
    EXPECT_EQ(FileBytes(secondHdz), secondBefore);
}

// A launch waiting for its compressed images holds the machine it paused: what that machine wrote is
// packed back into the images already (gunzip and unadf find it), so neither the MCP resume nor the
// console's PAUSE or G lets it run on, each saying why. The user's own reset wins: the waiting launch
// is off (the log says so), its workers' files are gone, the drives no longer say unpacking, and the
// guest boots again and prints its own lines; opening the gate afterwards starts nothing in its place.
TEST_F(HardDrivesProgramTest, ALaunchWaitingForItsImagesHoldsThePausedMachineUntilTheUsersResetCallsItOff)
{
    const std::string program = ReadText(fs::path(VSL_DISK_PROGRAMS) / "drivetest");
    std::string error;
    const std::vector<uint8_t> boot = PlainHardfile(
        4u << 20, "Boot", {{"S/startup-sequence", Bytes("DH0:drivetest\n")}, {"drivetest", Bytes(program)}}, error);
    ASSERT_FALSE(boot.empty()) << error;
    const std::vector<uint8_t> second = PlainHardfile(1u << 20, "Second", {{"Packed", Bytes("packed\n")}}, error);
    ASSERT_FALSE(second.empty()) << error;
    const auto pack = [this](const std::vector<uint8_t>& image, const std::string& name) {
        return PackedDrive(image, name);
    };
    const fs::path bootHdz = pack(boot, "boot"), secondHdz = pack(second, "second");

    const fs::path gate = m_dir / "gate";
    std::ofstream(gate) << "open";
    const int mcpPort = vsl::test::FreeLoopbackPort();
    const std::string token = "5e2b8d4a1c7f3960b2d4f6a8c0e13579";
    StartProgram({"--mcp-port", std::to_string(mcpPort), "--mcp-token", token, "--http-port",
                  std::to_string(vsl::test::FreeLoopbackPort())},
                 "", {std::string("VSL_UNPACK_GATE=") + gate.string()});
    const auto tool = [&](const nlohmann::json& call) { return Tool(mcpPort, token, call); };
    const auto console = [&](const std::string& line) { return Console(mcpPort, token, line); };
    const auto status = [&] { return tool({{"name", "get_status"}}); };
    const auto drive = [&](int slot) {
        const nlohmann::json answer = status();
        return answer.is_object() && answer.contains("hardDrives") ? answer["hardDrives"][slot]
                                                                   : nlohmann::json::object();
    };
    const auto count = [&](const std::string& text) {
        const std::string log = Log();
        size_t found = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++found;
        return found;
    };
    ASSERT_TRUE(PollUntil([&] { return drive(1).contains("state"); }, 180s)) << "the tool server never answered\n"
                                                                             << Log();

    // The first machine boots from the writable image and writes DH0:Made.
    console("HD MOUNT DH0 " + bootHdz.filename().string() + " RW PRI 0");
    console("HD APPLY");
    ASSERT_TRUE(PollUntil([&] { return count("drive test: done") == 1; }, 300s)) << Log();
    ASSERT_NE(Log().find("drive test: wrote 3000"), std::string::npos) << Log();
    ASSERT_TRUE(PollUntil([&] { return drive(0).value("state", "") == "confirmed"; }, 60s)) << drive(0).dump();

    // A second launch, its workers held at the gate, pauses that machine and packs its writes back.
    fs::remove(gate);
    console("HD MOUNT DH1 " + secondHdz.filename().string());
    const size_t secondLaunch = Log().size();
    EXPECT_NE(console("HD APPLY").find("being unpacked"), std::string::npos);
    ASSERT_EQ(drive(0).value("state", ""), "unpacking") << drive(0).dump();
    ASSERT_TRUE(status().value("paused", false)) << status().dump();
    const std::string listing =
        CommandText("gunzip -c '" + bootHdz.string() + "' > '" + (m_dir / "check.hdf").string() + "' && unadf -l '" +
                    (m_dir / "check.hdf").string() + "'");
    EXPECT_NE(listing.find("Made"), std::string::npos) << listing;

    // Every resume is refused with the reason, and the machine stays paused.
    const std::string reason = "the machine stays paused while the launch that replaces it waits for its compressed "
                               "hard drives to be unpacked";
    const nlohmann::json resumed = tool({{"name", "resume"}});
    EXPECT_NE(resumed.dump().find(reason), std::string::npos) << resumed.dump();
    EXPECT_NE(console("PAUSE").find("Error: " + reason), std::string::npos);
    EXPECT_NE(console("G").find("Error: " + reason), std::string::npos);
    EXPECT_TRUE(status().value("paused", false)) << status().dump();
    EXPECT_EQ(drive(0).value("state", ""), "unpacking") << drive(0).dump();

    // The workers' files, as the log names them.
    std::vector<fs::path> held;
    {
        const std::string log = Log(), into = " into ", worker = " on a worker";
        for (size_t at = log.find("Host mounts: unpacking ", secondLaunch); at != std::string::npos;
             at = log.find("Host mounts: unpacking ", at + 1)) {
            const size_t from = log.find(into, at), to = log.find(worker, at);
            if (from != std::string::npos && to != std::string::npos && from < to)
                held.push_back(log.substr(from + into.size(), to - from - into.size()));
        }
    }
    ASSERT_EQ(held.size(), 2u) << Log();

    // The user's reset wins: the machine that waited boots again from the image it has.
    const size_t launches = count("PuAE accepted generated config");
    EXPECT_NE(console("RESET").find("Resetting"), std::string::npos);
    ASSERT_TRUE(PollUntil(
        [&] {
            return Log().find("the launch that waited for its compressed hard drives is off: a reset came first") !=
                   std::string::npos;
        },
        60s))
        << Log();
    // The guest runs its startup-sequence again and says so on the serial port.
    ASSERT_TRUE(PollUntil([&] { return count("drive test: done") == 2; }, 300s)) << Log();
    EXPECT_FALSE(status().value("paused", true)) << status().dump();
    for (const fs::path& file : held) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_NE(drive(0).value("state", ""), "unpacking") << drive(0).dump();
    EXPECT_NE(drive(1).value("state", ""), "unpacking") << drive(1).dump();
    EXPECT_EQ(console("HD").find("Unpacking"), std::string::npos) << console("HD");
    // The gate opens: there is no worker left to end, and no launch follows.
    std::ofstream(gate) << "open";
    EXPECT_TRUE(tool({{"name", "pause"}}).value("ok", false));
    EXPECT_EQ(count("PuAE accepted generated config"), launches) << Log();
    EXPECT_TRUE(tool({{"name", "resume"}}).value("ok", false));

    ::kill(m_program.Pid(), SIGTERM);
    ASSERT_EQ(m_program.Reap(), 0) << Log();
}

}  // namespace
