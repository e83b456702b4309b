// The document service alone, with no window and no ImGui in this test program: every kind of
// document is opened, changed, saved and closed through the service, the notices its observers
// get are checked, and what reached the files is judged by Debian's unadf and the independent
// volume checker. The refusals leave the document, its file and the notices exactly as before.

#include "core/documents/DocumentService.h"
#include "app/services/TaskQueue.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/VolumeChecker.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vsl::core::DiskDocument;
using vsl::core::DocumentKind;
using vsl::core::DocumentNotice;
using vsl::core::DocumentService;
using Outcome = DocumentService::SaveOutcome;

const std::vector<uint8_t> kNote = {'w', 'r', 'i', 't', 't', 'e', 'n', ' ', 'h', 'e', 'r', 'e', '\n'};

std::string Describe(const DocumentNotice& notice)
{
    const char* kind = notice.kind == DocumentNotice::Kind::Added     ? "added"
                       : notice.kind == DocumentNotice::Kind::Removed ? "removed"
                                                                      : "changed";
    const char* cause = notice.cause == DocumentNotice::Cause::MachineWrite ? " by the machine"
                        : notice.cause == DocumentNotice::Cause::Saved      ? " by a save"
                                                                            : "";
    return std::string(kind) + cause + " " + std::to_string(notice.id);
}

// gzip's own packing and unpacking of a file (the compressed floppies a user has are made by it).
std::vector<uint8_t> Gzipped(const std::vector<uint8_t>& bytes, const fs::path& scratch)
{
    vsl::test::WriteFileBytes(scratch, bytes);
    int status = 0;
    const std::string out = vsl::test::RunProgram({"gzip", "-c", "-n", scratch.string()}, &status);
    EXPECT_EQ(status, 0) << "gzip cannot pack " << scratch;
    return std::vector<uint8_t>(out.begin(), out.end());
}
std::vector<uint8_t> Gunzipped(const fs::path& path)
{
    int status = 0;
    const std::string out = vsl::test::RunProgram({"gzip", "-d", "-c", path.string()}, &status);
    EXPECT_EQ(status, 0) << "gzip cannot unpack " << path;
    return std::vector<uint8_t>(out.begin(), out.end());
}

// unadf's view of one file of a floppy image: its bytes, or empty when unadf cannot extract it.
std::string UnadfFile(const fs::path& image, const std::string& name)
{
    return vsl::test::RunProgram({"unadf", "-p", image.string(), name});
}

class DocumentServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_service.AddObserver([this](const DocumentNotice& notice) { m_notices.push_back(Describe(notice)); });
    }
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        vsl::test::WriteFileBytes(m_dir.Path() / name, bytes);
        return m_dir.Path() / name;
    }
    std::vector<std::string> TakeNotices()
    {
        std::vector<std::string> taken;
        taken.swap(m_notices);
        return taken;
    }

    vsl::test::TempDir m_dir;
    vsl::test::LogCapture m_log;
    DocumentService m_service;
    std::vector<std::string> m_notices;
};

}  // namespace

