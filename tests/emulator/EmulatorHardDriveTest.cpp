// A launch with a hard drive through the frontend, as the application makes it: the launch profile
// becomes "launch.uae" (the checks and the generated lines of the launch configuration), written in a
// private folder, and the frontend starts the built-in core from it. The host folder on DH0 boots
// without a floppy, its startup-sequence runs drivetest (tests/amigacore/disk_programs), the file the
// guest writes appears in the folder, and DH0's lamp shows the reading and writing. A hard reset starts
// from the same configuration again, and a state taken while the guest used DH0 resumes after one.
//
// Bounded: each boot gets at most 5000 emulated frames (100 s); the machine needs about 100.

#include "app/services/Logger.h"
#include "core/disk/import/PrivateTempDir.h"
#include "core/launch/HostMountService.h"
#include "core/launch/UaeConfigBuilder.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <tuple>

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

    // A state taken while the guest lists DH0 resumes after a cold restart: the guest goes on and
    // writes its file into the folder again. A machine started without the drive refuses it, saying
    // which drive the state was made with, and stays as it was.
    std::vector<std::string> lines;
    emulator->SetOnSerialLine([&lines](const std::string& line) { lines.push_back(line); });
    emulator->HardReset();
    const auto listing = [&lines] {
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("drive test: entry", 0) == 0; });
    };
    for (int frame = 0; frame < 5000 && !listing(); ++frame) emulator->StepOneFrame(false);
    ASSERT_TRUE(listing()) << "the guest did not list DH0 after the restart";
    const std::vector<uint8_t> state = emulator->SaveState();
    ASSERT_FALSE(state.empty());
    runUntilWritten(read, wrote);
    emulator->HardReset();
    for (int frame = 0; frame < 30; ++frame) emulator->StepOneFrame(false);
    fs::remove(work / "dh0" / "Made");
    ASSERT_TRUE(emulator->LoadState(state)) << emulator->GetLastStateError();
    runUntilWritten(read, wrote);
    const std::string again = ReadAll(work / "dh0" / "Made");
    ASSERT_EQ(again.size(), 3000u) << "the loaded machine did not go on to write its file";
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(again[i]), static_cast<uint8_t>(i * 5 + 1));

    ASSERT_TRUE(emulator->StartEmpty());
    for (int frame = 0; frame < 5; ++frame) emulator->StepOneFrame(false);
    const std::vector<uint8_t> empty = emulator->SaveState();
    EXPECT_FALSE(emulator->LoadState(state));
    EXPECT_NE(emulator->GetLastStateError().find("made with DH0 (host folder " + (work / "dh0").string()),
              std::string::npos)
        << emulator->GetLastStateError();
    EXPECT_TRUE(emulator->SaveState() == empty) << "the refused state changed the machine";
    emulator.reset();
    fs::remove_all(work);
}

// The saved drives through the frontend's own launch: the service writes launch.uae into the object's
// private workspace, the machine boots from it, the guest's use of DH0 confirms the drive and counts
// its bytes, DH1, which the guest mounts at boot and only lists (reading no byte of it), is confirmed
// as DH0 is, and a start without drives ends the drives' run. A launch that cannot be prepared
// leaves the machine as it was and marks the drive failed.
// `name`_<pid> in `parent`, made afresh, with a folder dh0 whose startup-sequence runs drivetest.
fs::path DriveTestFolder(const fs::path& parent, const std::string& name)
{
    const fs::path work = parent / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "dh0" / "S");
    std::ofstream(work / "dh0" / "S" / "startup-sequence") << "DH0:drivetest\n";
    fs::copy_file(fs::path(VSL_DISK_PROGRAMS) / "drivetest", work / "dh0" / "drivetest");
    return work;
}

TEST(EmulatorHardDriveTest, SavedDriveStartsThroughTheServiceAndTheGuestsUseConfirmsIt)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") ||
        !fs::exists(fs::path(VSL_DISK_PROGRAMS) / "drivetest")) {
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    }
    using vsl::core::HostMountDevice;
    using State = vsl::core::HostMountRuntimeState;
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path work = DriveTestFolder(*privateFolder, "service_drive");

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
    // A second folder that the guest only lists (drivetest reads no byte of it).
    fs::create_directories(work / "dh1");
    std::ofstream(work / "dh1" / "Second") << "second drive\n";
    vsl::core::HostDirectoryMount dh1 = mounts.configuredMounts[1];
    dh1.enabled = true;
    dh1.path = work / "dh1";
    dh1.volumeLabel = "Spare";
    dh1.bootPriority = -10;
    mounts.SetConfiguredMount(HostMountDevice::DH1, dh1);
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
    // The guest mounted DH1 at boot and listed it: confirmed as DH0 is, though no byte was read.
    EXPECT_EQ(mounts.GetRuntimeState(HostMountDevice::DH1), State::MountedByGuest);
    EXPECT_EQ(mounts.activity[1].bytesRead, 0u);
    EXPECT_FALSE(mounts.awaitingConfirmation);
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

