// The peer check of the CD drive: Debian's fs-uae (an independent Amiga emulator) runs its A1200 with
// the same AROS ROM pair, the disc in its CD drive (--cdrom_drive_0) and a host folder as DH0 whose
// startup-sequence runs cdlist (disk_programs/cdlist.c); our core runs the same A1200, disc and folder
// headless. Both guests' listings (every drawer, every file's size and CRC-32) must be the same lines,
// and those the host works out from the files genisoimage put on the disc, for the .iso and for a
// .cue/.bin of it; and a bootable disc boots both machines with no floppy and no hard drive.
//
// Bounded: fs-uae gets five minutes of real time for the guest to finish (it needs well under one),
// our core 7500 frames.

#include "platform/ChildProcess.h"
#include "platform/UniqueFd.h"
#include "tests/amigacore/CdDiscs.h"
#include "tests/amigacore/HeadlessCore.h"
#include "tests/amigacore/RunFolder.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/shell/PrivateXvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";
const std::string kPrograms = VSL_DISK_PROGRAMS;

bool OnPath(const std::string& program)
{
    return vsl::testing::CommandFailure("command -v " + program).empty();
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CdPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"fs-uae", "Xvfb", "genisoimage"}) {
            if (!OnPath(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
        }
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"cdlist"}); !missing.empty())
            GTEST_SKIP() << missing;
        folder_ = vsl::testing::RunFolder::Start(fs::path(VSL_BINARY_DIR) / "tests" / "cd_peer");
        tree_ = vsl::testing::StandardTree();
        ASSERT_TRUE(vsl::testing::WriteTree(folder_ / "tree", tree_));
        std::string error;
        ASSERT_TRUE(vsl::testing::MakeIso(folder_ / "tree", "TESTCD", folder_ / "test.iso", error)) << error;
        ASSERT_TRUE(vsl::testing::MakeCueBin(folder_ / "test.iso", folder_ / "test.cue"));
        const std::vector<uint8_t> program = vsl::testing::ReadFile(kPrograms + "/cdlist");
        ASSERT_FALSE(program.empty());
        fs::create_directories(folder_ / "dh0" / "S");
        std::ofstream(folder_ / "dh0" / "S" / "startup-sequence") << "DH0:cdlist\n";
        ASSERT_TRUE(vsl::testing::WriteImage((folder_ / "dh0" / "cdlist").string(), program));
    }
    void TearDown() override { vsl::testing::RunFolder::End(folder_, HasFailure()); }

    // What fs-uae's guest printed on the serial port once it said "cd list: listed"; empty with the
    // reason as a failure when it did not.
    std::string RunPeer(const fs::path& disc, bool withDh0 = true)
    {
        const fs::path run = folder_ / ("peer-" + disc.filename().string());
        fs::create_directories(run / "home");
        vsl::platform::ChildProcess server;
        std::string error;
        bool installed = true;
        const std::string number = vsl::test::StartXvfbServer(
            server, {"-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, error, installed);
        if (number.empty()) {
            ADD_FAILURE() << "Xvfb did not start: " << error;
            return {};
        }
        const fs::path serial = run / "serial.txt";
        std::ofstream(serial).close();  // fs-uae opens its serial port as a device: the file must be there
        // The runtime folder too: with a fresh home and none given, the sound library's client leaves a
        // folder of its own in the system's temporary folder at every start.
        std::vector<std::string> environment = {
            "HOME=" + (run / "home").string(), "XDG_RUNTIME_DIR=" + (run / "home").string(), "DISPLAY=:" + number,
            "SDL_AUDIODRIVER=dummy", "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")};
        std::vector<std::string> args = {"fs-uae", "--amiga_model=A1200", "--cdrom_drive_0=" + disc.string()};
        if (withDh0) args.push_back("--hard_drive_0=" + (folder_ / "dh0").string());
        args.insert(args.end(), {"--kickstart_file=" + kEmulationDir + "/aros-amiga-m68k-rom.bin",
                                 "--kickstart_ext_file=" + kEmulationDir + "/aros-amiga-m68k-ext.bin",
                                 "--serial_port=" + serial.string(), "--fullscreen=0", "--floppy_drive_0_sounds=off",
                                 "--automatic_input_grab=0"});
        vsl::platform::SpawnOptions options;
        options.environment = &environment;
        options.ownProcessGroup = true;
        vsl::platform::UniqueFd log(
            ::open((run / "fs-uae.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        options.stdoutFd = log.Get();
        options.stderrFd = log.Get();
        vsl::platform::ChildProcess peer;
        int spawnError = 0;
        if (!peer.Spawn(args, options, spawnError)) {
            ADD_FAILURE() << "fs-uae did not start: " << std::strerror(spawnError);
            return {};
        }
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            text = ReadText(serial);
            if (text.find("cd list: listed") != std::string::npos) break;
            if (peer.WaitForExitFor(200)) {
                ended = true;
                break;
            }
        }
        text = ReadText(serial);
        peer.Kill();
        peer.Reap();
        server.Kill();
        server.Reap();
        if (text.find("cd list: listed") == std::string::npos) {
            ADD_FAILURE() << (ended ? "fs-uae ended before its guest finished" : "fs-uae's guest did not finish")
                          << "; its serial port showed:\n"
                          << text << "\nits log:\n"
                          << ReadText(run / "fs-uae.log");
        }
        return text;
    }

    std::string RunOurs(const fs::path& disc, bool withDh0 = true)
    {
        const fs::path config = folder_ / "launch.uae";
        std::ofstream out(config);
        if (withDh0) out << "filesystem2=ro,DH0:Boot:\"" << (folder_ / "dh0").string() << "\",0\n";
        out << "scsi=true\ncdimage0=\"" << disc.string() << "\",\n";
        out.close();
        vsl::testing::HeadlessCore core(kEmulationDir + "/puae_libretro.so");
        core.Variables()["puae_model"] = "A1200";
        if (!core.Start(config.string())) {
            ADD_FAILURE() << "our core did not start";
            return {};
        }
        std::string serial;
        for (int frame = 0; frame < 7500 && serial.find("cd list: listed") == std::string::npos; ++frame) {
            core.RunFrames(1);
            serial += core.DrainSerial();
        }
        EXPECT_NE(serial.find("cd list: listed"), std::string::npos) << "our guest did not finish:\n" << serial;
        return serial;
    }

    fs::path folder_;
    vsl::testing::DiscTree tree_;
};

TEST_F(CdPeerTest, FsUaesA1200ListsTheSameDiscAsOurs)
{
    const std::string expected = vsl::testing::Joined(vsl::testing::ExpectedListing(tree_));
    for (const char* disc : {"test.iso", "test.cue"}) {
        SCOPED_TRACE(disc);
        const std::string theirs = vsl::testing::Joined(vsl::testing::ListingLines(RunPeer(folder_ / disc)));
        const std::string ours = vsl::testing::Joined(vsl::testing::ListingLines(RunOurs(folder_ / disc)));
        EXPECT_EQ(theirs, expected) << "fs-uae's guest against the disc's own files";
        EXPECT_EQ(ours, theirs) << "our guest against fs-uae's";
    }
}

// A disc with S/startup-sequence in the CD drive and no floppy and no hard drive: fs-uae's A1200
// boots from it, and so does ours, and both guests list the same disc. (fs-uae's own CD file system
// lists S/startup-sequence twice, once as S/Startup-Sequence; the S drawer's files are left out of
// the comparison, its line stays.)
TEST_F(CdPeerTest, FsUaesA1200BootsTheBootableDiscAsOursDoes)
{
    vsl::testing::DiscTree bootable = tree_;
    bootable["S/startup-sequence"] = "CD0:cdlist\n";
    const std::vector<uint8_t> program = vsl::testing::ReadFile(kPrograms + "/cdlist");
    bootable["cdlist"] = std::string(program.begin(), program.end());
    ASSERT_TRUE(vsl::testing::WriteTree(folder_ / "boot", bootable));
    std::string error;
    ASSERT_TRUE(vsl::testing::MakeIso(folder_ / "boot", "TESTCD", folder_ / "boot.iso", error)) << error;
    const auto withoutS = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](const std::string& line) { return line.rfind("cd list: file S/", 0) == 0; });
        return vsl::testing::Joined(lines);
    };
    const std::string theirs = withoutS(vsl::testing::ListingLines(RunPeer(folder_ / "boot.iso", false)));
    const std::string ours = withoutS(vsl::testing::ListingLines(RunOurs(folder_ / "boot.iso", false)));
    EXPECT_EQ(theirs, withoutS(vsl::testing::ExpectedListing(bootable)));
    EXPECT_EQ(ours, theirs);
    EXPECT_NE(theirs.find("cd list: file cdlist "), std::string::npos) << "fs-uae did not boot the disc";
}

}  // namespace
