// Hard drives in the emulated machine, booted by AROS on our core headless with no floppy: the core
// reads the drives from UAE configuration text, its expansion board adds them as DOS devices, and
// the startup-sequence on DH0 runs drivetest (disk_programs/drivetest.c), which lists DH0's root and
// writes DH0:Made. Checked from outside the machine afterwards:
//   - a hard-disk image made by our own file-system library (a plain volume under the automatic
//     geometry): the file written by the guest is read back by our library and by unadf;
//   - the same image read-only: the guest's write fails with the write-protect error (214) and the
//     image stays byte for byte as it was;
//   - a host folder: the listing names the folder's entries, and the file appears in the folder; read-
//     only, the write fails with 214 and the folder's entries stay as they were.
//
// Bounded: AROS boots from the drive and the program ends in well under 20 emulated seconds; each boot
// gets at most 100 (5000 frames) and the test says what the serial port last showed.

#include "amigacore/CoreAbi.h"
#include "amigacore/expansion/AtaDrive.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Formatter.h"
#include "core/launch/HostMountService.h"
#include "tests/amigacore/FormerStates.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/RunFolder.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::testing::HeadlessCore;

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";
const std::string kCorePath = kEmulationDir + "/puae_libretro.so";
const std::string kPrograms = VSL_DISK_PROGRAMS;
constexpr size_t kImageBytes = 2 * 1024 * 1024;
const std::string kStartup = "DH0:drivetest\n";

using vsl::testing::ReadFile;

// The image a launch unpacked a compressed drive to in `folder` (the one there); empty when none is.
fs::path UnpackedIn(const fs::path& folder)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind("unpacked-", 0) == 0) return entry.path();
    return {};
}

bool WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::vector<uint8_t> ExpectedMade()
{
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 5 + 1);
    return bytes;
}

// The line drivetest prints with its 32-bit quotients and remainders, worked out here by the host's
// compiler: libgcc's division helpers call each other with the 68020's long branch, which elf2hunk
// turns into a 68000 jump; without that the guest faults before the line.
std::string ExpectedDivision()
{
    const uint32_t dividend = 0xF0000005u, divisor = 70001;
    const int32_t signedDividend = -1000003, signedDivisor = 17;
    return "drive test: divided " + std::to_string(dividend / divisor) + " " + std::to_string(dividend % divisor) +
           " " + std::to_string(signedDividend / signedDivisor) + " " + std::to_string(signedDividend % signedDivisor);
}

using vsl::testing::MemoryIo;

// Whether the serial output holds `text` as a whole line (lines end in a carriage return, a line feed
// or both).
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

using vsl::testing::CommandOutput;

class HardDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"drivetest"}); !missing.empty())
            GTEST_SKIP() << missing;
        folder_ = vsl::testing::RunFolder::Start(vsl::testing::RunFolder::ProcessBase("vsl_hard_drive"));
        program_ = ReadFile(kPrograms + "/drivetest");
        ASSERT_FALSE(program_.empty());
    }
    void TearDown() override
    {
        if (folder_.empty()) return;
        std::error_code ignored;
        fs::permissions(folder_ / "dh0", fs::perms::owner_all, fs::perm_options::add, ignored);
        vsl::testing::RunFolder::EndInProcessBase(folder_, HasFailure());
    }

    // A plain OFS volume of kImageBytes made by our library, holding the startup-sequence and program.
    std::vector<uint8_t> MakeVolume()
    {
        std::vector<uint8_t> blank(kImageBytes, 0);
        vsl::core::amigafs::Device device("work.hdf", kImageBytes / 512, MemoryIo(blank));
        vsl::core::amigafs::VolumeSpan span;
        span.lastBlock = kImageBytes / 512 - 1;
        span.fsId = {'D', 'O', 'S'};
        std::string error;
        EXPECT_TRUE(vsl::core::amigafs::Formatter::FormatVolume(device, span, "Work", 0, 0, error)) << error;
        vsl::core::AdfHandler handler;
        EXPECT_TRUE(handler.Mount(blank));
        handler.SetWriteProtected(false);
        EXPECT_TRUE(handler.CreateDirectory(0, "S"));
        EXPECT_TRUE(handler.ImportFile(handler.FindFile(0, "S"), "startup-sequence", vsl::testing::Bytes(kStartup)));
        EXPECT_TRUE(handler.ImportFile(0, "drivetest", program_));
        return handler.GetImageContent();
    }

    // Boots the configuration until the program is done and `settled` holds (checked every 25 frames:
    // the file system writes its buffers back a while after the program closed its file); the
    // serial output.
    std::string Boot(const std::string& configuration, const std::function<bool()>& settled = {},
                     const std::function<void(HeadlessCore&)>& atEnd = {})
    {
        const fs::path config = folder_ / "launch.uae";
        EXPECT_TRUE(WriteText(config, configuration));
        HeadlessCore core(kCorePath);
        EXPECT_TRUE(core.Loaded());
        for (const auto& [key, value] : variables_) core.Variables()[key] = value;
        if (!core.Start(config.string())) return "(the core did not start)";
        std::string serial;
        int frame = 0;
        for (; frame < 5000 && serial.find("drive test: done") == std::string::npos; ++frame) {
            core.RunFrames(1);
            serial += core.DrainSerial();
        }
        if (serial.find("drive test: done") == std::string::npos) {
            core.Picture().SavePng((folder_ / "last.png").string());
            ADD_FAILURE() << "the program did not finish in 5000 frames; the serial port showed:\n" << serial;
        }
        if (std::getenv("VSL_SHOW_SERIAL")) std::fprintf(stderr, "%s\n(done at frame %d)\n", serial.c_str(), frame);
        if (!settled) {
            core.RunFrames(100);
            if (atEnd) atEnd(core);
            return serial;
        }
        for (; frame < 5000 && !settled(); frame += 25) core.RunFrames(25);
        EXPECT_TRUE(settled()) << "the guest's writes did not settle in 5000 frames";
        if (atEnd) atEnd(core);
        return serial;
    }

    // The guest's file on the partitioned disk's DH0, as our library reads it.
    static void ExpectMadeOnDh0(const fs::path& path)
    {
        vsl::core::AdfHandler after;
        ASSERT_TRUE(after.Mount(path.string()));
        ASSERT_TRUE(after.SelectPartition(0));
        const uint32_t made = after.FindFile(0, "Made");
        ASSERT_NE(made, 0u);
        const std::string bytes = after.ReadFileContent(made);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), ExpectedMade());
    }

    // A disk with a Rigid Disk Block and two partitions (TestDisks.h), saved at `path`.
    void MakePartitionedDisk(const fs::path& path)
    {
        std::string error;
        ASSERT_TRUE(vsl::testing::MakePartitionedDisk(path, program_, kStartup, error)) << error;
    }

    fs::path folder_;
    std::vector<uint8_t> program_;
    std::map<std::string, std::string> variables_;  // the core's options for Boot (the model)
};