// A hardfile on DH1 that the core itself leaves out (4 KiB: too small for one cylinder, so it holds
// no partition) beside a host folder on DH0 that boots: the machine starts, the guest's program on
// DH0 writes its file, and DH1's state is Failed with the core's own reason, never in the machine and
// never awaited from the guest.
TEST(EmulatorHardDriveTest, ADriveTheCoreRefusesIsFailedWithTheCoresReason)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") ||
        !fs::exists(fs::path(VSL_DISK_PROGRAMS) / "drivetest")) {
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    }
    using vsl::core::HostMountDevice;
    using State = vsl::core::HostMountRuntimeState;
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path work = DriveTestFolder(*privateFolder, "refused_drive");
    std::ofstream(work / "small.hdf", std::ios::binary) << std::string(4096, '\0');

    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    vsl::core::HostMountService& mounts = emulator->HostMounts();
    vsl::core::HostDirectoryMount dh0 = mounts.configuredMounts[0];
    dh0.enabled = true;
    dh0.path = work / "dh0";
    dh0.readOnly = false;
    dh0.bootPriority = 0;
    mounts.SetConfiguredMount(HostMountDevice::DH0, dh0);
    vsl::core::HostDirectoryMount dh1 = mounts.configuredMounts[1];
    dh1.enabled = true;
    dh1.backingType = vsl::core::HostMountBacking::Hardfile;
    dh1.hardfilePath = work / "small.hdf";
    dh1.readOnly = true;
    dh1.bootPriority = -10;
    mounts.SetConfiguredMount(HostMountDevice::DH1, dh1);
    ASSERT_TRUE(emulator->StartHostMountProfile(emulator->CreateLaunchProfile(std::nullopt), error)) << error;
    EXPECT_EQ(mounts.GetRuntimeState(HostMountDevice::DH1), State::Failed);
    EXPECT_NE(mounts.DriveError(HostMountDevice::DH1).find("DH1: "), std::string::npos);
    EXPECT_NE(mounts.DriveError(HostMountDevice::DH1).find("holds no partition that can be mounted"), std::string::npos)
        << mounts.DriveError(HostMountDevice::DH1);
    EXPECT_EQ(mounts.GetRuntimeState(HostMountDevice::DH0), State::EffectiveAwaitingGuest);
    EXPECT_TRUE(mounts.DriveError(HostMountDevice::DH0).empty()) << mounts.DriveError(HostMountDevice::DH0);

    for (int frame = 0; frame < 5000 && ReadAll(work / "dh0" / "Made").size() < 3000; ++frame) {
        emulator->StepOneFrame(false);
        emulator->PollHostMountActivity();
    }
    ASSERT_EQ(ReadAll(work / "dh0" / "Made").size(), 3000u) << "the guest's file did not appear in the host folder";
    EXPECT_EQ(mounts.GetRuntimeState(HostMountDevice::DH0), State::MountedByGuest);
    EXPECT_EQ(mounts.GetRuntimeState(HostMountDevice::DH1), State::Failed);
    EXPECT_FALSE(mounts.awaitingConfirmation);
    emulator.reset();
    fs::remove_all(work);
}