// The test program must hold no window code: the service works with none.
TEST(DocumentServiceProgramTest, NoImGuiIsLinkedIntoTheServiceTests)
{
    int status = 0;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string symbols = vsl::test::RunProgram({"nm", "-C", self}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(symbols.find("vsl::core::DocumentService::Save"), std::string::npos) << "nm read nothing useful";
    EXPECT_EQ(symbols.find("ImGui::"), std::string::npos);
    EXPECT_EQ(symbols.find("vsl::ui::"), std::string::npos);
}

// Each kind of disk image: opened, changed, saved (in place, or to a new file where the source
// cannot be written back) and closed, with the notices in order; the file written holds the change.
TEST_F(DocumentServiceTest, EachKindOfDiskImageOpensChangesSavesAndCloses)
{
    const std::vector<uint8_t> floppy = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    const std::vector<uint8_t> hardDisk = vsl::test::HardDiskImage();
    struct Case {
        std::string file;
        std::vector<uint8_t> bytes;
        bool inPlace;  // Save writes the source itself
        // Reads the saved image back as plain bytes (a ZIP's entry, the file itself).
        std::function<std::vector<uint8_t>(const fs::path&)> savedImage;
    };
    const auto plainFile = [](const fs::path& path) { return vsl::test::ReadFileBytes(path); };
    const auto zipEntry = [this](const fs::path& path) {
        const fs::path out = m_dir.Path() / "unzipped";
        fs::create_directories(out);
        vsl::test::RunProgram({"unzip", "-o", "-q", path.string(), "-d", out.string()});
        return vsl::test::ReadFileBytes(out / "inner.adf");
    };
    const std::string gz = (m_dir.Path() / "hard.hdz").string();
    Write("hard-source.hdf", hardDisk);
    ASSERT_EQ(std::system(("gzip -c '" + (m_dir.Path() / "hard-source.hdf").string() + "' > '" + gz + "'").c_str()), 0);
    const std::vector<Case> cases = {
        {"plain.adf", floppy, true, plainFile},
        {"archive.zip", vsl::test::MakeZip({{"inner.adf", floppy}}), true, zipEntry},
        {"packed.dms", vsl::test::MakeDms(floppy, {}), false, plainFile},
        {"hard.hdf", hardDisk, true, plainFile},
        {"hard.hdz", vsl::test::ReadFileBytes(gz), false, plainFile},
        // A compressed floppy opens as the disk inside and is saved compressed again, in place.
        {"packed.adz", Gzipped(floppy, m_dir.Path() / "packed-source.adf"), true, Gunzipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path source = c.file == "hard.hdz" ? fs::path(gz) : Write(c.file, c.bytes);
        const std::vector<uint8_t> sourceBefore = vsl::test::ReadFileBytes(source);
        std::string error;
        DiskDocument* document = m_service.Open(source.string(), error);
        ASSERT_NE(document, nullptr) << error;
        const uint32_t id = document->id;
        EXPECT_EQ(TakeNotices(), std::vector<std::string>{"added " + std::to_string(id)});
        EXPECT_EQ(m_service.Find(id), document);
        EXPECT_FALSE(m_service.IsDirty(id));
        const bool hard = document->adf.IsPartitionedDevice();

        document->adf.SetWriteProtected(false);
        ASSERT_TRUE(document->adf.ImportFile(0, "Note", kNote));
        m_service.NotifyChanged(id);
        EXPECT_TRUE(m_service.IsDirty(id));
        EXPECT_EQ(TakeNotices(), std::vector<std::string>{"changed " + std::to_string(id)});

        std::string message;
        const Outcome outcome = m_service.Save(id, message);
        fs::path saved = source;
        if (c.inPlace) {
            ASSERT_EQ(outcome, Outcome::Saved) << message;
        } else {
            // The source is never overwritten: the service says why and a new file is chosen.
            ASSERT_EQ(outcome, Outcome::NeedsNewFile);
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(vsl::test::ReadFileBytes(source), sourceBefore);
            EXPECT_TRUE(m_service.IsDirty(id));
            saved = m_dir.Path() / (c.file + (hard ? ".hdf" : ".adf"));
            ASSERT_TRUE(m_service.SaveAs(id, saved.string(), error)) << error;
            EXPECT_EQ(document->path, saved.string());
        }
        EXPECT_FALSE(m_service.IsDirty(id));
        EXPECT_EQ(TakeNotices(), std::vector<std::string>{"changed by a save " + std::to_string(id)});

        const std::vector<uint8_t> image = c.savedImage(saved);
        if (hard) {
            // The first partition holds the new file, and its volume is sound.
            vsl::core::AdfHandler reread;
            ASSERT_TRUE(reread.Mount(image));
            const auto partitions = reread.GetPartitions();
            ASSERT_FALSE(partitions.empty());
            ASSERT_TRUE(reread.SelectPartition(0));
            const uint32_t note = reread.FindFile(0, "Note");
            ASSERT_NE(note, 0u);
            EXPECT_EQ(reread.ReadFileContent(note), std::string(kNote.begin(), kNote.end()));
            const auto check = vsl::test::CheckVolume(image, partitions[0].firstBlock,
                                                      partitions[0].lastBlock - partitions[0].firstBlock + 1);
            EXPECT_TRUE(check.findings.empty()) << check.findings.front();
        } else {
            const fs::path plain = Write("check.adf", image);
            EXPECT_EQ(UnadfFile(plain, "Note"), std::string(kNote.begin(), kNote.end()));
            const auto check = vsl::test::CheckVolume(image);
            EXPECT_TRUE(check.findings.empty()) << check.findings.front();
        }

        ASSERT_TRUE(m_service.Close(id));
        EXPECT_EQ(m_service.Find(id), nullptr);
        EXPECT_TRUE(m_service.Documents().empty());
        EXPECT_EQ(TakeNotices(), std::vector<std::string>{"removed " + std::to_string(id)});
    }
}

// A disk made in memory has no file: Save asks for one; a host folder writes its changes at once
// and has nothing to save.
TEST_F(DocumentServiceTest, DocumentsWithoutAFileToWriteBackSaveToANewFileOrNotAtAll)
{
    std::string error;
    DiskDocument* made = m_service.CreateInMemory(vsl::test::ReadFileBytes(vsl::test::AdfDir() / "blank.adf"), error);
    ASSERT_NE(made, nullptr) << error;
    EXPECT_TRUE(m_service.IsDirty(made->id)) << "never written anywhere";
    made->adf.SetWriteProtected(false);
    ASSERT_TRUE(made->adf.ImportFile(0, "Note", kNote));
    std::string message;
    EXPECT_EQ(m_service.Save(made->id, message), Outcome::NeedsNewFile);
    const fs::path target = m_dir.Path() / "made.adf";
    ASSERT_TRUE(m_service.SaveAs(made->id, target.string(), error)) << error;
    EXPECT_FALSE(m_service.IsDirty(made->id));
    EXPECT_EQ(UnadfFile(target, "Note"), std::string(kNote.begin(), kNote.end()));

    fs::create_directories(m_dir.Path() / "folder");
    DiskDocument* folder = m_service.Open((m_dir.Path() / "folder").string(), error);
    ASSERT_NE(folder, nullptr) << error;
    ASSERT_EQ(folder->kind, DocumentKind::HostDirectory);
    // Opened by a tool: read-only, so a write is refused and the folder stays empty.
    std::string refusal;
    EXPECT_FALSE(folder->hostDirectory->CreateHostFile(vsl::core::DocumentEntryId(), "x.txt", kNote, refusal));
    EXPECT_FALSE(refusal.empty());
    EXPECT_TRUE(fs::is_empty(m_dir.Path() / "folder"));
    EXPECT_FALSE(m_service.IsDirty(folder->id));
    EXPECT_EQ(m_service.Save(folder->id, message), Outcome::Failed);
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(m_service.SaveAs(folder->id, (m_dir.Path() / "folder.adf").string(), error));
    EXPECT_FALSE(fs::exists(m_dir.Path() / "folder.adf"));

    const uint32_t madeId = made->id;
    const uint32_t folderId = folder->id;
    TakeNotices();
    ASSERT_TRUE(m_service.Close(folderId));
    ASSERT_TRUE(m_service.Close(madeId));
    EXPECT_FALSE(m_service.Close(madeId)) << "closed twice";
    EXPECT_EQ(TakeNotices(),
              (std::vector<std::string>{"removed " + std::to_string(folderId), "removed " + std::to_string(madeId)}));
}

// Files that are no document, and saves that cannot be written: refused with a sentence, nothing
// added, no notice, the document still changed and its file exactly as before.
// An observer that removes another while a notice goes round (a window closing with its document)
// keeps that one from hearing it; one added meanwhile hears only the next notice.
TEST_F(DocumentServiceTest, ObserversRemovedOrAddedWhileANoticeGoesRoundAreLeftOutOfIt)
{
    std::vector<std::string> heard;
    int later = 0;
    int added = 0;
    m_service.AddObserver([&](const DocumentNotice& notice) {
        heard.push_back("first " + Describe(notice));
        m_service.RemoveObserver(later);
        if (added == 0)
            added =
                m_service.AddObserver([&](const DocumentNotice& next) { heard.push_back("new " + Describe(next)); });
    });
    later = m_service.AddObserver([&](const DocumentNotice& notice) { heard.push_back("later " + Describe(notice)); });
    std::string error;
    const DiskDocument* one = m_service.Open((vsl::test::AdfDir() / "testffs.adf").string(), error);
    ASSERT_NE(one, nullptr) << error;
    const uint32_t id = one->id;
    EXPECT_EQ(heard, (std::vector<std::string>{"first added " + std::to_string(id)}));
    m_service.NotifyChanged(id);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"first added " + std::to_string(id), "first changed " + std::to_string(id),
                                        "new changed " + std::to_string(id)}));
}

