// The run command on the active document, through the application with the built-in machine: a
// floppy image goes into DF0 and boots (the guest's own serial lines say so), a second run finds it
// there already; a hard-disk image boots from DH0 off its file for this run only, leaving the saved
// drives as they were, and a hard-disk image whose file is gone is refused with the reason and no
// machine started.

#include "app/Application.h"
#include "app/MenuContext.h"
#include "core/launch/HostMountService.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/disk/TestImages.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.Path() / "profile");
        vsl::core::SetProfileFolder(m_dir.Path() / "profile");
    }
    void TearDown() override { vsl::core::SetProfileFolder({}); }

    static std::string Core()
    {
        return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
    }

    vsl::test::TempDir m_dir;
};

}  // namespace

TEST_F(RunCommandTest, AFloppyBootsFromDf0AndAHardDiskImageFromDh0ForThisRunOnly)
{
    if (const std::string missing = vsl::testing::ArosProgramsMissing(VSL_DISK_PROGRAMS, {"inputecho"});
        !missing.empty())
        GTEST_SKIP() << missing;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(VSL_DISK_PROGRAMS, "inputecho", error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path floppy = m_dir.Path() / "inputecho.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(floppy.string(), image));
    // A partitioned hard-disk image (a Rigid Disk Block with six partitions), unpacked by gzip.
    const fs::path hardfile = m_dir.Path() / "work.hdf";
    ASSERT_EQ(std::system(("gzip -dc '" + (vsl::test::AdfDir() / "a590_WD93028XA_6parts.hdd.gz").string() + "' > '" +
                           hardfile.string() + "'")
                              .c_str()),
              0);

    vsl::core::Application app;
    vsl::ui::EmulatorView& view = *app.GetEmulatorView();
    view.SetCorePath(Core());
    vsl::AmigaEmulator& emu = view.GetEmulator();
    emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    std::vector<std::string> lines;
    emu.SetOnSerialLine([&lines](const std::string& line) {
        if (line.rfind("inputecho: ", 0) == 0) lines.push_back(line);
    });

    ASSERT_TRUE(app.LoadAdf(floppy.string()));
    const uint32_t id = app.GetActiveDocument()->id;
    ASSERT_FALSE(view.GetDriveState(0).hasDisk);
    vsl::core::MenuContext::Make(app).emulator.onRun();
    ASSERT_TRUE(view.IsRunning()) << app.GetErrorBox().Message();
    EXPECT_TRUE(*view.OpenFlag()) << "the emulator window opens with the run";
    EXPECT_EQ(view.GetDriveState(0).documentId, id);
    view.TogglePause();
    for (int frame = 0; frame < 4000 && lines.empty(); ++frame) view.StepFrame();
    ASSERT_FALSE(lines.empty()) << "the program on the document never printed: the machine did not boot it";

    // Run again: the disk is in DF0 already, so the drive keeps the document as it went in.
    const size_t imageSize = view.GetDriveState(0).imageSize;
    vsl::core::MenuContext::Make(app).emulator.onRun();
    EXPECT_EQ(view.GetDriveState(0).documentId, id);
    EXPECT_EQ(view.GetDriveState(0).imageSize, imageSize);
    view.Stop();

    // A hard-disk image boots from DH0, read-only, while the saved drives stay as they were.
    vsl::ui::HardDriveSetup* drives = app.GetHardDriveSetup();
    ASSERT_NE(drives, nullptr);
    const std::array<vsl::core::HostDirectoryMount, 2> saved = drives->GetConfiguredHostMounts();
    ASSERT_TRUE(app.LoadAdf(hardfile.string()));
    ASSERT_TRUE(app.GetActiveDocument()->adf.IsPartitionedDevice());
    app.GetErrorBox().ClearRequest();
    vsl::core::MenuContext::Make(app).emulator.onRun();
    ASSERT_TRUE(view.IsRunning()) << app.GetErrorBox().Message();
    const vsl::core::HostMountService& mounts = emu.HostMounts();
    const vsl::core::HostDirectoryMount& dh0 = mounts.effectiveMounts[0];
    EXPECT_TRUE(dh0.enabled);
    EXPECT_EQ(dh0.backingType, vsl::core::HostMountBacking::Hardfile);
    EXPECT_EQ(dh0.hardfilePath, hardfile);
    EXPECT_TRUE(dh0.readOnly);
    EXPECT_EQ(dh0.source, vsl::core::HostMountSource::HardfileDocumentOverride);
    EXPECT_EQ(drives->GetConfiguredHostMounts(), saved);
    EXPECT_FALSE(app.GetErrorBox().IsRequested()) << app.GetErrorBox().Message();
    view.Stop();

    // Its file gone, the run is refused with the reason, and no machine starts.
    fs::remove(hardfile);
    vsl::core::MenuContext::Make(app).emulator.onRun();
    EXPECT_FALSE(view.IsRunning());
    EXPECT_TRUE(app.GetErrorBox().IsRequested());
    EXPECT_EQ(app.GetErrorBox().Message(),
              "Failed to boot the hardfile from DH0: the hardfile is not on disk: " + hardfile.string());
    EXPECT_EQ(drives->GetConfiguredHostMounts(), saved);
}
