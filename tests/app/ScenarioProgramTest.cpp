// Input scenarios end to end. A program that reads the joystick and the keyboard (inputecho, which
// paints each frame in a colour of what it read) runs under AROS in an application of this process;
// SCEN REC records 600 frames of typed keys and joystick moves, with every live frame's digest kept.
// Then the real program, on fresh profiles, blesses the file (its golden table must equal the live
// frames' digests, frame for frame), plays it (it matches its goldens), and plays a copy with one
// input byte flipped (it names that frame). Thumbnails of a replay are PNG files of 160 x 128 as
// file(1) and ImageMagick read them. Then a user's walk: the Emulator menu's Scenarios rows, clicked
// with xdotool, record keys typed into the machine, bless the file and play it with its progress line
// on the screen, and the replay prints the recorded frames' serial lines again, line for line.

#include "app/Application.h"
#include "core/debug/FrameInputCodec.h"
#include "core/debug/ScenarioFile.h"
#include "core/debug/ScenarioPlayer.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "platform/ChildProcess.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/WalkFixture.h"
#include "tests/disk/TestImages.h"
#include "tests/shell/PrivateXvfb.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::ScenarioRequest;
using vsl::core::ScenarioResult;

namespace {

constexpr uint64_t kFrames = 600;
const fs::path kProgram = fs::path(VSL_PROGRAM_DIR) / "vislanto";
const fs::path kReader = fs::path(VSL_SOURCE_DIR) / "tests" / "tools" / "vlscn_reader.py";

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The real program on a fresh profile with `args` after its own, ending by itself; its exit status,
// its log in `log`.
int RunProgramWith(const fs::path& dir, const std::string& name, const std::vector<std::string>& args,
                   std::string& log);

// The real program on a fresh profile with the disk in DF0, running `verb` ("--play-scenario" or
// "--bless-scenario") on the file and ending when the replay has; its exit status, its log in `log`.
int RunProgram(const fs::path& dir, const std::string& name, const fs::path& disk, const std::string& verb,
               const fs::path& scenario, std::string& log)
{
    return RunProgramWith(dir, name, {"--run", disk.string(), verb, scenario.string(), "--exit-after-play"}, log);
}

int RunProgramWith(const fs::path& dir, const std::string& name, const std::vector<std::string>& args, std::string& log)
{
    const fs::path profile = dir / ("profile-" + name);
    fs::create_directories(profile);
    std::ofstream(profile / "user_prefs.json")
        << R"({"screenProfile":"hires","windowWidth":900,"windowHeight":700,"windowX":40,"windowY":40})";
    const fs::path out = dir / (name + ".log");
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    vsl::platform::SpawnOptions options;
    options.workdir = dir.string();
    options.stdinFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    options.stdoutFd = fd;
    options.stderrFd = fd;
    options.ownProcessGroup = true;
    vsl::platform::ChildProcess child;
    int error = 0;
    std::vector<std::string> argv{kProgram.string(), "--profile", profile.string(), "--mute"};
    argv.insert(argv.end(), args.begin(), args.end());
    const bool spawned = child.Spawn(vsl::test::WalkFixture::WithOwnHttpPort(argv), options, error);
    ::close(fd);
    ::close(options.stdinFd);
    if (!spawned) {
        log = "could not start the program: " + std::string(std::strerror(error));
        return -1;
    }
    // A replay from power-on takes minutes on a starved machine: the limit only catches one that never ends.
    const bool ended = child.WaitForExitFor(600000);
    if (!ended) child.Kill();
    const int status = child.Reap();
    log = ReadText(out);
    return ended ? status : -2;
}

// Where record `frame` of the file's input chunk begins, from the records before it.
size_t InputRecordOffset(const std::vector<uint8_t>& image, const vsl::core::ScenarioFile& file, size_t frame)
{
    size_t at = 8;
    while (at + 12 <= image.size()) {
        uint64_t length = 0;
        for (int i = 7; i >= 0; --i) length = (length << 8) | image[at + 4 + static_cast<size_t>(i)];
        if (std::memcmp(&image[at], "INPT", 4) == 0) {
            std::vector<uint8_t> before;
            for (size_t i = 0; i < frame; ++i) vsl::core::WriteFrameInput(before, file.inputs[i]);
            return at + 12 + before.size();
        }
        at += 12 + static_cast<size_t>(length);
    }
    return 0;
}

class ScenarioProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.Path() / "recorder");
        vsl::core::SetProfileFolder(m_dir.Path() / "recorder");
    }
    void TearDown() override { vsl::core::SetProfileFolder({}); }

    vsl::test::TempDir m_dir;
};

}  // namespace