// Whether a close must ask first, and which documents the end of the program would ask about: only
// unsaved changes of a disk image, in list order; force throws them away; a host folder never asks.
// The questions themselves change nothing: the documents stay as they were until they are closed.
TEST_F(DocumentServiceTest, ClosesAskFirstOnlyAboutUnsavedChanges)
{
    using Need = DocumentService::CloseNeed;
    std::string error;
    DiskDocument* clean = m_service.Open(
        Write("clean.adf", vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf")).string(), error);
    DiskDocument* edited = m_service.Open(
        Write("edited.adf", vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testofs.adf")).string(), error);
    fs::create_directories(m_dir.Path() / "folder");
    DiskDocument* folder = m_service.Open((m_dir.Path() / "folder").string(), error);
    ASSERT_TRUE(clean != nullptr && edited != nullptr && folder != nullptr) << error;
    edited->adf.SetWriteProtected(false);
    ASSERT_TRUE(edited->adf.CreateDirectory(0, "NEWDIR"));
    const std::vector<uint8_t> editedImage = edited->adf.GetImageContent();

    EXPECT_EQ(m_service.DecideClose(clean->id), Need::CloseNow);
    EXPECT_EQ(m_service.DecideClose(folder->id), Need::CloseNow);
    EXPECT_EQ(m_service.DecideClose(edited->id), Need::AskFirst);
    EXPECT_EQ(m_service.DecideClose(edited->id, true), Need::CloseNow);
    EXPECT_EQ(m_service.DecideClose(m_service.NextId()), Need::Unknown);
    EXPECT_EQ(m_service.UnsavedDocuments(), (std::vector<uint32_t>{edited->id}));
    EXPECT_EQ(m_service.Documents().size(), 3u);
    EXPECT_TRUE(edited->HasUnsavedChanges());
    EXPECT_EQ(edited->adf.GetImageContent(), editedImage);
}

// The user's wish that images open write-protected is asked at every open, so a change of it holds
// for the next open; a file the host will not let us write opens protected whatever the wish.
TEST_F(DocumentServiceTest, TheOpenWriteProtectedWishIsAskedAtEachOpen)
{
    bool wish = true;
    m_service.SetOpenWriteProtectedPreference([&wish] { return wish; });
    const std::vector<uint8_t> floppy = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    std::string error;
    const DiskDocument* first = m_service.Open(Write("first.adf", floppy).string(), error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_TRUE(m_service.OpensWriteProtected(*first));
    wish = false;
    const DiskDocument* second = m_service.Open(Write("second.adf", floppy).string(), error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_FALSE(m_service.OpensWriteProtected(*second));
    const fs::path locked = Write("locked.adz", Gzipped(floppy, m_dir.Path() / "locked-source.adf"));
    fs::permissions(locked, fs::perms::owner_read, fs::perm_options::replace);
    const DiskDocument* packed = m_service.Open(locked.string(), error);
    ASSERT_NE(packed, nullptr) << error;
    EXPECT_TRUE(m_service.OpensWriteProtected(*packed));
    EXPECT_TRUE(packed->adf.IsWriteProtected());
}

TEST_F(DocumentServiceTest, RefusedOpensAndSavesLeaveDocumentsAndFilesAsTheyWere)
{
    struct Refusal {
        std::string file;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Refusal> refusals = {
        {"noise.adf", std::vector<uint8_t>(3, 0x55)},
        {"broken.dms", {'D', 'M', 'S', '!', 0, 0, 0, 0}},
        {"nested.zip", vsl::test::MakeZip({{"inner.zip", vsl::test::MakeZip({{"a.adf", {1, 2}}})}})},
        {"tiny.hdf", std::vector<uint8_t>(511, 0)},
        {"work.visl", {'P', 'K', 3, 4}},
        {"cut.adz",
         [this] {
             std::vector<uint8_t> packed = Gzipped(vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf"),
                                                   m_dir.Path() / "cut-source.adf");
             packed.resize(packed.size() / 2);
             return packed;
         }()},
    };
    for (const Refusal& r : refusals) {
        std::string error;
        EXPECT_EQ(m_service.Open(Write(r.file, r.bytes).string(), error), nullptr) << r.file;
        EXPECT_FALSE(error.empty()) << r.file;
        EXPECT_NE(error.back(), ' ') << r.file;
    }
    std::string error;
    EXPECT_EQ(m_service.Open((m_dir.Path() / "missing.adf").string(), error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(m_service.Documents().empty());
    EXPECT_TRUE(TakeNotices().empty());

    // A changed document whose file has become a folder, and a Save As into a folder that does not exist.
    const fs::path path = Write("disk.adf", vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf"));
    DiskDocument* document = m_service.Open(path.string(), error);
    ASSERT_NE(document, nullptr) << error;
    document->adf.SetWriteProtected(false);
    ASSERT_TRUE(document->adf.ImportFile(0, "Note", kNote));
    const std::vector<uint8_t> changed = document->adf.GetImageContent();
    const fs::path moved = m_dir.Path() / "disk-moved.adf";
    fs::rename(path, moved);
    fs::create_directories(path);
    TakeNotices();
    std::string message;
    EXPECT_EQ(m_service.Save(document->id, message), Outcome::Failed);
    EXPECT_FALSE(message.empty());
    const fs::path nowhere = m_dir.Path() / "no" / "such" / "folder.adf";
    EXPECT_FALSE(m_service.SaveAs(document->id, nowhere.string(), error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(m_service.IsDirty(document->id));
    EXPECT_EQ(document->path, path.string());
    EXPECT_EQ(document->adf.GetImageContent(), changed);
    EXPECT_TRUE(TakeNotices().empty());
    // The original file, independently checked: no trace of the change.
    EXPECT_EQ(UnadfFile(moved, "Note"), "");
    EXPECT_TRUE(vsl::test::CheckVolume(vsl::test::ReadFileBytes(moved)).findings.empty());
}

// The machine's writes to a disk go into the document itself, announced as the machine's; a
// write-protected document or an unknown id takes none and nothing is announced.
TEST_F(DocumentServiceTest, MachineWritesGoIntoTheDocumentAndSaveWritesThem)
{
    const std::vector<uint8_t> original = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    // What a guest would leave: the same volume with a file added, written track by track.
    vsl::core::AdfHandler guest;
    ASSERT_TRUE(guest.Mount(original));
    guest.SetWriteProtected(false);
    ASSERT_TRUE(guest.ImportFile(0, "Note", kNote));
    const std::vector<uint8_t> written = guest.GetImageContent();

    const fs::path path = Write("disk.adf", original);
    std::string error;
    DiskDocument* document = m_service.Open(path.string(), error);
    ASSERT_NE(document, nullptr) << error;
    const uint32_t id = document->id;
    TakeNotices();

    // Write-protected (as opened by default) and unknown: refused, nothing changes.
    document->adf.SetWriteProtected(true);
    EXPECT_FALSE(m_service.WriteBlocks(id, 0, written.data(), 11 * 512));
    EXPECT_FALSE(m_service.WriteBlocks(id + 1, 0, written.data(), 11 * 512));
    EXPECT_FALSE(m_service.WriteBlocks(id, 0, nullptr, 11 * 512));
    EXPECT_EQ(document->adf.GetImageContent(), original);
    EXPECT_FALSE(m_service.IsDirty(id));
    EXPECT_TRUE(TakeNotices().empty());

    document->adf.SetWriteProtected(false);
    constexpr size_t kTrack = 11 * 512;
    int tracksWritten = 0;
    for (size_t offset = 0; offset < written.size(); offset += kTrack) {
        if (std::equal(written.begin() + static_cast<long>(offset),
                       written.begin() + static_cast<long>(offset + kTrack),
                       original.begin() + static_cast<long>(offset))) {
            continue;
        }
        ASSERT_TRUE(m_service.WriteBlocks(id, static_cast<uint32_t>(offset / 512), written.data() + offset, kTrack));
        ++tracksWritten;
    }
    ASSERT_GT(tracksWritten, 0);
    EXPECT_EQ(document->adf.GetImageContent(), written);
    EXPECT_TRUE(m_service.IsDirty(id));
    EXPECT_EQ(TakeNotices(), std::vector<std::string>(static_cast<size_t>(tracksWritten),
                                                      "changed by the machine " + std::to_string(id)));
    // The file list's tree (built from the document) shows the file at once.
    bool listed = false;
    for (const auto& node : document->adf.GetFileTree().children) listed = listed || node.name == "Note";
    EXPECT_TRUE(listed);
    EXPECT_EQ(vsl::test::ReadFileBytes(path), original) << "nothing reaches the file before Save";

    std::string message;
    ASSERT_EQ(m_service.Save(id, message), Outcome::Saved) << message;
    EXPECT_EQ(vsl::test::ReadFileBytes(path), written);
    EXPECT_EQ(UnadfFile(path, "Note"), std::string(kNote.begin(), kNote.end()));
}

// The user's write protection of a disk image is logged and announced and stops the machine's
// writes until it is lifted; a host folder and an unknown id are left alone, with no notice.
TEST_F(DocumentServiceTest, WriteProtectionStopsTheMachinesWritesUntilLiftedAndLeavesOthersAlone)
{
    const fs::path path = Write("work.adf", vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf"));
    const std::vector<uint8_t> original = vsl::test::ReadFileBytes(path);
    fs::create_directories(m_dir.Path() / "folder");
    std::string error;
    DiskDocument* image = m_service.Open(path.string(), error);
    ASSERT_NE(image, nullptr) << error;
    DiskDocument* folder = m_service.Open((m_dir.Path() / "folder").string(), error);
    ASSERT_NE(folder, nullptr) << error;
    TakeNotices();
    const std::vector<uint8_t> block(512, 0xA5);

    ASSERT_TRUE(m_service.SetWriteProtected(image->id, true));
    EXPECT_TRUE(image->adf.IsWriteProtected());
    EXPECT_EQ(TakeNotices(), std::vector<std::string>{"changed " + std::to_string(image->id)});
    EXPECT_TRUE(m_log.Contains("Image '" + path.string() + "' is now write-protected"));
    EXPECT_FALSE(m_service.WriteBlocks(image->id, 900, block.data(), block.size()));
    EXPECT_EQ(image->adf.GetImageContent(), original) << "a protected image took the machine's write";
    TakeNotices();

    for (const uint32_t other : {folder->id, 42u}) {
        SCOPED_TRACE("document " + std::to_string(other));
        EXPECT_FALSE(m_service.SetWriteProtected(other, true));
        EXPECT_TRUE(TakeNotices().empty());
    }

    ASSERT_TRUE(m_service.SetWriteProtected(image->id, false));
    EXPECT_TRUE(m_log.Contains("Image '" + path.string() + "' is now writable"));
    EXPECT_TRUE(m_service.WriteBlocks(image->id, 900, block.data(), block.size()));
    const std::vector<uint8_t> written = image->adf.GetImageContent();
    ASSERT_EQ(written.size(), original.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), written.begin() + 900 * 512));
    EXPECT_EQ(vsl::test::ReadFileBytes(path), original) << "nothing reaches the file before a save";
}

// A partition of a hard disk shows from its own first block (a DOS boot block in the file itself),
// with one notice; a partition whose filesystem cannot be read shows the whole image raw and says
// so. A floppy and an unknown id change nothing and announce nothing, and no choice writes a byte.
TEST_F(DocumentServiceTest, PartitionChoicesShowTheirOwnBlocksOrTheWholeImageAndSayWhy)
{
    const std::vector<uint8_t> formattedBytes = vsl::test::HardDiskImage();
    const std::vector<uint8_t> blankBytes = vsl::test::HardDiskImage(false);
    const std::vector<uint8_t> floppyBytes = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    const fs::path formattedPath = Write("six.hdf", formattedBytes);
    const fs::path blankPath = Write("blank.hdf", blankBytes);
    const fs::path floppyPath = Write("floppy.adf", floppyBytes);
    std::string error;
    DiskDocument* six = m_service.Open(formattedPath.string(), error);
    ASSERT_NE(six, nullptr) << error;
    DiskDocument* blank = m_service.Open(blankPath.string(), error);
    ASSERT_NE(blank, nullptr) << error;
    DiskDocument* floppy = m_service.Open(floppyPath.string(), error);
    ASSERT_NE(floppy, nullptr) << error;
    const auto partitions = six->adf.GetPartitions();
    ASSERT_EQ(partitions.size(), 6u);
    const auto blankPartitions = blank->adf.GetPartitions();
    ASSERT_FALSE(blankPartitions.empty());
    TakeNotices();

    // Whether the file holds a DOS boot block at the block (read from the file, not the document).
    const auto dosBootBlockAt = [](const std::vector<uint8_t>& image, uint32_t block) {
        const size_t offset = size_t(block) * 512;
        return offset + 3 <= image.size() && image[offset] == 'D' && image[offset + 1] == 'O' &&
               image[offset + 2] == 'S';
    };
    using Shown = DocumentService::PartitionShown;
    const std::string raw = "Partition " + blankPartitions[0].name +
                            " has no filesystem the disk manager can read. Showing the whole image as raw blocks "
                            "instead.";
    struct Case {
        uint32_t id;
        int index;
        Shown shown;
        int32_t selected;  // the partition the document shows afterwards
        std::string message;
    };
    std::vector<Case> cases;
    for (int p = 0; p < 6; ++p) cases.push_back({six->id, p, Shown::Partition, p, ""});
    cases.push_back({six->id, -1, Shown::Partition, -1, ""});
    cases.push_back({blank->id, 0, Shown::WholeImage, -1, raw});
    cases.push_back({floppy->id, 0, Shown::Ignored, floppy->adf.GetSelectedPartition(), ""});
    cases.push_back({42, 0, Shown::Ignored, 0, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE("document " + std::to_string(c.id) + ", partition " + std::to_string(c.index));
        DiskDocument* document = m_service.Find(c.id);
        if (document != nullptr) document->lastHexViewBlock = 77;
        std::string message;
        EXPECT_EQ(m_service.SelectPartition(c.id, c.index, message), c.shown);
        EXPECT_EQ(message, c.message);
        if (c.shown == Shown::Ignored) {
            EXPECT_TRUE(TakeNotices().empty());
            if (document != nullptr) {
                EXPECT_EQ(document->lastHexViewBlock, 77u);
            }
            if (document != nullptr) {
                EXPECT_EQ(document->adf.GetSelectedPartition(), c.selected);
            }
            continue;
        }
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(TakeNotices(), std::vector<std::string>{"changed " + std::to_string(c.id)});
        EXPECT_EQ(document->lastHexViewBlock, 0u) << "a new partition opens at its first block";
        EXPECT_EQ(document->adf.GetSelectedPartition(), c.selected);
        if (c.selected >= 0) {
            const uint32_t first = partitions[size_t(c.selected)].firstBlock;
            EXPECT_EQ(document->adf.GetPartitionOffset(), first);
            EXPECT_TRUE(dosBootBlockAt(formattedBytes, first));
        } else {
            EXPECT_EQ(document->adf.GetPartitionOffset(), 0u);
        }
    }
    // Choosing what to show writes nothing and leaves nothing to save.
    EXPECT_EQ(vsl::test::ReadFileBytes(formattedPath), formattedBytes);
    EXPECT_EQ(vsl::test::ReadFileBytes(blankPath), blankBytes);
    EXPECT_EQ(vsl::test::ReadFileBytes(floppyPath), floppyBytes);
    for (const DiskDocument* document : {six, blank, floppy}) EXPECT_FALSE(m_service.IsDirty(document->id));
}

// Another program replaced the file after it was opened: Save writes nothing and says so (the
// caller asks the user), the document stays changed; only an explicit overwrite writes over it. A
// file the host does not let us write opens write-protected, and a Save forced past that refuses
// with a sentence and leaves the file and its mode as they were.
TEST_F(DocumentServiceTest, SavesOverAChangedOrReadOnlyFileAskOrRefuseAndLeaveItAsItWas)
{
    const fs::path path = Write("work.adf", vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf"));
    std::string error;
    DiskDocument* document = m_service.Open(path.string(), error);
    ASSERT_NE(document, nullptr) << error;
    const uint32_t id = document->id;
    document->adf.SetWriteProtected(false);
    ASSERT_TRUE(document->adf.ImportFile(0, "Note", kNote));
    // The other program writes a new file and moves it over ours.
    const std::vector<uint8_t> theirs = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testofs.adf");
    fs::rename(Write("theirs.adf", theirs), path);
    TakeNotices();

    std::string message;
    EXPECT_EQ(m_service.Save(id, message), Outcome::ChangedOnDisk);
    EXPECT_NE(message.find("work.adf"), std::string::npos) << message;
    EXPECT_EQ(vsl::test::ReadFileBytes(path), theirs);
    EXPECT_TRUE(m_service.IsDirty(id));
    EXPECT_TRUE(TakeNotices().empty());

    ASSERT_TRUE(m_service.SaveOverwritingChanges(id, error)) << error;
    EXPECT_FALSE(m_service.IsDirty(id));
    EXPECT_EQ(TakeNotices(), std::vector<std::string>{"changed by a save " + std::to_string(id)});
    EXPECT_EQ(UnadfFile(path, "Note"), std::string(kNote.begin(), kNote.end()));
    EXPECT_TRUE(vsl::test::CheckVolume(vsl::test::ReadFileBytes(path)).findings.empty());
    // The file written is the one read now: the next save goes in place without a question.
    ASSERT_TRUE(document->adf.ImportFile(0, "Again", kNote));
    EXPECT_EQ(m_service.Save(id, message), Outcome::Saved) << message;
    EXPECT_EQ(UnadfFile(path, "Again"), std::string(kNote.begin(), kNote.end()));
    ASSERT_TRUE(m_service.Close(id));

    const fs::path locked = Write("locked.adf", theirs);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(locked, readOnly, fs::perm_options::replace);
    DiskDocument* protectedDocument = m_service.Open(locked.string(), error);
    ASSERT_NE(protectedDocument, nullptr) << error;
    EXPECT_TRUE(protectedDocument->adf.IsWriteProtected());
    protectedDocument->adf.SetWriteProtected(false);
    ASSERT_TRUE(protectedDocument->adf.ImportFile(0, "Note", kNote));
    TakeNotices();
    EXPECT_EQ(m_service.Save(protectedDocument->id, message), Outcome::Failed);
    EXPECT_NE(message.find("write-protected"), std::string::npos) << message;
    EXPECT_EQ(vsl::test::ReadFileBytes(locked), theirs);
    EXPECT_EQ(fs::status(locked).permissions(), readOnly);
    EXPECT_TRUE(m_service.IsDirty(protectedDocument->id));
    EXPECT_TRUE(TakeNotices().empty());
    ASSERT_TRUE(m_service.Close(protectedDocument->id));
    TakeNotices();

    // The same for a compressed floppy: asked before writing over another program's change, then packed
    // again over it; a read-only one opens write-protected and stays as it was.
    const fs::path packed = Write("work.adz", Gzipped(theirs, m_dir.Path() / "work-source.adf"));
    DiskDocument* compressed = m_service.Open(packed.string(), error);
    ASSERT_NE(compressed, nullptr) << error;
    compressed->adf.SetWriteProtected(false);
    ASSERT_TRUE(compressed->adf.ImportFile(0, "Note", kNote));
    const std::vector<uint8_t> otherPacking =
        Gzipped(vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf"), m_dir.Path() / "other-source.adf");
    fs::rename(Write("other.adz", otherPacking), packed);
    TakeNotices();
    EXPECT_EQ(m_service.Save(compressed->id, message), Outcome::ChangedOnDisk);
    EXPECT_NE(message.find("work.adz"), std::string::npos) << message;
    EXPECT_EQ(vsl::test::ReadFileBytes(packed), otherPacking);
    EXPECT_TRUE(m_service.IsDirty(compressed->id));
    ASSERT_TRUE(m_service.SaveOverwritingChanges(compressed->id, error)) << error;
    const fs::path unpacked = Write("work-unpacked.adf", Gunzipped(packed));
    EXPECT_EQ(UnadfFile(unpacked, "Note"), std::string(kNote.begin(), kNote.end()));
    EXPECT_TRUE(vsl::test::CheckVolume(vsl::test::ReadFileBytes(unpacked)).findings.empty());
    ASSERT_TRUE(m_service.Close(compressed->id));

    fs::permissions(packed, readOnly, fs::perm_options::replace);
    const std::vector<uint8_t> lockedPacking = vsl::test::ReadFileBytes(packed);
    DiskDocument* lockedCompressed = m_service.Open(packed.string(), error);
    ASSERT_NE(lockedCompressed, nullptr) << error;
    EXPECT_TRUE(lockedCompressed->adf.IsWriteProtected());
    lockedCompressed->adf.SetWriteProtected(false);
    ASSERT_TRUE(lockedCompressed->adf.ImportFile(0, "Again", kNote));
    TakeNotices();
    EXPECT_EQ(m_service.Save(lockedCompressed->id, message), Outcome::Failed);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(vsl::test::ReadFileBytes(packed), lockedPacking);
    EXPECT_TRUE(TakeNotices().empty());
}

namespace {

// The one open of the service over a task queue, as the program runs it.
class DocumentServiceOpenTest : public ::testing::Test {
protected:
    using Kind = DocumentService::OpenOutcome::Kind;
    void SetUp() override
    {
        m_service.AddObserver([this](const DocumentNotice& notice) { m_notices.push_back(Describe(notice)); });
    }
    fs::path Copy(const std::string& name)
    {
        const fs::path target = m_dir.Path() / name;
        fs::copy_file(vsl::test::AdfDir() / "testffs.adf", target);
        return target;
    }
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        vsl::test::WriteFileBytes(m_dir.Path() / name, bytes);
        return m_dir.Path() / name;
    }
    // Opens path, recording every outcome done hears; the outcome Open returned.
    DocumentService::OpenOutcome Open(const fs::path& path, DocumentService::OpenOptions options = {})
    {
        return m_service.Open(path.string(), options,
                              [this](const DocumentService::OpenOutcome& outcome) { m_heard.push_back(outcome); });
    }
    bool Drain()
    {
        for (int i = 0; i < 6000 && m_tasks.Busy(); ++i) {
            m_tasks.RunDone();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !m_tasks.Busy();
    }

    vsl::test::TempDir m_dir;
    vsl::core::TaskQueue m_tasks{1};
    DocumentService m_service{&m_tasks};
    std::vector<std::string> m_notices;
    std::vector<DocumentService::OpenOutcome> m_heard;
};

}  // namespace

// What the file is decides the road before anything is read; done hears every outcome once.
TEST_F(DocumentServiceOpenTest, TheFileDecidesTheRoadAndRefusalsComeWithASentence)
{
    fs::create_directory(m_dir.Path() / "folder");
    struct Road {
        fs::path path;
        Kind kind;
        std::string message;
    };
    const std::vector<Road> roads = {
        {m_dir.Path() / "folder", Kind::Folder, ""}, {Write("work.visl", {'P', 'K'}), Kind::Session, ""},
        {Write("Disc.ISO", {1}), Kind::Disc, ""},    {Write("Disc.7z", {1}), Kind::Disc, ""},
        {Write("game.lha", {1}), Kind::Whdload, ""}, {fs::path(), Kind::Refused, "No file was named to open."},
    };
    for (const Road& road : roads) {
        m_heard.clear();
        const DocumentService::OpenOutcome outcome = Open(road.path);
        EXPECT_EQ(outcome.kind, road.kind) << road.path;
        EXPECT_EQ(outcome.message, road.message) << road.path;
        ASSERT_EQ(m_heard.size(), 1u) << road.path;
        EXPECT_EQ(m_heard[0].kind, road.kind) << road.path;
    }
    EXPECT_TRUE(m_service.Documents().empty());
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(m_service.NextId(), 1u) << "a refusal before reading spends no id";
}

// A DMS file cut off inside track 10 opens with the tracks it no longer holds named in the open's
// notice, as the document keeps it.
TEST_F(DocumentServiceOpenTest, ACutShortDmsOpensWithTheMissingTracksNamed)
{
    const std::vector<uint8_t> floppy = vsl::test::ReadFileBytes(vsl::test::AdfDir() / "testffs.adf");
    const std::vector<uint8_t> whole = vsl::test::MakeDms(floppy, {});
    const size_t trackTen = 56 + 10 * (20 + 11264);
    const fs::path cut = Write(
        "cut.dms", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(trackTen + 500)));
    const DocumentService::OpenOutcome outcome = Open(cut, {.wait = true});
    ASSERT_EQ(outcome.kind, Kind::Opened) << outcome.message;
    const std::string named = "The DMS file ends early: 70 tracks of the archive are missing and read as zeros: 10-79.";
    EXPECT_EQ(outcome.notice, named);
    ASSERT_NE(m_service.Find(outcome.id), nullptr);
    EXPECT_EQ(m_service.Find(outcome.id)->importNotice, named);
}

// A disk is read on the worker and arrives with the queue's delivery; a second open of the same
// path answers with the open document, or replaces it when asked to read it again.
TEST_F(DocumentServiceOpenTest, ADiskIsReadOnTheWorkerAndArrivesWithTheDelivery)
{
    const fs::path disk = Copy("disk.adf");
    const DocumentService::OpenOutcome reading = Open(disk);
    EXPECT_EQ(reading.kind, Kind::Reading);
    EXPECT_TRUE(m_service.Documents().empty()) << "the document came before the queue delivered it";
    ASSERT_TRUE(Drain());
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].kind, Kind::Opened);
    ASSERT_NE(m_service.Find(m_heard[0].id), nullptr);
    EXPECT_EQ(m_service.Find(m_heard[0].id)->path, disk.string());
    EXPECT_EQ(m_notices, std::vector<std::string>{"added 1"});

    m_heard.clear();
    EXPECT_EQ(Open(disk, {.reloadIfOpen = false}).kind, Kind::AlreadyOpen);
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].id, 1u);

    m_heard.clear();
    const DocumentService::OpenOutcome again = Open(disk, {.wait = true});
    EXPECT_EQ(again.kind, Kind::Opened);
    EXPECT_EQ(again.replaced, 1u) << "the caller closes the copy the new one takes the place of";
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].id, again.id);
    EXPECT_EQ(m_service.Documents().size(), 2u);
}

// Unsaved work is never thrown away: not before the read, and not when it was made while the file
// was read. The document and its file stay as they were, and no document is added.
TEST_F(DocumentServiceOpenTest, UnsavedWorkStopsAnOpenBeforeAndAfterTheRead)
{
    const fs::path kept = Copy("kept.adf");
    ASSERT_EQ(Open(kept, {.wait = true}).kind, Kind::Opened);
    DiskDocument* document = m_service.Find(1);
    ASSERT_NE(document, nullptr);
    document->adf.SetWriteProtected(false);
    ASSERT_TRUE(document->adf.CreateDirectory(0, "MINE"));
    const std::vector<uint8_t> file = vsl::test::ReadFileBytes(kept);
    const std::vector<std::string> notices = m_notices;

    const fs::path other = Copy("other.adf");
    const DocumentService::OpenOutcome refused = Open(other, {.replaces = 1});
    EXPECT_EQ(refused.kind, Kind::Unsaved);
    EXPECT_EQ(refused.id, 1u);
    EXPECT_EQ(refused.message, "Load failed: 'kept.adf' has unsaved changes that were not saved.");
    EXPECT_EQ(refused.toolMessage,
              "'kept.adf' has unsaved changes the load would throw away (pass force to replace it)");
    EXPECT_EQ(Open(kept).kind, Kind::Unsaved) << "reading the file again would replace the changed copy";

    // Clean when the open starts, changed while the file is read.
    m_heard.clear();
    document->adf.ClearModifiedState();
    ASSERT_FALSE(document->HasUnsavedChanges());
    EXPECT_EQ(Open(other, {.replaces = 1}).kind, Kind::Reading);
    ASSERT_TRUE(document->adf.CreateDirectory(0, "LATER"));
    ASSERT_TRUE(Drain());
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].kind, Kind::Unsaved);
    EXPECT_EQ(m_heard[0].message, "Load failed: 'kept.adf' was changed while 'other.adf' was read.");
    EXPECT_EQ(m_heard[0].toolMessage,
              "'kept.adf' has unsaved changes the load would throw away (pass force to replace it)");
    EXPECT_EQ(m_service.Documents().size(), 1u);
    EXPECT_EQ(m_notices, notices);
    EXPECT_EQ(vsl::test::ReadFileBytes(kept), file);
    EXPECT_NE(document->adf.FindFile(0, "MINE"), 0u);
    EXPECT_NE(document->adf.FindFile(0, "LATER"), 0u);

    // Forced, the open goes ahead and names the document it replaces.
    EXPECT_EQ(Open(other, {.force = true, .replaces = 1, .wait = true}).replaced, 1u);
}
