// The checks in front of a launch with hard drives and the configuration text they guard, on real
// folders and files: every refusal gives its sentence, and the generated lines name canonical paths
// in the order and form the core reads.

#include "core/launch/UaeConfigBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::core::EmulatorLaunchProfile;
using vsl::core::ExtraVolume;
using vsl::core::HardDriveController;
using vsl::core::HardfileGeometryMode;
using vsl::core::HostDirectoryMount;
using vsl::core::HostMountBacking;
using vsl::core::HostMountDevice;
using vsl::core::UaeConfigBuilder;

// Every test gets the same starting set: two empty folders and three hardfiles of 4096 bytes, of
// which only rdb.hdf carries a signature.
class UaeConfigBuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run side by side apart. Tests within one process
        // share this path, so the removal below also clears what an earlier run with the same id
        // left.
        base_ = fs::temp_directory_path() / ("vsl_uae_config_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "Work");
        fs::create_directories(base_ / "Games");
        Write(base_ / "hd.hdf", std::string(4096, '\0'));
        Write(base_ / "hd2.hdf", std::string(4096, '\0'));
        std::string rdb(4096, '\0');
        // Byte 512 is the start of the second 512-byte block. The signature there marks the image
        // as having a Rigid Disk Block, while hd.hdf and hd2.hdf stay all zeros; the two kinds
        // lead to different geometry numbers in the generated text.
        rdb.replace(512, 4, "RDSK");
        Write(base_ / "rdb.hdf", rdb);
    }
    void TearDown() override { fs::remove_all(base_); }

    static void Write(const fs::path& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    // The slot number is cast straight to the device, so 0 gives DH0 and 1 gives DH1. Nothing ties
    // it to the array index the caller stores the mount at, which is how one case below gets a
    // mismatch.
    HostDirectoryMount Folder(int slot, const fs::path& path, const std::string& label) const
    {
        HostDirectoryMount mount;
        mount.device = static_cast<HostMountDevice>(slot);
        mount.enabled = true;
        mount.path = path;
        mount.volumeLabel = label;
        mount.readOnly = false;
        mount.bootPriority = 0;
        return mount;
    }
    // The second slot as it is before the user sets it: an empty folder mount on DH1.
    static HostDirectoryMount Dh1Mount()
    {
        HostDirectoryMount mount;
        mount.device = HostMountDevice::DH1;
        return mount;
    }
    // Controller, unit and geometry keep their defaults, which come out as uae0 with automatic
    // geometry; a case changes only the field it is about.
    HostDirectoryMount Hardfile(int slot, const fs::path& path) const
    {
        HostDirectoryMount mount;
        mount.backingType = HostMountBacking::Hardfile;
        mount.device = static_cast<HostMountDevice>(slot);
        mount.enabled = true;
        mount.hardfilePath = path;
        mount.readOnly = false;
        mount.bootPriority = 0;
        return mount;
    }

    fs::path base_;
};

