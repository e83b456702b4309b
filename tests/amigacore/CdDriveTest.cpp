// The CD drive CD0 of the emulated machine, booted by AROS on our core headless: the configuration's
// "cdimage0=" line fits the drive, the board adds CD0 at boot and AROS's own CD file system reads the
// disc through the board's CD-ROM unit. The guest program cdlist (disk_programs/cdlist.c), run by the
// startup-sequence of a host folder on DH0, lists CD0: and reads every file; its lines must be the
// ones worked out on the host from the files genisoimage put on the disc:
//   - on the A500, A500+, A600, A1200, A4030 and A4040, for the .iso and for a .cue/.bin (raw
//     MODE1/2352 sectors and an audio track) of the same disc;
//   - a write to CD0: fails with a write-protect error (AROS's CD file system answers 223, "object
//     is write-protected");
//   - while the machine runs, an eject makes the volume leave and another disc's volume comes in its
//     place, listed the same way; a file that is no disc is refused and CD0 keeps its disc; the
//     drive's lamp is lit while the guest reads;
//   - a disc with S/startup-sequence boots a machine with no floppy and no hard drive.
//
// Bounded: AROS boots and the program ends well inside 150 emulated seconds (7500 frames); the test
// says what the serial port last showed.

#include "tests/amigacore/CdDiscs.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/RunFolder.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::testing::DiscTree;
using vsl::testing::HeadlessCore;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kPrograms = VSL_DISK_PROGRAMS;
constexpr int kFrameLimit = 7500;

bool WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

bool HasLine(const std::string& serial, const std::string& text)
{
    for (size_t at = serial.find(text); at != std::string::npos; at = serial.find(text, at + 1)) {
        const bool starts = at == 0 || serial[at - 1] == '\n' || serial[at - 1] == '\r';
        const size_t end = at + text.size();
        const bool ends = end == serial.size() || serial[end] == '\n' || serial[end] == '\r';
        if (starts && ends) return true;
    }
    return false;
}

class CdDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"cdlist"}); !missing.empty())
            GTEST_SKIP() << missing;
        folder_ = vsl::testing::RunFolder::Start(vsl::testing::RunFolder::ProcessBase("vsl_cd_drive"));
        program_ = vsl::testing::ReadFile(kPrograms + "/cdlist");
        ASSERT_FALSE(program_.empty());
        tree_ = vsl::testing::StandardTree();
        ASSERT_TRUE(vsl::testing::WriteTree(folder_ / "tree", tree_));
        std::string error;
        ASSERT_TRUE(vsl::testing::MakeIso(folder_ / "tree", "TESTCD", folder_ / "test.iso", error)) << error;
        ASSERT_TRUE(vsl::testing::MakeCueBin(folder_ / "test.iso", folder_ / "test.cue"));
        // DH0: a host folder whose startup-sequence runs the program.
        ASSERT_TRUE(WriteText(folder_ / "dh0" / "S" / "startup-sequence", "DH0:cdlist\n"));
        ASSERT_TRUE(vsl::testing::WriteImage((folder_ / "dh0" / "cdlist").string(), program_));
    }
    void TearDown() override { vsl::testing::RunFolder::EndInProcessBase(folder_, HasFailure()); }

    std::string Configuration(const fs::path& disc, bool withDh0 = true) const
    {
        std::string text = "config_description=CD drive test\n";
        if (withDh0) text += "filesystem2=ro,DH0:Boot:\"" + (folder_ / "dh0").string() + "\",0\n";
        return text + "scsi=true\ncdimage0=\"" + disc.string() + "\",\n";
    }

    // Boots the configuration as `model` until the serial output holds `until`; `onFrame` sees every
    // frame's output so far and may act on the core. The serial output.
    std::string Boot(const std::string& model, const std::string& configuration, const std::string& until,
                     const std::function<void(HeadlessCore&, const std::string&)>& onFrame = {})
    {
        const fs::path config = folder_ / "launch.uae";
        EXPECT_TRUE(WriteText(config, configuration));
        HeadlessCore core(kCorePath);
        EXPECT_TRUE(core.Loaded());
        core.Variables()["puae_model"] = model;
        for (const auto& [key, value] : variables_) core.Variables()[key] = value;
        if (!core.Start(config.string())) return "(the core did not start)";
        std::string serial;
        for (int frame = 0; frame < kFrameLimit && serial.find(until) == std::string::npos; ++frame) {
            core.RunFrames(1);
            serial += core.DrainSerial();
            framesAt_[serial.size()] = frame;
            if (onFrame) onFrame(core, serial);
        }
        if (serial.find(until) == std::string::npos) {
            core.Picture().SavePng((folder_ / (model + "-last.png")).string());
            ADD_FAILURE() << model << ": \"" << until << "\" did not come in " << kFrameLimit
                          << " frames; the serial port showed:\n"
                          << serial;
        }
        if (std::getenv("VSL_SHOW_SERIAL")) std::fprintf(stderr, "%s\n", serial.c_str());
        return serial;
    }

    void ExpectListing(const std::string& serial, const std::string& what) const
    {
        EXPECT_TRUE(HasLine(serial, "cd list: volume TESTCD")) << what << "\n" << serial;
        EXPECT_EQ(vsl::testing::Joined(vsl::testing::ListingLines(serial)),
                  vsl::testing::Joined(vsl::testing::ExpectedListing(tree_)))
            << what;
        // AROS's CD file system refuses the write itself: the object is write-protected.
        EXPECT_TRUE(HasLine(serial, "cd list: write failed 223")) << what << "\n" << serial;
    }

    // The emulated frame in which the serial output first held `text`; -1 when it never did.
    int FrameOf(const std::string& serial, const std::string& text) const
    {
        const size_t at = serial.find(text);
        if (at == std::string::npos) return -1;
        const auto frame = framesAt_.lower_bound(at + text.size());
        return frame == framesAt_.end() ? -1 : frame->second;
    }

    fs::path folder_;
    std::vector<uint8_t> program_;
    DiscTree tree_;
    std::map<std::string, std::string> variables_;  // core options beside the model
    std::map<size_t, int> framesAt_;                // serial output's length after each frame of the last boot
};

TEST_F(CdDriveTest, EveryModelReadsTheIsoAndTheCueBinOfTheSameDisc)
{
    for (const char* model : {"A500", "A500PLUS", "A600", "A1200", "A4030", "A4040"}) {
        for (const char* disc : {"test.iso", "test.cue"}) {
            const std::string what = std::string(model) + " with " + disc;
            SCOPED_TRACE(what);
            const std::string serial = Boot(model, Configuration(folder_ / disc), "cd list: listed");
            ExpectListing(serial, what);
        }
    }
}