TEST_F(ScenarioProgramTest, ARecordingReplaysFrameForFrameInAnotherProgramAndItsGoldensJudgeIt)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"inputecho"});
        !missing.empty())
        GTEST_SKIP() << missing;
    for (const char* tool : {"python3", "file", "identify"})
        if (!vsl::test::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "inputecho", error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path disk = m_dir.Path() / "inputecho.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
    const fs::path recorded = m_dir.Path() / "run.vlscn";

    std::vector<vsl::core::FrameDigest> live;
    std::vector<std::string> lines;
    {
        vsl::core::Application app;
        vsl::ui::EmulatorView& view = *app.GetEmulatorView();
        view.SetCorePath(BuiltInCore());
        vsl::AmigaEmulator& emu = view.GetEmulator();
        emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        emu.SetOnSerialLine([&lines](const std::string& line) {
            if (line.rfind("inputecho: ", 0) == 0) lines.push_back(line);
        });
        ASSERT_TRUE(app.LoadAdf(disk.string()));
        app.MountDocumentToDrive(0, app.GetActiveDocument()->id);
        EXPECT_EQ(app.ApplyScenarioRequest({1, recorded.string(), false, ""}).message, "Error: no machine");
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        for (int i = 0; i < 4000 && lines.size() < 3; ++i) view.StepFrame();
        ASSERT_GE(lines.size(), 3u) << "the program never printed";

        // Refusals before a recording, each leaving no file behind.
        EXPECT_EQ(app.ApplyScenarioRequest({0, "", false, ""}).message, "Not recording");
        EXPECT_EQ(app.ApplyScenarioRequest({2, "", false, ""}).message, "Error: not recording");
        EXPECT_EQ(app.ApplyScenarioRequest({7, "", false, ""}).message, "Error: unknown scenario verb");
        const ScenarioResult missing = app.ApplyScenarioRequest({3, (m_dir.Path() / "none.vlscn").string(), false, ""});
        EXPECT_EQ(missing.message.rfind("Error: cannot open " + (m_dir.Path() / "none.vlscn").string(), 0), 0u)
            << missing.message;

        emu.SetFrameDigestEnabled(true);
        const ScenarioResult started = app.ApplyScenarioRequest({1, recorded.string(), false, "inputs"});
        ASSERT_TRUE(started.ok) << started.message;
        EXPECT_EQ(started.message, "Recording to " + recorded.string());
        EXPECT_EQ(app.ApplyScenarioRequest({1, recorded.string(), false, ""}).message, "Error: already recording");
        EXPECT_EQ(app.ApplyScenarioRequest({3, recorded.string(), false, ""}).message,
                  "Error: still recording - SCEN STOP first");
        const size_t firstLine = lines.size();
        // Joystick moves and fire through the injected pad (ids: 0 fire, 4 up, 5 down, 6 left, 7 right),
        // and typed keys (libretro codes of a, b, c, Return), at frames apart.
        for (uint64_t frame = 0; frame < kFrames; ++frame) {
            if (frame % 37 == 5) emu.SetInjectedJoypadButton(0, 4 + static_cast<int>(frame / 37) % 4, true);
            if (frame % 37 == 20) emu.ClearInjectedJoypad(0);
            if (frame % 53 == 11) emu.SetInjectedJoypadButton(0, 0, true);
            if (frame % 53 == 15) emu.SetInjectedJoypadButton(0, 0, false);
            if (frame % 29 == 3) emu.SendKeyEvent(true, 97 + static_cast<int>(frame / 29) % 3);
            if (frame % 29 == 9) emu.SendKeyEvent(false, 97 + static_cast<int>(frame / 29) % 3);
            if (frame == 401) emu.SendKeyEvent(true, 13);
            if (frame == 403) emu.SendKeyEvent(false, 13);
            view.StepFrame();
            live.push_back(emu.GetLastFrameDigest());
            if (frame + 1 == 120) {
                EXPECT_EQ(app.ApplyScenarioRequest({0, "", false, ""}).message, "Recording: 120 frames captured");
            }
        }
        const ScenarioResult stopped = app.ApplyScenarioRequest({2, "", false, ""});
        ASSERT_TRUE(stopped.ok) << stopped.message;
        EXPECT_EQ(stopped.message, "Wrote " + recorded.string() + ": 600 frames");
        // The input mattered: the program saw joystick words, fire and keys change.
        std::set<std::string> seen;
        for (size_t i = firstLine; i < lines.size(); ++i) seen.insert(lines[i].substr(lines[i].find(' ', 11)));
        EXPECT_GT(seen.size(), 20u) << "the program saw too few different inputs";

        // A replay in this program, with thumbnails: the same digests, and PNG files of 160 x 128.
        vsl::core::ScenarioFile file;
        ASSERT_TRUE(file.Load(recorded, error)) << error;
        EXPECT_TRUE(file.golden.frames.empty());
        vsl::core::ScenarioPlayer::Options options;
        options.thumbnailInterval = 200;
        std::vector<std::pair<uint64_t, uint64_t>> progress;
        const vsl::core::ScenarioPlayer::Result replay = vsl::core::ScenarioPlayer::Replay(
            emu, file, options, [&progress](uint64_t done, uint64_t total) { progress.emplace_back(done, total); });
        ASSERT_TRUE(replay.ok) << replay.error;
        ASSERT_EQ(replay.frames.size(), kFrames);
        for (uint64_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(replay.frames[i].videoHash, live[i].picture) << "frame " << i;
            ASSERT_EQ(replay.frames[i].audioHash, live[i].sound) << "frame " << i;
        }
        EXPECT_EQ(progress.front(), std::make_pair(uint64_t{0}, kFrames));
        EXPECT_EQ(progress.back(), std::make_pair(kFrames, kFrames));
        ASSERT_EQ(replay.thumbnails.size(), 3u);
        for (const auto& thumbnail : replay.thumbnails) {
            const fs::path png = m_dir.Path() / ("thumb-" + std::to_string(thumbnail.frame) + ".png");
            vsl::test::WriteFileBytes(png, thumbnail.png);
            EXPECT_NE(
                vsl::test::RunProgram({"file", "-b", png.string()}).find("PNG image data, 160 x 128, 8-bit/color RGB"),
                std::string::npos);
            EXPECT_EQ(vsl::test::RunProgram({"identify", "-format", "%m %w %h", png.string()}), "PNG 160 128");
        }
        EXPECT_TRUE(emu.IsFrameDigestEnabled());
        const fs::path cut = m_dir.Path() / "cut.vlscn";
        // SCEN PLAY answers at once and replays in slices; the machine set running in between ends it.
        const ScenarioResult playing = app.ApplyScenarioRequest({3, recorded.string(), false, ""});
        EXPECT_EQ(playing.message, "Replaying 600 frames from " + recorded.string());
        app.PumpScenarioReplay(std::chrono::milliseconds(1));
        EXPECT_GE(app.GetScenarios().ReplayFramesDone(), 1u);
        EXPECT_LT(app.GetScenarios().ReplayFramesDone(), kFrames);
        EXPECT_EQ(app.ApplyScenarioRequest({1, cut.string(), false, ""}).message,
                  "Error: a scenario is replaying - wait for it to end");
        ASSERT_TRUE(view.IsPaused());
        view.TogglePause();
        app.PumpScenarioReplay(std::chrono::milliseconds(1));
        EXPECT_FALSE(app.GetScenarios().IsReplaying());
        EXPECT_EQ(app.GetScenarios().LastReplay().message, "Error: the machine was set running during the replay");
        EXPECT_TRUE(view.IsPaused());

        // A restart ends what a recording keeps: the frames before it are written, and said to end there.
        ASSERT_TRUE(app.ApplyScenarioRequest({1, cut.string(), false, ""}).ok);
        for (int i = 0; i < 10; ++i) view.StepFrame();
        emu.HardReset();
        for (int i = 0; i < 5; ++i) view.StepFrame();
        const std::string cutShort = "the machine was restarted or given another state after frame 10 of the recording";
        EXPECT_EQ(app.ApplyScenarioRequest({0, "", false, ""}).message, "Recording: 10 frames captured - " + cutShort);
        EXPECT_EQ(app.ApplyScenarioRequest({2, "", false, ""}).message,
                  "Wrote " + cut.string() + ": 10 frames - " + cutShort + ", where it ends");
        ASSERT_TRUE(file.Load(cut, error)) << error;
        EXPECT_EQ(file.inputs.size(), 10u);
        // A recording still running when the program ends is dropped, and leaves no file.
        ASSERT_TRUE(app.ApplyScenarioRequest({1, (m_dir.Path() / "unfinished.vlscn").string(), true, ""}).ok);
        view.StepFrame();
    }
    EXPECT_FALSE(fs::exists(m_dir.Path() / "unfinished.vlscn"));
    ASSERT_EQ(live.size(), kFrames);

    vsl::test::PrivateXvfb xvfb;
    if (const std::string why = xvfb.Start(); !why.empty()) GTEST_SKIP() << why;
    // Blessed in a second program: the golden table is the live run's digests, frame for frame.
    const fs::path blessed = m_dir.Path() / "blessed.vlscn";
    fs::copy_file(recorded, blessed);
    std::string log;
    ASSERT_EQ(RunProgram(m_dir.Path(), "bless", disk, "--bless-scenario", blessed, log), 0) << log;
    EXPECT_NE(log.find("Scenario: Blessed " + blessed.string() + ": 600 frames, 12 RAM samples"), std::string::npos)
        << log;
    int status = -1;
    const std::string read = vsl::test::RunProgram({"python3", kReader.string(), blessed.string()}, &status);
    ASSERT_EQ(status, 0) << read;
    const nlohmann::json walked = nlohmann::json::parse(read);
    ASSERT_EQ(walked["golden"]["frames"].size(), kFrames);
    EXPECT_EQ(walked["golden"]["ramHashes"].size(), 12u);
    EXPECT_EQ(walked["manifest"]["media"][0]["name"], "inputecho.adf");
    // The core that blessed it, named and hashed as md5sum hashes the library.
    EXPECT_FALSE(walked["manifest"]["blessedCore"].get<std::string>().empty());
    const std::string md5sum = vsl::test::RunProgram({"md5sum", BuiltInCore()});
    EXPECT_EQ(walked["manifest"]["blessedCoreHash"].get<std::string>(), md5sum.substr(0, 32));
    for (uint64_t i = 0; i < kFrames; ++i) {
        const nlohmann::json& frame = walked["golden"]["frames"][i];
        ASSERT_EQ(frame[0].get<uint64_t>(), live[i].picture) << "picture of frame " << i;
        ASSERT_EQ(frame[1].get<uint64_t>(), live[i].sound) << "sound of frame " << i;
        ASSERT_EQ(frame[2].get<uint32_t>(), live[i].samples) << "samples of frame " << i;
    }

    // Played in a third: it matches its goldens.
    EXPECT_EQ(RunProgram(m_dir.Path(), "play", disk, "--play-scenario", blessed, log), 0) << log;
    EXPECT_NE(log.find("Scenario: Replayed 600 frames from " + blessed.string() + " - matched its goldens"),
              std::string::npos)
        << log;

    // One input byte flipped in frame 300's record (the fire button): that frame is named.
    vsl::core::ScenarioFile file;
    ASSERT_TRUE(file.Load(blessed, error)) << error;
    std::vector<uint8_t> bytes = vsl::test::ReadFileBytes(blessed);
    const size_t at = InputRecordOffset(bytes, file, 300);
    ASSERT_NE(at, 0u);
    bytes[at] ^= 0x01;
    const fs::path flipped = m_dir.Path() / "flipped.vlscn";
    vsl::test::WriteFileBytes(flipped, bytes);
    EXPECT_EQ(RunProgram(m_dir.Path(), "flipped", disk, "--play-scenario", flipped, log), 1) << log;
    EXPECT_NE(log.find("Scenario: Replayed 600 frames from " + flipped.string() + " - diverged at frame 300 (video)"),
              std::string::npos)
        << log;

    // Another disk in DF0: refused in words before anything runs.
    std::vector<uint8_t> other = image;
    other[2000] ^= 0xFF;
    const fs::path otherDisk = m_dir.Path() / "other.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(otherDisk.string(), other));
    EXPECT_EQ(RunProgram(m_dir.Path(), "other", otherDisk, "--play-scenario", blessed, log), 1) << log;
    EXPECT_NE(log.find("Startup: scenario playback failed: Error: not the machine this was recorded on - DF0: "
                       "scenario recorded \"inputecho.adf\""),
              std::string::npos)
        << log;
}

namespace {

// The serial lines of inputecho logged after the first log line holding `from` (and before the first
// one after it holding `to`).
std::vector<std::string> EchoLinesBetween(const std::string& log, const std::string& from, const std::string& to)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.find(from) != std::string::npos;
            continue;
        }
        if (line.find(to) != std::string::npos) break;
        const size_t at = line.find("inputecho: ");
        if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
}

bool Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    int status = -1;
    vsl::test::RunProgram(command, &status);
    return status == 0;
}