TEST_F(UaeConfigBuilderTest, RefusalsGiveTheirSentences)
{
    // One refusal: set edits a fresh pair of mounts, and sentence is the complete error text
    // expected, compared word for word.
    struct Case {
        const char* what;
        std::function<void(std::array<HostDirectoryMount, 2>&)> set;
        std::string sentence;
    };
    const std::string work = base_ / "Work";
    const std::vector<Case> cases = {
        {"same folder twice",
         [&](auto& m) {
             m[0] = Folder(0, base_ / "Work", "A");
             // Games/../Work is another spelling of Work. Comparing the texts would miss the
             // clash, so the paths must be resolved first.
             m[1] = Folder(1, base_ / "Games" / ".." / "Work", "B");
         },
         "DH0 and DH1 cannot use the same canonical host directory"},
        {"same label in another case",
         [&](auto& m) {
             m[0] = Folder(0, base_ / "Work", "Work");
             // The folders differ here, so only the label can cause the refusal, and it must be
             // compared without regard to case.
             m[1] = Folder(1, base_ / "Games", "WORK");
         },
         "DH0 and DH1 cannot use the same Amiga volume label"},
        {"control character in a path",
         [&](auto& m) {
             // The folder really exists, so the refusal comes from the newline in its name and not
             // from a missing directory.
             fs::create_directories(base_ / "a\nb");
             m[0] = Folder(0, base_ / "a\nb", "A");
         },
         "DH0: host path contains quotes, newlines, or control characters"},
        {"comma in a label", [&](auto& m) { m[1] = Folder(1, base_ / "Work", "A,B"); },
         "DH1: volume label is empty or contains an unsafe character"},
        {"missing folder", [&](auto& m) { m[0] = Folder(0, base_ / "Nowhere", "A"); },
         "DH0: host path is missing or is not a directory"},
        {"device in the wrong slot", [&](auto& m) { m[1] = Folder(0, base_ / "Work", "A"); },
         "duplicate or mismatched host-mount device assignment"},
        {"boot priority 128",
         [&](auto& m) {
             m[0] = Folder(0, base_ / "Work", "A");
             // One above the upper end of the range; -128, the lower end, is accepted in the
             // configuration test below.
             m[0].bootPriority = 128;
         },
         "DH0: boot priority must be between -128 and 127"},
        {"bad geometry",
         [&](auto& m) {
             m[0] = Hardfile(0, base_ / "hd.hdf");
             m[0].geometryMode = HardfileGeometryMode::Manual;
             // 768 is above the minimum of 512 but is not a power of two.
             m[0].blockSize = 768;
         },
         "DH0: manual geometry needs sectors 1-65535, surfaces 1-255, reserved 0-1024 and a power-of-two block "
         "size from 512"},
        {"surfaces 256",
         [&](auto& m) {
             m[0] = Hardfile(0, base_ / "hd.hdf");
             m[0].geometryMode = HardfileGeometryMode::Manual;
             m[0].surfaces = 256;
         },
         "DH0: manual geometry needs sectors 1-65535, surfaces 1-255, reserved 0-1024 and a power-of-two block "
         "size from 512"},
        {"same hardfile twice",
         [&](auto& m) {
             m[0] = Hardfile(0, base_ / "hd.hdf");
             m[1] = Hardfile(1, base_ / "hd.hdf");
         },
         "DH0 and DH1 cannot use the same hardfile"},
        {"IDE unit 2",
         [&](auto& m) {
             m[0] = Hardfile(0, base_ / "hd.hdf");
             m[0].controller = HardDriveController::Ide;
             m[0].controllerUnit = 2;
         },
         "DH0: Built-in IDE unit must be 0-1"},
        {"UAE unit 1",
         [&](auto& m) {
             m[0] = Hardfile(0, base_ / "hd.hdf");
             // Left at the default controller, where unit 0 is the only one allowed; IDE above
             // also has unit 1.
             m[0].controllerUnit = 1;
         },
         "DH0: UAE hardfile unit must be 0-0"},
        {"both on IDE 0",
         [&](auto& m) {
             m[0] = Hardfile(0, base_ / "hd.hdf");
             m[1] = Hardfile(1, base_ / "hd2.hdf");
             // Both units stay at 0, so sharing the controller is enough to clash. Two different
             // hardfiles are used so that the check for the same hardfile cannot answer first.
             m[0].controller = m[1].controller = HardDriveController::Ide;
         },
         "DH0 and DH1 are both on Built-in IDE unit 0"},
        {"missing hardfile", [&](auto& m) { m[1] = Hardfile(1, base_ / "none.hdf"); },
         "DH1: hardfile is missing or is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new pair for each case, with slot 1 already on DH1, so that nothing one case sets
        // reaches the next.
        std::array<HostDirectoryMount, 2> mounts{HostDirectoryMount{}, Dh1Mount()};
        c.set(mounts);
        // Old text in the variable shows that a refusal replaces the message and does not append
        // to it.
        std::string error = "stale";
        // The last argument is false because these cases need no write probe; the calls on the
        // read-only folder below pass true.
        EXPECT_FALSE(UaeConfigBuilder::ValidateMounts(mounts, error, false));
        EXPECT_EQ(error, c.sentence);
    }
    // Two folders whose names differ only in case are two folders on this host: both mount.
    fs::create_directories(base_ / "Work");
    fs::create_directories(base_ / "work");
    std::array<HostDirectoryMount, 2> cased{Folder(0, base_ / "Work", "Upper"), Folder(1, base_ / "work", "Lower")};
    std::string casedError;
    EXPECT_TRUE(UaeConfigBuilder::ValidateMounts(cased, casedError, false)) << casedError;
    // A writable folder that cannot be written is refused by the write probe, and leaves no probe behind.
    std::array<HostDirectoryMount, 2> mounts{Folder(0, base_ / "Work", "Work"), Dh1Mount()};
    fs::permissions(base_ / "Work", fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    // Root may write regardless of the permission bits, so the refusal can only be expected for
    // other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(UaeConfigBuilder::ValidateMounts(mounts, error, true));
        // The probe's sentence names the canonical path and has no DH0 prefix, unlike the refusals
        // above.
        EXPECT_EQ(error, "directory is not writable: " + fs::canonical(base_ / "Work").string());
    }
    // With write permission back, the same mounts must pass. The variable may still hold the
    // earlier refusal, so the result is judged by the return value alone.
    fs::permissions(base_ / "Work", fs::perms::owner_all);
    EXPECT_TRUE(UaeConfigBuilder::ValidateMounts(mounts, error, true)) << error;
    // The probe has to clean up after a successful write as well.
    EXPECT_TRUE(fs::is_empty(base_ / "Work"));
}

TEST_F(UaeConfigBuilderTest, GeneratedConfigurationNamesEachDriveAsTheCoreReadsIt)
{
    EmulatorLaunchProfile profile;
    profile.modelId = "A500";
    // The detour through Games must be gone from the output, where the path ends in /Work.
    profile.mounts[0] = Folder(0, base_ / "Games" / ".." / "Work", "Work");
    profile.mounts[1] = Hardfile(1, base_ / "rdb.hdf");
    profile.mounts[1].bootPriority = -128;
    // Extra volumes come after both mounts. The false makes this one writable, as the rw in its
    // line shows, and its path is expected as it was given, while the mounts' paths are canonical.
    profile.extraVolumesAfter.push_back(ExtraVolume{"DH2", "Extra", base_ / "Games", false, -128});
    std::string error;
    std::optional<std::string> text = UaeConfigBuilder::Build(profile, error);
    ASSERT_TRUE(text) << error;
    const std::string root = fs::canonical(base_).string();
    // After the path of a hardfile come sectors, surfaces, reserved blocks, block size and boot
    // priority, then an empty field and the controller. An image with a Rigid Disk Block gets
    // 0,0,0 for the first three, so rdb.hdf with priority -128 ends in 0,0,0,512,-128,,uae0.
    EXPECT_EQ(*text, "config_description=VISLanto directory-backed launch\n"
                     "use_gui=no\n"
                     "filesystem2=rw,DH0:Work:\"" +
                         root + "/Work\",0\n" + "hardfile2=rw,DH1:\"" + root +
                         "/rdb.hdf\",0,0,0,512,-128,,uae0\n"
                         "filesystem2=rw,DH2:Extra:\"" +
                         (base_ / "Games").string() + "\",-128\n");

    // Automatic geometry without a Rigid Disk Block, read-only, and a base configuration's paths made
    // absolute against its folder.
    Write(base_ / "base.uae",
          "floppy0=disks/wb.adf\r\nchipmem_size=2\nhardfile2=rw,DH5:\"old.hdf\",32,1,2,512,0,,uae0\n");
    // Starting from an empty profile keeps the earlier mounts and the extra volume out of the
    // second text.
    profile = {};
    profile.baseConfig = base_ / "base.uae";
    profile.mounts[0] = Hardfile(0, base_ / "hd.hdf");
    profile.mounts[0].readOnly = true;
    text = UaeConfigBuilder::Build(profile, error);
    ASSERT_TRUE(text) << error;
    // The base text comes first, with its CRLF turned into a plain newline, its relative names
    // joined to the folder of base.uae and its other lines unchanged. The profile's drives follow
    // under their own heading. Without a Rigid Disk Block the geometry is 32,1,2 with blocks of
    // 512 bytes, and readOnly turns rw into ro.
    EXPECT_EQ(*text, "floppy0=" + root + "/disks/wb.adf\nchipmem_size=2\nhardfile2=rw,DH5:\"" + root +
                         "/old.hdf\",32,1,2,512,0,,uae0\n\n; VISLanto directory-backed launch profile\n"
                         "hardfile2=ro,DH0:\"" +
                         root + "/hd.hdf\",32,1,2,512,0,,uae0\n");
}

TEST_F(UaeConfigBuilderTest, WritingReplacesTheWholeFileOrNothing)
{
    // SetUp does not create the launch folder, so the first write has to.
    const fs::path target = base_ / "launch" / "launch.uae";
    std::string error;
    ASSERT_TRUE(UaeConfigBuilder::WriteAtomic(target, "first\n", error)) << error;
    ::chmod(target.c_str(), 0600);
    ASSERT_TRUE(UaeConfigBuilder::WriteAtomic(target, "second\n", error)) << error;
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "second\n");
    // The 0600 set between the two writes must still be there after the second. Merely renaming a
    // new file over the old one would bring in the new file's own mode.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    size_t files = 0;
    // A leftover temporary file beside the target would make the count 2.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(base_ / "launch")) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left";
}

}  // namespace