TEST_F(HardDriveTest, HardDiskImageBootsAndTheGuestsFileReachesTheImage)
{
    const std::vector<uint8_t> original = MakeVolume();
    ASSERT_EQ(original.size(), kImageBytes);
    const fs::path image = folder_ / "work.hdf";
    ASSERT_TRUE(vsl::testing::WriteImage(image.string(), original));

    const auto written = [&image]() {
        vsl::core::AdfHandler handler;
        const uint32_t made = handler.Mount(image.string()) ? handler.FindFile(0, "Made") : 0;
        return made != 0 && handler.ReadFileContent(made).size() == 3000;
    };
    const std::string serial = Boot("hardfile2=rw,DH0:\"" + image.string() + "\",0,0,0,512,0,,uae0\n", written);
    EXPECT_TRUE(HasLine(serial, "drive test: entry drivetest")) << serial;
    EXPECT_TRUE(HasLine(serial, "drive test: wrote 3000")) << serial;
    EXPECT_TRUE(HasLine(serial, ExpectedDivision())) << serial;

    vsl::core::AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image.string()));
    const uint32_t made = handler.FindFile(0, "Made");
    ASSERT_NE(made, 0u) << "our library finds no Made on the image";
    const std::string made_bytes = handler.ReadFileContent(made);
    EXPECT_EQ(std::vector<uint8_t>(made_bytes.begin(), made_bytes.end()), ExpectedMade());
    const std::string program = handler.ReadFileContent(handler.FindFile(0, "drivetest"));
    EXPECT_EQ(std::vector<uint8_t>(program.begin(), program.end()), program_);

    // unadf, independent of our library, lists the file with its size.
    const std::string listing = CommandOutput("unadf -l '" + image.string() + "' 2>&1");
    EXPECT_NE(listing.find("Made"), std::string::npos) << listing;
    EXPECT_NE(listing.find("3000"), std::string::npos) << listing;
}

// A disk with a Rigid Disk Block and two partitions, DH0 (bootable) and DH1, each formatted by our
// library; the partitions' drive names and geometry come from the image alone.
TEST_F(HardDriveTest, PartitionedImageShowsBothPartitions)
{
    const fs::path path = folder_ / "disk.hdf";
    ASSERT_NO_FATAL_FAILURE(MakePartitionedDisk(path));

    const auto written = [&path]() {
        vsl::core::AdfHandler reader;
        const uint32_t made = reader.Mount(path.string()) && reader.SelectPartition(0) ? reader.FindFile(0, "Made") : 0;
        return made != 0 && reader.ReadFileContent(made).size() == 3000;
    };
    const std::string serial = Boot("hardfile2=rw,DH0:\"" + path.string() + "\",0,0,0,512,0,,uae0\n", written);
    EXPECT_TRUE(HasLine(serial, "drive test: entry drivetest")) << serial;
    EXPECT_TRUE(HasLine(serial, "drive test: DH1 entry Second")) << serial;
    EXPECT_TRUE(HasLine(serial, "drive test: wrote 3000")) << serial;

    ASSERT_NO_FATAL_FAILURE(ExpectMadeOnDh0(path));
}

// The same partitioned disk on the IDE port (controller "ide0") of the A4030 and of the A1200 (its
// Gayle's): AROS's ata.device finds the drive, mounts both partitions from its Rigid Disk Block and
// boots DH0, and the guest's file reaches the image, where our library and unadf (not our code)
// read it.
TEST_F(HardDriveTest, PartitionedDiskOnTheIdePortBootsAndTakesTheGuestsFile)
{
    for (const char* model : {"A4030", "A1200"}) {
        SCOPED_TRACE(model);
        const fs::path path = folder_ / (std::string(model) + ".hdf");
        ASSERT_NO_FATAL_FAILURE(MakePartitionedDisk(path));
        variables_["puae_model"] = model;
        const auto written = [&path]() {
            vsl::core::AdfHandler reader;
            const uint32_t made =
                reader.Mount(path.string()) && reader.SelectPartition(0) ? reader.FindFile(0, "Made") : 0;
            return made != 0 && reader.ReadFileContent(made).size() == 3000;
        };
        const std::string serial =
            Boot("hardfile2=rw,DH0:\"" + path.string() + "\",0,0,0,512,0,,ide0_mainboard\n", written);
        EXPECT_TRUE(HasLine(serial, "drive test: entry drivetest")) << serial;
        EXPECT_TRUE(HasLine(serial, "drive test: DH1 entry Second")) << serial;
        EXPECT_TRUE(HasLine(serial, "drive test: wrote 3000")) << serial;
        EXPECT_NE(serial.find(vsl::builtin::AtaDrive::kModel), std::string::npos)
            << "ata.device did not name the drive\n"
            << serial;

        ASSERT_NO_FATAL_FAILURE(ExpectMadeOnDh0(path));
        // unadf reads no Rigid Disk Block: it is given DH0's blocks (cylinders 1-128 of 32 blocks) as a
        // volume of their own.
        const std::vector<uint8_t> disk = ReadFile(path);
        ASSERT_TRUE(
            vsl::testing::WriteImage((folder_ / "dh0.hdf").string(),
                                     std::vector<uint8_t>(disk.begin() + 32 * 512, disk.begin() + 129 * 32 * 512)));
        const std::string listing = CommandOutput("unadf -l '" + (folder_ / "dh0.hdf").string() + "' 2>&1");
        EXPECT_NE(listing.find("Made"), std::string::npos) << listing;
        EXPECT_NE(listing.find("3000"), std::string::npos) << listing;
    }
}

