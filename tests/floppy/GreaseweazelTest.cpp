// The Greaseweazle writer and reader running the stand-in `gw` of fake-gw/ as a real child process:
// argument lists, output parsing, states, the verify pass, failure words and exit codes, a missing
// tool, high-density disks kept whole, progress kept within the disk, and measuring commands
// refused while a read or write holds the board.

#include "core/disk/GreaseweazelDevice.h"
#include "core/disk/GreaseweazelReader.h"
#include "core/disk/GreaseweazelWriter.h"
#include "tests/disk/TestImages.h"
#include "tests/floppy/FakeGw.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vsl::core;
using vsl::test::FakeGw;
using vsl::test::ReadFileBytes;
using vsl::test::WriteFileBytes;

namespace {

const fs::path kAdfDir = fs::path(VSL_TESTDATA_DIR) / "adf";
constexpr size_t kDdBytes = 901120;
constexpr size_t kHdBytes = 1802240;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

template <typename F>
bool WaitFor(F condition, int seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<bool> ZeroMap(const std::vector<uint8_t>& image)
{
    std::vector<bool> zero(image.size() / 512, true);
    for (size_t b = 0; b < zero.size(); ++b) {
        for (size_t i = 0; i < 512 && zero[b]; ++i) zero[b] = image[b * 512 + i] == 0;
    }
    return zero;
}

size_t CountTracks(const std::vector<uint32_t>& states, uint32_t value)
{
    return static_cast<size_t>(std::count(states.begin(), states.end(), value));
}

}  // namespace

// ----- writer -----

TEST(GreaseweazelWriterTest, TrackRangesMergeCylindersThatHoldData)
{
    GreaseweazelWriter writer;
    std::vector<bool> someEmpty(1760, false);
    for (size_t b = 0; b <= 87; ++b) someEmpty[b] = true;
    for (size_t b = 154; b < 1760; ++b) someEmpty[b] = true;
    std::vector<bool> holes(1760, false);
    for (size_t b = 4 * 22; b < 7 * 22; ++b) holes[b] = true;
    for (size_t b = 8 * 22; b < 10 * 22; ++b) holes[b] = true;
    // A high-density disk: data in block 43 (cylinder 0, head 1) and block 3000 (cylinder 68).
    std::vector<bool> hd(3520, true);
    hd[43] = false;
    hd[3000] = false;
    const struct {
        std::vector<bool> zero;
        int sectors;
        std::string expected;
    } cases[] = {
        {someEmpty, 11, "c=4-6"},
        {holes, 11, "c=0-3,7,10-79"},
        {std::vector<bool>(1760, true), 11, ""},
        {{}, 11, ""},
        {std::vector<bool>(30, false), 11, "c=0-1"},  // blocks beyond the list count as empty
        {hd, 22, "c=0,68"},
        {std::vector<bool>(1760, false), 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(writer.BuildTrackRanges(c.zero, c.sectors), c.expected);
}

TEST(GreaseweazelWriterTest, HighDensityWriteFromMemoryKeepsEveryBlockAndVerifies)
{
    FakeGw gw;
    gw.Set("FAKE_GW_WRITTEN", (gw.Dir() / "written.adf").string());
    const std::vector<uint8_t> image = ReadFileBytes(kAdfDir / "testhd.adf");
    ASSERT_EQ(image.size(), kHdBytes);
    std::string tempPath;
    {
        GreaseweazelWriter writer;
        WriteConfig config;
        config.format = "amiga.amigados_hd";
        config.imageData = image;
        writer.Start(config);
        writer.Wait();
        EXPECT_EQ(writer.state.load(), WriteState::Done) << writer.GetOutput();
        const WriteProgress progress = writer.GetProgress();
        EXPECT_EQ(progress.status, "Write complete!");
        EXPECT_FLOAT_EQ(progress.progress, 1.0f);
        EXPECT_EQ(CountTracks(progress.trackStates, uint32_t(WriteTrackState::Verified)), 160u);
        const std::string output = writer.GetOutput();
        EXPECT_TRUE(Contains(output, "$ gw write --drive A --format amiga.amigados_hd /")) << output;
        const std::string log = gw.Log();
        ASSERT_TRUE(Contains(log, "gw write --drive A --format amiga.amigados_hd /")) << log;
        tempPath = log.substr(log.rfind(' ') + 1);
        tempPath.pop_back();
        EXPECT_TRUE(fs::exists(tempPath));
        EXPECT_EQ(fs::status(tempPath).permissions() & fs::perms::group_all, fs::perms::none);
    }
    EXPECT_FALSE(fs::exists(tempPath)) << "the temporary image outlives the writer";
    EXPECT_EQ(ReadFileBytes(gw.Dir() / "written.adf"), image);
}

TEST(GreaseweazelWriterTest, FastHighDensityWriteJudgesCylindersByFortyFourBlocks)
{
    FakeGw gw;
    gw.Set("FAKE_GW_WRITTEN", (gw.Dir() / "written.adf").string());
    std::vector<uint8_t> image(kHdBytes, 0);
    image[43 * 512 + 7] = 0x11;      // cylinder 0, head 1
    image[3000 * 512] = 0x22;        // cylinder 68; with 22-block cylinders it would be skipped
    image[3519 * 512 + 511] = 0x33;  // the very last block: cylinder 79
    const fs::path file = gw.Dir() / "sparse_hd.adf";
    WriteFileBytes(file, image);

    GreaseweazelWriter writer;
    WriteConfig config;
    config.imagePath = file.string();
    config.format = "amiga.amigados_hd";
    config.verify = false;
    config.skipEmptyTracks = true;
    config.zeroBlocks = ZeroMap(image);
    writer.Start(config);
    writer.Wait();
    ASSERT_EQ(writer.state.load(), WriteState::Done) << writer.GetOutput();
    EXPECT_TRUE(Contains(gw.Log(), "--no-verify --tracks=c=0,68,79 " + file.string())) << gw.Log();
    const WriteProgress progress = writer.GetProgress();
    for (int t = 0; t < 160; ++t) {
        const int c = t / 2;
        const bool data = c == 0 || c == 68 || c == 79;
        EXPECT_EQ(progress.trackStates[size_t(t)], uint32_t(data ? WriteTrackState::Written : WriteTrackState::Skipped))
            << "track " << t;
    }
    EXPECT_EQ(ReadFileBytes(gw.Dir() / "written.adf"), image);
}

TEST(GreaseweazelWriterTest, FailureWordsExitCodesAndAMissingToolEndInError)
{
    const fs::path adf = kAdfDir / "testofs.adf";
    const struct {
        bool present;
        std::string say;
        std::string exitCode;
        std::string status;
        std::string logText;
    } cases[] = {
        {true, "T3.0: Command Failed: No Index", "0", "Error: gw reported failure in output",
         "gw exited with code 0 (error detected: yes)"},
        {true, "FluxStatus: bad", "0", "Error: gw reported failure in output", "(error detected: yes)"},
        {true, "", "3", "Error: gw exited with code 3", "gw exited with code 3 (error detected: no)"},
        {false, "", "0", "Error: Failed to launch gw command", "Error: Failed to launch gw command"},
    };
    for (const auto& c : cases) {
        FakeGw gw(c.present);
        gw.Set("FAKE_GW_SAY", c.say);
        gw.Set("FAKE_GW_EXIT", c.exitCode);
        GreaseweazelWriter writer;
        WriteConfig config;
        config.imagePath = adf.string();
        writer.Start(config);
        writer.Wait();
        EXPECT_EQ(writer.state.load(), WriteState::Error) << c.status;
        EXPECT_EQ(writer.GetProgress().status, c.status);
        EXPECT_TRUE(Contains(writer.GetOutput(), c.logText)) << writer.GetOutput();
        if (c.present) {
            EXPECT_EQ(CountTracks(writer.GetProgress().trackStates, uint32_t(WriteTrackState::Written)), 0u);
            EXPECT_GT(CountTracks(writer.GetProgress().trackStates, uint32_t(WriteTrackState::Failed)), 0u);
        }
    }
}

TEST(GreaseweazelWriterTest, TrackLinesMoveProgressAndOutOfRangeLinesChangeNothing)
{
    FakeGw gw;
    // A line naming a track beyond the disk and one whose number fits no integer come first.
    gw.Set("FAKE_GW_SAY", "T80.0: beyond T99999999999999999999.1");
    GreaseweazelWriter writer;
    WriteConfig config;
    config.imagePath = (kAdfDir / "testofs.adf").string();
    config.verify = false;
    writer.Start(config);
    std::vector<float> seen;
    while (writer.IsBusy()) {
        seen.push_back(writer.GetProgress().progress);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.Wait();
    EXPECT_EQ(writer.state.load(), WriteState::Done) << writer.GetOutput();
    for (float p : seen) EXPECT_LE(p, 1.0f);
    EXPECT_EQ(writer.GetProgress().currentTrack, 159);
    EXPECT_EQ(CountTracks(writer.GetProgress().trackStates, uint32_t(WriteTrackState::Written)), 160u);
}

TEST(GreaseweazelWriterTest, MeasuringCommandsLogTheToolsAnswer)
{
    {
        FakeGw gw;
        GreaseweazelWriter writer;
        const struct {
            std::function<void()> run;
            std::string command;
            std::string answer;
            std::string status;
        } cases[] = {
            {[&] { writer.RunInfo(); }, "$ gw info", "Model:    Greaseweazle V4", "Info complete"},
            {[&] { writer.RunBandwidth(); }, "$ gw bandwidth", "Write: 10.42 Mbps", "Bandwidth check complete"},
            {[&] { writer.RunRPM("B"); }, "$ gw rpm --drive B", "Rate: 300.01 rpm", "RPM check complete"},
        };
        for (const auto& c : cases) {
            c.run();
            writer.Wait();
            EXPECT_EQ(writer.state.load(), WriteState::Done);
            EXPECT_EQ(writer.GetProgress().status, c.status);
            EXPECT_TRUE(Contains(writer.GetOutput(), c.command + "\n")) << writer.GetOutput();
            EXPECT_TRUE(Contains(writer.GetOutput(), c.answer)) << writer.GetOutput();
            EXPECT_TRUE(writer.GetProgress().trackStates.empty());
        }
    }
    {
        FakeGw gw(false);
        GreaseweazelWriter writer;
        writer.RunInfo();
        writer.Wait();
        EXPECT_EQ(writer.state.load(), WriteState::Error);
        EXPECT_EQ(writer.GetProgress().status, "Command failed");
        EXPECT_TRUE(Contains(writer.GetOutput(), "Error: Failed to launch gw command\nThe Greaseweazle host tools are "
                                                 "needed: install them (their `gw` command) so that `gw` is on the "
                                                 "PATH, then try again.\n"));
    }
}

TEST(GreaseweazelWriterTest, CancelStopsTheToolAndMeasuringWaitsForTheWrite)
{
    FakeGw gw;
    gw.Set("FAKE_GW_DELAY", "0.2");
    GreaseweazelWriter writer;
    WriteConfig config;
    config.imagePath = (kAdfDir / "testofs.adf").string();
    writer.Start(config);
    ASSERT_TRUE(WaitFor([&] { return writer.GetProgress().currentTrack > 0; }));
    writer.RunInfo();  // refused: the write runs
    EXPECT_EQ(writer.state.load(), WriteState::Running);
    const auto before = std::chrono::steady_clock::now();
    writer.Cancel();
    writer.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(writer.state.load(), WriteState::Cancelled);
    EXPECT_EQ(writer.GetProgress().status, "Write cancelled by user");
    EXPECT_FALSE(Contains(gw.Log(), "gw info"));
    writer.Cancel();  // nothing runs: no change
    EXPECT_EQ(writer.state.load(), WriteState::Cancelled);
    EXPECT_FALSE(GreaseweazelDevice::IsClaimed());
}

TEST(GreaseweazelWriterTest, MeasuringIsRefusedWhileAReadHoldsTheBoard)
{
    FakeGw gw;
    gw.Set("FAKE_GW_IMAGE", (kAdfDir / "testofs.adf").string());
    gw.Set("FAKE_GW_DELAY", "0.05");
    GreaseweazelReader reader;
    GreaseweazelWriter writer;
    reader.Start(ReadConfig{});
    ASSERT_TRUE(WaitFor([&] { return reader.GetProgress().currentCylinder > 0; }));
    writer.RunInfo();
    writer.RunBandwidth();
    writer.RunRPM("A");
    EXPECT_EQ(writer.state.load(), WriteState::Idle);
    EXPECT_TRUE(Contains(writer.GetProgress().status, "busy reading a disk")) << writer.GetProgress().status;
    // A write is refused as well, and says why.
    WriteConfig config;
    config.imagePath = (kAdfDir / "testofs.adf").string();
    writer.Start(config);
    EXPECT_EQ(writer.state.load(), WriteState::Error);
    EXPECT_TRUE(Contains(writer.GetProgress().status, "busy reading a disk"));
    reader.Wait();
    EXPECT_EQ(reader.state.load(), ReadState::Done);
    const std::string log = gw.Log();
    EXPECT_FALSE(Contains(log, "gw info") || Contains(log, "gw bandwidth") || Contains(log, "gw rpm") ||
                 Contains(log, "gw write"))
        << log;
    // Once the read is over the board is free again.
    writer.RunRPM("A");
    writer.Wait();
    EXPECT_EQ(writer.state.load(), WriteState::Done);
}

// ----- reader -----

TEST(GreaseweazelReaderTest, NothingIsLoadedBeforeAReadAndIndexesOutsideTheDiskAreRefused)
{
    GreaseweazelReader reader;
    uint8_t block[512] = {7};
    for (int t : {-1, 0, 159, 160}) EXPECT_FALSE(reader.IsTrackLoaded(t));
    for (unsigned b : {0u, 1759u, 1760u}) {
        EXPECT_FALSE(reader.IsBlockLoaded(b));
        EXPECT_FALSE(reader.CopyBlockIfLoaded(b, block));
    }
    EXPECT_EQ(block[0], 7);
    reader.RequestCylinder(80);
    reader.RequestCylinder(-1);
    reader.Cancel();
    EXPECT_EQ(reader.state.load(), ReadState::Idle);
    EXPECT_FALSE(reader.HasNewData());
}

TEST(GreaseweazelReaderTest, ReadsDoubleAndHighDensityDisksWhole)
{
    const struct {
        const char* image;
        const char* format;
        size_t bytes;
    } cases[] = {
        {"testofs.adf", "amiga.amigados", kDdBytes},
        {"testhd.adf", "amiga.amigados_hd", kHdBytes},
    };
    for (const auto& c : cases) {
        FakeGw gw;
        gw.Set("FAKE_GW_IMAGE", (kAdfDir / c.image).string());
        GreaseweazelReader reader;
        ReadConfig config;
        config.format = c.format;
        reader.Start(config);
        std::vector<float> seen;
        while (reader.state.load() == ReadState::Reading) {
            seen.push_back(reader.GetProgress().progress);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reader.Wait();
        ASSERT_EQ(reader.state.load(), ReadState::Done) << reader.GetOutput();
        const std::vector<uint8_t> buffer = reader.CopyBuffer();
        EXPECT_EQ(buffer.size(), c.bytes);
        EXPECT_EQ(buffer, ReadFileBytes(kAdfDir / c.image)) << c.image;
        const ReadProgress progress = reader.GetProgress();
        EXPECT_EQ(progress.status, "All tracks loaded");
        EXPECT_FLOAT_EQ(progress.progress, 1.0f);
        EXPECT_EQ(progress.cylindersDone, 80);
        for (float p : seen) EXPECT_LE(p, 1.0f);
        EXPECT_EQ(CountTracks(progress.trackStates, uint32_t(ReadTrackState::Loaded)), 160u);
        EXPECT_TRUE(reader.IsBlockLoaded(static_cast<unsigned>(c.bytes / 512 - 1)));
        EXPECT_TRUE(reader.HasNewData());
        EXPECT_FALSE(reader.HasNewData());
        // The sweep runs in batches, the first from cylinder 0, each tool run named in the log.
        EXPECT_TRUE(Contains(gw.Log(), std::string("gw read --drive A --format ") + c.format + " --tracks=c=0-9 /"))
            << gw.Log();
        EXPECT_TRUE(Contains(reader.GetOutput(), "--tracks=c=70-79"));
        EXPECT_FALSE(GreaseweazelDevice::IsClaimed());
    }
}

TEST(GreaseweazelReaderTest, AHighDensityDiskReadAsDoubleDensityIsNeverCutAndCalledLoaded)
{
    FakeGw gw;
    gw.Set("FAKE_GW_IMAGE", (kAdfDir / "testhd.adf").string());
    GreaseweazelReader reader;
    reader.Start(ReadConfig{});
    reader.Wait();
    EXPECT_EQ(reader.state.load(), ReadState::Error);
    EXPECT_TRUE(Contains(reader.GetOutput(), "choose the amiga.amigados_hd format")) << reader.GetOutput();
    EXPECT_FALSE(reader.IsTrackLoaded(0));
    EXPECT_EQ(CountTracks(reader.GetProgress().trackStates, uint32_t(ReadTrackState::Loaded)), 0u);
}

TEST(GreaseweazelReaderTest, ToolFailuresEndTheReadInError)
{
    const struct {
        bool present;
        bool image;
        std::string exitCode;
        std::string status;
        std::string logText;
    } cases[] = {
        {true, false, "0", "Error: gw exited with code 1", "gw read exited with code 1"},
        {true, true, "4", "Error: gw exited with code 4", "gw read exited with code 4"},
        {false, true, "0", "Error: Failed to launch gw command", "Error: Failed to launch gw command"},
    };
    for (const auto& c : cases) {
        FakeGw gw(c.present);
        if (c.image) gw.Set("FAKE_GW_IMAGE", (kAdfDir / "testofs.adf").string());
        gw.Set("FAKE_GW_EXIT", c.exitCode);
        GreaseweazelReader reader;
        reader.Start(ReadConfig{});
        ASSERT_TRUE(WaitFor([&] { return reader.state.load() != ReadState::Reading; }));
        reader.Wait();
        EXPECT_EQ(reader.state.load(), ReadState::Error);
        EXPECT_EQ(reader.GetProgress().status, c.status);
        EXPECT_TRUE(Contains(reader.GetOutput(), c.logText)) << reader.GetOutput();
        const ReadProgress progress = reader.GetProgress();
        for (int t = 0; t < 20; ++t) EXPECT_EQ(progress.trackStates[size_t(t)], uint32_t(ReadTrackState::Failed));
        EXPECT_FALSE(GreaseweazelDevice::IsClaimed());
    }
}

TEST(GreaseweazelReaderTest, VerifyFlagsTracksWhoseSecondReadDiffers)
{
    FakeGw gw;
    std::vector<uint8_t> second = ReadFileBytes(kAdfDir / "testofs.adf");
    second[13 * 512 + 100] ^= 0xFF;  // block 13: cylinder 0, head 1
    WriteFileBytes(gw.Dir() / "second.adf", second);
    gw.Set("FAKE_GW_IMAGE", (kAdfDir / "testofs.adf").string());
    gw.Set("FAKE_GW_IMAGE2", (gw.Dir() / "second.adf").string());
    gw.Set("FAKE_GW_COUNT", (gw.Dir() / "count").string());
    GreaseweazelReader reader;
    ReadConfig config;
    config.verify = true;
    reader.Start(config);
    reader.Wait();
    ASSERT_EQ(reader.state.load(), ReadState::Done) << reader.GetOutput();
    const ReadProgress progress = reader.GetProgress();
    EXPECT_EQ(progress.status, "All tracks loaded (1 failed verification)");
    EXPECT_EQ(progress.trackStates[1], uint32_t(ReadTrackState::Failed));
    EXPECT_EQ(CountTracks(progress.trackStates, uint32_t(ReadTrackState::Verified)), 159u);
    EXPECT_TRUE(Contains(reader.GetOutput(), "Verify mismatch on cylinder 0 head 1 (track 1) - re-read differs"));
    // The first read is what the buffer keeps.
    EXPECT_EQ(reader.CopyBuffer()[13 * 512 + 100], ReadFileBytes(kAdfDir / "testofs.adf")[13 * 512 + 100]);
}

TEST(GreaseweazelReaderTest, CancelEndsTheReadAtOnce)
{
    FakeGw gw;
    gw.Set("FAKE_GW_IMAGE", (kAdfDir / "testofs.adf").string());
    gw.Set("FAKE_GW_DELAY", "0.3");
    GreaseweazelReader reader;
    reader.Start(ReadConfig{});
    ASSERT_TRUE(WaitFor([&] { return reader.GetProgress().currentCylinder > 0; }));
    const auto before = std::chrono::steady_clock::now();
    reader.Cancel();
    reader.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_EQ(reader.state.load(), ReadState::Cancelled);
    EXPECT_EQ(reader.GetProgress().trackStates[0], uint32_t(ReadTrackState::Failed));
    EXPECT_FALSE(reader.IsTrackLoaded(0));
    EXPECT_FALSE(GreaseweazelDevice::IsClaimed());
}