// Polls the screen until the condition holds of it; false when `seconds` pass first.
bool ScreenShows(const std::function<bool(const vsl::test::ScreenGrab&)>& condition, int seconds = 20)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        std::string error;
        const std::optional<vsl::test::ScreenGrab> grab = vsl::test::ScreenGrab::OfRoot(nullptr, error);
        if (grab && condition(*grab)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The highlight of the menu row under the pointer.
bool Highlighted(const vsl::test::ScreenGrab& grab, int x, int y)
{
    uint8_t r = 0, g = 0, b = 0;
    grab.At(x, y, r, g, b);
    return std::abs(r - 57) < 12 && std::abs(g - 124) < 12 && std::abs(b - 204) < 12;
}

// Puts the pointer on a menu row and clicks once the row shows it is under the pointer (checked at
// checkX, right of the row's text).
bool ClickRow(int x, int y, int checkX)
{
    if (!Xdotool({"mousemove", std::to_string(x), std::to_string(y)})) return false;
    if (!ScreenShows([&](const vsl::test::ScreenGrab& grab) { return Highlighted(grab, checkX, y); })) return false;
    return Xdotool({"click", "1"});
}

// Keeps the screen as it is now under the build's tests/screenshots.
void SaveScreen(const std::string& name)
{
    const fs::path folder = fs::path(VSL_BINARY_DIR) / "tests" / "screenshots";
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string error;
    if (std::optional<vsl::test::ScreenGrab> grab = vsl::test::ScreenGrab::OfRoot(nullptr, error))
        grab->SavePng(folder / name, error);
}

// Where the walk finds things with the window at the top left of a 1280 x 900 screen.
constexpr int kEmulatorMenuX = 210, kMenuBarY = 11;
constexpr int kScenariosX = 241, kScenariosY = 478, kScenarioRowX = 610, kFileRowX = 840;

// Whether a menu of the menu bar is drawn open: the popup's background where, closed, the toolbar is.
bool MenuDrawnOpen(const vsl::test::ScreenGrab& grab)
{
    uint8_t r = 0, g = 0, b = 0;
    grab.At(176, 38, r, g, b);
    return r < 24 && g < 24 && b < 24;
}

// The menu bar's title is clicked only once a frame has drawn every menu closed with the pointer on it:
// the row clicked last closes its menus in the frame after the one that acted on it, and a click on a
// title whose menu is still open closes that menu instead of opening it.
bool ScenarioMenuRow(int rowY, bool withFile)
{
    constexpr int kTitleCheckX = 176;
    if (!Xdotool({"mousemove", std::to_string(kEmulatorMenuX), std::to_string(kMenuBarY)})) return false;
    if (!ScreenShows([](const vsl::test::ScreenGrab& grab) {
            return !MenuDrawnOpen(grab) && Highlighted(grab, kTitleCheckX, kMenuBarY);
        }))
        return false;
    return Xdotool({"click", "1"}) && ScreenShows(MenuDrawnOpen) && ClickRow(kScenariosX, kScenariosY, 300) &&
           ClickRow(kScenarioRowX, rowY, 685) && (!withFile || ClickRow(kFileRowX, rowY, 985));
}

// Waits for text in the file, whose whole text is left in `text`; false when `seconds` pass first.
bool LogShows(const fs::path& file, const std::string& needle, std::string& text, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        text = ReadText(file);
        if (text.find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Starts the program in its own process group with `args`, its output in `out` and its dump of what
// it drew in `dump`; the spawn's error in `spawnError` on a failure.
bool SpawnWithDump(vsl::platform::ChildProcess& program, const fs::path& workdir, const std::vector<std::string>& args,
                   const fs::path& out, const fs::path& dump, int& spawnError)
{
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    vsl::platform::SpawnOptions options;
    options.workdir = workdir.string();
    options.stdoutFd = fd;
    options.stderrFd = fd;
    options.ownProcessGroup = true;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).rfind("VSL_FILE_LIST_DUMP=", 0) != 0) environment.emplace_back(*e);
    environment.push_back("VSL_FILE_LIST_DUMP=" + dump.string());
    options.environment = &environment;
    std::vector<std::string> command{kProgram.string()};
    command.insert(command.end(), args.begin(), args.end());
    const bool spawned = program.Spawn(vsl::test::WalkFixture::WithOwnHttpPort(command), options, spawnError);
    ::close(fd);
    return spawned;
}

// Ends the program when the walk leaves early.
struct ChildEnder {
    vsl::platform::ChildProcess& child;
    ~ChildEnder()
    {
        if (child.IsAlive()) {
            child.Kill();
            child.Reap();
        }
    }
};

}  // namespace

// A ZIP (as its format's text lays it out: stored entries, a central directory, its end record) of
// the floppy and a padding entry of `padding` zero bytes, left as a hole in the file, so the disk's
// file is large while it takes no room.
bool WriteZipWithHole(const fs::path& path, const std::vector<uint8_t>& adf, uint64_t padding)
{
    std::vector<uint8_t> zero(1 << 20, 0);
    uLong padCrc = crc32(0L, Z_NULL, 0);
    for (uint64_t done = 0; done < padding; done += zero.size())
        padCrc = crc32(padCrc, zero.data(), static_cast<uInt>(std::min<uint64_t>(zero.size(), padding - done)));
    const uLong adfCrc = crc32(crc32(0L, Z_NULL, 0), adf.data(), static_cast<uInt>(adf.size()));
    const auto le = [](std::vector<uint8_t>& out, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    struct Entry {
        std::string name;
        uint64_t size, crc, offset;
    };
    std::vector<Entry> entries = {{"game.adf", adf.size(), adfCrc, 0}, {"padding.bin", padding, padCrc, 0}};
    const auto local = [&](const Entry& entry) {
        std::vector<uint8_t> out;
        le(out, 0x04034b50, 4);
        le(out, 20, 2);
        le(out, 0, 2);
        le(out, 0, 2);  // stored
        le(out, 0, 2);
        le(out, 0x21, 2);
        le(out, entry.crc, 4);
        le(out, entry.size, 4);
        le(out, entry.size, 4);
        le(out, entry.name.size(), 2);
        le(out, 0, 2);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        return out;
    };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    const auto put = [&](const std::vector<uint8_t>& bytes) {
        ok = ok && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    };
    std::vector<uint8_t> head = local(entries[0]);
    put(head);
    put(adf);
    entries[1].offset = head.size() + adf.size();
    put(local(entries[1]));
    const off_t central = ::lseek(fd, static_cast<off_t>(padding), SEEK_CUR);
    std::vector<uint8_t> directory;
    for (const Entry& entry : entries) {
        le(directory, 0x02014b50, 4);
        le(directory, 20, 2);
        le(directory, 20, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0x21, 2);
        le(directory, entry.crc, 4);
        le(directory, entry.size, 4);
        le(directory, entry.size, 4);
        le(directory, entry.name.size(), 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 4);
        le(directory, entry.offset, 4);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    const size_t directorySize = directory.size();
    le(directory, 0x06054b50, 4);
    le(directory, 0, 2);
    le(directory, 0, 2);
    le(directory, entries.size(), 2);
    le(directory, entries.size(), 2);
    le(directory, directorySize, 4);
    le(directory, static_cast<uint64_t>(central), 4);
    le(directory, 0, 2);
    put(directory);
    return ::close(fd) == 0 && ok && central > 0;
}

// A recording asked for right after a large disk went into DF0 does not hold the interface while
// the disk is hashed: the answer says it waits, frames run and status calls are answered while a
// gate holds the hash on the queue, the recording starts once the hash is in, and the file's
// manifest names the disk by md5sum's hash.
TEST_F(ScenarioProgramTest, ARecordingWaitsForALargeDisksHashWithoutHoldingTheInterface)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"inputecho"});
        !missing.empty())
        GTEST_SKIP() << missing;
    if (!vsl::test::HaveProgram("md5sum")) GTEST_SKIP() << "md5sum is not installed";
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "inputecho", error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path disk = m_dir.Path() / "large.zip";
    ASSERT_TRUE(WriteZipWithHole(disk, image, uint64_t{512} << 20));
    const std::string md5sum = vsl::test::RunProgram({"md5sum", disk.string()}).substr(0, 32);
    ASSERT_EQ(md5sum.size(), 32u);
    const fs::path recorded = m_dir.Path() / "large.vlscn";

    std::mutex lock;
    std::condition_variable changed;
    bool hashing = false, released = false, passed = false;
    vsl::core::Application app;
    app.GetMediaHashes().SetGateForTest([&](const std::string& path) {
        if (path != disk.string()) return;
        std::unique_lock<std::mutex> held(lock);
        hashing = true;
        changed.notify_all();
        // Only a safety net, so that a program that waits for the hash on its interface fails here
        // instead of hanging: the test releases the gate itself.
        changed.wait_for(held, std::chrono::seconds(120), [&] { return released; });
        passed = true;
    });
    const auto release = [&] {
        std::lock_guard<std::mutex> held(lock);
        released = true;
        changed.notify_all();
    };
    {
        vsl::ui::EmulatorView& view = *app.GetEmulatorView();
        view.SetCorePath(BuiltInCore());
        vsl::AmigaEmulator& emu = view.GetEmulator();
        emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        ASSERT_TRUE(app.LoadAdf(disk.string()));
        app.MountDocumentToDrive(0, app.GetActiveDocument()->id);
        ASSERT_TRUE(view.GetDriveState(0).hasDisk);
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        view.StepFrame();

        const ScenarioResult started = app.ApplyScenarioRequest({1, recorded.string(), false, ""});
        const std::string waiting =
            "Waiting for disk hash of DF0 large.zip - recording to " + recorded.string() + " starts when it is ready";
        EXPECT_EQ(started.message, waiting);
        EXPECT_TRUE(started.ok);
        {
            std::unique_lock<std::mutex> held(lock);
            ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(120), [&] { return hashing; }))
                << "the disk was never hashed on the queue";
            EXPECT_FALSE(passed) << "the answer came only after the hash";
        }
        // The hash is held: the interface runs frames, answers and pumps the scenario meanwhile.
        const uint64_t before = emu.GetTotalFrames();
        for (int i = 0; i < 50; ++i) {
            view.StepFrame();
            app.RunFinishedTasks();
            app.PumpScenarioReplay(std::chrono::milliseconds(1));
        }
        EXPECT_GE(emu.GetTotalFrames(), before + 50);
        EXPECT_EQ(app.ApplyScenarioRequest({0, "", false, ""}).message, waiting);
        EXPECT_EQ(app.ApplyScenarioRequest({3, recorded.string(), false, ""}).message,
                  "Error: " + waiting + " - SCEN STOP cancels it");
        EXPECT_FALSE(app.GetScenarios().IsRecording());
        EXPECT_FALSE(fs::exists(recorded));

        release();
        // Until the hash is in and the recording has started (the limit only ends a broken run).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        while (!app.GetScenarios().IsRecording() && std::chrono::steady_clock::now() < limit) {
            app.RunFinishedTasks();
            app.PumpScenarioReplay(std::chrono::milliseconds(1));
            if (!app.GetScenarios().IsRecording()) std::this_thread::yield();
        }
        ASSERT_TRUE(app.GetScenarios().IsRecording()) << "the recording never started after the hash";
        for (int i = 0; i < 30; ++i) view.StepFrame();
        const ScenarioResult stopped = app.ApplyScenarioRequest({2, "", false, ""});
        EXPECT_EQ(stopped.message, "Wrote " + recorded.string() + ": 30 frames");

        // The disk's file changed (one byte of its padding): a play waits for the new hash, and once
        // that is in the play is refused, naming the disk, and that is the replay's verdict.
        {
            std::fstream file(disk, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(image.size() + 4096));
            file.put('x');
        }
        {
            std::lock_guard<std::mutex> held(lock);
            hashing = released = passed = false;
        }
        const ScenarioResult playing = app.ApplyScenarioRequest({3, recorded.string(), false, ""});
        EXPECT_EQ(playing.message, "Waiting for disk hash of DF0 large.zip - replaying " + recorded.string() +
                                       " starts when it is ready");
        {
            std::unique_lock<std::mutex> held(lock);
            ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(120), [&] { return hashing; }));
            EXPECT_FALSE(passed);
        }
        release();
        const auto hashed = std::chrono::steady_clock::now() + std::chrono::minutes(4);
        while (app.GetScenarios().IsWaitingForHashes() && std::chrono::steady_clock::now() < hashed) {
            app.RunFinishedTasks();
            app.PumpScenarioReplay(std::chrono::milliseconds(1));
            if (app.GetScenarios().IsWaitingForHashes()) std::this_thread::yield();
        }
        EXPECT_FALSE(app.GetScenarios().IsReplaying());
        const ScenarioResult verdict = app.GetScenarios().LastReplay();
        EXPECT_FALSE(verdict.ok);
        EXPECT_EQ(verdict.message.rfind("Error: not the machine this was recorded on - DF0: scenario recorded "
                                        "\"large.zip\" (" +
                                            md5sum + "), machine has \"large.zip\"",
                                        0),
                  0u)
            << verdict.message;
    }
    release();
    vsl::core::ScenarioFile file;
    ASSERT_TRUE(file.Load(recorded, error)) << error;
    ASSERT_EQ(file.manifest.media.size(), 1u);
    EXPECT_EQ(file.manifest.media[0].name, "large.zip");
    EXPECT_EQ(file.manifest.media[0].size, fs::file_size(disk));
    EXPECT_EQ(file.manifest.media[0].md5, md5sum);
    EXPECT_EQ(file.inputs.size(), 30u);
}

