// Compressed hard-disk images unpacked for a launch on workers of their own, on real files that the
// real gzip packed: while a worker is held at its gate the drive says it is unpacking and the launch
// has nothing to take yet; once it ends, the image the launch takes is byte for byte what gunzip
// unpacks. A worker stopped by the user's change of the drive, or by the service's end, leaves no
// file and no temporary in the launch folder, and the compressed file stays as it was.

#include "core/launch/HostMountService.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::core::EmulatorLaunchProfile;
using vsl::core::HardfileUnpackJob;
using vsl::core::HostDirectoryMount;
using vsl::core::HostMountBacking;
using vsl::core::HostMountDevice;
using vsl::core::HostMountRuntimeState;
using vsl::core::HostMountService;

constexpr size_t kImageBytes = 40u << 20;

std::string GzipShell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

std::vector<char> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The names in a folder.
std::vector<std::string> FolderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
}

class HostMountUnpackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir_ / "run");
        // A 40 MiB image, mostly a hole, with bytes of its own at its start, middle and end.
        const fs::path image = dir_ / "big.hdf";
        {
            std::ofstream out(image, std::ios::binary);
            for (const size_t at : {size_t(0), kImageBytes / 2, kImageBytes - 4096}) {
                out.seekp(static_cast<std::streamoff>(at));
                for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(i * 7 + int(at >> 12)));
            }
        }
        ASSERT_EQ(fs::file_size(image), kImageBytes);
        GzipShell("gzip -1 -n -c '" + image.string() + "' > '" + Packed().string() + "'");
        packedBefore_ = FileBytes(Packed());
        ASSERT_GT(packedBefore_.size(), 18u) << "gzip made nothing";
        ::setenv(HardfileUnpackJob::kGateVariable, Gate().c_str(), 1);
    }
    void TearDown() override { ::unsetenv(HardfileUnpackJob::kGateVariable); }

    fs::path Packed() const { return dir_ / "big.hdz"; }
    fs::path Gate() const { return dir_ / "gate"; }
    void OpenGate() const { std::ofstream(Gate()) << "open"; }

    EmulatorLaunchProfile Profile() const
    {
        EmulatorLaunchProfile profile;
        profile.modelId = "A500";
        HostDirectoryMount& dh1 = profile.mounts[1];
        dh1.backingType = HostMountBacking::Hardfile;
        dh1.device = HostMountDevice::DH1;
        dh1.enabled = true;
        dh1.hardfilePath = Packed();
        dh1.readOnly = true;
        return profile;
    }
    // Waits for the workers' end, the state itself; bounded so that a worker that never ends fails.
    static bool Ended(const HostMountService& service)
    {
        for (int i = 0; i < 60000 && service.UnpacksRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !service.UnpacksRunning();
    }

    vsl::test::TempFolder dir_;
    std::vector<char> packedBefore_;
};

}  // namespace

TEST_F(HostMountUnpackTest, AHeldWorkerShowsTheDriveUnpackingAndItsEndGivesTheImageGunzipGives)
{
    HostMountService service;
    const EmulatorLaunchProfile profile = Profile();
    service.configuredMounts = profile.mounts;
    ASSERT_TRUE(service.BeginUnpacks(profile, dir_ / "run"));
    EXPECT_TRUE(service.UnpacksRunning());
    EXPECT_EQ(service.GetRuntimeState(HostMountDevice::DH1), HostMountRuntimeState::Unpacking);
    EXPECT_EQ(service.DescribeState(HostMountDevice::DH1), "Unpacking: unpacking big.hdz: 0 of 40 MiB");
    EXPECT_EQ(service.GetRuntimeState(HostMountDevice::DH0), HostMountRuntimeState::Disabled);
    // Asked again for the same launch, the worker that runs is the one: nothing starts twice.
    EXPECT_TRUE(service.BeginUnpacks(profile, dir_ / "run"));
    EXPECT_TRUE(FolderNames(dir_ / "run").empty()) << "a held worker wrote before its gate opened";

    OpenGate();
    ASSERT_TRUE(Ended(service));
    EXPECT_TRUE(service.UnpackProgress(HostMountDevice::DH1).empty());
    fs::path config;
    std::string error;
    ASSERT_TRUE(service.PrepareLaunch(profile, dir_ / "run", config, error, nullptr)) << error;
    const std::vector<std::string> names = FolderNames(dir_ / "run");
    ASSERT_EQ(names.size(), 2u) << "the launch folder holds more than the image and the configuration";
    const fs::path unpacked = dir_ / "run" / (names[0] == "launch.uae" ? names[1] : names[0]);
    EXPECT_EQ(fs::status(unpacked).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // gunzip, not our code, says what the image is.
    EXPECT_EQ(GzipShell("gunzip -c '" + Packed().string() + "' | cmp - '" + unpacked.string() + "' && echo same"),
              "same\n");
    std::ifstream text(config);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(text), {}).find(unpacked.string()), std::string::npos);
    EXPECT_EQ(FileBytes(Packed()), packedBefore_);
}

