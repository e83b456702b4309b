// Save states of the built-in core, run headless: a disk of ours booted by AROS is saved part-way
// through its boot; the frames after the save, their pictures and every serial byte, come out the
// same after loading the state, in this process and in a fresh process that loads the state from a
// file. States that do not belong to the machine are refused with a sentence and leave it exactly
// as it was; the frame-start state restores the frame that followed it.

#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::testing::HeadlessCore;

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";
const std::string kCorePath = kEmulationDir + "/puae_libretro.so";
const std::string kPrograms = VSL_DISK_PROGRAMS;
const std::string kStartup = "Stack 20000\nDF0:vsltest\n";
constexpr int kWindow = 200;
// The program prints within about 20 emulated seconds of the boot; windows slide until it has.
constexpr int kLastFrame = 3000;

using vsl::testing::ReadFile;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// What the frontend sees of a run of frames: each picture's hash and the serial bytes of each frame.
struct Recording {
    std::vector<uint64_t> hashes;
    std::vector<std::string> serial;

    std::string Text() const
    {
        std::ostringstream out;
        for (size_t i = 0; i < hashes.size(); ++i)
            out << hashes[i] << ' ' << serial[i].size() << ' ' << serial[i] << '\n';
        return out.str();
    }
    bool HasSerial() const
    {
        for (const std::string& s : serial) {
            if (!s.empty()) return true;
        }
        return false;
    }
};

Recording Record(HeadlessCore& core, int frames)
{
    Recording recording;
    for (int i = 0; i < frames; ++i) {
        core.RunFrames(1);
        recording.hashes.push_back(core.Picture().Hash());
        recording.serial.push_back(core.DrainSerial());
    }
    return recording;
}

// The first frame whose hash or serial bytes differ, as a sentence; empty when none does.
std::string FirstDifference(const Recording& expected, const Recording& actual)
{
    if (expected.hashes.size() != actual.hashes.size()) return "the runs have different lengths";
    for (size_t i = 0; i < expected.hashes.size(); ++i) {
        if (expected.hashes[i] != actual.hashes[i]) return "frame " + std::to_string(i) + " shows another picture";
        if (expected.serial[i] != actual.serial[i]) {
            return "frame " + std::to_string(i) + " sent \"" + actual.serial[i] + "\" instead of \"" +
                   expected.serial[i] + "\"";
        }
    }
    return {};
}

uint64_t RamDigest(HeadlessCore& core)
{
    return core.Get<uint64_t (*)()>("vsl_get_ram_digest")();
}

class SaveStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"vsltest"}); !missing.empty())
            GTEST_SKIP() << missing;
        folder_ = fs::temp_directory_path() / ("vsl_save_state_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeBootableImage(
            {{"S/startup-sequence", vsl::testing::Bytes(kStartup)}, {"vsltest", ReadFile(kPrograms + "/vsltest")}},
            error);
        ASSERT_EQ(image.size(), 901120u) << error;
        disk_ = (folder_ / "program.adf").string();
        ASSERT_TRUE(vsl::testing::WriteImage(disk_, image));
    }
    void TearDown() override
    {
        if (folder_.empty()) return;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void ExpectLoadsRepeatTheFramesOn(const std::map<std::string, std::string>& model);

    fs::path folder_;
    std::string disk_;
};

// A run no one watches (the frontend wants no pictures) composes nothing, and the picture asked for
// at any of its frames (a redraw, as a screenshot asks) is the one the run that composed every frame
// showed there; a load in between keeps the picture of the frame that last ended.
TEST_F(SaveStateTest, FramesRunWithoutTheirPicturesGiveTheSamePictureWhenOneIsAsked)
{
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start(disk_));
    core.RunFrames(400);  // AROS's boot: the picture changes from frame to frame
    core.DrainSerial();
    const std::vector<uint8_t> state = core.SaveState();
    ASSERT_FALSE(state.empty());
    const Recording watched = Record(core, kWindow);
    std::set<uint64_t> distinct(watched.hashes.begin(), watched.hashes.end());
    ASSERT_GT(distinct.size(), 1u) << "the window shows one picture throughout: nothing to tell frames apart";

    const auto wanted = core.Get<void (*)(int)>("vsl_set_picture_wanted");
    const auto redraw = core.Get<void (*)()>("vsl_redraw_frame");
    ASSERT_NE(wanted, nullptr);
    ASSERT_TRUE(core.LoadState(state)) << core.StateError();
    wanted(0);
    int asked = 0;
    for (int i = 0; i < kWindow; ++i) {
        const int delivered = core.Frames();
        core.RunFrames(1);
        ASSERT_EQ(core.Frames(), delivered) << "frame " << i << " handed over a picture no one wanted";
        // Asked for at frames spread unevenly over the window, twice in a row once.
        if (i % 7 == 3 || i == 11 || i == kWindow - 1) {
            redraw();
            ++asked;
            ASSERT_EQ(core.Frames(), delivered + 1);
            EXPECT_EQ(core.Picture().Hash(), watched.hashes[static_cast<size_t>(i)]) << "at frame " << i;
            if (i == 11) {
                redraw();
                EXPECT_EQ(core.Picture().Hash(), watched.hashes[static_cast<size_t>(i)]) << "asked twice at " << i;
            }
        }
    }
    EXPECT_GT(asked, 20);
    core.DrainSerial();
    // Wanted again: every frame hands over its picture, the same as the watched run's.
    ASSERT_TRUE(core.LoadState(state)) << core.StateError();
    wanted(1);
    EXPECT_EQ(FirstDifference(watched, Record(core, kWindow)), "");
}