TEST_F(ScenarioProgramTest, TheEmulatorMenuRecordsTypedKeysBlessesAndPlaysUnderRealInput)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"inputecho"});
        !missing.empty())
        GTEST_SKIP() << missing;
    if (!vsl::test::HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    vsl::test::PrivateXvfb xvfb;
    if (const std::string why = xvfb.Start("1280x900x24"); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "inputecho", error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path disk = m_dir.Path() / "inputecho.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
    const fs::path profile = m_dir.Path() / "walk-profile";
    fs::create_directories(profile);
    std::ofstream(profile / "user_prefs.json")
        << R"({"screenProfile":"hires","windowWidth":1200,"windowHeight":850,"windowX":0,"windowY":0})";
    const fs::path out = m_dir.Path() / "walk.log";
    // The program says in its dump whether the machine has the mouse and keyboard.
    const fs::path dump = m_dir.Path() / "dump";
    vsl::platform::ChildProcess program;
    int spawnError = 0;
    ASSERT_TRUE(SpawnWithDump(program, m_dir.Path(), {"--profile", profile.string(), "--mute", "--run", disk.string()},
                              out, dump, spawnError))
        << std::strerror(spawnError);
    ChildEnder ender{program};
    std::string log;
    ASSERT_TRUE(LogShows(out, "inputecho: ", log, 120)) << log;

    ASSERT_TRUE(ScenarioMenuRow(kScenariosY, false)) << "the Record Scenario row never showed";
    ASSERT_TRUE(LogShows(out, "Scenario: Recording to " + (profile / "scenarios").string(), log)) << log;
    // Keys typed into the machine's picture, which takes the keyboard once clicked (F12 gives it back):
    // the button is held until the machine has taken the mouse, so that a slow frame cannot miss it.
    // The picture takes a press only in a frame where it is hovered and the machine runs: a press that
    // came in a frame where it was not (the menu just closed, the machine still starting its recording)
    // is let go once the program has drawn three frames with the button down (its pointer dump counts
    // them), and the picture pressed again, as a user clicks again. Every frame held is recorded and
    // replayed three times below.
    const auto captured = [&] { return ReadText(dump / "emulator.txt").find("captured\t1") != std::string::npos; };
    // The left button as the program's last frames saw it: down (1) or up (0), and for how many frames
    // since the pointer last changed (up to 3).
    const auto seenButton = [&](int down, int frames) {
        std::istringstream cells(ReadText(dump / "pointer.txt"));
        std::string tag, x, y;
        int buttons = -1, since = -1;
        return (cells >> tag >> x >> y >> buttons >> since) && tag == "pointer" && (buttons & 1) == down &&
               since >= frames;
    };
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // The middle of the Amiga's window (the program's window stands at 0, 0), wherever it was placed.
    vsl::test::WalkFixture::DrawnWindow amiga;
    waitFor([&] { return (amiga = vsl::test::WalkFixture::WindowDrawn(dump, "Amiga Emulator")).width > 0; });
    ASSERT_GT(amiga.width, 0) << ReadText(dump / "windows.txt");
    ASSERT_TRUE(
        Xdotool({"mousemove", std::to_string(amiga.x + amiga.width / 2), std::to_string(amiga.y + amiga.height / 2)}));
    for (int attempt = 0; attempt < 5 && !captured(); ++attempt) {
        ASSERT_TRUE(Xdotool({"mousedown", "1"}));
        waitFor([&] { return captured() || seenButton(1, 3); });
        ASSERT_TRUE(Xdotool({"mouseup", "1"}));
        // The release taken before the next press, so the two never fall in one frame.
        waitFor([&] { return captured() || seenButton(0, 0); });
    }
    ASSERT_TRUE(captured()) << "the picture never took the mouse: " << ReadText(dump / "emulator.txt");
    const size_t before = CountOf(log, "inputecho: ");
    ASSERT_TRUE(Xdotool({"type", "--delay", "120", "abcab"}));
    ASSERT_TRUE(Xdotool({"key", "F12"}));
    // Enough frames that the replay takes longer than half a second.
    const auto frames = [&] {
        log = ReadText(out);
        return CountOf(log, "inputecho: ") >= before + 200;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!frames() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool stopShown = ScenarioMenuRow(kScenariosY + 20, false);
    if (!stopShown) SaveScreen("scenario_stop_missing.png");
    ASSERT_TRUE(stopShown) << "the Stop Recording row never showed";
    ASSERT_TRUE(LogShows(out, "Scenario: Wrote ", log)) << log;
    // The file's manifest, as the format's own reader reads it: the disk the command line put in DF0,
    // and the hires pictures AROS's screen is drawn in.
    {
        const size_t from = log.find("Scenario: Wrote ") + std::string("Scenario: Wrote ").size();
        const std::string written = log.substr(from, log.find(": ", from) - from);
        int status = -1;
        const std::string read = vsl::test::RunProgram({"python3", kReader.string(), written}, &status);
        ASSERT_EQ(status, 0) << read;
        const nlohmann::json manifest = nlohmann::json::parse(read)["manifest"];
        ASSERT_EQ(manifest["media"].size(), 1u) << manifest.dump();
        EXPECT_EQ(manifest["media"][0]["drive"], 0) << manifest.dump();
        EXPECT_EQ(manifest["media"][0]["name"], "inputecho.adf") << manifest.dump();
        EXPECT_EQ(manifest["media"][0]["size"], 901120) << manifest.dump();
        EXPECT_EQ(manifest["videoResolution"], "Hires") << manifest.dump();
    }
    const std::vector<std::string> recorded = EchoLinesBetween(log, "Scenario: Recording to ", "Scenario: Wrote ");
    ASSERT_GT(recorded.size(), 200u);
    std::set<std::string> keys;
    for (const std::string& line : recorded) keys.insert(line.substr(line.rfind(' ')));
    EXPECT_GE(keys.size(), 6u) << "the typed keys did not reach the program";

    ASSERT_TRUE(ScenarioMenuRow(kScenariosY + 60, true)) << "the Bless Scenario rows never showed";
    // Blessing and playing replay every recorded frame (about 1,100): on a starved machine that takes
    // minutes, so the deadline only catches a replay that never ends.
    constexpr int kReplaySeconds = 600;
    ASSERT_TRUE(LogShows(out, "Scenario: Blessed ", log, kReplaySeconds)) << log;
    ASSERT_TRUE(ScenarioMenuRow(kScenariosY + 40, true)) << "the Play Scenario rows never showed";
    // The progress line: its bar's colour in the lower middle of the window while the replay runs.
    const bool progress = ScreenShows(
        [](const vsl::test::ScreenGrab& grab) {
            return grab.Count({300, 600, 600, 200}, [](const vsl::test::PixelColour& c) {
                return c.r > 0.85 && c.g > 0.6 && c.g < 0.8 && c.b < 0.1;
            }) > 300;
        },
        30);
    if (progress) {
        std::string saveError;
        if (std::optional<vsl::test::ScreenGrab> grab = vsl::test::ScreenGrab::OfRoot(nullptr, saveError))
            grab->SavePng(fs::path(VSL_BINARY_DIR) / "tests" / "screenshots" / "scenario_replay_progress.png",
                          saveError);
    }
    ASSERT_TRUE(LogShows(out, "Scenario: Replayed ", log, kReplaySeconds)) << log;
    EXPECT_TRUE(progress) << "no progress line showed during the replay";
    EXPECT_NE(log.find(" - matched its goldens"), std::string::npos) << log;
    // The replay printed the recorded frames' lines again (the first and last may fall outside).
    const std::vector<std::string> replayed = EchoLinesBetween(log, "Scenario: Replaying ", "Scenario: Replayed ");
    ASSERT_GT(replayed.size(), 100u);
    const auto start = std::find(recorded.begin(), recorded.end(), replayed[1]);
    ASSERT_NE(start, recorded.end()) << replayed[1];
    for (size_t i = 1; i + 1 < replayed.size() && start + static_cast<long>(i - 1) != recorded.end(); ++i)
        ASSERT_EQ(replayed[i], *(start + static_cast<long>(i - 1))) << "replayed line " << i;

    // The blessed file with one input byte flipped halfway (it becomes the newest, the menu's first):
    // played from the menu, its verdict names the frame, and the line above the picture draws it whole
    // in the failure colour inside the Amiga window.
    const size_t blessedAt = log.find("Scenario: Blessed ") + std::string("Scenario: Blessed ").size();
    const fs::path blessed = log.substr(blessedAt, log.find(": ", blessedAt) - blessedAt);
    vsl::core::ScenarioFile file;
    ASSERT_TRUE(file.Load(blessed, error)) << error;
    std::vector<uint8_t> bytes = vsl::test::ReadFileBytes(blessed);
    const size_t flippedAt = InputRecordOffset(bytes, file, file.inputs.size() / 2);
    ASSERT_NE(flippedAt, 0u);
    bytes[flippedAt] ^= 0x01;
    vsl::test::WriteFileBytes(blessed, bytes);
    const size_t played = CountOf(log, "Scenario: Replayed ");
    ASSERT_TRUE(ScenarioMenuRow(kScenariosY + 40, true)) << "the Play Scenario rows never showed";
    const auto verdictShown = [&] {
        log = ReadText(out);
        return CountOf(log, "Scenario: Replayed ") > played;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kReplaySeconds);
    while (!verdictShown() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(verdictShown()) << log;
    EXPECT_NE(log.find(" - diverged at frame ", log.rfind("Scenario: Replayed ")), std::string::npos) << log;
    std::vector<std::string> notice;
    const auto noticeDrawn = [&] {
        std::istringstream lines(ReadText(dump / "emulator.txt"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("notice\t", 0) != 0) continue;
            notice.clear();
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');) notice.push_back(cell);
            return notice.size() == 7 && notice[6].find("diverged at frame") != std::string::npos;
        }
        return false;
    };
    const auto drawnBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!noticeDrawn() && std::chrono::steady_clock::now() < drawnBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(noticeDrawn()) << ReadText(dump / "emulator.txt");
    EXPECT_EQ(notice[1], "failed");
    EXPECT_EQ(log.find(notice[6]) != std::string::npos, true) << notice[6];
    const int left = static_cast<int>(std::stof(notice[2])), top = static_cast<int>(std::stof(notice[3]));
    const int right = static_cast<int>(std::stof(notice[4])), bottom = static_cast<int>(std::stof(notice[5]));
    // Inside the Amiga window as the program drew it (the program's window at the screen's corner).
    std::string emulatorWindow;
    {
        std::istringstream lines(ReadText(dump / "windows.txt"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("window\tAmiga Emulator\t", 0) == 0) emulatorWindow = line;
    }
    std::istringstream cells(emulatorWindow.substr(std::string("window\tAmiga Emulator\t").size()));
    int wx = 0, wy = 0, ww = 0, wh = 0;
    cells >> wx >> wy >> ww >> wh;
    ASSERT_GT(ww, 0) << ReadText(dump / "windows.txt");
    EXPECT_GE(left, wx);
    EXPECT_LE(right, wx + ww) << "the verdict runs past the window's right edge";
    EXPECT_LE(bottom, wy + wh);
    // Its text in the failure colour (a light red) on the screen, none in the notice green.
    const std::string rect = std::to_string(right - left) + "x" + std::to_string(bottom - top) + "+" +
                             std::to_string(left) + "+" + std::to_string(top);
    const bool red = ScreenShows(
        [&](const vsl::test::ScreenGrab& grab) {
            return grab.Count({left, top, right - left, bottom - top}, [](const vsl::test::PixelColour& c) {
                return c.r > 0.85 && c.g > 0.3 && c.g < 0.5 && c.b > 0.3 && c.b < 0.5;
            }) > 50;
        },
        30);
    SaveScreen("scenario_replay_diverged.png");
    EXPECT_TRUE(red) << "no failure-coloured text in " << rect;
}

namespace {

// A window as the program's dump of its last frame lists it (back to front); width 0 when absent.
struct ListedWindow {
    int order = -1;
    int x = 0, y = 0, width = 0, height = 0;
    bool focused = false;
};

ListedWindow Listed(const fs::path& dump, const std::string& name)
{
    std::istringstream lines(ReadText(dump / "windows.txt"));
    std::string line;
    for (int order = 0; std::getline(lines, line); ++order) {
        std::istringstream cells(line);
        std::string tag, listed, flag;
        ListedWindow window;
        if (!std::getline(cells, tag, '\t') || tag != "window" || !std::getline(cells, listed, '\t') || listed != name)
            continue;
        cells >> window.x >> window.y >> window.width >> window.height;
        cells.ignore(1);
        std::getline(cells, flag, '\t');
        window.order = order;
        window.focused = flag == "focused";
        return window;
    }
    return {};
}

// The number of keys inputecho counted, from its last serial line in the log; -1 before any line.
int KeysCounted(const std::string& log)
{
    const size_t at = log.rfind("inputecho: ");
    if (at == std::string::npos) return -1;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    return static_cast<int>(std::strtol(line.substr(line.rfind(' ') + 1).c_str(), nullptr, 16));
}

}  // namespace

// A profile whose settings have debugger windows open and no window places yet, on a main window
// with room for the picture beside the Documents panel: the Amiga's window opens there, the disk named on the command line shows in its file list, and
// the debugger windows come back behind the Amiga's window. The toolbar's Run starts the disk's
// program, which reads the keyboard itself: a click on the picture and typed keys reach it (it says
// so on its serial line). Then a Debug menu row of a window behind the Amiga's brings it forward,
// and the same row of that window, now in front, closes it.
TEST(WindowsBesideTheAmigaWalk, DebuggerWindowsComeBackBehindThePictureAndTheirRowsBringThemForward)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"inputecho"});
        !missing.empty())
        GTEST_SKIP() << missing;
    if (!vsl::test::HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    vsl::test::TempDir dir;
    vsl::test::PrivateXvfb xvfb;
    if (const std::string why = xvfb.Start("1280x900x24"); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "inputecho", error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path disk = dir.Path() / "inputecho.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
    const fs::path profile = dir.Path() / "walk-profile";
    fs::create_directories(profile);
    std::ofstream(profile / "user_prefs.json")
        << R"({"screenProfile":"lores","onboardingDone":true,"windowWidth":1280,"windowHeight":860,"windowX":0,)"
        << R"("windowY":0,"showDebugCpu":true,"showDebugDisassembly":true,"showDebugCustom":true,"showDebugMemory":true})";
    const fs::path out = dir.Path() / "walk.log";
    const fs::path dump = dir.Path() / "dump";
    vsl::platform::ChildProcess program;
    int spawnError = 0;
    ASSERT_TRUE(SpawnWithDump(program, dir.Path(), {"--profile", profile.string(), "--mute", disk.string()}, out, dump,
                              spawnError))
        << std::strerror(spawnError);
    ChildEnder ender{program};
    const auto waitFor = [](const std::function<bool()>& done, int seconds = 60) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    const char* debuggerWindows[] = {"CPU##debugger", "Disassembly##debugger", "Custom Registers##debugger",
                                     "Memory##debugger"};
    ASSERT_TRUE(waitFor([&] {
        if (Listed(dump, "Amiga Emulator").width == 0 || ReadText(dump / "active.txt") != "1\n") return false;
        return std::all_of(std::begin(debuggerWindows), std::end(debuggerWindows),
                           [&](const char* name) { return Listed(dump, name).width > 0; });
    })) << ReadText(dump / "windows.txt")
        << ReadText(out);
    // The Amiga's window beside the Documents panel, in front of every debugger window.
    const ListedWindow documents = Listed(dump, "Documents##panel_AD001234");
    const ListedWindow emulator = Listed(dump, "Amiga Emulator");
    ASSERT_GT(documents.width, 0) << ReadText(dump / "windows.txt");
    EXPECT_GE(emulator.x, documents.x + documents.width) << ReadText(dump / "windows.txt");
    for (const char* name : debuggerWindows) EXPECT_LT(Listed(dump, name).order, emulator.order) << name;
    EXPECT_TRUE(emulator.focused) << ReadText(dump / "windows.txt");
    // On the screen: the Documents panel's title and the Amiga's, lit as the window with the keys.
    const bool shown = ScreenShows([&](const vsl::test::ScreenGrab& grab) {
        uint8_t r = 0, g = 0, b = 0;
        grab.At(documents.x + 200, documents.y + 10, r, g, b);
        const bool documentsShown = r + g + b > 0;
        grab.At(emulator.x + 300, emulator.y + 10, r, g, b);
        return documentsShown && r == 41 && g == 74 && b == 122;
    });
    SaveScreen("windows_beside_the_amiga_start.png");
    EXPECT_TRUE(shown) << "the Documents panel or the Amiga's lit title is not on the screen";

    // Run, from the toolbar; the program on the disk prints a line a frame.
    ASSERT_TRUE(Xdotool({"mousemove", "567", "45", "click", "1"}));
    std::string log;
    ASSERT_TRUE(LogShows(out, "inputecho: ", log, 120)) << log;
    ASSERT_EQ(KeysCounted(log), 0) << log;
    // The picture, at the middle of the Amiga's window, stands in front of the debugger windows there.
    const int pictureX = emulator.x + emulator.width / 2, pictureY = emulator.y + emulator.height / 2;
    const ListedWindow running = Listed(dump, "Amiga Emulator");
    for (const char* name : debuggerWindows) EXPECT_LT(Listed(dump, name).order, running.order) << name;
    SaveScreen("windows_beside_the_amiga_running.png");

    // A click on the picture takes the keyboard for the machine; typed keys reach the program.
    const auto captured = [&] { return ReadText(dump / "emulator.txt").find("captured\t1") != std::string::npos; };
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(pictureX), std::to_string(pictureY)}));
    for (int attempt = 0; attempt < 5 && !captured(); ++attempt) {
        ASSERT_TRUE(Xdotool({"click", "1"}));
        waitFor([&] { return captured(); }, 5);
    }
    ASSERT_TRUE(captured()) << "the picture never took the mouse: " << ReadText(dump / "windows.txt");
    ASSERT_TRUE(Xdotool({"type", "--delay", "120", "abc"}));
    EXPECT_TRUE(waitFor([&] { return KeysCounted(ReadText(out)) >= 3; }))
        << "the machine counted " << KeysCounted(ReadText(out)) << " keys";
    ASSERT_TRUE(Xdotool({"key", "F12"}));
    ASSERT_TRUE(waitFor([&] { return !captured(); }));

    // Debug > CPU: the window is open but behind the Amiga's, so the row brings it forward.
    const auto debugRow = [&] {
        return Xdotool({"mousemove", "330", "11", "click", "1"}) &&
               waitFor([&] { return ReadText(dump / "windows.txt").find("popup") != std::string::npos; }) &&
               ClickRow(350, 38, 500);
    };
    ASSERT_TRUE(debugRow());
    ASSERT_TRUE(waitFor([&] {
        const ListedWindow cpu = Listed(dump, "CPU##debugger");
        return cpu.width > 0 && cpu.focused && cpu.order > Listed(dump, "Amiga Emulator").order;
    })) << ReadText(dump / "windows.txt");
    SaveScreen("windows_beside_the_amiga_cpu_forward.png");
    // In front now: the same row closes it.
    ASSERT_TRUE(waitFor([&] { return ReadText(dump / "windows.txt").find("popup") == std::string::npos; }));
    ASSERT_TRUE(debugRow());
    EXPECT_TRUE(waitFor([&] { return Listed(dump, "CPU##debugger").width == 0; })) << ReadText(dump / "windows.txt");
}

