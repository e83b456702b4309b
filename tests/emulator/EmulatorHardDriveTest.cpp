// A launch with a hard drive through the frontend, as the application makes it: the launch profile
// becomes "launch.uae" (the checks and the generated lines of the launch configuration), written in a
// private folder, and the frontend starts the built-in core from it. The host folder on DH0 boots
// without a floppy, its startup-sequence runs drivetest (tests/amigacore/disk_programs), the file the
// guest writes appears in the folder, and DH0's lamp shows the reading and writing. A hard reset starts
// from the same configuration again.
//
// Bounded: each boot gets at most 5000 emulated frames (100 s); the machine needs about 100.

#include "core/disk/import/PrivateTempDir.h"
#include "core/launch/HostMountService.h"
#include "core/launch/UaeConfigBuilder.h"
#include "emulator/AmigaEmulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EmulatorHardDriveTest, HostFolderOnDh0BootsFromTheGeneratedConfigurationAndLightsItsLamp)
{
    const fs::path program = fs::path(VSL_DISK_PROGRAMS) / "drivetest";
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") || !fs::exists(program)) {
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    }
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path work = *privateFolder / ("hard_drive_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "dh0" / "S");
    std::ofstream(work / "dh0" / "S" / "startup-sequence") << "DH0:drivetest\n";
    fs::copy_file(program, work / "dh0" / "drivetest");

    vsl::core::EmulatorLaunchProfile profile;
    profile.modelId = "A500";
    vsl::core::HostDirectoryMount& dh0 = profile.mounts[0];
    dh0.enabled = true;
    dh0.path = work / "dh0";
    dh0.volumeLabel = "DH0";
    dh0.readOnly = false;
    dh0.bootPriority = 0;
    const std::optional<std::string> text = vsl::core::UaeConfigBuilder::Build(profile, error);
    ASSERT_TRUE(text) << error;
    const fs::path configuration = work / "launch.uae";
    ASSERT_TRUE(vsl::core::UaeConfigBuilder::WriteAtomic(configuration, *text, error)) << error;

    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    ASSERT_TRUE(emulator->StartFromConfiguration(configuration));
    EXPECT_EQ(emulator->GetLaunchConfiguration(), configuration.string());

    const auto runUntilWritten = [&](bool& read, bool& wrote) {
        for (int frame = 0; frame < 5000 && ReadAll(work / "dh0" / "Made").size() < 3000; ++frame) {
            emulator->StepOneFrame(false);
            for (const vsl::AmigaEmulator::HardDriveLamp& lamp : emulator->PollHardDriveLamps()) {
                EXPECT_EQ(lamp.device, "DH0");
                EXPECT_TRUE(lamp.folder);
                read = read || lamp.reading;
                wrote = wrote || lamp.writing;
            }
        }
    };
    bool read = false, wrote = false;
    runUntilWritten(read, wrote);
    const std::string made = ReadAll(work / "dh0" / "Made");
    ASSERT_EQ(made.size(), 3000u) << "the guest's file did not appear in the host folder";
    for (size_t i = 0; i < made.size(); ++i) ASSERT_EQ(static_cast<uint8_t>(made[i]), static_cast<uint8_t>(i * 5 + 1));
    EXPECT_TRUE(read) << "DH0's lamp never showed a read";
    EXPECT_TRUE(wrote) << "DH0's lamp never showed a write";

    // A cold restart boots from the same configuration: the program writes its file again.
    fs::remove(work / "dh0" / "Made");
    emulator->HardReset();
    read = wrote = false;
    runUntilWritten(read, wrote);
    EXPECT_EQ(ReadAll(work / "dh0" / "Made").size(), 3000u) << "the restart did not boot from DH0";
    emulator.reset();
    fs::remove_all(work);
}

// The saved drive through the frontend's own launch: the service writes launch.uae into the object's
// private workspace, the machine boots from it, the guest's use of DH0 confirms the drive and counts
// its bytes, and a start without drives ends the drive's run. A launch that cannot be prepared leaves
// the machine as it was and marks the drive failed.
TEST(EmulatorHardDriveTest, SavedDriveStartsThroughTheServiceAndTheGuestsUseConfirmsIt)
{
    const fs::path program = fs::path(VSL_DISK_PROGRAMS) / "drivetest";
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") || !fs::exists(program)) {
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    }
    using vsl::core::HostMountDevice;
    using State = vsl::core::HostMountRuntimeState;
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path work = *privateFolder / ("service_drive_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "dh0" / "S");
    std::ofstream(work / "dh0" / "S" / "startup-sequence") << "DH0:drivetest\n";
    fs::copy_file(program, work / "dh0" / "drivetest");

    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    EXPECT_FALSE(emulator->StartHostMountProfile(emulator->CreateLaunchProfile(std::nullopt), error));
    EXPECT_EQ(error, "PuAE core is not loaded");
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));

    vsl::core::HostMountService& mounts = emulator->HostMounts();
    vsl::core::HostDirectoryMount dh0 = mounts.configuredMounts[0];
    dh0.enabled = true;
    dh0.path = work / "missing";
    dh0.readOnly = false;
    dh0.bootPriority = 0;
    mounts.SetConfiguredMount(HostMountDevice::DH0, dh0);
    EXPECT_FALSE(emulator->StartHostMountProfile(emulator->CreateLaunchProfile(std::nullopt), error));
    EXPECT_EQ(error, "DH0: host path is missing or is not a directory");
    EXPECT_EQ(mounts.GetRuntimeState(HostMountDevice::DH0), State::Failed);
    EXPECT_FALSE(emulator->IsRunning());

    dh0.path = work / "dh0";
    mounts.SetConfiguredMount(HostMountDevice::DH0, dh0);
    ASSERT_TRUE(emulator->StartHostMountProfile(emulator->CreateLaunchProfile(std::nullopt), error)) << error;
    EXPECT_EQ(mounts.GetRuntimeState(HostMountDevice::DH0), State::EffectiveAwaitingGuest);
    const fs::path configuration = emulator->GetLaunchConfiguration();
    EXPECT_EQ(configuration.filename(), "launch.uae");
    EXPECT_EQ(configuration.parent_path().parent_path(), *privateFolder);
    struct stat folder {};
    ASSERT_EQ(::stat(configuration.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the workspace is private";

    bool lit = false;
    for (int frame = 0; frame < 5000 && ReadAll(work / "dh0" / "Made").size() < 3000; ++frame) {
        emulator->StepOneFrame(false);
        emulator->PollHostMountActivity();
        lit = lit || mounts.ConsumeActivity(HostMountDevice::DH0) == vsl::core::HostMountActivity::Write;
    }
    ASSERT_EQ(ReadAll(work / "dh0" / "Made").size(), 3000u) << "the guest's file did not appear in the host folder";
    EXPECT_EQ(mounts.GetRuntimeState(HostMountDevice::DH0), State::MountedByGuest);
    EXPECT_GE(mounts.activity[0].bytesWritten, 3000u);
    EXPECT_GT(mounts.activity[0].bytesRead, 0u);
    EXPECT_TRUE(lit) << "DH0's lamp never showed the write";
    EXPECT_FALSE(mounts.HasPendingRestart());

    // A start without the drives ends their run; the saved drive stays.
    ASSERT_TRUE(emulator->StartEmpty());
    EXPECT_EQ(mounts.GetRuntimeState(HostMountDevice::DH0), State::Configured);
    EXPECT_TRUE(mounts.HasPendingRestart());
    emulator.reset();
    fs::remove_all(work);
}

}  // namespace
