// Input scenarios end to end. A program that reads the joystick and the keyboard (inputecho, which
// paints each frame in a colour of what it read) runs under AROS in an application of this process;
// SCEN REC records 600 frames of typed keys and joystick moves, with every live frame's digest kept.
// Then the real program, on fresh profiles, blesses the file (its golden table must equal the live
// frames' digests, frame for frame), plays it (it matches its goldens), and plays a copy with one
// input byte flipped (it names that frame). Thumbnails of a replay are PNG files of 160 x 128 as
// file(1) and ImageMagick read them.

#include "app/Application.h"
#include "core/debug/FrameInputCodec.h"
#include "core/debug/ScenarioFile.h"
#include "core/debug/ScenarioPlayer.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "platform/ChildProcess.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/disk/TestImages.h"
#include "tests/shell/PrivateXvfb.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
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

// The real program on a fresh profile with the disk in DF0, running `verb` ("--play-scenario" or
// "--bless-scenario") on the file and ending when the replay has; its exit status, its log in `log`.
int RunProgram(const fs::path& dir, const std::string& name, const fs::path& disk, const std::string& verb,
               const fs::path& scenario, std::string& log)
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
    const bool spawned = child.Spawn({kProgram.string(), "--profile", profile.string(), "--mute", "--run",
                                      disk.string(), verb, scenario.string(), "--exit-after-play"},
                                     options, error);
    ::close(fd);
    ::close(options.stdinFd);
    if (!spawned) {
        log = "could not start the program: " + std::string(std::strerror(error));
        return -1;
    }
    const bool ended = child.WaitForExitFor(240000);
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
            if (frame + 1 == 120)
                EXPECT_EQ(app.ApplyScenarioRequest({0, "", false, ""}).message, "Recording: 120 frames captured");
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
        view.Stop();
    }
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