namespace {

// A main window size a profile brings back, and the screen it is on.
struct MainWindowCase {
    const char* name;
    const char* screen;
    int width, height;
};

// The colour inputecho paints its frame in, from the fields of its last serial line (frame, joystick,
// fire, key, keys; hex) as an 8-bit RGB triple; false before any line.
bool EchoColour(const std::string& log, int& r, int& g, int& b)
{
    const size_t at = log.rfind("inputecho: ");
    if (at == std::string::npos || log.find('\n', at) == std::string::npos) return false;
    std::istringstream cells(log.substr(at + std::string("inputecho: ").size()));
    unsigned frame = 0, joy = 0, fire = 0, key = 0, keys = 0;
    if (!(cells >> std::hex >> frame >> joy >> fire >> key >> keys)) return false;
    const unsigned colour = (joy * 0x111 + fire * 0xF00 + key * 0x035 + keys * 0x101) & 0xFFF;
    r = static_cast<int>((colour >> 8) & 0xF) * 17;
    g = static_cast<int>((colour >> 4) & 0xF) * 17;
    b = static_cast<int>(colour & 0xF) * 17;
    return true;
}

// The picture's rectangle as the program's last frame drew it (left, top, right, bottom).
bool PictureRect(const fs::path& dump, int& left, int& top, int& right, int& bottom)
{
    std::istringstream lines(ReadText(dump / "emulator.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("picture\t", 0) != 0) continue;
        std::istringstream cells(line.substr(8));
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (!(cells >> x0 >> y0 >> x1 >> y1)) return false;
        left = static_cast<int>(x0);
        top = static_cast<int>(y0);
        right = static_cast<int>(x1);
        bottom = static_cast<int>(y1);
        return right - left > 0 && bottom - top > 0;
    }
    return false;
}

bool Overlap(const ListedWindow& a, const ListedWindow& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

class FirstPlaceBesideThePanelWalk : public ::testing::TestWithParam<MainWindowCase> {};

}  // namespace

// A profile that is not a first start, whose settings have MCP Activity, the Log and the CPU window
// open and keep places for the first two in the part beside the Documents panel, and none for the
// Amiga's window: the Amiga's window opens beside the panel, sized to the room there, with the windows
// that came back under it behind it. On the screen the panel's file list shows uncovered; the program
// on the disk, run from the toolbar, takes keys typed after a click on the picture, and the picture
// shows the colour it paints for them all over (the program says on its serial line what it read).
// Then the Debug menu's MCP Activity row and the View menu's Log row bring those windows forward.
TEST_P(FirstPlaceBesideThePanelWalk, ThePanelAndThePictureShowAndTheRowsBringTheWindowsBehindItForward)
{
    const MainWindowCase& mainWindow = GetParam();
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"inputecho"});
        !missing.empty())
        GTEST_SKIP() << missing;
    if (!vsl::test::HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    vsl::test::TempDir dir;
    vsl::test::PrivateXvfb xvfb;
    if (const std::string why = xvfb.Start(mainWindow.screen); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "inputecho", error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path disk = dir.Path() / "inputecho.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
    const fs::path profile = dir.Path() / "walk-profile";
    fs::create_directories(profile);
    std::ofstream(profile / "user_prefs.json")
        << R"({"screenProfile":"lores","onboardingDone":true,"windowWidth":)" << mainWindow.width
        << R"(,"windowHeight":)" << mainWindow.height
        << R"(,"windowX":0,"windowY":0,"showDebugCpu":true,"showMcpActivity":true,"showLog":true})";
    std::ofstream(profile / "window_layout_lores.ini")
        << "[Window][###McpActivity]\nPos=420,90\nSize=560,300\nCollapsed=0\n\n"
        << "[Window][###Log]\nPos=450,300\nSize=500,250\nCollapsed=0\n";
    const fs::path out = dir.Path() / "walk.log";
    const fs::path dump = dir.Path() / "dump";
    vsl::platform::ChildProcess program;
    int spawnError = 0;
    ASSERT_TRUE(SpawnWithDump(program, dir.Path(), {"--profile", profile.string(), "--mute", disk.string()}, out, dump,
                              spawnError))
        << std::strerror(spawnError);
    ChildEnder ender{program};
    const auto waitFor = [](const std::function<bool()>& done, int seconds = 60) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };
    const char* restored[] = {"McpActivity", "Log", "CPU##debugger"};
    ASSERT_TRUE(waitFor([&] {
        if (Listed(dump, "Amiga Emulator").width == 0 || ReadText(dump / "active.txt") != "1\n") return false;
        return std::all_of(std::begin(restored), std::end(restored),
                           [&](const char* name) { return Listed(dump, name).width > 0; });
    })) << ReadText(dump / "windows.txt")
        << ReadText(out);
    const std::string shown = ReadText(dump / "windows.txt");
    const ListedWindow documents = Listed(dump, "Documents##panel_AD001234");
    const ListedWindow emulator = Listed(dump, "Amiga Emulator");
    ASSERT_GT(documents.width, 0) << shown;
    // Beside the panel and inside the main window, in front of the windows that came back, with the keys.
    EXPECT_GE(emulator.x, documents.x + documents.width) << shown;
    EXPECT_LE(emulator.x + emulator.width, mainWindow.width) << shown;
    EXPECT_LE(emulator.y + emulator.height, mainWindow.height) << shown;
    EXPECT_TRUE(emulator.focused) << shown;
    for (const char* name : restored) {
        const ListedWindow window = Listed(dump, name);
        if (Overlap(window, emulator)) {
            EXPECT_LT(window.order, emulator.order) << name << "\n" << shown;
        }
    }
    EXPECT_TRUE(Overlap(Listed(dump, "McpActivity"), emulator)) << "the walk means MCP Activity to be under it";
    // No window but the menus stands over the panel.
    {
        std::istringstream lines(shown);
        int order = 0;
        for (std::string line; std::getline(lines, line); ++order) {
            std::istringstream cells(line);
            std::string tag, name;
            std::getline(cells, tag, '\t');
            std::getline(cells, name, '\t');
            const ListedWindow window = Listed(dump, name);
            if (order > documents.order && name.rfind("##", 0) != 0) {
                EXPECT_FALSE(Overlap(window, documents)) << name << " covers the Documents panel\n" << shown;
            }
        }
    }
    // The file list: the disk's files among its rows, two of them drawn, and their text on the screen
    // in the panel.
    ASSERT_TRUE(waitFor([&] {
        std::istringstream rows(ReadText(dump / "FileListView_1.visible.txt"));
        int drawn = 0;
        for (std::string row; std::getline(rows, row);) ++drawn;
        return drawn >= 2 && ReadText(dump / "FileListView_1.txt").find("inputecho") != std::string::npos;
    })) << ReadText(dump / "FileListView_1.txt");
    const bool listShown = ScreenShows([&](const vsl::test::ScreenGrab& grab) {
        return grab.Count({documents.x + 4, documents.y + 40, documents.width - 8, documents.height / 2},
                          [](const vsl::test::PixelColour& c) { return c.r > 0.7 && c.g > 0.7 && c.b > 0.7; }) > 150;
    });
    SaveScreen(std::string("first_place_beside_panel_") + mainWindow.name + "_start.png");
    EXPECT_TRUE(listShown) << "no file list text in the Documents panel";

    // Run, from the toolbar; the program on the disk prints a line a frame.
    ASSERT_TRUE(Xdotool({"mousemove", "567", "45", "click", "1"}));
    std::string log;
    ASSERT_TRUE(LogShows(out, "inputecho: ", log, 120)) << log;
    ASSERT_EQ(KeysCounted(log), 0) << log;
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(waitFor([&] { return PictureRect(dump, left, top, right, bottom); }))
        << ReadText(dump / "emulator.txt");
    // The whole picture inside the Amiga's window, which stands beside the panel.
    EXPECT_GE(left, documents.x + documents.width);
    EXPECT_GE(right - left, 360) << "smaller than a lores picture";

    // A click on the picture takes the keyboard for the machine; typed keys reach the program.
    const auto captured = [&] { return ReadText(dump / "emulator.txt").find("captured\t1") != std::string::npos; };
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string((left + right) / 2), std::to_string((top + bottom) / 2)}));
    for (int attempt = 0; attempt < 5 && !captured(); ++attempt) {
        ASSERT_TRUE(Xdotool({"click", "1"}));
        waitFor([&] { return captured(); }, 5);
    }
    ASSERT_TRUE(captured()) << "the picture never took the mouse: " << ReadText(dump / "windows.txt");
    ASSERT_TRUE(Xdotool({"type", "--delay", "120", "abc"}));
    EXPECT_TRUE(waitFor([&] { return KeysCounted(ReadText(out)) >= 6; }))
        << "the machine counted " << KeysCounted(ReadText(out)) << " keys";
    ASSERT_TRUE(Xdotool({"key", "F12"}));
    ASSERT_TRUE(waitFor([&] { return !captured(); }));
    // The colour the program paints for the keys it read, on the screen all along the picture's top
    // and bottom edges, where AROS's own screen leaves the background showing: no window covers the
    // picture from any side.
    int expectR = 0, expectG = 0, expectB = 0;
    const auto pictureShown = [&](const vsl::test::ScreenGrab& grab) {
        if (!EchoColour(ReadText(out), expectR, expectG, expectB)) return false;
        for (const int y : {top + 3, top + 10, bottom - 3}) {
            for (int i = 0; i <= 24; ++i) {
                uint8_t r = 0, g = 0, b = 0;
                grab.At(left + 3 + (right - left - 6) * i / 24, y, r, g, b);
                if (std::abs(r - expectR) > 12 || std::abs(g - expectG) > 12 || std::abs(b - expectB) > 12)
                    return false;
            }
        }
        return true;
    };
    const bool pictureWhole = ScreenShows(pictureShown);
    SaveScreen(std::string("first_place_beside_panel_") + mainWindow.name + "_typed.png");
    EXPECT_TRUE(pictureWhole) << "the picture is not all in the colour " << expectR << "," << expectG << "," << expectB
                              << " the program painted";

    // Debug > MCP Activity, the menu's last row: the window is open but behind the Amiga's, so the row
    // brings it forward.
    ASSERT_TRUE(Xdotool({"mousemove", "330", "11", "click", "1"}));
    ListedWindow menu;
    ASSERT_TRUE(waitFor([&] {
        std::istringstream lines(ReadText(dump / "windows.txt"));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("\tpopup") == std::string::npos) continue;
            std::istringstream cells(line);
            std::string tag, name;
            std::getline(cells, tag, '\t');
            std::getline(cells, name, '\t');
            cells >> menu.x >> menu.y >> menu.width >> menu.height;
        }
        return menu.height > 100;
    })) << ReadText(dump / "windows.txt");
    ASSERT_TRUE(ClickRow(menu.x + 40, menu.y + menu.height - 16, menu.x + menu.width * 2 / 3));
    ASSERT_TRUE(waitFor([&] {
        const ListedWindow mcp = Listed(dump, "McpActivity");
        return mcp.width > 0 && mcp.focused && mcp.order > Listed(dump, "Amiga Emulator").order;
    })) << ReadText(dump / "windows.txt");
    SaveScreen(std::string("first_place_beside_panel_") + mainWindow.name + "_mcp_forward.png");

    // View > Log, a row of the View menu's window list: the Log is still behind the Amiga's window.
    ASSERT_LT(Listed(dump, "Log").order, Listed(dump, "Amiga Emulator").order) << ReadText(dump / "windows.txt");
    ASSERT_TRUE(waitFor([&] { return ReadText(dump / "windows.txt").find("\tpopup") == std::string::npos; }));
    const auto viewMenuPlace = [&](const std::string& what, int& x, int& y) {
        std::istringstream lines(ReadText(dump / "view_menu.txt"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(what + "\t", 0) != 0) continue;
            std::istringstream cells(line.substr(what.size() + 1));
            return static_cast<bool>(cells >> x >> y);
        }
        return false;
    };
    int titleX = 0, titleY = 0, logX = 0, logY = 0;
    ASSERT_TRUE(waitFor([&] { return viewMenuPlace("title", titleX, titleY); })) << ReadText(dump / "view_menu.txt");
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(titleX), std::to_string(titleY), "click", "1"}));
    ASSERT_TRUE(waitFor([&] { return viewMenuPlace("Log", logX, logY); })) << ReadText(dump / "view_menu.txt");
    ASSERT_TRUE(ClickRow(logX, logY, logX + 40));
    ASSERT_TRUE(waitFor([&] {
        const ListedWindow logWindow = Listed(dump, "Log");
        return logWindow.width > 0 && logWindow.focused && logWindow.order > Listed(dump, "Amiga Emulator").order;
    })) << ReadText(dump / "windows.txt");
    SaveScreen(std::string("first_place_beside_panel_") + mainWindow.name + "_log_forward.png");
}