// A machine without an IDE port (the A500 here) takes an image on the IDE controller on its own
// board: AROS boots it there and finds no ATA drive.
TEST_F(HardDriveTest, AnIdeMountOnAMachineWithoutThePortGoesOnTheBoard)
{
    const fs::path path = folder_ / "disk.hdf";
    ASSERT_NO_FATAL_FAILURE(MakePartitionedDisk(path));
    variables_["puae_model"] = "A500";
    const std::string serial =
        Boot("hardfile2=rw,DH0:\"" + path.string() + "\",0,0,0,512,0,,ide0_mainboard\n", [&path]() {
            vsl::core::AdfHandler reader;
            return reader.Mount(path.string()) && reader.SelectPartition(0) && reader.FindFile(0, "Made") != 0 &&
                   reader.ReadFileContent(reader.FindFile(0, "Made")).size() == 3000;
        });
    EXPECT_TRUE(HasLine(serial, "drive test: wrote 3000")) << serial;
    EXPECT_EQ(serial.find("ata_Identify"), std::string::npos) << serial;
    ASSERT_NO_FATAL_FAILURE(ExpectMadeOnDh0(path));
}

// Read-only (on the A4040), the guest's write fails and the image keeps every byte.
TEST_F(HardDriveTest, ReadOnlyDiskOnTheA4000IdePortRefusesTheGuestsWriteAndStaysUnchanged)
{
    const fs::path path = folder_ / "disk.hdf";
    ASSERT_NO_FATAL_FAILURE(MakePartitionedDisk(path));
    variables_["puae_model"] = "A4040";
    const std::vector<uint8_t> before = ReadFile(path);
    const std::string sum = CommandOutput("sha256sum < '" + path.string() + "'");
    ASSERT_FALSE(sum.empty());
    const std::string refused = Boot("hardfile2=ro,DH0:\"" + path.string() + "\",0,0,0,512,0,,ide0_mainboard\n", {},
                                     [this](HeadlessCore& core) {
                                         core.RunFrames(400);
                                         core.Picture().SavePng((folder_ / "read-only.png").string());
                                     });
    // The guest's file system finds its writes refused (AROS shows "Write error 45 on block 2048",
    // ata.device's HFERR_BadStatus, in a requester); sha256sum, not our code, finds the file as it was.
    EXPECT_TRUE(HasLine(refused, "drive test: entry drivetest")) << refused;
    EXPECT_EQ(ReadFile(path), before) << "the read-only image changed";
    EXPECT_EQ(CommandOutput("sha256sum < '" + path.string() + "'"), sum);
}

