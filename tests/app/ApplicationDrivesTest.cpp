// Open documents in the emulator's floppy drives without a window: mounting, the machine's writes
// coming back into the document at the blocks of the disk's geometry, Save, protection and closing.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/ProfilePath.h"
#include "emulator/FloppyTrackWrite.h"
#include "tests/disk_import/TestImages.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DiskDocument;

namespace {

class ApplicationDrivesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_drives_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "profile");
        vsl::core::SetProfileFolder(m_dir / "profile");
        m_app = std::make_unique<Application>();
        m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    }
    void TearDown() override
    {
        m_app.reset();
        vsl::core::Logger::SetCallback({});
        vsl::core::SetProfileFolder({});
        fs::remove_all(m_dir);
    }
    fs::path Copy(const std::string& name)
    {
        const fs::path target = m_dir / name;
        fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / name, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        return target;
    }
    void MakeChange(DiskDocument* document)
    {
        ASSERT_TRUE(document->adf.CreateDirectory(0, "NEWDIR"));
        ASSERT_TRUE(document->HasUnsavedChanges());
    }

    fs::path m_dir;
    std::unique_ptr<Application> m_app;
};

}  // namespace

// The machine's track writes to a drive holding a document land in the document at the blocks of the disk's own geometry, mark it changed, and Save writes them.
TEST_F(ApplicationDrivesTest, MachineWritesToADriveGoIntoItsDocumentAndSaveWritesThem)
{
    for (const std::string image : {"testffs.adf", "testhd.adf"}) {
        SCOPED_TRACE(image);
        const fs::path path = Copy(image);
        const std::vector<uint8_t> original = vsl::test::ReadFile(path);
        ASSERT_TRUE(m_app->LoadAdf(path.string()));
        DiskDocument* document = m_app->GetActiveDocument();
        ASSERT_NE(document, nullptr);
        const uint32_t id = document->id;
        ASSERT_FALSE(document->adf.IsWriteProtected());

        vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
        view.SetCorePath(std::string(VSL_TEST_CORE_DIR) + "/fake_disk_core.so");
        m_app->MountDocumentToDrive(0, id);
        const auto& drive = view.GetDriveState(0);
        ASSERT_TRUE(drive.hasDisk);
        EXPECT_EQ(drive.documentId, id);
        EXPECT_EQ(drive.diskName, image);
        EXPECT_FALSE(drive.writeProtected);
        EXPECT_EQ(drive.imageSize, original.size());
        EXPECT_EQ(document->adf.GetImageContent(), original);

        // The stand-in machine writes track 0 (zeros) in its first frame and track 1 (ones) in its second.
        ASSERT_TRUE(view.PowerOn());
        view.TogglePause();
        view.StepFrame();
        view.StepFrame();
        const size_t sectors = static_cast<size_t>(vsl::FloppyTrackWrite::SectorsPerTrack(original.size()));
        std::vector<uint8_t> expected = original;
        std::fill(expected.begin(), expected.begin() + static_cast<long>(sectors * 512), 0);
        std::fill(expected.begin() + static_cast<long>(sectors * 512),
                  expected.begin() + static_cast<long>(2 * sectors * 512), 1);
        EXPECT_TRUE(document->HasUnsavedChanges());
        EXPECT_EQ(document->adf.GetImageContent(), expected);
        EXPECT_EQ(vsl::test::ReadFile(path), original) << "nothing reaches the file before Save";

        // A write-protected document takes no more writes, and neither does its drive.
        m_app->SetDriveWriteProtected(0, true);
        EXPECT_TRUE(document->adf.IsWriteProtected());
        view.StepFrame();
        EXPECT_EQ(document->adf.GetImageContent(), expected);
        m_app->SetDriveWriteProtected(0, false);
        EXPECT_FALSE(document->adf.IsWriteProtected());

        ASSERT_TRUE(m_app->SaveAdf());
        EXPECT_EQ(vsl::test::ReadFile(path), expected);
        EXPECT_FALSE(document->HasUnsavedChanges());

        // Closing the document empties the drive that held it.
        m_app->CloseAllAdf();
        m_app->ProcessPendingCloses();
        EXPECT_EQ(m_app->FindDocumentById(id), nullptr);
        EXPECT_FALSE(view.GetDriveState(0).hasDisk);
        EXPECT_FALSE(view.IsDocumentLoaded(id));
        view.Stop();
    }
}

TEST_F(ApplicationDrivesTest, MountingAnUnknownDocumentOrAnOutOfRangeDriveChangesNothing)
{
    ASSERT_TRUE(m_app->LoadAdf(Copy("testofs.adf").string()));
    const uint32_t id = m_app->GetActiveDocument()->id;
    vsl::ui::EmulatorView& view = *m_app->GetEmulatorView();
    m_app->MountDocumentToDrive(0, id + 100);
    m_app->MountDocumentToDrive(4, id);
    m_app->MountDocumentToDrive(-1, id);
    m_app->SetDriveWriteProtected(4, false);
    for (int drive = 0; drive < 4; ++drive) EXPECT_FALSE(view.GetDriveState(drive).hasDisk);
    EXPECT_FALSE(view.IsDocumentLoaded(id));

    // A changed document goes in under its marked name, and one put in two drives keeps one
    // protection in both.
    MakeChange(m_app->GetActiveDocument());
    m_app->MountDocumentToDrive(0, id);
    m_app->MountDocumentToDrive(1, id);
    EXPECT_EQ(view.GetDriveState(1).diskName, "testofs.adf [modified]");
    m_app->SetDriveWriteProtected(1, true);
    EXPECT_TRUE(view.GetDriveState(0).writeProtected);
    EXPECT_TRUE(m_app->GetActiveDocument()->adf.IsWriteProtected());
}