// A read-only folder on DH0 whose startup-sequence writes to it: the guest's write is refused, the
// folder stays as it was, and the frontend's service says so once, in the log and as a notice for the
// emulator window, though the guest tries twice.
TEST(EmulatorHardDriveTest, AReadOnlyFolderRefusesTheGuestsWriteAndTheUserIsToldOnce)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build";
    }
    using vsl::core::HostMountDevice;
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path work = *privateFolder / ("read_only_drive_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "dh0" / "S");
    std::ofstream(work / "dh0" / "S" / "startup-sequence") << "echo x > DH0:file\necho y > DH0:other\n";
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(work / "dh0"))
            names.push_back(entry.path().lexically_relative(work / "dh0").string() + ":" +
                            (entry.is_regular_file() ? ReadAll(entry.path()) : std::string("dir")));
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();

    std::vector<std::string> warnings;
    vsl::core::Logger::SetCallback([&warnings](vsl::core::LogLevel level, const std::string& text) {
        if (level == vsl::core::LogLevel::Warning) warnings.push_back(text);
    });
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    vsl::core::HostMountService& mounts = emulator->HostMounts();
    vsl::core::HostDirectoryMount dh0 = mounts.configuredMounts[0];
    dh0.enabled = true;
    dh0.path = work / "dh0";
    dh0.readOnly = true;
    dh0.bootPriority = 0;
    mounts.SetConfiguredMount(HostMountDevice::DH0, dh0);
    ASSERT_TRUE(emulator->StartHostMountProfile(emulator->CreateLaunchProfile(std::nullopt), error)) << error;

    const std::string said = "DH0 is read-only (--dh0-ro or Read-only in Hard Drives): the Amiga's write was refused.";
    std::vector<std::string> notices;
    int frame = 0;
    for (; frame < 5000 && mounts.activity[0].refusedChanges < 2; ++frame) {
        emulator->StepOneFrame(false);
        emulator->PollHostMountActivity();
        if (std::string notice = mounts.TakeNotice(); !notice.empty()) notices.push_back(std::move(notice));
    }
    for (int more = 0; more < 100; ++more) {
        emulator->StepOneFrame(false);
        emulator->PollHostMountActivity();
        if (std::string notice = mounts.TakeNotice(); !notice.empty()) notices.push_back(std::move(notice));
    }
    vsl::core::Logger::SetCallback({});
    EXPECT_GE(mounts.activity[0].refusedChanges, 2u) << "the guest's two writes were not both refused";
    EXPECT_EQ(notices, std::vector<std::string>{said});
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Host mounts: " + said), 1)
        << ::testing::PrintToString(warnings);
    EXPECT_EQ(listing(), before) << "the read-only folder changed";
    emulator.reset();
    fs::remove_all(work);
}

// A program built on the host runs from its own folder: the frontend mounts the folder read-only as
// DH1, boots a generated DH0 whose startup-sequence starts the program, and the program sees its
// folder on DH1, writes its file onto DH0 and says so on the serial line. A second program from the
// same folder draws its picture. Refusals start nothing.
TEST(EmulatorHardDriveTest, AHostProgramRunsFromItsFolderOnDh1AndShowsItsPicture)
{
    const fs::path programs(VSL_DISK_PROGRAMS);
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") ||
        !fs::exists(programs / "drivetest") || !fs::exists(programs / "vsltest")) {
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    }
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path build = *privateFolder / ("host_program_" + std::to_string(::getpid())) / "my build";
    fs::remove_all(build.parent_path());
    fs::create_directories(build);
    fs::copy_file(programs / "drivetest", build / "drivetest");
    fs::copy_file(programs / "vsltest", build / "vsltest");
    std::ofstream(build / "notes.txt") << "data beside the program";

    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    emulator->SetFrameCopyEnabled(true);
    EXPECT_FALSE(emulator->RunHostExecutable((build / "drivetest").string(), error));
    EXPECT_EQ(error, "PuAE core is not loaded");
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    std::vector<std::string> serial;
    emulator->SetOnSerialLine([&](const std::string& line) { serial.push_back(line); });

    // Refused programs start no machine and write no workspace.
    const struct {
        std::string path;
        std::string error;
    } refusals[] = {
        {"drivetest", "program path must be absolute"},
        {(build / "notes.txt").string(), "program does not begin with the HUNK_HEADER magic"},
        {(build / "missing").string(), "program does not exist or is not a regular file"},
    };
    for (const auto& refusal : refusals) {
        EXPECT_FALSE(emulator->RunHostExecutable(refusal.path, error)) << refusal.path;
        EXPECT_EQ(error, refusal.error);
        EXPECT_FALSE(emulator->IsRunning());
    }
    const fs::path workspace = emulator->GetLaunchWorkspace();
    ASSERT_FALSE(workspace.empty());
    EXPECT_FALSE(fs::exists(workspace / "dh0")) << "a refused program prepared a boot folder";

    ASSERT_TRUE(emulator->RunHostExecutable((build / "drivetest").string(), error)) << error;
    EXPECT_EQ(ReadAll(workspace / "dh0" / "S" / "startup-sequence"), "\"DH1:drivetest\"\nCD DH1:\n");
    const auto seen = [&](const std::string& line) {
        return std::find(serial.begin(), serial.end(), line) != serial.end();
    };
    for (int frame = 0; frame < 5000 && !seen("drive test: done"); ++frame) emulator->StepOneFrame(false);
    std::string lines;
    for (const std::string& line : serial) lines += line + "\n";
    ASSERT_TRUE(seen("drive test: done")) << "the program did not finish; serial:\n" << lines;
    EXPECT_TRUE(seen("drive test: DH1 entry drivetest")) << lines;
    EXPECT_TRUE(seen("drive test: DH1 entry notes.txt")) << lines;
    EXPECT_TRUE(seen("drive test: entry S")) << lines;
    EXPECT_TRUE(seen("drive test: wrote 3000")) << lines;
    EXPECT_EQ(ReadAll(workspace / "dh0" / "Made").size(), 3000u) << "the file the program wrote on DH0";
    EXPECT_FALSE(fs::exists(build / "Made")) << "DH1 is read-only";

    // The second program from the same folder: the same workspace, its picture on the screen.
    serial.clear();
    ASSERT_TRUE(emulator->RunHostExecutable((build / "vsltest").string(), error)) << error;
    EXPECT_EQ(emulator->GetLaunchWorkspace(), workspace);
    EXPECT_EQ(ReadAll(workspace / "dh0" / "S" / "startup-sequence"), "\"DH1:vsltest\"\nCD DH1:\n");
    for (int frame = 0; frame < 5000 && !seen("Vislanto test: picture drawn"); ++frame) emulator->StepOneFrame(false);
    ASSERT_TRUE(seen("Vislanto test: picture drawn")) << serial.size() << " serial lines";
    for (int frame = 0; frame < 10; ++frame) emulator->StepOneFrame(true);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(emulator->CaptureFrameRGBA(rgba, width, height));
    size_t yellow = 0, green = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        yellow += rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] < 60;
        green += rgba[i] < 60 && rgba[i + 1] > 200 && rgba[i + 2] < 60;
    }
    // 480 x 176 hires pixels less the green 240 x 56, and the green one, each shown at least once.
    EXPECT_GT(yellow, 480u * 176u / 4) << width << "x" << height;
    EXPECT_GT(green, 240u * 56u / 4) << width << "x" << height;
    emulator.reset();
    fs::remove_all(build.parent_path());
}