// Runs `self` again as a child process that loads the state file and records the window into a file.
int RunChild(const std::string& stateFile, const std::string& disk, const std::string& output)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("VSL_STATE_CHILD_STATE", stateFile.c_str(), 1);
        ::setenv("VSL_STATE_CHILD_DISK", disk.c_str(), 1);
        ::setenv("VSL_STATE_CHILD_OUTPUT", output.c_str(), 1);
        ::execl("/proc/self/exe", "save_state_child", "--gtest_filter=SaveStateChild.LoadsAndRecords", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SaveStateTest, FramesAfterALoadRepeatTheFramesAfterTheSave)
{
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start(disk_));
    core.RunFrames(300);
    core.DrainSerial();

    // Windows of 200 frames from frame 300 on, until one carries serial output: each is saved, run,
    // loaded and run again.
    bool sawSerial = false;
    int frame = 300;
    std::vector<uint8_t> state;
    Recording first;
    for (; frame < kLastFrame && !sawSerial; frame += kWindow) {
        state = core.SaveState();
        ASSERT_FALSE(state.empty()) << "no state at frame " << frame;
        first = Record(core, kWindow);
        const std::vector<uint8_t> after = core.SaveState();
        ASSERT_TRUE(core.LoadState(state)) << core.StateError();
        const Recording second = Record(core, kWindow);
        ASSERT_EQ(FirstDifference(first, second), "") << "in the window from frame " << frame;
        // The machine has come to the same point: its whole state is the same bytes.
        ASSERT_EQ(core.SaveState(), after) << "in the window from frame " << frame;
        sawSerial = first.HasSerial();
    }
    ASSERT_TRUE(sawSerial) << "the program printed nothing by frame " << frame;

    // A fresh process loads the last window's state from a file and runs it again.
    const std::string stateFile = (folder_ / "window.state").string();
    const std::string output = (folder_ / "child.txt").string();
    ASSERT_TRUE(WriteFile(stateFile, state));
    ASSERT_EQ(RunChild(stateFile, disk_, output), 0);
    const std::vector<uint8_t> childText = ReadFile(output);
    EXPECT_EQ(std::string(childText.begin(), childText.end()), first.Text());
}

// The same on a model given by its variables: the frames after a load repeat the frames after the
// save, up to the program's output, and the machine comes back to the same bytes.
void SaveStateTest::ExpectLoadsRepeatTheFramesOn(const std::map<std::string, std::string>& model)
{
    HeadlessCore core(kCorePath);
    for (const auto& [key, value] : model) core.Variables()[key] = value;
    ASSERT_TRUE(core.Start(disk_));
    core.RunFrames(300);
    core.DrainSerial();
    bool sawSerial = false;
    int frame = 300;
    for (; frame < kLastFrame && !sawSerial; frame += kWindow) {
        const std::vector<uint8_t> state = core.SaveState();
        ASSERT_FALSE(state.empty()) << "no state at frame " << frame;
        const Recording first = Record(core, kWindow);
        const std::vector<uint8_t> after = core.SaveState();
        ASSERT_TRUE(core.LoadState(state)) << core.StateError();
        ASSERT_EQ(FirstDifference(first, Record(core, kWindow)), "") << "in the window from frame " << frame;
        ASSERT_EQ(core.SaveState(), after) << "in the window from frame " << frame;
        sawSerial = first.HasSerial();
    }
    ASSERT_TRUE(sawSerial) << "the program printed nothing by frame " << frame;
}

// The A600, whose state holds the enhanced chips' registers and the fast RAM's board.
TEST_F(SaveStateTest, AnEcsMachinesFramesAfterALoadRepeatTheFramesAfterTheSave)
{
    ExpectLoadsRepeatTheFramesOn({{"puae_model", "A600"},
                                  {"puae_chip_memory", "2048"},
                                  {"puae_slow_memory", "0"},
                                  {"puae_fast_memory", "8192"}});
}

// The A1200, whose state holds Alice's FMODE and seventh and eighth plane pointers, Gayle's id and
// the fast RAM's board.
TEST_F(SaveStateTest, AnAgaMachinesFramesAfterALoadRepeatTheFramesAfterTheSave)
{
    ExpectLoadsRepeatTheFramesOn({{"puae_model", "A1200"},
                                  {"puae_chip_memory", "2048"},
                                  {"puae_slow_memory", "0"},
                                  {"puae_fast_memory", "8192"}});
}

