// The frontend hosting real core libraries: the built-in core for frames, picture, pacing and run
// control, and a small stand-in core for the floppy write road.

#include "app/services/Logger.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/FloppyTrackWrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

std::string FakeDiskCore()
{
    return std::string(VSL_TEST_CORE_DIR) + "/fake_disk_core.so";
}

// A clock the test moves by hand.
struct ManualClock {
    int64_t now = 1000000000;
    std::function<int64_t()> Source()
    {
        return [this] { return now; };
    }
    void Advance(double seconds) { now += static_cast<int64_t>(seconds * 1e9); }
};

// Pacing follows the frontend's clock, moved here by hand: the frame count depends on the time the
// clock shows, not on how fast this machine is.
TEST(EmulatorHostingTest, BuiltInCoreStartsEmptyAndDeliversPicturesAndSoundInRealTime)
{
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ManualClock clock;
    emulator->SetClock(clock.Source());
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    EXPECT_FALSE(emulator->GetCoreVersion().empty());
    emulator->SetThumbnailCapture(true, 1);
    ASSERT_TRUE(emulator->StartEmpty());
    EXPECT_TRUE(emulator->IsRunning());
    EXPECT_NEAR(emulator->GetCoreFps(), 49.92, 0.1);

    // Half a second of displayed frames at 60 Hz: about 25 of the machine's frames.
    for (int shown = 0; shown < 30; ++shown) {
        clock.Advance(1.0 / 60.0);
        emulator->Update();
    }
    const uint64_t frames = emulator->GetTotalFrames();
    EXPECT_GE(frames, 24u);
    EXPECT_LE(frames, 26u);
    EXPECT_EQ(emulator->GetFrameWidth(), 720);
    EXPECT_EQ(emulator->GetFrameHeight(), 576);
    EXPECT_EQ(emulator->GetPixelFormat(), 1);

    std::vector<uint8_t> thumb;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(emulator->CopyThumbnail(thumb, width, height));
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 128);
    EXPECT_EQ(thumb.size(), 160u * 128u * 3u);
    EXPECT_GT(emulator->GetThumbnailSerial(), 0u);

    const vsl::AmigaEmulator::AudioStats stats = emulator->GetAudioStats(false);
    EXPECT_TRUE(stats.audio.initialized);
    // 44.1 kHz at 49.92 frames a second: 883 or 884 sample frames per emulated frame.
    EXPECT_NEAR(static_cast<double>(stats.audio.coreFramesTotal), frames * 44100.0 / 49.92, 900.0);
    EXPECT_EQ(stats.audio.framesDroppedOverrun, 0u);
}

TEST(EmulatorHostingTest, RunControlStepsResetsAndCatchesUpOnlyWhatPacingAllows)
{
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ManualClock clock;
    emulator->SetClock(clock.Source());
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    ASSERT_TRUE(emulator->StartEmpty());

    // A paused machine (no Update) stands still; a frame step advances exactly one frame.
    EXPECT_EQ(emulator->GetTotalFrames(), 0u);
    emulator->StepOneFrame(true);
    EXPECT_EQ(emulator->GetTotalFrames(), 1u);
    emulator->StepOneFrame(true);
    EXPECT_EQ(emulator->GetTotalFrames(), 2u);

    // Five frame periods of real time give five frames.
    clock.Advance(5.0 / emulator->GetCoreFps() + 0.001);
    emulator->Update();
    EXPECT_EQ(emulator->GetTotalFrames(), 7u);

    // A 2 s stall is cut to 12 frame periods, the rest booked as real time over the cap.
    emulator->GetAudioStats(true);
    clock.Advance(2.0);
    emulator->Update();
    EXPECT_EQ(emulator->GetTotalFrames(), 19u);
    vsl::AmigaEmulator::AudioStats stats = emulator->GetAudioStats(true);
    EXPECT_EQ(stats.elapsedClamp, 1u);
    EXPECT_NEAR(static_cast<double>(stats.discardedFrames), (2.0 - 12.0 / emulator->GetCoreFps()) * 44100.0, 50.0);

    // Turbo: the debt is not capped, so 100 ms at ten times the speed runs about 50 frames.
    emulator->SetSpeedFactor(10.0);
    clock.Advance(0.1);
    emulator->Update();
    EXPECT_NEAR(static_cast<double>(emulator->GetTotalFrames()), 19.0 + 49.0, 1.0);
    emulator->SetSpeedFactor(1.0);

    // A run-until frame three frames ahead with ten frames of debt runs three and discards the rest.
    const uint64_t before = emulator->GetTotalFrames();
    emulator->SetRunUntilFrame(before + 3);
    clock.Advance(10.0 / emulator->GetCoreFps() + 0.001);
    emulator->Update();
    EXPECT_EQ(emulator->GetTotalFrames(), before + 3);
    stats = emulator->GetAudioStats(true);
    EXPECT_EQ(stats.frameStopCap, 1u);
    emulator->SetRunUntilFrame(0);

    // The keyboard reset answers true on a machine with a keyboard; the cold restart starts the
    // frame count again.
    EXPECT_TRUE(emulator->Reset());
    emulator->HardReset();
    EXPECT_TRUE(emulator->IsRunning());
    EXPECT_EQ(emulator->GetTotalFrames(), 0u);
    emulator->StepOneFrame(true);
    EXPECT_EQ(emulator->GetTotalFrames(), 1u);

    emulator->UnloadCore();
    EXPECT_FALSE(emulator->IsRunning());
    emulator->StepOneFrame(true);
    EXPECT_EQ(emulator->GetTotalFrames(), 1u);
}