// A program whose host name holds a letter beyond ASCII ("drivé", UTF-8 on the host) runs from its
// folder: the guest reads that name in ISO 8859-1, so the startup-sequence must call it so; a host
// name ISO 8859-1 cannot spell is refused before any machine starts.
TEST(EmulatorHardDriveTest, AHostProgramWithAnAccentedNameRunsFromItsFolder)
{
    const fs::path programs(VSL_DISK_PROGRAMS);
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") ||
        !fs::exists(programs / "drivetest")) {
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    }
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path build = *privateFolder / ("accented_program_" + std::to_string(::getpid()));
    fs::remove_all(build);
    fs::create_directories(build);
    fs::copy_file(programs / "drivetest", build / "driv\xC3\xA9");
    fs::copy_file(programs / "drivetest", build / "\xE6\x97\xA5\xE6\x9C\xAC");

    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    std::vector<std::string> serial;
    emulator->SetOnSerialLine([&](const std::string& line) { serial.push_back(line); });

    EXPECT_FALSE(emulator->RunHostExecutable((build / "\xE6\x97\xA5\xE6\x9C\xAC").string(), error));
    EXPECT_EQ(error, "program filename has a character that Amiga names cannot hold (they are ISO 8859-1)");
    EXPECT_FALSE(emulator->IsRunning());

    ASSERT_TRUE(emulator->RunHostExecutable((build / "driv\xC3\xA9").string(), error)) << error;
    const fs::path workspace = emulator->GetLaunchWorkspace();
    EXPECT_EQ(ReadAll(workspace / "dh0" / "S" / "startup-sequence"), "\"DH1:driv\xE9\"\nCD DH1:\n");
    const auto done = [&] { return std::find(serial.begin(), serial.end(), "drive test: done") != serial.end(); };
    for (int frame = 0; frame < 5000 && !done(); ++frame) emulator->StepOneFrame(false);
    std::string lines;
    for (const std::string& line : serial) lines += line + "\n";
    ASSERT_TRUE(done()) << "the program did not start; serial:\n" << lines;
    // The guest's listing of DH1, its Latin-1 shown in UTF-8 on the serial line.
    EXPECT_NE(lines.find("drive test: DH1 entry driv\xC3\xA9\n"), std::string::npos) << lines;
    emulator.reset();

    // The same program by its bytes on a floppy of its own: its startup-sequence calls the name the
    // floppy stores.
    const std::string bytes = ReadAll(programs / "drivetest");
    emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    serial.clear();
    emulator->SetOnSerialLine([&](const std::string& line) { serial.push_back(line); });
    ASSERT_TRUE(
        emulator->RunExecutable(std::vector<uint8_t>(bytes.begin(), bytes.end()), (build / "driv\xC3\xA9").string()));
    for (int frame = 0; frame < 5000 && !done(); ++frame) emulator->StepOneFrame(false);
    ASSERT_TRUE(done()) << serial.size() << " serial lines";
    emulator.reset();
    fs::remove_all(build);
}