INSTANTIATE_TEST_SUITE_P(MainWindows, FirstPlaceBesideThePanelWalk,
                         ::testing::Values(MainWindowCase{"1280x720", "1280x720x24", 1280, 720},
                                           MainWindowCase{"1024x680", "1280x900x24", 1024, 680}),
                         [](const ::testing::TestParamInfo<MainWindowCase>& param) {
                             return std::string("Window") + param.param.name;
                         });

namespace {

struct ReplayCase {
    const char* name;
    bool cold;    // recorded from power-on (SCEN REC ... COLD) rather than from the running machine
    bool folder;  // the machine boots inputecho from a host folder as DH0 instead of a floppy
    bool run;     // the replaying program is started with --run
};

class AnyRunReplay : public ScenarioProgramTest, public ::testing::WithParamInterface<ReplayCase> {};

// Steps the application's machine until the replay or blessing it is running is over.
void PumpUntilReplayed(vsl::core::Application& app)
{
    for (int slice = 0; slice < 100000 && app.GetScenarios().IsReplaying(); ++slice)
        app.PumpScenarioReplay(std::chrono::milliseconds(50));
}

}  // namespace

// A scenario is a regression check of any later run with the same media: recorded once, it replays
// frame for frame in the program that recorded it and in fresh ones, whether it began at power-on
// (COLD: the recording and every replay start the machine from power-on, wherever it stood, and a
// program without --run starts it) or from the running machine's state, on a floppy alone or booting
// a host folder as DH0. Judged by the live recording's own frame digests (the goldens blessed from a
// replay equal them, frame for frame) and by inputecho's serial lines, which every replay prints
// again, line for line, in this program and in the fresh one.
TEST_P(AnyRunReplay, ARecordingReplaysInThisRunAndInFreshOnes)
{
    const ReplayCase c = GetParam();
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"inputecho"});
        !missing.empty())
        GTEST_SKIP() << missing;
    vsl::test::PrivateXvfb xvfb;
    if (const std::string why = xvfb.Start(); !why.empty()) GTEST_SKIP() << why;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "inputecho", error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path disk = m_dir.Path() / "inputecho.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(disk.string(), image));
    const fs::path folder = m_dir.Path() / "dh0";
    fs::create_directories(folder / "S");
    fs::copy_file(fs::path(VSL_DISK_PROGRAMS) / "inputecho", folder / "inputecho");
    std::ofstream(folder / "S" / "startup-sequence") << "DH0:inputecho\n";
    const fs::path recorded = m_dir.Path() / "run.vlscn";

    std::vector<vsl::core::FrameDigest> live;
    std::vector<std::string> liveLines;
    {
        vsl::core::Application app;
        vsl::ui::EmulatorView& view = *app.GetEmulatorView();
        view.SetCorePath(BuiltInCore());
        vsl::AmigaEmulator& emu = view.GetEmulator();
        emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        std::vector<std::string> lines;
        emu.SetOnSerialLine([&lines](const std::string& line) {
            if (line.rfind("inputecho: ", 0) == 0) lines.push_back(line);
        });
        if (c.folder) {
            std::array<vsl::core::HostDirectoryMount, 2> mounts = app.GetHardDriveSetup()->GetConfiguredHostMounts();
            mounts[0].enabled = true;
            mounts[0].backingType = vsl::core::HostMountBacking::Directory;
            mounts[0].path = folder;
            mounts[0].volumeLabel = "DH0";
            mounts[0].readOnly = false;
            mounts[0].bootPriority = 0;
            app.GetHardDriveSetup()->SetConfiguredHostMounts(mounts, false);
        } else {
            ASSERT_TRUE(app.LoadAdf(disk.string()));
            app.MountDocumentToDrive(0, app.GetActiveDocument()->id);
        }
        // The machine has run a while, and its program printed, before the recording begins.
        ASSERT_TRUE(view.PowerOn()) << view.LastStartFailure();
        view.TogglePause();
        for (int i = 0; i < 4000 && lines.size() < 3; ++i) view.StepFrame();
        ASSERT_GE(lines.size(), 3u) << "the program never printed";
        for (int i = 0; i < 37; ++i) view.StepFrame();

        emu.SetFrameDigestEnabled(true);
        const ScenarioResult started = app.ApplyScenarioRequest({1, recorded.string(), c.cold, ""});
        ASSERT_TRUE(started.ok) << started.message;
        EXPECT_EQ(started.message, "Recording to " + recorded.string() + (c.cold ? " (cold boot)" : ""));
        lines.clear();
        // Keys typed and the joystick moved, until the program has printed 150 lines of what it read
        // (after its boot, for a recording from power-on).
        for (uint64_t frame = 0; frame < 6000 && lines.size() < 150; ++frame) {
            if (frame % 37 == 5) emu.SetInjectedJoypadButton(0, 4 + static_cast<int>(frame / 37) % 4, true);
            if (frame % 37 == 20) emu.ClearInjectedJoypad(0);
            if (frame % 29 == 3) emu.SendKeyEvent(true, 97 + static_cast<int>(frame / 29) % 3);
            if (frame % 29 == 9) emu.SendKeyEvent(false, 97 + static_cast<int>(frame / 29) % 3);
            view.StepFrame();
            live.push_back(emu.GetLastFrameDigest());
        }
        ASSERT_GE(lines.size(), 150u) << "the program did not print while recording";
        const ScenarioResult stopped = app.ApplyScenarioRequest({2, "", false, ""});
        ASSERT_TRUE(stopped.ok) << stopped.message;
        liveLines = lines;

        // Blessed in this program: the goldens are the live recording's digests.
        ASSERT_TRUE(app.ApplyScenarioRequest({4, recorded.string(), false, ""}).ok);
        PumpUntilReplayed(app);
        EXPECT_EQ(app.GetScenarios().LastReplay().message.rfind("Blessed " + recorded.string(), 0), 0u)
            << app.GetScenarios().LastReplay().message;
        vsl::core::ScenarioFile file;
        ASSERT_TRUE(file.Load(recorded, error)) << error;
        ASSERT_EQ(file.golden.frames.size(), live.size());
        for (size_t i = 0; i < live.size(); ++i) {
            ASSERT_EQ(file.golden.frames[i].videoHash, live[i].picture) << "picture of frame " << i;
            ASSERT_EQ(file.golden.frames[i].audioSamples, live[i].samples) << "samples of frame " << i;
            ASSERT_EQ(file.golden.frames[i].audioHash, live[i].sound) << "sound of frame " << i;
        }

        // Played in this program: it matches, and the program printed the same lines again.
        lines.clear();
        ASSERT_TRUE(app.ApplyScenarioRequest({3, recorded.string(), false, ""}).ok);
        PumpUntilReplayed(app);
        EXPECT_EQ(app.GetScenarios().LastReplay().message, "Replayed " + std::to_string(live.size()) + " frames from " +
                                                               recorded.string() + " - matched its goldens");
        EXPECT_EQ(lines, liveLines);
    }

    // Played in a fresh program with the same media: it matches, and prints the same lines.
    std::vector<std::string> args;
    if (c.folder)
        args = {"--dh0-dir", folder.string()};
    else
        args = {disk.string()};
    if (c.run) args.push_back("--run");
    args.insert(args.end(), {"--play-scenario", recorded.string(), "--exit-after-play"});
    std::string log;
    EXPECT_EQ(RunProgramWith(m_dir.Path(), "fresh", args, log), 0) << log;
    EXPECT_NE(log.find("Scenario: Replayed " + std::to_string(live.size()) + " frames from " + recorded.string() +
                       " - matched its goldens"),
              std::string::npos)
        << log;
    EXPECT_EQ(EchoLinesBetween(log, "Startup: Replaying", "Scenario: Replayed"), liveLines) << log;
}