TEST_F(CdDriveTest, EjectAndInsertWhileRunningChangeTheVolumeTheGuestSees)
{
    const DiscTree other = {{"Other/file.txt", "the second disc\n"},
                            {"second.bin", vsl::testing::PatternBytes(9000, 9)}};
    ASSERT_TRUE(vsl::testing::WriteTree(folder_ / "other", other));
    std::string error;
    ASSERT_TRUE(vsl::testing::MakeIso(folder_ / "other", "OTHERCD", folder_ / "other.iso", error)) << error;
    const fs::path notADisc = folder_ / "random.iso";
    ASSERT_TRUE(WriteText(notADisc, vsl::testing::PatternBytes(4096, 77)));

    enum class Step { Listing, Ejected, Inserted } step = Step::Listing;
    bool lampLit = false, refusedKept = false;
    std::string imageAfterEject = "(not asked)", imageAfterInsert;
    const std::string serial =
        Boot("A1200", Configuration(folder_ / "test.iso"), "cd list: done",
             [&](HeadlessCore& core, const std::string& text) {
                 const auto* status = core.Get<const uint8_t*>("gui_data");
                 if (step == Step::Listing && status && status[4] > 0) lampLit = true;
                 const auto insert = core.Get<int (*)(const char*)>("vsl_cd_insert");
                 const auto eject = core.Get<void (*)()>("vsl_cd_eject");
                 const auto image = core.Get<void (*)(char*, int)>("vsl_cd_get_image");
                 char buffer[4096] = {};
                 if (step == Step::Listing && text.find("cd list: listed") != std::string::npos) {
                     // A file that is no disc is refused, and the disc stays in the drive.
                     const int refused = insert(notADisc.c_str());
                     image(buffer, sizeof buffer);
                     refusedKept = refused == 0 && std::string(buffer) == (folder_ / "test.iso").string();
                     eject();
                     image(buffer, sizeof buffer);
                     imageAfterEject = buffer;
                     step = Step::Ejected;
                 } else if (step == Step::Ejected && text.find("cd list: no disc") != std::string::npos) {
                     EXPECT_EQ(insert((folder_ / "other.iso").c_str()), 1);
                     image(buffer, sizeof buffer);
                     imageAfterInsert = buffer;
                     step = Step::Inserted;
                 }
             });
    ASSERT_NE(serial.find("cd list: listed"), std::string::npos) << serial;
    ExpectListing(serial, "the first disc");
    EXPECT_TRUE(lampLit) << "the CD lamp never lit while the guest read the disc";
    EXPECT_TRUE(refusedKept) << "a file that is no disc was taken, or the drive lost its disc";
    EXPECT_EQ(imageAfterEject, "");
    EXPECT_EQ(imageAfterInsert, (folder_ / "other.iso").string());
    EXPECT_TRUE(HasLine(serial, "cd list: no disc")) << serial;
    EXPECT_TRUE(HasLine(serial, "cd list: volume OTHERCD")) << serial;
    EXPECT_EQ(vsl::testing::Joined(vsl::testing::ListingLines(serial, "cd list: volume OTHERCD", "cd list: done")),
              vsl::testing::Joined(vsl::testing::ExpectedListing(other)));
}

TEST_F(CdDriveTest, ABootableDiscBootsAMachineWithNoFloppyAndNoHardDrive)
{
    DiscTree bootable = tree_;
    bootable["S/startup-sequence"] = "CD0:cdlist\n";
    bootable["cdlist"] = std::string(program_.begin(), program_.end());
    ASSERT_TRUE(vsl::testing::WriteTree(folder_ / "boot", bootable));
    std::string error;
    ASSERT_TRUE(vsl::testing::MakeIso(folder_ / "boot", "TESTCD", folder_ / "boot.iso", error)) << error;
    for (const char* model : {"A500", "A1200", "A4040"}) {
        SCOPED_TRACE(model);
        const std::string serial = Boot(model, Configuration(folder_ / "boot.iso", false), "cd list: listed");
        EXPECT_TRUE(HasLine(serial, "cd list: volume TESTCD")) << serial;
        EXPECT_EQ(vsl::testing::Joined(vsl::testing::ListingLines(serial)),
                  vsl::testing::Joined(vsl::testing::ExpectedListing(bootable)));
    }
}

}  // namespace

namespace {

// "puae_cd_speed": at "100" (the default) the guest's reads take the time a double-speed drive needs
// for their bytes (300 KiB/s), at "0" none. The guest reads the whole disc's files, so the listing
// takes at least the files' bytes at that speed longer in emulated frames (50 a second), and not
// ever so much longer (the file system reads some sectors beside the files).
TEST_F(CdDriveTest, TheCdSpeedOptionSetsTheReadTimeTheGuestSees)
{
    uint64_t fileBytes = 0;
    for (const auto& [path, bytes] : tree_) fileBytes += bytes.size();
    std::map<std::string, int> frames;
    for (const char* speed : {"0", "100"}) {
        variables_["puae_cd_speed"] = speed;
        const std::string serial = Boot("A500", Configuration(folder_ / "test.iso"), "cd list: listed");
        ExpectListing(serial, std::string("speed ") + speed);
        frames[speed] = FrameOf(serial, "cd list: listed") - FrameOf(serial, "cd list: volume TESTCD");
    }
    const double least = static_cast<double>(fileBytes) / (2 * 75 * 2048) * 50;
    const int longer = frames["100"] - frames["0"];
    EXPECT_GE(longer, static_cast<int>(least)) << frames["0"] << " frames at no delay, " << frames["100"] << " at 100";
    EXPECT_LE(longer, static_cast<int>(least * 8) + 10) << frames["0"] << " frames at no delay, " << frames["100"];
    std::printf("CD listing: %d frames at speed 0, %d at 100 (the files alone need %.1f more)\n", frames["0"],
                frames["100"], least);
}

}  // namespace