TEST(EmulatorHostingTest, EveryEmulatedFrameHandsItsDiskWritesBackWithTheDisksGeometry)
{
    for (const size_t imageSize :
         {vsl::FloppyTrackWrite::kDoubleDensityBytes, vsl::FloppyTrackWrite::kHighDensityBytes}) {
        SCOPED_TRACE(imageSize);
        auto emulator = std::make_unique<vsl::AmigaEmulator>();
        ManualClock clock;
        emulator->SetClock(clock.Source());
        ASSERT_TRUE(emulator->LoadCore(FakeDiskCore()));
        std::vector<uint8_t> image(imageSize, 0xEE);
        std::vector<uint8_t> copy = image;
        std::vector<int> tracks;
        emulator->SetOnDiskTrackWritten([&](int drive, int track, const uint8_t* bytes, size_t length) {
            EXPECT_EQ(drive, 0);
            tracks.push_back(track);
            std::string error;
            EXPECT_TRUE(vsl::FloppyTrackWrite::Apply(copy, track, bytes, length, error)) << error;
        });
        ASSERT_TRUE(emulator->LoadADF(image, "adf"));
        // One displayed frame that runs four emulated frames: four writes, none lost.
        clock.Advance(4.0 / 50.0 + 0.001);
        emulator->Update();
        ASSERT_EQ(tracks, (std::vector<int>{0, 1, 2, 3}));
        const size_t trackBytes = static_cast<size_t>(vsl::FloppyTrackWrite::SectorsPerTrack(imageSize)) * 512;
        for (int track = 0; track < 4; ++track) {
            EXPECT_EQ(copy[track * trackBytes], static_cast<uint8_t>(track));
            EXPECT_EQ(copy[(track + 1) * trackBytes - 1], static_cast<uint8_t>(track));
        }
        EXPECT_EQ(copy[4 * trackBytes], 0xEE);
    }
}