INSTANTIATE_TEST_SUITE_P(
    ColdAndWarm, AnyRunReplay,
    ::testing::Values(ReplayCase{"FloppyCold", true, false, true}, ReplayCase{"FloppyWarm", false, false, true},
                      ReplayCase{"FolderCold", true, true, true}, ReplayCase{"FolderWarm", false, true, true},
                      ReplayCase{"FloppyColdWithoutRun", true, false, false},
                      ReplayCase{"FolderWarmWithoutRun", false, true, false}),
    [](const ::testing::TestParamInfo<ReplayCase>& param) { return std::string(param.param.name); });

// A warm scenario recorded while a program sent to the machine runs (the way /api/run and Run Program
// start it: the program's folder as DH1, a temporary boot folder as DH0, named afresh in each run)
// replays after the same program was started the same way by another application, whose boot folder
// stands elsewhere: the seed loads, the replay matches the goldens blessed from the live recording,
// and the program prints the same lines again.
TEST_F(ScenarioProgramTest, AWarmScenarioOfASentProgramReplaysAfterTheSameProgramIsSentAgain)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"inputecho"});
        !missing.empty())
        GTEST_SKIP() << missing;
    const std::string program = (fs::path(VSL_DISK_PROGRAMS) / "inputecho").string();
    const fs::path recorded = m_dir.Path() / "sent.vlscn";
    struct Run {
        vsl::core::Application app;
        std::vector<std::string> lines;
        fs::path bootFolder;
    };
    // The program sent to a new application's machine, which runs until the program has printed.
    const auto send = [&program](Run& run) {
        vsl::ui::EmulatorView& view = *run.app.GetEmulatorView();
        view.SetCorePath(BuiltInCore());
        vsl::AmigaEmulator& emu = view.GetEmulator();
        emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        emu.SetOnSerialLine([&run](const std::string& line) {
            if (line.rfind("inputecho: ", 0) == 0) run.lines.push_back(line);
        });
        std::string error;
        ASSERT_TRUE(view.RunHostExecutable(program, error)) << error;
        view.TogglePause();
        for (int i = 0; i < 4000 && run.lines.size() < 3; ++i) view.StepFrame();
        ASSERT_GE(run.lines.size(), 3u) << "the program never printed";
        run.bootFolder = emu.HostMounts().effectiveMounts[0].path;
        ASSERT_FALSE(run.bootFolder.empty());
    };

    std::vector<vsl::core::FrameDigest> live;
    std::vector<std::string> liveLines;
    fs::path firstBootFolder;
    {
        auto run = std::make_unique<Run>();
        ASSERT_NO_FATAL_FAILURE(send(*run));
        firstBootFolder = run->bootFolder;
        vsl::ui::EmulatorView& view = *run->app.GetEmulatorView();
        vsl::AmigaEmulator& emu = view.GetEmulator();
        emu.SetFrameDigestEnabled(true);
        ASSERT_TRUE(run->app.ApplyScenarioRequest({1, recorded.string(), false, ""}).ok);
        run->lines.clear();
        for (uint64_t frame = 0; frame < 200; ++frame) {
            if (frame % 29 == 3) emu.SendKeyEvent(true, 97 + static_cast<int>(frame / 29) % 3);
            if (frame % 29 == 9) emu.SendKeyEvent(false, 97 + static_cast<int>(frame / 29) % 3);
            view.StepFrame();
            live.push_back(emu.GetLastFrameDigest());
        }
        ASSERT_TRUE(run->app.ApplyScenarioRequest({2, "", false, ""}).ok);
        liveLines = run->lines;
        ASSERT_GE(liveLines.size(), 150u);
        ASSERT_TRUE(run->app.ApplyScenarioRequest({4, recorded.string(), false, ""}).ok);
        PumpUntilReplayed(run->app);
        ASSERT_EQ(run->app.GetScenarios().LastReplay().message.rfind("Blessed " + recorded.string(), 0), 0u)
            << run->app.GetScenarios().LastReplay().message;
        std::string error;
        vsl::core::ScenarioFile file;
        ASSERT_TRUE(file.Load(recorded, error)) << error;
        ASSERT_EQ(file.golden.frames.size(), live.size());
        for (size_t i = 0; i < live.size(); ++i)
            ASSERT_EQ(file.golden.frames[i].videoHash, live[i].picture) << "picture of frame " << i;
    }

    Run again;
    ASSERT_NO_FATAL_FAILURE(send(again));
    EXPECT_NE(again.bootFolder, firstBootFolder) << "each run has a boot folder of its own";
    again.lines.clear();
    ASSERT_TRUE(again.app.ApplyScenarioRequest({3, recorded.string(), false, ""}).ok);
    PumpUntilReplayed(again.app);
    EXPECT_EQ(again.app.GetScenarios().LastReplay().message,
              "Replayed 200 frames from " + recorded.string() + " - matched its goldens");
    EXPECT_EQ(again.lines, liveLines);
}