// The user takes the drive out, or the program ends, while its worker is held or runs: the worker
// stops and neither an image nor a temporary is left; the launch then has no worker to wait for.
TEST_F(HostMountUnpackTest, AStoppedWorkerLeavesNothingInTheLaunchFolder)
{
    const struct {
        const char* name;
        bool gateOpen;
        bool removeDrive;
    } cases[] = {{"drive removed while held", false, true},
                 {"drive removed while it unpacks", true, true},
                 {"program ends while held", false, false},
                 {"program ends while it unpacks", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(Gate(), ec);
        if (c.gateOpen) OpenGate();
        {
            HostMountService service;
            const EmulatorLaunchProfile profile = Profile();
            service.configuredMounts = profile.mounts;
            service.BeginUnpacks(profile, dir_ / "run");
            if (c.removeDrive) {
                HostDirectoryMount off = profile.mounts[1];
                off.enabled = false;
                service.SetConfiguredMount(HostMountDevice::DH1, off);
                EXPECT_FALSE(service.UnpacksRunning());
                EXPECT_FALSE(service.HasUnpacks());
                EXPECT_EQ(service.GetRuntimeState(HostMountDevice::DH1), HostMountRuntimeState::Disabled);
                EXPECT_TRUE(FolderNames(dir_ / "run").empty());
            }
        }
        EXPECT_TRUE(FolderNames(dir_ / "run").empty()) << FolderNames(dir_ / "run").front();
        EXPECT_EQ(FileBytes(Packed()), packedBefore_);
    }
}

// A damaged image found by the worker fails the launch that waited, with the drive's reason.
TEST_F(HostMountUnpackTest, ADamagedImageFailsTheWaitingLaunchWithTheReason)
{
    GzipShell("head -c 5000 '" + Packed().string() + "' > '" + (dir_ / "cut.hdz").string() + "'");
    const std::vector<char> cutBefore = FileBytes(dir_ / "cut.hdz");
    EmulatorLaunchProfile profile = Profile();
    profile.mounts[1].hardfilePath = dir_ / "cut.hdz";
    HostMountService service;
    service.configuredMounts = profile.mounts;
    OpenGate();
    service.BeginUnpacks(profile, dir_ / "run");
    ASSERT_TRUE(Ended(service));
    fs::path config;
    std::string error;
    EXPECT_FALSE(service.PrepareLaunch(profile, dir_ / "run", config, error, nullptr));
    EXPECT_EQ(error.rfind("DH1: the compressed hard-disk image cut.hdz is damaged", 0), 0u) << error;
    EXPECT_EQ(service.GetRuntimeState(HostMountDevice::DH1), HostMountRuntimeState::Failed);
    EXPECT_EQ(service.DescribeState(HostMountDevice::DH1), "Failed: " + error);
    EXPECT_TRUE(FolderNames(dir_ / "run").empty());
    EXPECT_EQ(FileBytes(dir_ / "cut.hdz"), cutBefore);
}

// A launch asked for while a machine writes to its compressed drive packs those writes back first;
// when that launch then fails, the machine that goes on keeps its drive: what it writes afterwards is
// packed back too when the drives leave it, and gunzip unpacks the machine's image byte for byte.
TEST_F(HostMountUnpackTest, AFailedLaunchLeavesTheRunningMachinesWritesToBePackedBack)
{
    OpenGate();
    EmulatorLaunchProfile running = Profile();
    running.mounts[1].readOnly = false;
    HostMountService service;
    service.configuredMounts = running.mounts;
    fs::path config;
    std::string error;
    ASSERT_TRUE(service.PrepareLaunch(running, dir_ / "run", config, error, nullptr)) << error;
    service.MarkEffective(running);
    ASSERT_EQ(service.launchImages.size(), 1u);
    const fs::path image = service.launchImages[0];
    // The machine's writes, at the image's start and later on.
    const auto machineWrites = [&image](std::streamoff at, const std::string& bytes) {
        std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(at);
        file << bytes;
    };
    machineWrites(0, "first write");

    GzipShell("head -c 5000 '" + Packed().string() + "' > '" + (dir_ / "cut.hdz").string() + "'");
    EmulatorLaunchProfile failing = running;
    failing.mounts[0] = failing.mounts[1];
    failing.mounts[0].device = HostMountDevice::DH0;
    failing.mounts[0].hardfilePath = dir_ / "cut.hdz";
    failing.mounts[0].readOnly = true;
    EXPECT_FALSE(service.PrepareLaunch(failing, dir_ / "run", config, error, nullptr));
    EXPECT_EQ(GzipShell("gunzip -c '" + Packed().string() + "' | head -c 11"), "first write");
    EXPECT_TRUE(fs::exists(image));

    machineWrites(static_cast<std::streamoff>(kImageBytes / 2), "second write");
    service.ClearEffective();
    EXPECT_EQ(GzipShell("gunzip -c '" + Packed().string() + "' | cmp - '" + image.string() + "' && echo same"),
              "same\n");
}