TEST(EmulatorHostingTest, DrivesTakeImagesThroughTheDiskControlAndDropTheirFilesOnEject)
{
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ASSERT_TRUE(emulator->LoadCore(FakeDiskCore()));
    EXPECT_FALSE(emulator->InsertDisk(0, std::vector<uint8_t>(901120), "adf")) << "no machine runs yet";
    ASSERT_TRUE(emulator->StartEmpty());
    EXPECT_FALSE(emulator->InsertDisk(4, std::vector<uint8_t>(901120), "adf"));
    ASSERT_TRUE(emulator->InsertDisk(3, std::vector<uint8_t>(901120, 1), "adf"));
    EXPECT_EQ(emulator->GetNumDriveSlots(), 4u);
    const std::string file = emulator->GetDriveImagePath(3);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fs::file_size(file), 901120u);
    EXPECT_EQ(fs::status(fs::path(file).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(file.find("vsl_emulator_" + emulator->TempImageTag() + "_df3.adf"), std::string::npos);
    EXPECT_TRUE(emulator->ReinsertDisk(3));
    EXPECT_FALSE(emulator->ReinsertDisk(1)) << "nothing in DF1";
    emulator->EjectDisk(3);
    EXPECT_TRUE(emulator->GetDriveImagePath(3).empty());
    EXPECT_FALSE(fs::exists(file));

    // Unloading removes the boot image too.
    ASSERT_TRUE(emulator->LoadADF(std::vector<uint8_t>(901120, 2), "adf"));
    const std::string boot = emulator->GetTempImagePath();
    EXPECT_TRUE(fs::exists(boot));
    emulator->UnloadCore();
    EXPECT_FALSE(fs::exists(boot));
}

TEST(EmulatorHostingTest, ALinkPlantedAtADrivesImageFileIsReplacedAndNeverWrittenThrough)
{
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ASSERT_TRUE(emulator->LoadCore(FakeDiskCore()));
    ASSERT_TRUE(emulator->StartEmpty());
    ASSERT_TRUE(emulator->InsertDisk(1, std::vector<uint8_t>(901120, 1), "adf"));
    const fs::path file = emulator->GetDriveImagePath(1);
    ASSERT_FALSE(file.empty());
    // Another program puts a link to a file of the user's where the image was; the next disk
    // must replace the link, leaving that file (bytes and mode) as it was.
    const fs::path victim = fs::temp_directory_path() / ("vsl_victim_" + std::to_string(getpid()));
    {
        std::ofstream(victim, std::ios::binary) << "the user's own file";
    }
    fs::permissions(victim, fs::perms::owner_read);
    fs::remove(file);
    fs::create_symlink(victim, file);
    ASSERT_TRUE(emulator->InsertDisk(1, std::vector<uint8_t>(901120, 2), "adf"));
    EXPECT_EQ(emulator->GetDriveImagePath(1), file.string());
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_EQ(fs::file_size(file), 901120u);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(victim, std::ios::binary);
    const std::string kept(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(kept == "the user's own file") << "the file behind the link now holds " << kept.size() << " bytes";
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms::owner_read);
    fs::remove(victim);
}

TEST(EmulatorHostingTest, FloppyTrackWriteRefusesTracksOutsideTheImageAndLeavesItAlone)
{
    struct Case {
        size_t imageSize;
        int track;
        bool accepted;
    };
    const Case cases[] = {
        {901120, 0, true},    {901120, 159, true},   {901120, 160, false}, {901120, -1, false},
        {1802240, 159, true}, {1802240, 160, false}, {12345, 0, false},
    };
    const std::vector<uint8_t> track(22 * 512, 0x55);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.imageSize) + " track " + std::to_string(c.track));
        std::vector<uint8_t> image(c.imageSize, 0xAA);
        const std::vector<uint8_t> before = image;
        std::string error;
        EXPECT_EQ(vsl::FloppyTrackWrite::Apply(image, c.track, track.data(), track.size(), error), c.accepted);
        if (!c.accepted) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(image, before);
        }
    }
    // A double-density image takes only its 11 sectors of a longer buffer.
    std::vector<uint8_t> image(901120, 0xAA);
    std::string error;
    ASSERT_TRUE(vsl::FloppyTrackWrite::Apply(image, 1, track.data(), track.size(), error));
    EXPECT_EQ(image[11 * 512 - 1], 0xAA);
    EXPECT_EQ(image[11 * 512], 0x55);
    EXPECT_EQ(image[22 * 512 - 1], 0x55);
    EXPECT_EQ(image[22 * 512], 0xAA);
}

// A disk image no floppy holds (truncated, or longer than a high-density disk) is refused by the
// drive with the core's reason, and the drive stays empty; a whole image then goes in.
TEST(EmulatorHostingTest, BuiltInCoreRefusesImagesNoFloppyHoldsAndSaysWhy)
{
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    ASSERT_TRUE(emulator->LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    const std::string holds =
        " bytes long; a floppy image holds 901120 (double density) or 1802240 (high density) bytes.";
    const std::vector<std::pair<size_t, std::string>> cases = {
        {450560, "The disk image is 450560" + holds},
        {901119, "The disk image is 901119" + holds},
        {1802241, "The disk image is larger than any floppy."},
        {2000000, "The disk image is larger than any floppy."},
    };
    for (const auto& [size, reason] : cases) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(emulator->InsertDisk(1, std::vector<uint8_t>(size, 0), "adf"));
        EXPECT_EQ(emulator->LastInsertError(), reason);
        emulator->StepOneFrame(false);
        EXPECT_FALSE(emulator->IsDiskInserted(1));
    }
    ASSERT_TRUE(emulator->InsertDisk(1, std::vector<uint8_t>(901120, 0), "adf")) << emulator->LastInsertError();
    EXPECT_EQ(emulator->LastInsertError(), "");
    emulator->StepOneFrame(false);
    EXPECT_TRUE(emulator->IsDiskInserted(1));
}