// A program handed over as bytes runs from a generated floppy: the disk boots, its startup-sequence
// starts the program, and the program's serial lines arrive (it finds no hard drive there).
TEST(EmulatorHardDriveTest, AProgramRunsFromAGeneratedBootableFloppy)
{
    const fs::path program = fs::path(VSL_DISK_PROGRAMS) / "drivetest";
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") || !fs::exists(program)) {
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    }
    const std::string bytes = ReadAll(program);
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    EXPECT_FALSE(emulator->RunExecutable(std::vector<uint8_t>(bytes.begin(), bytes.end()), "drivetest"));
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    std::vector<std::string> serial;
    emulator->SetOnSerialLine([&](const std::string& line) { serial.push_back(line); });
    ASSERT_TRUE(emulator->RunExecutable(std::vector<uint8_t>(bytes.begin(), bytes.end()), "/host/build/drivetest"));
    const auto done = [&] { return std::find(serial.begin(), serial.end(), "drive test: done") != serial.end(); };
    for (int frame = 0; frame < 5000 && !done(); ++frame) emulator->StepOneFrame(false);
    std::string lines;
    for (const std::string& line : serial) lines += line + "\n";
    EXPECT_TRUE(done()) << "the program did not run from the floppy; serial:\n" << lines;
}

}  // namespace

// A program built for the 68020 (compute020, its ELF beside it) is refused on the Amiga 500 by every
// road that runs a program, from its folder and from a generated floppy, with a sentence naming both
// processors, and no machine starts; the A1200 runs the same file, and the guest prints its lines.
TEST(EmulatorHardDriveTest, AProgramForAProcessorTheMachineLacksIsRefusedByEveryRoad)
{
    const fs::path programs(VSL_DISK_PROGRAMS);
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin") ||
        !fs::exists(programs / "compute020")) {
        GTEST_SKIP() << "no AROS ROM or no disk test programs in the build";
    }
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path build = *privateFolder / ("cpu_program_" + std::to_string(::getpid()));
    fs::remove_all(build);
    fs::create_directories(build);
    fs::copy_file(programs / "compute020", build / "compute020");
    fs::copy_file(programs / "compute020.elf", build / "compute020.elf");
    std::ifstream in(build / "compute020", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    std::vector<std::string> serial;
    emulator->SetOnSerialLine([&](const std::string& line) { serial.push_back(line); });
    ASSERT_TRUE(emulator->SelectModelPreset(vsl::AmigaModel::A500));
    EXPECT_FALSE(emulator->RunHostExecutable((build / "compute020").string(), error));
    EXPECT_NE(error.find("compute020 needs a 68020 (its ELF compute020.elf is linked for the 68020"), std::string::npos)
        << error;
    EXPECT_NE(error.find("the A500 has a 68000"), std::string::npos) << error;
    EXPECT_FALSE(emulator->IsRunning());
    EXPECT_FALSE(emulator->RunExecutable(bytes, "compute020", error));
    EXPECT_NE(error.find("compute020 needs a 68020 (its code hunk 0 holds"), std::string::npos) << error;
    EXPECT_FALSE(emulator->IsRunning());

    ASSERT_TRUE(emulator->SelectModelPreset(vsl::AmigaModel::A1200));
    ASSERT_TRUE(emulator->RunHostExecutable((build / "compute020").string(), error)) << error;
    const auto printed = [&] {
        return std::any_of(serial.begin(), serial.end(),
                           [](const std::string& line) { return line.find("compute020: ") != std::string::npos; });
    };
    for (int frame = 0; frame < 5000 && !printed(); ++frame) emulator->StepOneFrame(false);
    EXPECT_TRUE(printed()) << "the A1200 did not run the program";
    emulator.reset();
    fs::remove_all(build);
}

