// A disc through the frontend, as the CD Drive window's "Restart with Disc" starts it: the disc chosen
// for the next power-on goes into the launch profile, the generated configuration's "scsi=true" and
// "cdimage0=" lines fit the built-in core's machine with CD0, and the frontend's CD calls reach the
// drive. The disc (made by genisoimage) has an S/startup-sequence that runs cdlist
// (tests/amigacore/disk_programs): the machine boots from it with no floppy and no hard drive and the
// guest's listing is the disc's own files. While it runs, a file that is no disc is refused with the
// disc left in, Eject empties the drive and another disc goes in (a Rock Ridge disc with the warning
// that the AROS ROM's CD file system cannot read it), and a hard reset keeps the drive with the disc
// chosen since the launch. (What the guest sees of an eject
// and an insert is amigacore's CdDriveTest, on a machine that booted from DH0: AROS does not survive
// losing the disc it booted from and still reads its startup-sequence from.)
//
// Bounded: each wait gets at most 7500 emulated frames (150 s); the machine needs about 300.

#include "app/services/Logger.h"
#include "core/disk/import/PrivateTempDir.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/CdDiscs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

TEST(EmulatorCdDriveTest, ADiscChosenBeforePowerOnBootsTheBuiltInCoreAndTakesTheFrontendsCalls)
{
    const fs::path program = fs::path(VSL_DISK_PROGRAMS) / "cdlist";
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") || !fs::exists(program)) {
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    }
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path work = *privateFolder / ("cd_drive_" + std::to_string(::getpid()));
    fs::remove_all(work);
    vsl::testing::DiscTree tree = vsl::testing::StandardTree();
    tree["S/startup-sequence"] = "CD0:cdlist\n";
    std::ifstream in(program, std::ios::binary);
    tree["cdlist"] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_TRUE(vsl::testing::WriteTree(work / "tree", tree));
    ASSERT_TRUE(vsl::testing::MakeIso(work / "tree", "TESTCD", work / "boot.iso", error)) << error;
    ASSERT_TRUE(vsl::testing::WriteTree(work / "other", {{"second.txt", "another disc\n"}}));
    ASSERT_TRUE(vsl::testing::MakeIso(work / "other", "OTHERCD", work / "other.iso", error)) << error;
    ASSERT_TRUE(vsl::testing::MakeIso(work / "other", "ROCKRIDGE", work / "rock.iso", error, "-R")) << error;
    std::ofstream(work / "fake.iso", std::ios::binary) << vsl::testing::PatternBytes(4096, 5);
    std::vector<std::string> warnings;
    vsl::core::Logger::SetCallback([&](vsl::core::LogLevel level, const std::string& text) {
        if (level == vsl::core::LogLevel::Warning && text.find("CD0:") != std::string::npos) warnings.push_back(text);
    });

    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    ASSERT_TRUE(emulator->HasCdSupport()) << "the built-in core offers the CD exports";
    EXPECT_FALSE(emulator->HasCdDrive()) << "no machine runs yet";
    std::string serial;
    emulator->SetOnSerialLine([&](const std::string& line) { serial += line + "\n"; });
    emulator->SetCdImagePath(work / "boot.iso");
    ASSERT_TRUE(emulator->StartHostMountProfile(emulator->CreateLaunchProfile(std::nullopt), error)) << error;
    EXPECT_TRUE(emulator->HasCdDrive());
    EXPECT_EQ(emulator->GetCdImage(), (work / "boot.iso").string());

    const auto runUntil = [&](const std::string& text, bool* lampLit = nullptr) {
        for (int frame = 0; frame < 7500 && serial.find(text) == std::string::npos; ++frame) {
            emulator->StepOneFrame(false);
            if (lampLit && emulator->GetCdLed()) *lampLit = true;
        }
        return serial.find(text) != std::string::npos;
    };
    bool lampLit = false;
    ASSERT_TRUE(runUntil("cd list: listed", &lampLit)) << serial;
    EXPECT_NE(serial.find("cd list: volume TESTCD"), std::string::npos) << serial;
    EXPECT_EQ(vsl::testing::Joined(vsl::testing::ListingLines(serial)),
              vsl::testing::Joined(vsl::testing::ExpectedListing(tree)));
    EXPECT_TRUE(lampLit) << "the CD lamp never lit while the guest read the disc";

    EXPECT_FALSE(emulator->InsertCd((work / "fake.iso").string())) << "a file that is no disc is refused";
    EXPECT_EQ(emulator->GetCdImage(), (work / "boot.iso").string()) << "and the disc stays in";
    emulator->EjectCd();
    EXPECT_EQ(emulator->GetCdImage(), "");
    EXPECT_TRUE(emulator->HasCdDrive()) << "ejecting keeps the drive";
    ASSERT_TRUE(emulator->InsertCd((work / "other.iso").string()));
    EXPECT_EQ(emulator->GetCdImage(), (work / "other.iso").string());
    // A Rock Ridge disc goes in, with a warning that the AROS ROM's CD file system cannot read it;
    // the plain ISO 9660 discs before it gave none.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_TRUE(emulator->InsertCd((work / "rock.iso").string()));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("rock.iso has Rock Ridge (System Use) entries"), std::string::npos) << warnings[0];
    ASSERT_TRUE(emulator->InsertCd((work / "other.iso").string()));

    // A hard reset starts the launch again: the machine keeps its CD drive and the disc chosen since.
    emulator->SetCdImagePath(work / "other.iso");
    emulator->HardReset();
    EXPECT_TRUE(emulator->HasCdDrive());
    EXPECT_EQ(emulator->GetCdImage(), (work / "other.iso").string());
    emulator->SetCdImagePath({});
    emulator->HardReset();
    EXPECT_TRUE(emulator->HasCdDrive());
    EXPECT_EQ(emulator->GetCdImage(), "") << "an ejected disc stays out over a hard reset";
    emulator.reset();
    vsl::core::Logger::SetCallback({});
    fs::remove_all(work);
}

}  // namespace