// A save state of an A4030 reading its IDE drive at boot keeps the drive's part: loaded into a new
// machine over the image as it was at the save, the boot goes on from the drive's registers and
// block and the guest writes its file as in the run that made the state. Over the image the guest
// has written since, the load is refused and the machine keeps its state. A state without the
// drive's part (of a build before the port had drives) still loads.
TEST_F(HardDriveTest, AStateWithAnIdeDriveResumesOverTheSameImageAndIsRefusedOverAChangedOne)
{
    const fs::path path = folder_ / "disk.hdf", kept = folder_ / "at-save.hdf";
    ASSERT_NO_FATAL_FAILURE(MakePartitionedDisk(path));
    const fs::path config = folder_ / "ide.uae";
    ASSERT_TRUE(WriteText(config, "hardfile2=rw,DH0:\"" + path.string() + "\",0,0,0,512,0,,ide0_mainboard\n"));
    const auto start = [&config](HeadlessCore& core) {
        core.Variables()["puae_model"] = "A4030";
        return core.Start(config.string());
    };
    // Runs until the program is done (at most 5000 frames); the serial output on the way.
    const auto finish = [](HeadlessCore& core) {
        std::string serial;
        for (int frame = 0; frame < 5000 && serial.find("drive test: done") == std::string::npos; ++frame) {
            core.RunFrames(1);
            serial += core.DrainSerial();
        }
        core.RunFrames(200);  // the file system writes its blocks back
        return serial;
    };
    std::vector<uint8_t> state;
    std::string first;
    {
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(start(core));
        std::string serial;
        for (int frame = 0; frame < 2000 && serial.find("ata_Identify") == std::string::npos; ++frame) {
            core.RunFrames(1);
            serial += core.DrainSerial();
        }
        ASSERT_NE(serial.find("ata_Identify"), std::string::npos) << serial;
        core.RunFrames(20);
        core.DrainSerial();
        state = core.SaveState();
        ASSERT_FALSE(state.empty());
        fs::copy_file(path, kept);
        first = finish(core);
        ASSERT_TRUE(HasLine(first, "drive test: wrote 3000")) << first;
    }
    const std::vector<uint8_t> written = ReadFile(path);
    ASSERT_NE(written, ReadFile(kept));

    {
        SCOPED_TRACE("over the image the guest has written since");
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(start(core));
        core.RunFrames(20);
        const std::vector<uint8_t> before = core.SaveState();
        EXPECT_FALSE(core.LoadState(state));
        EXPECT_NE(core.StateError().find("has changed since the save state was taken"), std::string::npos)
            << core.StateError();
        EXPECT_TRUE(core.SaveState() == before);
    }
    fs::copy_file(kept, path, fs::copy_options::overwrite_existing);
    {
        SCOPED_TRACE("a drive part whose data phase lies past the drive's block");
        // The chunk's data: whether unit 0 has a drive, its image's size and hash, the registers'
        // length, then the registers of eight bytes each, the data phase's length the seventeenth.
        std::vector<uint8_t> damaged = state;
        size_t at = 0;
        while (at + 12 <= damaged.size() && std::memcmp(&damaged[at], "VIDE", 4) != 0) {
            const uint32_t data =
                (uint32_t{damaged[at + 4]} << 24 | damaged[at + 5] << 16 | damaged[at + 6] << 8 | damaged[at + 7]) - 12;
            at += 12 + data + (4 - data % 4);
        }
        ASSERT_LT(at + 12 + 21 + 17 * 8, damaged.size()) << "the state has no drive part";
        ASSERT_EQ(damaged[at + 12], 1) << "no drive on unit 0 in the state";
        for (int i = 0; i < 8; ++i) damaged[at + 12 + 21 + 16 * 8 + i] = i < 4 ? 0xFF : 0x00;
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(start(core));
        core.RunFrames(20);
        const std::vector<uint8_t> before = core.SaveState();
        EXPECT_FALSE(core.LoadState(damaged));
        EXPECT_EQ(core.StateError(), "The save state's IDE part is damaged.");
        EXPECT_TRUE(core.SaveState() == before) << "the refused load changed the machine";
        EXPECT_EQ(ReadFile(path), ReadFile(kept)) << "the refused load changed the image";
    }
    {
        SCOPED_TRACE("over the image as it was");
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(start(core));
        core.RunFrames(20);
        ASSERT_TRUE(core.LoadState(state)) << core.StateError();
        const std::string again = finish(core);
        EXPECT_TRUE(HasLine(again, "drive test: wrote 3000")) << again;
        EXPECT_TRUE(HasLine(again, "drive test: DH1 entry Second")) << again;
        EXPECT_EQ(ReadFile(path), written) << "the resumed run left other blocks than the first";
    }
    {
        SCOPED_TRACE("a state without the drive's part");
        const uint32_t format = static_cast<uint32_t>(state[12]) << 24 | state[13] << 16 | state[14] << 8 | state[15];
        const std::vector<uint8_t> former = vsl::testing::StateWithoutChunk(state, "VIDE", format);
        ASSERT_FALSE(former.empty());
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(start(core));
        core.RunFrames(20);
        EXPECT_TRUE(core.LoadState(former)) << core.StateError();
        core.RunFrames(20);
    }
}

TEST_F(HardDriveTest, ReadOnlyImageRefusesTheWriteAndStaysUnchanged)
{
    const std::vector<uint8_t> original = MakeVolume();
    const fs::path image = folder_ / "work.hdf";
    ASSERT_TRUE(vsl::testing::WriteImage(image.string(), original));

    const std::string serial = Boot("hardfile2=ro,DH0:\"" + image.string() + "\",32,1,2,512,0,,uae0\n");
    EXPECT_TRUE(HasLine(serial, "drive test: entry drivetest")) << serial;
    EXPECT_TRUE(HasLine(serial, "drive test: open failed 214")) << serial;
    EXPECT_EQ(ReadFile(image), original) << "the read-only image changed";
}

// A compressed image (gzip packed it, not our code) mounted through the launch service: the machine
// reads the image it unpacks to. Read-only, the guest's write is refused and the file stays as it was;
// asked for writes, the guest's file is packed back into it when the drives leave the machine, and
// gunzip and unadf find it there.
TEST_F(HardDriveTest, ACompressedImageIsReadAsTheImageItUnpacksToAndTakesTheWritesOnlyWhenAsked)
{
    const std::vector<uint8_t> original = MakeVolume();
    const fs::path image = folder_ / "work.hdf", packed = folder_ / "work.hdz";
    ASSERT_TRUE(vsl::testing::WriteImage(image.string(), original));
    CommandOutput("gzip -9 -n -c '" + image.string() + "' > '" + packed.string() + "'");
    fs::remove(image);
    const std::vector<uint8_t> before = ReadFile(packed);
    ASSERT_GT(before.size(), 18u) << "gzip made nothing";

    vsl::core::EmulatorLaunchProfile profile;
    profile.modelId = "A500";
    vsl::core::HostDirectoryMount& dh0 = profile.mounts[0];
    dh0.backingType = vsl::core::HostMountBacking::Hardfile;
    dh0.enabled = true;
    dh0.hardfilePath = packed;
    dh0.readOnly = true;
    dh0.bootPriority = 0;
    fs::create_directories(folder_ / "launch");
    vsl::core::HostMountService service;
    const auto boot = [&](const std::function<bool()>& settled) {
        fs::path config;
        std::string error;
        EXPECT_TRUE(service.PrepareLaunch(profile, folder_ / "launch", config, error, nullptr)) << error;
        std::ifstream text(config);
        return Boot(std::string(std::istreambuf_iterator<char>(text), {}), settled);
    };
    // gunzip and unadf, not our code, read the compressed file.
    const auto listing = [&] {
        const fs::path unpacked = folder_ / "check.hdf";
        CommandOutput("gunzip -c '" + packed.string() + "' > '" + unpacked.string() + "'");
        return CommandOutput("unadf -l '" + unpacked.string() + "' 2>&1");
    };
    const std::string serial = boot({});
    EXPECT_TRUE(HasLine(serial, "drive test: entry drivetest")) << serial;
    EXPECT_TRUE(HasLine(serial, ExpectedDivision())) << serial;
    EXPECT_TRUE(HasLine(serial, "drive test: open failed 214")) << serial;
    std::string error;
    EXPECT_TRUE(service.WritePackedImagesBack(error)) << error;
    EXPECT_EQ(ReadFile(packed), before) << "the read-only compressed image changed";
    EXPECT_NE(listing().find("drivetest"), std::string::npos);

    dh0.readOnly = false;
    const auto written = [this]() {
        const fs::path unpacked = UnpackedIn(folder_ / "launch");
        vsl::core::AdfHandler handler;
        const uint32_t made = !unpacked.empty() && handler.Mount(unpacked.string()) ? handler.FindFile(0, "Made") : 0;
        return made != 0 && handler.ReadFileContent(made).size() == 3000;
    };
    const std::string wrote = boot(written);
    EXPECT_TRUE(HasLine(wrote, "drive test: wrote 3000")) << wrote;
    EXPECT_EQ(ReadFile(packed), before) << "the compressed image changed while the machine had it";
    service.ClearEffective();
    const std::string after = listing();
    EXPECT_NE(after.find("Made"), std::string::npos) << after;
    EXPECT_NE(after.find("3000"), std::string::npos) << after;
    EXPECT_NE(after.find("drivetest"), std::string::npos) << after;
}

