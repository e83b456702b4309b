// The built-in machine writing to a document in DF0, without a window: AmigaDOS (AROS, booted from a
// disk of ours) writes two files one after the other and then a third that replaces the first. Every
// track comes back into the document through the document service (the file list sees each change
// through its notice), Save writes the document, and Debian's unadf finds exactly what AmigaDOS
// wrote. The run also records what the document held while the guest was still writing, to tell a
// lost write-back from the guest's own delayed flush.
//
// Bounded: AROS boots and runs the three commands in about 1500 frames; the test gives it 6000.

#include "app/Application.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/ProfilePath.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/VolumeChecker.h"
#include "ui/disk/FileListView.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::Application;
using vsl::core::DiskDocument;
using vsl::core::DocumentNotice;

namespace {

const std::string kFirst = "the first file, written first";
const std::string kSecond = "the second file, written second";
const std::string kThird = "the third write, which replaces the first file";
const std::string kStartup =
    "Echo >DF0:First \"" + kFirst + "\"\nEcho >DF0:Second \"" + kSecond + "\"\nEcho >DF0:First \"" + kThird + "\"\n";

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

// The size the file list shows for a file of the root; -1 when it lists none.
int64_t ListedSize(const vsl::ui::FileListView& list, const std::string& name)
{
    for (const auto& node : list.Root().children) {
        if (node.name == name) return static_cast<int64_t>(node.size);
    }
    return -1;
}

std::string Unadf(const fs::path& image, const std::string& name)
{
    return vsl::test::RunProgram({"unadf", "-p", image.string(), name});
}

}  // namespace

TEST(ApplicationGuestWritesTest, ThreeGuestWritesInARowAllReachTheDocumentAndItsSave)
{
    if (!fs::exists(fs::path(VSL_PROGRAM_DIR) / "emulation" / "aros-amiga-m68k-rom.bin")) {
        GTEST_SKIP() << "no AROS ROM in the build (scripts/setup.sh installs fs-uae)";
    }
    vsl::test::TempDir dir;
    fs::create_directories(dir.Path() / "profile");
    vsl::core::SetProfileFolder(dir.Path() / "profile");
    std::string error;
    const std::vector<uint8_t> original =
        vsl::testing::MakeBootableImage({{"S/startup-sequence", vsl::testing::Bytes(kStartup)}}, error);
    ASSERT_FALSE(original.empty()) << error;
    const fs::path path = dir.Path() / "guest.adf";
    ASSERT_TRUE(vsl::testing::WriteImage(path.string(), original));

    auto app = std::make_unique<Application>();
    app->GetUserPreferences().prefs.openImagesWriteProtected = false;
    ASSERT_TRUE(app->LoadAdf(path.string()));
    DiskDocument* document = app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    const uint32_t id = document->id;
    int machineNotices = 0;
    app->GetDocumentService().AddObserver([&](const DocumentNotice& notice) {
        if (notice.id == id && notice.cause == DocumentNotice::Cause::MachineWrite) ++machineNotices;
    });

    vsl::ui::EmulatorView& view = *app->GetEmulatorView();
    view.SetCorePath(BuiltInCore());
    app->MountDocumentToDrive(0, id);
    ASSERT_TRUE(view.PowerOn());
    view.TogglePause();
    const vsl::ui::FileListView& list = *app->FileListOf(id);

    // Frame by frame until the list shows the replaced first file and the drive has been quiet for
    // three seconds. Meanwhile: every state of the document in which the list showed a file whose
    // bytes the volume did not yet hold in full (the guest's file system writes the data, the
    // header and the bitmap at different times).
    int quiet = 0, frame = 0, seenNotices = 0, unsettledStates = 0;
    std::string states;  // what the list showed after each write
    bool replaced = false;
    for (; frame < 6000 && !(replaced && quiet >= 150); ++frame) {
        view.StepFrame();
        if (machineNotices == seenNotices) {
            ++quiet;
            continue;
        }
        quiet = 0;
        seenNotices = machineNotices;
        replaced = ListedSize(list, "First") == static_cast<int64_t>(kThird.size() + 1) &&
                   ListedSize(list, "Second") == static_cast<int64_t>(kSecond.size() + 1);
        if (!vsl::test::CheckVolume(document->adf.GetImageContent()).findings.empty()) ++unsettledStates;
        states += " frame " + std::to_string(frame) + ": First " + std::to_string(ListedSize(list, "First")) +
                  ", Second " + std::to_string(ListedSize(list, "Second")) + ";";
    }
    std::printf("guest writes: %d notices, settled after frame %d, %d unsound volumes on the way;%s\n", machineNotices,
                frame, unsettledStates, states.c_str());
    ASSERT_TRUE(replaced) << "after " << frame << " frames the list shows First at " << ListedSize(list, "First")
                          << " and Second at " << ListedSize(list, "Second") << " bytes";
    EXPECT_GT(machineNotices, 0);
    EXPECT_EQ(vsl::test::ReadFileBytes(path), original) << "nothing reaches the file before Save";

    ASSERT_TRUE(app->SaveAdf());
    const std::vector<uint8_t> saved = vsl::test::ReadFileBytes(path);
    EXPECT_EQ(saved, document->adf.GetImageContent());
    EXPECT_EQ(Unadf(path, "First"), kThird + "\n");
    EXPECT_EQ(Unadf(path, "Second"), kSecond + "\n");
    const vsl::test::VolumeCheckResult check = vsl::test::CheckVolume(saved);
    EXPECT_TRUE(check.findings.empty()) << check.findings.front();
    EXPECT_EQ(check.files, 3u) << "First, Second and S/startup-sequence";

    // The guest has nothing left to write: more frames change nothing, and a second Save writes the
    // same bytes.
    for (int more = 0; more < 250; ++more) view.StepFrame();
    EXPECT_EQ(document->adf.GetImageContent(), saved);
    ASSERT_TRUE(app->SaveAdf());
    EXPECT_EQ(vsl::test::ReadFileBytes(path), saved);
    view.Stop();
    app.reset();
    vsl::core::SetProfileFolder({});
}