// WHDLoad is asked of the loaded core by its export, not by a version number: the built-in core has
// none and says it cannot run archives, another core without it names the version that brings it,
// and one with it gets the four settings and hands back its folder, or names it when it refuses.
// A core that cannot leaves the payload as it was.
TEST(EmulatorHostingTest, WhdloadIsAskedOfTheLoadedCoreByWhatItExports)
{
    struct Case {
        std::string core;
        int theme;
        bool prepared;
        std::string error;
        std::string folder;
    };
    const std::string cd = std::string(VSL_TEST_CORE_DIR) + "/fake_cd_core.so";
    const Case cases[] = {
        {BuiltInCore(), 1, false,
         "the built-in core cannot run WHDLoad archives: it has no WHDLoad of its own to install", "/kept"},
        {FakeDiskCore(), 1, false, "this PuAE core cannot prepare WHDLoad (needs core 1.84.0 or later)", "/kept"},
        {cd, 1, true, "", "/whdload/1021"},
        {cd, 7, false, "the core could not install WHDLoad into '/whdload/1027'", "/whdload/1027"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.core + " theme " + std::to_string(c.theme));
        auto emulator = std::make_unique<vsl::AmigaEmulator>();
        vsl::AmigaEmulator::WhdloadPayload payload;
        std::string error;
        EXPECT_FALSE(emulator->PrepareWhdloadPayload(true, false, 2, c.theme, payload, error));
        EXPECT_EQ(error, "PuAE core is not loaded");
        ASSERT_TRUE(emulator->LoadCore(c.core));
        payload.folder = "/kept";
        EXPECT_EQ(emulator->PrepareWhdloadPayload(true, false, 2, c.theme, payload, error), c.prepared);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(payload.folder, fs::path(c.folder));
    }
}

// The built-in core's drives as the frontend switches them on: DF0 to DF2 take disks (DF2 switched
// on by hand), DF3 stays unconnected and takes none; an eject empties only its drive; the floppy LED
// lights while the machine reads the boot disk.
TEST(EmulatorHostingTest, BuiltInCoreConnectsTheDrivesTheFrontendSwitchesOn)
{
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    emulator->SetDriveEnabled(2, true);
    ASSERT_TRUE(emulator->LoadADF(std::vector<uint8_t>(901120, 0), "adf"));
    for (unsigned drive = 1; drive < 4; ++drive) {
        ASSERT_TRUE(emulator->InsertDisk(drive, std::vector<uint8_t>(901120, 0), "adf")) << drive;
    }
    bool ledLit = false;
    // AROS looks at the boot disk about ten seconds after power-on.
    for (int frame = 0; frame < 1000 && !ledLit; ++frame) {
        emulator->StepOneFrame(false);
        ledLit = ledLit || emulator->IsFloppyLedOn();
    }
    EXPECT_TRUE(ledLit) << "the floppy LED never lit";
    EXPECT_TRUE(emulator->IsDiskInserted(0));
    EXPECT_TRUE(emulator->IsDiskInserted(1));
    EXPECT_TRUE(emulator->IsDiskInserted(2));
    EXPECT_FALSE(emulator->IsDiskInserted(3)) << "DF3 is not switched on";

    emulator->EjectDisk(2);
    emulator->StepOneFrame(false);
    EXPECT_FALSE(emulator->IsDiskInserted(2));
    EXPECT_TRUE(emulator->IsDiskInserted(1));
    EXPECT_TRUE(emulator->IsDiskInserted(0));
    // A disk put back into DF2 shows again; DF1 keeps its own.
    ASSERT_TRUE(emulator->InsertDisk(2, std::vector<uint8_t>(901120, 0), "adf"));
    emulator->StepOneFrame(false);
    EXPECT_TRUE(emulator->IsDiskInserted(2));
    EXPECT_TRUE(emulator->IsDiskInserted(1));
}

}  // namespace

namespace {

// The serial output a core sends, cut into lines across frames and logged as KPrintF lines; a frame
// without output ends the line left pending.
TEST(EmulatorHostingTest, SerialOutputIsLoggedLineByLine)
{
    std::vector<std::string> logged;
    std::mutex lock;
    vsl::core::Logger::SetCallback([&](vsl::core::LogLevel level, const std::string& text) {
        std::lock_guard<std::mutex> guard(lock);
        if (level == vsl::core::LogLevel::Debug && text.rfind("KPrintF: ", 0) == 0) logged.push_back(text);
    });
    {
        auto emulator = std::make_unique<vsl::AmigaEmulator>();
        ManualClock clock;
        emulator->SetClock(clock.Source());
        ASSERT_TRUE(emulator->LoadCore(FakeDiskCore()));
        std::vector<uint8_t> image(vsl::FloppyTrackWrite::kDoubleDensityBytes, 0);
        emulator->SetOnDiskTrackWritten([](int, int, const uint8_t*, size_t) {});
        ASSERT_TRUE(emulator->LoadADF(image, "adf"));
        clock.Advance(4.0 / 50.0 + 0.001);
        emulator->Update();
    }
    vsl::core::Logger::SetCallback({});
    EXPECT_EQ(logged,
              (std::vector<std::string>{"KPrintF: Vislanto", "KPrintF: says hi", "KPrintF: \xC3\xA9t\xC3\xA9"}));
}

}  // namespace