// A compressed image that is damaged, or unpacks to less than an image, is refused before the machine
// starts, with the reason; the drive's state says it failed, never that it is in the machine.
TEST_F(HardDriveTest, ACompressedImageThatUnpacksToNoImageIsRefusedWithTheReason)
{
    const std::vector<uint8_t> original = MakeVolume();
    const fs::path image = folder_ / "work.hdf", tiny = folder_ / "tiny.hdf";
    ASSERT_TRUE(vsl::testing::WriteImage(image.string(), original));
    ASSERT_TRUE(vsl::testing::WriteImage(tiny.string(), std::vector<uint8_t>(1000, 0x44)));
    CommandOutput("gzip -9 -n -c '" + image.string() + "' | head -c 600 > '" + (folder_ / "cut.hdz").string() + "'");
    CommandOutput("gzip -9 -n -c '" + tiny.string() + "' > '" + (folder_ / "tiny.hdz").string() + "'");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"cut.hdz", "DH1: the compressed hard-disk image cut.hdz is damaged"},
                 {"tiny.hdz", "DH1: tiny.hdz unpacks to 1000 bytes, which is no hard-disk image"}};
    fs::create_directories(folder_ / "launch");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vsl::core::EmulatorLaunchProfile profile;
        profile.modelId = "A500";
        vsl::core::HostDirectoryMount& dh1 = profile.mounts[1];
        dh1.backingType = vsl::core::HostMountBacking::Hardfile;
        dh1.device = vsl::core::HostMountDevice::DH1;
        dh1.enabled = true;
        dh1.hardfilePath = folder_ / c.name;
        dh1.readOnly = true;
        vsl::core::HostMountService service;
        service.configuredMounts = profile.mounts;
        const std::vector<uint8_t> before = ReadFile(folder_ / c.name);
        fs::path config;
        std::string error;
        EXPECT_FALSE(service.PrepareLaunch(profile, folder_ / "launch", config, error, nullptr));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(service.GetRuntimeState(vsl::core::HostMountDevice::DH1), vsl::core::HostMountRuntimeState::Failed);
        EXPECT_EQ(UnpackedIn(folder_ / "launch"), fs::path());
        EXPECT_EQ(ReadFile(folder_ / c.name), before);
    }
}

TEST_F(HardDriveTest, HostFolderBootsListsAndTakesTheGuestsFile)
{
    const fs::path dh0 = folder_ / "dh0";
    fs::create_directories(dh0 / "S");
    ASSERT_TRUE(WriteText(dh0 / "S" / "startup-sequence", kStartup));
    ASSERT_TRUE(vsl::testing::WriteImage((dh0 / "drivetest").string(), program_));
    ASSERT_TRUE(WriteText(dh0 / "Readme", "host text\n"));

    const std::string serial = Boot("filesystem2=rw,DH0:Work:\"" + dh0.string() + "\",0\n",
                                    [&dh0]() { return ReadFile(dh0 / "Made").size() == 3000; });
    for (const char* name : {"S", "Readme", "drivetest"}) {
        EXPECT_TRUE(HasLine(serial, std::string("drive test: entry ") + name)) << name << "\n" << serial;
    }
    EXPECT_TRUE(HasLine(serial, "drive test: wrote 3000")) << serial;
    EXPECT_EQ(ReadFile(dh0 / "Made"), ExpectedMade());
}

// A host folder on DH1 that nothing asks for is mounted by the guest at boot: its volume is in the
// guest's DOS list before the program touches a drive, the guest lists the folder, and the core says
// the guest mounted it although no byte of it was read (listing a folder reads none).
TEST_F(HardDriveTest, AHostFolderOnDh1IsMountedByTheGuestAtBoot)
{
    const fs::path dh0 = folder_ / "dh0";
    const fs::path dh1 = folder_ / "dh1";
    fs::create_directories(dh0 / "S");
    fs::create_directories(dh1);
    ASSERT_TRUE(WriteText(dh0 / "S" / "startup-sequence", kStartup));
    ASSERT_TRUE(vsl::testing::WriteImage((dh0 / "drivetest").string(), program_));
    ASSERT_TRUE(WriteText(dh1 / "Second", "second drive\n"));

    using Activity = int (*)(vsl::builtin::HardDriveActivity*, int);
    std::vector<vsl::builtin::HardDriveActivity> drives(4);
    int count = -1;
    const std::string serial = Boot(
        "filesystem2=rw,DH0:Work:\"" + dh0.string() + "\",0\nfilesystem2=rw,DH1:Spare:\"" + dh1.string() + "\",-10\n",
        [&dh0]() { return ReadFile(dh0 / "Made").size() == 3000; },
        [&](HeadlessCore& core) {
            const auto activity = core.Get<Activity>("vsl_get_hard_drive_activity");
            ASSERT_NE(activity, nullptr);
            count = activity(drives.data(), static_cast<int>(drives.size()));
        });
    EXPECT_TRUE(HasLine(serial, "drive test: volume Spare")) << serial;
    EXPECT_TRUE(HasLine(serial, "drive test: volume Work")) << serial;
    EXPECT_TRUE(HasLine(serial, "drive test: DH1 entry Second")) << serial;
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(drives[1].device, "DH1");
    EXPECT_EQ(drives[1].flags, vsl::builtin::kHardDriveFolder | vsl::builtin::kHardDriveMounted);
    EXPECT_EQ(drives[1].bytesRead, 0u);
    EXPECT_EQ(drives[1].bytesWritten, 0u);
    EXPECT_EQ(drives[0].flags, vsl::builtin::kHardDriveFolder | vsl::builtin::kHardDriveMounted);
}