namespace {

std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

uint32_t Msf(uint32_t lba)
{
    const uint32_t frames = lba + 150;
    return (frames / (75 * 60)) << 16 | (frames / 75 % 60) << 8 | (frames % 75);
}

// The unit's own SCSI answers, as a disc tool on the guest sees them through HD_SCSICMD
// (disk_programs/scsitest.c) on the .cue/.bin with its audio track: the expected lines come from the
// ISO genisoimage made (its sectors' CRC-32s and its size) and the cue sheet written here (track 2,
// audio, right after the data; the lead-out 150 sectors later).
TEST_F(CdDriveTest, TheUnitAnswersTheStandardScsiCommandsOfACdRomDrive)
{
    const std::vector<uint8_t> scsitest = vsl::testing::ReadFile(kPrograms + "/scsitest");
    ASSERT_FALSE(scsitest.empty());
    ASSERT_TRUE(vsl::testing::WriteImage((folder_ / "dh0" / "scsitest").string(), scsitest));
    ASSERT_TRUE(WriteText(folder_ / "dh0" / "S" / "startup-sequence", "DH0:scsitest\n"));
    const std::vector<uint8_t> iso = vsl::testing::ReadFile(folder_ / "test.iso");
    ASSERT_EQ(iso.size() % 2048, 0u);
    const uint32_t data = static_cast<uint32_t>(iso.size() / 2048);
    const auto crcOf = [&](uint32_t first, uint32_t count) {
        return Hex8(vsl::testing::Crc32(std::string(iso.begin() + first * 2048, iso.begin() + (first + count) * 2048)));
    };
    const std::string serial = Boot("A1200", Configuration(folder_ / "test.cue"), "scsi: done");
    const std::vector<std::string> expected = {
        "scsi: tur status 2 sense 6/28",  // the disc came in
        "scsi: tur status 0",
        "scsi: inquiry type 5 removable 1 id VISLANTOCD-ROM          1.0 ",
        "scsi: capacity last " + std::to_string(data + 150 - 1) + " block 2048",
        "scsi: read10 8192 " + crcOf(16, 4),
        "scsi: read6 2048 " + crcOf(17, 1),
        "scsi: toc first 1 last 2",
        "scsi: toc track 1 control 4 address 00000000",
        "scsi: toc track 2 control 0 address " + Hex8(data),
        "scsi: toc track 170 control 4 address " + Hex8(data + 150),
        "scsi: toc-msf status 0",
        "scsi: toc track 1 control 4 address " + Hex8(Msf(0)),
        "scsi: toc track 2 control 0 address " + Hex8(Msf(data)),
        "scsi: toc track 170 control 4 address " + Hex8(Msf(data + 150)),
        "scsi: modesense protected 1 block 2048",
        "scsi: prevent status 0",
        "scsi: startstop status 0",
        "scsi: write10 status 2 sense 7/27",        // data protect: write protected
        "scsi: read-past-end status 2 sense 5/21",  // illegal request: block address out of range
        "scsi: sense status 0",
        "scsi: cmd_write error 28",  // the trackdisk road: write-protected
    };
    for (const std::string& line : expected) EXPECT_TRUE(HasLine(serial, line)) << line << "\n" << serial;
}

}  // namespace