// The child's half of the restart check: it starts the machine with the same disk, loads the state
// from the file and writes what the window showed.
TEST(SaveStateChild, LoadsAndRecords)
{
    const char* stateFile = std::getenv("VSL_STATE_CHILD_STATE");
    if (!stateFile) GTEST_SKIP() << "run by SaveStateTest in a child process";
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start(std::getenv("VSL_STATE_CHILD_DISK")));
    ASSERT_TRUE(core.LoadState(ReadFile(stateFile))) << core.StateError();
    const Recording recording = Record(core, kWindow);
    std::ofstream(std::getenv("VSL_STATE_CHILD_OUTPUT")) << recording.Text();
}

// States that are not this machine's: each is refused with its sentence, and the machine is exactly
// as before (the same state bytes, the same RAM digest, the same next frame).
TEST_F(SaveStateTest, ForeignOrDamagedStatesAreRefusedAndChangeNothing)
{
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start(disk_));
    core.RunFrames(120);
    const std::vector<uint8_t> good = core.SaveState();
    ASSERT_FALSE(good.empty());
    core.RunFrames(30);  // the machine moves on, so a refused load cannot pass by restoring `good`
    const std::vector<uint8_t> before = core.SaveState();
    const uint64_t digest = RamDigest(core);

    struct Case {
        const char* name;
        std::vector<uint8_t> state;
        const char* sentence;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> version = good;
        // The version text follows the format and the length in the header chunk.
        const char* text = "Vislanto built-in core";
        auto at = std::search(version.begin(), version.begin() + 200, text, text + std::strlen(text));
        ASSERT_NE(at, version.begin() + 200);
        *(at + 16) = 'X';
        cases.push_back({"another core version", version, "not by this core"});
    }
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1000), "cut short"});
    {
        std::vector<uint8_t> longer = good;
        longer.insert(longer.end(), {0, 0, 0, 7});
        cases.push_back({"bytes after the end", longer, "not padding"});
    }
    cases.push_back({"empty", {}, "not a save state"});
    cases.push_back({"not a state", std::vector<uint8_t>(good.size(), 0x55), "not a save state"});
    {
        std::vector<uint8_t> damaged = good;
        // The first chunk after the header: its length made to run past the end.
        const size_t header = (static_cast<size_t>(good[4]) << 24 | good[5] << 16 | good[6] << 8 | good[7]);
        const size_t next = header + (4 - (header - 12) % 4);
        damaged[next + 4] = 0x7F;
        cases.push_back({"a chunk past the end", damaged, "do not fit"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(core.LoadState(c.state));
        EXPECT_NE(core.StateError().find(c.sentence), std::string::npos) << core.StateError();
        EXPECT_EQ(RamDigest(core), digest);
        EXPECT_TRUE(core.SaveState() == before);
    }
    // And the good one still loads.
    EXPECT_TRUE(core.LoadState(good)) << core.StateError();
    EXPECT_TRUE(core.SaveState() == good);
}

// A state for another memory size is refused with the sizes named.
TEST_F(SaveStateTest, AStateForOtherMemoryIsRefused)
{
    std::vector<uint8_t> bigChip;
    {
        HeadlessCore other(kCorePath);
        other.Variables()["puae_chip_memory"] = "1024";
        ASSERT_TRUE(other.Start(disk_));
        other.RunFrames(5);
        bigChip = other.SaveState();
        ASSERT_FALSE(bigChip.empty());
    }
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start(disk_));
    core.RunFrames(5);
    const std::vector<uint8_t> before = core.SaveState();
    EXPECT_FALSE(core.LoadState(bigChip));
    EXPECT_NE(core.StateError().find("1024 KiB of chip RAM but this machine has 512 KiB"), std::string::npos)
        << core.StateError();
    EXPECT_TRUE(core.SaveState() == before);
}

// With capture on, the core keeps the state at the start of each frame (taken as the frame before it
// ends): loading it and running one frame shows the picture that frame showed.
TEST_F(SaveStateTest, FrameStartStateRestoresTheFollowingFrame)
{
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start(disk_));
    auto capture = core.Get<void (*)(int)>("vsl_set_state_capture");
    auto frameStart = core.Get<size_t (*)(void*, size_t, uint64_t*)>("vsl_get_frame_start_state");
    ASSERT_TRUE(capture && frameStart);
    uint64_t tag = 0;
    EXPECT_EQ(frameStart(nullptr, 0, &tag), 0u) << "a state before capture was switched on";
    core.RunFrames(200);
    capture(1);
    core.RunFrames(1);
    const size_t size = frameStart(nullptr, 0, &tag);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> state(size);
    uint64_t fetchedTag = 0;
    ASSERT_EQ(frameStart(state.data(), state.size(), &fetchedTag), size);
    EXPECT_EQ(fetchedTag, tag);
    EXPECT_EQ(static_cast<uint32_t>(tag), core.Get<uint32_t (*)()>("vsl_get_frame_start_cycles")());
    core.RunFrames(1);
    const uint64_t shown = core.Picture().Hash();
    core.RunFrames(3);
    ASSERT_TRUE(core.LoadState(state)) << core.StateError();
    core.RunFrames(1);
    EXPECT_EQ(core.Picture().Hash(), shown);
    capture(0);
    EXPECT_EQ(frameStart(nullptr, 0, &tag), 0u) << "the state outlived the capture";
}

}  // namespace