TEST_F(HardDriveTest, ReadOnlyHostFolderRefusesTheWrite)
{
    const fs::path dh0 = folder_ / "dh0";
    fs::create_directories(dh0 / "S");
    ASSERT_TRUE(WriteText(dh0 / "S" / "startup-sequence", kStartup));
    ASSERT_TRUE(vsl::testing::WriteImage((dh0 / "drivetest").string(), program_));

    // The core counts the refusal, so that the program can tell the user; nothing was written.
    using Activity = int (*)(vsl::builtin::HardDriveActivity*, int);
    std::vector<vsl::builtin::HardDriveActivity> drives(4);
    int count = -1;
    const std::string serial =
        Boot("filesystem2=ro,DH0:Work:\"" + dh0.string() + "\",0\n", {}, [&](HeadlessCore& core) {
            const auto activity = core.Get<Activity>("vsl_get_hard_drive_activity");
            ASSERT_NE(activity, nullptr);
            count = activity(drives.data(), static_cast<int>(drives.size()));
        });
    EXPECT_TRUE(HasLine(serial, "drive test: open failed 214")) << serial;
    ASSERT_EQ(count, 1);
    EXPECT_GE(drives[0].refusedChanges, 1u);
    EXPECT_EQ(drives[0].bytesWritten, 0u);
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dh0)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"S", "drivetest", "startup-sequence"}));
}

// Runs frames until the serial output holds `text` (at most `frames`); the serial output.
std::string RunUntil(HeadlessCore& core, const std::string& text, int frames)
{
    std::string serial;
    for (int frame = 0; frame < frames && serial.find(text) == std::string::npos; ++frame) {
        core.RunFrames(1);
        serial += core.DrainSerial();
    }
    return serial;
}