// The double-precision computation built -m68040 (its own FDADD/FDMUL forms) and -m68030 (the 68881's),
// each with its ELF beside it and without: refused on the A500 and on the A1200 (a 68EC020 without an
// FPU) by both roads, with a sentence naming the processor the program needs, the instruction, where it
// is and the machine; no machine starts. m68k-linux-gnu-objdump -m68040 reads that instruction at that
// offset of the ELF's .text (the hunk's code is the section's bytes).
TEST(EmulatorHardDriveTest, AProgramForThe68040OrAnFpuIsRefusedOnTheA500AndTheA1200)
{
    const fs::path programs(VSL_DISK_PROGRAMS);
    if (!fs::exists(programs / "fpusum68040") || !fs::exists(programs / "fpusum68030"))
        GTEST_SKIP() << "no disk test programs in the build";
    std::string error;
    const std::optional<fs::path> privateFolder = vsl::core::PrivateTempDir::Folder(error);
    ASSERT_TRUE(privateFolder) << error;
    const fs::path build = *privateFolder / ("fpu_program_" + std::to_string(::getpid()));
    fs::remove_all(build);
    fs::create_directories(build / "alone");
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    struct Case {
        const char* program;
        const char* needed;  // the processors that run it
        const char* what;
    };
    const Case cases[] = {
        {"fpusum68040", "68040", "FD"},
        {"fpusum68030", "68030 or 68040", "F"},
    };
    for (const Case& c : cases) {
        fs::copy_file(programs / c.program, build / c.program);
        fs::copy_file(programs / (std::string(c.program) + ".elf"), build / (std::string(c.program) + ".elf"));
        fs::copy_file(programs / c.program, build / "alone" / c.program);
        std::ifstream in(build / c.program, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        for (const auto& [model, name, cpu] : {std::tuple{vsl::AmigaModel::A500, "A500", "68000"},
                                               std::tuple{vsl::AmigaModel::A1200, "A1200", "68020"}}) {
            ASSERT_TRUE(emulator->SelectModelPreset(model));
            const std::string needs =
                std::string(c.program) + " needs a " + c.needed + " (its code hunk 0 holds " + c.what;
            const std::string has = std::string("the ") + name + " has a " + cpu + ": choose a machine with a " +
                                    c.needed + ", or build the program for the " + cpu +
                                    " with no floating-point arithmetic (it has no FPU).";
            for (const fs::path& path : {build / c.program, build / "alone" / c.program}) {
                EXPECT_FALSE(emulator->RunHostExecutable(path.string(), error)) << path;
                EXPECT_NE(error.find(needs), std::string::npos) << error;
                EXPECT_NE(error.find(has), std::string::npos) << error;
                EXPECT_FALSE(emulator->IsRunning());
            }
            EXPECT_FALSE(emulator->RunExecutable(bytes, c.program, error));
            EXPECT_NE(error.find(needs), std::string::npos) << error;
            EXPECT_NE(error.find(has), std::string::npos) << error;
            EXPECT_FALSE(emulator->IsRunning());
        }
        // The instruction named is objdump's at that offset of .text.
        std::smatch named;
        ASSERT_TRUE(std::regex_search(error, named, std::regex(R"(holds (F[A-Z0-9.]+) [^\n]* at \+\$([0-9A-F]+),)")))
            << error;
        const std::string elf = (build / (std::string(c.program) + ".elf")).string();
        const std::string sections = vsl::testing::CommandOutput("m68k-linux-gnu-readelf -SW " + elf);
        std::smatch text;
        ASSERT_TRUE(std::regex_search(sections, text, std::regex(R"(\.text\s+PROGBITS\s+([0-9a-f]{8}))"))) << sections;
        char address[16];
        std::snprintf(address, sizeof address, "%lx",
                      std::stoul(text[1], nullptr, 16) + std::stoul(named[2], nullptr, 16));
        const std::string dump = vsl::testing::CommandOutput("m68k-linux-gnu-objdump -d -m m68k:68040 " + elf);
        std::smatch line;
        ASSERT_TRUE(
            std::regex_search(dump, line, std::regex(std::string(R"(\n\s*)") + address + R"(:\t[0-9a-f ]+\t(\S+))")))
            << address;
        std::string mnemonic = named[1].str();
        mnemonic.erase(std::remove(mnemonic.begin(), mnemonic.end(), '.'), mnemonic.end());
        std::transform(mnemonic.begin(), mnemonic.end(), mnemonic.begin(),
                       [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_EQ(line[1].str(), mnemonic) << error;
    }
    emulator.reset();
    fs::remove_all(build);
}