// Save states of a machine with a host folder on DH0. The state is taken while drivetest lists DH0 (the
// guest holds a lock on the folder); whatever the machine did in between (a hard reset, a new start
// of the same configuration), the load takes it back to that moment with its board and the handler's
// locks, and the program goes on to the end: the same serial lines as after the save, and the file in
// the folder again.
TEST_F(HardDriveTest, AStateWithAHostFolderResumesAfterAResetOrANewStart)
{
    const fs::path dh0 = folder_ / "dh0";
    fs::create_directories(dh0 / "S");
    ASSERT_TRUE(WriteText(dh0 / "S" / "startup-sequence", kStartup));
    ASSERT_TRUE(vsl::testing::WriteImage((dh0 / "drivetest").string(), program_));
    const fs::path config = folder_ / "launch.uae";
    ASSERT_TRUE(WriteText(config, "filesystem2=rw,DH0:Work:\"" + dh0.string() + "\",0\n"));

    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start(config.string()));
    const std::string boot = RunUntil(core, "drive test: entry", 5000);
    ASSERT_NE(boot.find("drive test: entry"), std::string::npos) << boot;
    const std::vector<uint8_t> state = core.SaveState();
    ASSERT_FALSE(state.empty());
    const std::string first = RunUntil(core, "drive test: done", 2000);
    ASSERT_TRUE(HasLine(first, "drive test: wrote 3000")) << first;
    core.RunFrames(50);

    struct Road {
        const char* name;
        std::function<void()> before;
    };
    const Road roads[] = {
        {"hard reset", [&] { core.Get<void (*)()>("retro_reset")(); }},
        {"new start of the same configuration",
         [&] {
             core.Get<void (*)()>("retro_unload_game")();
             retro_game_info info{};
             const std::string path = config.string();
             info.path = path.c_str();
             ASSERT_TRUE(core.Get<bool (*)(const retro_game_info*)>("retro_load_game")(&info));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        road.before();
        core.RunFrames(30);
        core.DrainSerial();
        fs::remove(dh0 / "Made");
        ASSERT_TRUE(core.LoadState(state)) << core.StateError();
        const std::string again = RunUntil(core, "drive test: done", 2000);
        EXPECT_EQ(again, first) << "the serial port after the load showed:\n" << again;
        for (int frame = 0; frame < 500 && ReadFile(dh0 / "Made").size() != 3000; frame += 25) core.RunFrames(25);
        EXPECT_EQ(ReadFile(dh0 / "Made"), ExpectedMade());
    }
}

// A state loads only into a machine with the drives it was made with: each other machine refuses it
// with a sentence naming both sides, and stays exactly as it was. Only a load of a state from another
// run (a scenario's seed) takes the folder at another place, and the guest goes on there.
TEST_F(HardDriveTest, AStateForOtherHardDrivesIsRefusedAndChangesNothing)
{
    const fs::path dh0 = folder_ / "dh0";
    const fs::path other = folder_ / "other";
    fs::create_directories(dh0 / "S");
    fs::create_directories(other);
    ASSERT_TRUE(WriteText(dh0 / "S" / "startup-sequence", kStartup));
    ASSERT_TRUE(vsl::testing::WriteImage((dh0 / "drivetest").string(), program_));
    const std::string withDh0 = "filesystem2=rw,DH0:Work:\"" + dh0.string() + "\",0\n";
    const auto state = [&](const std::string& configuration) {
        const fs::path config = folder_ / "state.uae";
        EXPECT_TRUE(WriteText(config, configuration));
        HeadlessCore core(kCorePath);
        EXPECT_TRUE(core.Start(config.string()));
        core.RunFrames(200);
        return core.SaveState();
    };
    const std::vector<uint8_t> dh0State = state(withDh0);
    const std::vector<uint8_t> noDrives = state("floppy0=\n");
    ASSERT_FALSE(dh0State.empty());
    ASSERT_FALSE(noDrives.empty());

    struct Case {
        const char* name;
        std::string machine;  // the configuration the loading machine starts with
        const std::vector<uint8_t>* state;
        std::vector<std::string> sentence;
    };
    const Case cases[] = {
        {"DH0 into no drives",
         "floppy0=\n",
         &dh0State,
         {"made with DH0 (host folder " + dh0.string() + ", read-write, boot priority 0)",
          "this machine has no hard drives"}},
        {"no drives into DH0", withDh0, &noDrives, {"made with no hard drives", "this machine has DH0 (host folder"}},
        {"DH0 into DH0 of another folder",
         "filesystem2=rw,DH0:Work:\"" + other.string() + "\",0\n",
         &dh0State,
         {"this machine has DH0 (host folder " + other.string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path config = folder_ / "machine.uae";
        ASSERT_TRUE(WriteText(config, c.machine));
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(core.Start(config.string()));
        core.RunFrames(20);
        const std::vector<uint8_t> before = core.SaveState();
        EXPECT_FALSE(core.LoadState(*c.state));
        for (const std::string& part : c.sentence)
            EXPECT_NE(core.StateError().find(part), std::string::npos) << core.StateError();
        EXPECT_TRUE(core.SaveState() == before) << "a refused state changed the machine";
    }

    // A state from another run (a scenario's seed) may find its folder elsewhere: loaded so, it goes on
    // over another folder holding the same files, which a plain load refuses.
    fs::copy(dh0, other, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path config = folder_ / "machine.uae";
    ASSERT_TRUE(WriteText(config, "filesystem2=rw,DH0:Work:\"" + other.string() + "\",0\n"));
    HeadlessCore core(kCorePath);
    ASSERT_TRUE(core.Start(config.string()));
    core.RunFrames(20);
    EXPECT_FALSE(core.LoadState(dh0State)) << "a plain load takes the folder's place as part of the drive";
    const auto movedLoad = core.Get<bool (*)(const void*, size_t)>("vsl_unserialize_moved_folders");
    ASSERT_NE(movedLoad, nullptr);
    EXPECT_TRUE(movedLoad(dh0State.data(), dh0State.size())) << core.StateError();
    // The guest goes on from the state: its program runs and lists the other folder.
    std::string serial;
    for (int frame = 0; frame < 5000 && serial.find("drive test: done") == std::string::npos; ++frame) {
        core.RunFrames(1);
        serial += core.DrainSerial();
    }
    EXPECT_TRUE(HasLine(serial, "drive test: entry drivetest")) << serial;
    EXPECT_TRUE(fs::exists(other / "Made"));
}

// Whether the guest may write is the drive's answer now, not a part of the state: a state saved over
// a writable DH0 before the guest wrote loads into a machine with the same folder read-only, the
// guest goes on, and its write gets the write-protect error (AmigaDOS error 214),
// leaving the folder without the file; the same state over the writable folder writes it.
TEST_F(HardDriveTest, AStateOfAWritableFolderGoesOnOverTheSameFolderReadOnlyAndItsWriteIsRefused)
{
    const fs::path dh0 = folder_ / "dh0";
    fs::create_directories(dh0 / "S");
    ASSERT_TRUE(WriteText(dh0 / "S" / "startup-sequence", kStartup));
    ASSERT_TRUE(vsl::testing::WriteImage((dh0 / "drivetest").string(), program_));
    const fs::path config = folder_ / "state.uae";
    ASSERT_TRUE(WriteText(config, "filesystem2=rw,DH0:Work:\"" + dh0.string() + "\",0\n"));
    std::vector<uint8_t> state;
    {
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(core.Start(config.string()));
        // Saved once the program named the volumes, before it wrote anything.
        std::string serial;
        for (int frame = 0; frame < 5000 && serial.find("drive test: volume") == std::string::npos; ++frame) {
            core.RunFrames(1);
            serial += core.DrainSerial();
        }
        ASSERT_NE(serial.find("drive test: volume"), std::string::npos) << serial;
        ASSERT_FALSE(fs::exists(dh0 / "Made"));
        state = core.SaveState();
        ASSERT_FALSE(state.empty());
    }
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "read-write");
        fs::remove(dh0 / "Made");
        const fs::path machine = folder_ / "machine.uae";
        ASSERT_TRUE(WriteText(machine, std::string("filesystem2=") + (readOnly ? "ro" : "rw") + ",DH0:Work:\"" +
                                           dh0.string() + "\",0\n"));
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(core.Start(machine.string()));
        core.RunFrames(20);
        (void)core.DrainSerial();
        ASSERT_TRUE(core.LoadState(state)) << core.StateError();
        std::string serial;
        for (int frame = 0; frame < 5000 && serial.find("drive test: done") == std::string::npos; ++frame) {
            core.RunFrames(1);
            serial += core.DrainSerial();
        }
        EXPECT_EQ(serial.find("drive test: volume"), std::string::npos) << "the machine booted again:\n" << serial;
        EXPECT_EQ(HasLine(serial, "drive test: open failed 214"), readOnly) << serial;
        EXPECT_EQ(HasLine(serial, "drive test: wrote 3000"), !readOnly) << serial;
        if (readOnly) {
            EXPECT_FALSE(fs::exists(dh0 / "Made"));
        }
    }
}

// Inverts one byte of a file where it lies, as a program that opened the image would change it: the
// running machine's open file sees the change.
bool InvertByte(const fs::path& path, uint64_t offset)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    char byte = 0;
    file.seekg(static_cast<std::streamoff>(offset));
    file.get(byte);
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(~byte));
    return static_cast<bool>(file.flush());
}

// A state holds each hard-disk image's identity. Taken while drivetest lists DH0, it is refused by the
// running machine once another program changed one byte of the image, once the guest itself wrote
// the image after the save, and by a new start over the image as it is then: each refusal says why
// and leaves the image byte for byte and the machine as they were. With the byte put back (the
// file's times are new, its contents the saved ones) the same state loads and the program goes on to
// write its file, which unadf lists.
TEST_F(HardDriveTest, AStateIsRefusedOverAHardDiskImageThatChangedSinceTheSave)
{
    const fs::path image = folder_ / "work.hdf";
    ASSERT_TRUE(vsl::testing::WriteImage(image.string(), MakeVolume()));
    const fs::path config = folder_ / "launch.uae";
    ASSERT_TRUE(WriteText(config, "hardfile2=rw,DH0:\"" + image.string() + "\",0,0,0,512,0,,uae0\n"));
    constexpr uint64_t kUnusedByte = kImageBytes - 1;  // in the volume's last block, which no file uses
    const std::string changed = "has changed since the state was saved (its contents differ)";

    const auto refused = [&](HeadlessCore& machine, const std::vector<uint8_t>& state) {
        const std::vector<uint8_t> bytes = ReadFile(image);
        const std::vector<uint8_t> before = machine.SaveState();
        EXPECT_FALSE(machine.LoadState(state));
        for (const std::string& part : {changed, "hard-disk image " + image.string() + " on DH0"})
            EXPECT_NE(machine.StateError().find(part), std::string::npos) << machine.StateError();
        EXPECT_TRUE(ReadFile(image) == bytes) << "the refused load changed the image";
        EXPECT_TRUE(machine.SaveState() == before) << "a refused state changed the machine";
    };
    std::vector<uint8_t> state;
    {
        // One machine at a time: the core library holds one.
        HeadlessCore core(kCorePath);
        ASSERT_TRUE(core.Start(config.string()));
        const std::string boot = RunUntil(core, "drive test: entry", 5000);
        ASSERT_NE(boot.find("drive test: entry"), std::string::npos) << boot;
        state = core.SaveState();
        ASSERT_FALSE(state.empty());
        {
            SCOPED_TRACE("one byte changed by another program");
            ASSERT_TRUE(InvertByte(image, kUnusedByte));
            refused(core, state);
        }
        {
            SCOPED_TRACE("the byte put back");
            ASSERT_TRUE(InvertByte(image, kUnusedByte));
            ASSERT_TRUE(core.LoadState(state)) << core.StateError();
            const std::string serial = RunUntil(core, "drive test: done", 2000);
            EXPECT_TRUE(HasLine(serial, "drive test: wrote 3000")) << serial;
            const auto written = [&image] {
                vsl::core::AdfHandler handler;
                const uint32_t made = handler.Mount(image.string()) ? handler.FindFile(0, "Made") : 0;
                return made != 0 && handler.ReadFileContent(made).size() == 3000;
            };
            for (int frame = 0; frame < 2000 && !written(); frame += 25) core.RunFrames(25);
            ASSERT_TRUE(written()) << "the guest's file did not reach the image";
            const std::string listing = CommandOutput("unadf -l '" + image.string() + "' 2>&1");
            EXPECT_NE(listing.find("Made"), std::string::npos) << listing;
        }
        {
            SCOPED_TRACE("the guest wrote the image after the save");
            refused(core, state);
        }
    }
    SCOPED_TRACE("a new start over the image as the guest left it");
    HeadlessCore fresh(kCorePath);
    ASSERT_TRUE(fresh.Start(config.string()));
    fresh.RunFrames(20);
    refused(fresh, state);
}

// States of the former format keep loading where they can: into a machine without hard drives. A
// machine with drives refuses them, since they cannot say what the board held.
TEST_F(HardDriveTest, AStateOfTheFormerFormatLoadsOnlyIntoAMachineWithoutHardDrives)
{
    const fs::path dh0 = folder_ / "dh0";
    fs::create_directories(dh0 / "S");
    ASSERT_TRUE(WriteText(dh0 / "S" / "startup-sequence", kStartup));
    const fs::path config = folder_ / "dh0.uae";
    ASSERT_TRUE(WriteText(config, "filesystem2=rw,DH0:Work:\"" + dh0.string() + "\",0\n"));

    std::vector<uint8_t> former;
    {
        HeadlessCore plain(kCorePath);
        ASSERT_TRUE(plain.Start());
        plain.RunFrames(100);
        const std::vector<uint8_t> current = plain.SaveState();
        former = vsl::testing::StateWithoutChunk(current, "VHDB", 1);
        ASSERT_LT(former.size(), current.size());
        plain.RunFrames(1);
        const uint64_t next = plain.Picture().Hash();
        plain.RunFrames(20);
        ASSERT_TRUE(plain.LoadState(former)) << plain.StateError();
        plain.RunFrames(1);
        EXPECT_EQ(plain.Picture().Hash(), next);
    }

    HeadlessCore withDrive(kCorePath);
    ASSERT_TRUE(withDrive.Start(config.string()));
    withDrive.RunFrames(20);
    const std::vector<uint8_t> before = withDrive.SaveState();
    EXPECT_FALSE(withDrive.LoadState(former));
    EXPECT_NE(withDrive.StateError().find("did not hold the hard-drive board"), std::string::npos)
        << withDrive.StateError();
    EXPECT_TRUE(withDrive.SaveState() == before);
}

}  // namespace
