// Host folders as documents of the application, without a window: opening and reopening in place,
// the tree and its numbers, the periodic refresh that keeps the user's selection, the file list's
// folder actions, and copies and moves between a folder and a disk image (checked on disk with
// unadf and cmp).

#include "app/Application.h"
#include "app/HostFolderActions.h"
#include "app/HostFolderTransfer.h"
#include "app/services/Logger.h"
#include "console/ARConsoleView.h"
#include "core/disk/DiskDocument.h"
#include "core/disk/HostFolderTree.h"
#include "core/disk/amigafs/AmigaDate.h"
#include "core/disk/amigafs/Entry.h"
#include "core/disk/amigafs/Volume.h"
#include "core/disk/amigafs/VolumeEditor.h"
#include "core/settings/ProfilePath.h"
#include "tests/app/ShellOutput.h"
#include "ui/disk/FileListView.h"
#include "ui/menu/FileDialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vsl::core::Application;
using vsl::core::DiskDocument;
using vsl::core::DocumentKind;
using vsl::core::FileNode;
using vsl::core::HostFolderActions;
using vsl::core::HostFolderTransfer;
using vsl::ui::FileDialog;
using vsl::ui::FileDialogResult;

namespace {

const fs::path kAdfDir = fs::path(VSL_TESTDATA_DIR) / "adf";

int Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

const FileNode* FindByName(const FileNode& node, const std::string& name)
{
    for (const FileNode& child : node.children) {
        if (child.name == name) return &child;
        if (const FileNode* found = FindByName(child, name)) return found;
    }
    return nullptr;
}

class ApplicationHostFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_hostdocs_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "profile");
        fs::create_directories(m_dir / "Folder" / "Sub");
        WriteAll(m_dir / "Folder" / "b.txt", "bee");
        WriteAll(m_dir / "Folder" / "Sub" / "c.txt", "sea");
        vsl::core::SetProfileFolder(m_dir / "profile");
        FileDialog::SetHook([this](FileDialog::Kind kind) {
            m_dialogKinds.push_back(kind);
            return m_dialogAnswer;
        });
        m_app = std::make_unique<Application>();
        // Jobs on the task queue log from their workers.
        vsl::core::Logger::SetCallback([this](vsl::core::LogLevel, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(text);
        });
        m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
        m_app->SetClock([this] { return m_now; });
    }
    void TearDown() override
    {
        m_app.reset();
        FileDialog::SetHook({});
        vsl::core::Logger::SetCallback({});
        vsl::core::SetProfileFolder({});
        fs::remove_all(m_dir);
    }

    fs::path Folder() const { return m_dir / "Folder"; }
    bool Logged(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }
    size_t Count(const std::string& line) const
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return std::count(m_log.begin(), m_log.end(), line);
    }
    // Delivers what the task queue's jobs finished, as the frames do, until none is left.
    void Drain()
    {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (m_app->GetTaskQueue().Busy() && std::chrono::steady_clock::now() < deadline) {
            m_app->RunFinishedTasks();
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_FALSE(m_app->GetTaskQueue().Busy()) << "a job of the task queue did not end within two minutes";
    }
    // A copy or move as the file lists start it, waited for (one into a host folder runs on the task
    // queue): the number of entries copied, as the log line at its end says; 0 without that line.
    int Transfer(uint32_t sourceId, const std::vector<uint32_t>& numbers, DiskDocument* destination, uint32_t folder,
                 bool copy)
    {
        size_t from = 0;
        {
            std::lock_guard<std::mutex> lock(m_logMutex);
            from = m_log.size();
        }
        m_app->TransferWithHostFolder(sourceId, numbers, destination, folder, copy);
        Drain();
        std::lock_guard<std::mutex> lock(m_logMutex);
        for (size_t i = from; i < m_log.size(); ++i) {
            int count = 0;
            char verb[8] = {};
            if (std::sscanf(m_log[i].c_str(), "%7s %d item(s) between documents", verb, &count) == 2) return count;
        }
        return 0;
    }

    DiskDocument* OpenFolder(bool readOnly = false)
    {
        EXPECT_TRUE(m_app->OpenHostDirectoryDocument(Folder().string(), readOnly, std::nullopt, ""));
        DiskDocument* document = m_app->GetActiveDocument();
        Settle(document);
        return document;
    }
    // Frames of the refresh pass (the clock stands) until the folder's scans are done and its list
    // shows the installed listing: a folder is listed on a worker after it opens.
    void Settle(DiskDocument* document)
    {
        if (document == nullptr || !document->hostDirectory) return;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            m_app->RefreshHostDirectories();
            if (document->hostDirectory->IsListed() && !document->hostDirectory->IsScanRunning() &&
                document->hostDirectory->Current().serial == document->hostListingShown)
                return;
            std::this_thread::sleep_for(2ms);
        }
        ADD_FAILURE() << "the folder's listing was not shown within two minutes";
    }
    DiskDocument* OpenImage(const std::string& name)
    {
        const fs::path copy = m_dir / name;
        fs::copy_file(kAdfDir / name, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_TRUE(m_app->LoadAdf(copy.string()));
        return m_app->GetActiveDocument();
    }
    // The node number the document's list shows for a path below the folder.
    uint32_t Number(const DiskDocument* document, const std::string& id) const
    {
        for (const auto& [number, entry] : document->hostEntryPaths) {
            if (entry.Text() == id) return number;
        }
        ADD_FAILURE() << "no node for " << id;
        return 0xFFFFFFFFu;
    }
    // Frames of the refresh pass, a second of the clock apart, until check holds (at most ~5 s).
    bool RefreshUntil(const std::function<bool()>& check)
    {
        for (int i = 0; i < 500; ++i) {
            m_now += 1s;
            m_app->RefreshHostDirectories();
            if (check()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Extracts an image with unadf (the independent reader) into a fresh folder.
    fs::path Extract(const fs::path& image)
    {
        const fs::path out = m_dir / ("unadf_" + std::to_string(++m_extracts));
        fs::create_directories(out);
        EXPECT_EQ(Shell("cd '" + out.string() + "' && unadf '" + image.string() + "'"), 0);
        return out;
    }
    bool Same(const fs::path& a, const fs::path& b)
    {
        return Shell("cmp '" + a.string() + "' '" + b.string() + "'") == 0;
    }

    fs::path m_dir;
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;
    std::unique_ptr<Application> m_app;
    FileDialogResult m_dialogAnswer;
    std::vector<FileDialog::Kind> m_dialogKinds;
    std::chrono::steady_clock::time_point m_now = std::chrono::steady_clock::now();
    int m_extracts = 0;
};

TEST_F(ApplicationHostFoldersTest, OpeningTwiceReopensInPlaceAndAMissingFolderOpensNothing)
{
    DiskDocument* document = OpenFolder();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->kind, DocumentKind::HostDirectory);
    EXPECT_TRUE(Logged("Opened host directory document '" + Folder().string() + "' (read-write)"));
    EXPECT_EQ(m_app->GetUserPreferences().prefs.recentDirectories.front(), Folder().string());
    EXPECT_EQ(m_app->FileListOf(document->id)->Root().name, "Folder");
    EXPECT_TRUE(m_app->FileListOf(document->id)->Capabilities().canDelete);
    ASSERT_NE(FindByName(m_app->FileListOf(document->id)->Root(), "c.txt"), nullptr);

    // Another spelling of the same folder, read-only and with a label: the same document.
    const size_t opened = m_log.size();
    ASSERT_TRUE(m_app->OpenHostDirectoryDocument((m_dir / "." / "Folder" / "Sub" / "..").string(), true,
                                                 vsl::core::HostMountDevice::DH1, "Work"));
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    EXPECT_EQ(m_app->GetActiveDocument(), document);
    EXPECT_FALSE(m_app->FileListOf(document->id)->Capabilities().canDelete);
    EXPECT_FALSE(m_app->FileListOf(document->id)->Capabilities().canImport);
    EXPECT_EQ(m_app->FileListOf(document->id)->Root().name, "Work");
    for (size_t i = opened; i < m_log.size(); ++i) EXPECT_EQ(m_log[i].find("Opened host directory"), std::string::npos);

    const std::string missing = (m_dir / "nowhere").string();
    EXPECT_FALSE(m_app->OpenHostDirectoryDocument(missing, false, std::nullopt, ""));
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 1u);
    EXPECT_TRUE(std::any_of(m_log.begin(), m_log.end(), [&](const std::string& line) {
        return line.rfind("Unable to open host directory '" + missing + "': ", 0) == 0;
    }));
    EXPECT_EQ(m_app->GetUserPreferences().prefs.recentDirectories.front(), Folder().string());

    // Loading a path that is a folder opens it read-only.
    fs::create_directories(m_dir / "Other");
    EXPECT_TRUE(m_app->LoadAdf((m_dir / "Other").string()));
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 2u);
    EXPECT_TRUE(Logged("Opened host directory document '" + (m_dir / "Other").string() + "' (read-only)"));
}

TEST_F(ApplicationHostFoldersTest, RefreshShowsNewFilesKeepsTheSelectionAndRebuildsOnlyOnChange)
{
    DiskDocument* document = OpenFolder();
    ASSERT_NE(document, nullptr);
    m_app->FileListOf(document->id)->SelectOnly(Number(document, "b.txt"));
    EXPECT_EQ(m_app->FileListOf(document->id)->DescribeSelection(), "3\tFolder/b.txt\n");

    // Scans that find nothing new leave the list alone.
    const uint64_t rows = m_app->FileListOf(document->id)->RowsGeneration();
    const uint64_t scans = document->hostDirectory->RequestCount();
    ASSERT_TRUE(RefreshUntil([&] { return document->hostDirectory->RequestCount() >= scans + 3; }));
    EXPECT_EQ(m_app->FileListOf(document->id)->RowsGeneration(), rows);

    // A file made by another program sorts before the selected one; the list changes in place: the
    // selected file keeps its number and its selection, the new file takes a number never used.
    WriteAll(Folder() / "a.txt", "ay");
    ASSERT_TRUE(RefreshUntil([&] { return FindByName(m_app->FileListOf(document->id)->Root(), "a.txt") != nullptr; }));
    EXPECT_EQ(Number(document, "b.txt"), 3u);
    EXPECT_EQ(Number(document, "a.txt"), 4u);
    EXPECT_EQ(m_app->FileListOf(document->id)->DescribeSelection(), "3\tFolder/b.txt\n");

    // The selected file goes away: nothing stays selected.
    fs::remove(Folder() / "b.txt");
    ASSERT_TRUE(RefreshUntil([&] { return FindByName(m_app->FileListOf(document->id)->Root(), "b.txt") == nullptr; }))
        << document->hostDirectory->RequestCount() << " " << document->hostDirectory->ListingVersion() << " "
        << document->hostListingShown << " " << document->hostDirectory->IsAvailable() << " "
        << document->hostDirectory->Current().entries.size() << " " << document->hostDirectory->Current().error;
    EXPECT_EQ(m_app->FileListOf(document->id)->DescribeSelection(), "");
}

// The console's HD OPEN and HD REFRESH on a drive configured as a host folder: the folder opens as a
// document, and REFRESH reads it again at once (the clock stands, so no periodic scan runs), after
// which the document lists exactly the files the folder holds. A drive without a folder is refused
// and opens nothing.
TEST_F(ApplicationHostFoldersTest, TheConsolesHdRefreshReadsTheDrivesFolderAgainAtOnce)
{
    vsl::ui::ARConsoleView* console = m_app->GetConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->RunCommandCapture("HD MOUNT DH0 " + Folder().string()),
              "DH0 configuration updated; use HD APPLY to restart.");
    EXPECT_EQ(console->RunCommandCapture("HD OPEN DH0"), "");
    DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->kind, DocumentKind::HostDirectory);
    Settle(document);
    // The names the folder's root lists, and those the host has there.
    const auto listed = [&] {
        std::vector<std::string> names;
        for (const FileNode& node : m_app->FileListOf(document->id)->Root().children) names.push_back(node.name);
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto onHost = [&] {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(listed(), onHost());

    WriteAll(Folder() / "new.txt", "made by another program");
    fs::remove(Folder() / "b.txt");
    for (int i = 0; i < 20; ++i) m_app->RefreshHostDirectories();
    EXPECT_NE(listed(), onHost()) << "the folder was read again without being asked";
    EXPECT_EQ(console->RunCommandCapture("HD REFRESH DH0"), "");
    Settle(document);
    EXPECT_EQ(listed(), onHost());
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), 1u) << "REFRESH opened a second document";

    const size_t documents = m_app->GetDocumentService().Documents().size();
    EXPECT_EQ(console->RunCommandCapture("HD REFRESH DH1"), "Error: HD REFRESH failed");
    EXPECT_EQ(console->RunCommandCapture("HD OPEN DH1"), "Error: HD OPEN failed");
    EXPECT_EQ(m_app->GetDocumentService().Documents().size(), documents);
}

// A folder moved away by another program while it is open: its list's banner says the directory is
// unavailable, names it and offers "Locate...". A place that is no folder is refused with the
// document left as it was; the folder where it went is then shown, listing what ls lists there.
TEST_F(ApplicationHostFoldersTest, AFolderThatGoesAwaySaysSoNamingItAndCanBeLocated)
{
    DiskDocument* document = OpenFolder();
    ASSERT_NE(document, nullptr);
    vsl::ui::FileListView* list = m_app->FileListOf(document->id);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->GetDownloadStatus().has_value());
    const std::string canonical = fs::canonical(Folder()).string();
    const fs::path moved = m_dir / "Moved";
    fs::rename(Folder(), moved);
    EXPECT_TRUE(RefreshUntil([&] { return list->GetDownloadStatus().has_value(); }));
    ASSERT_TRUE(list->GetDownloadStatus().has_value());
    const vsl::ui::DownloadStatus banner = *list->GetDownloadStatus();
    EXPECT_TRUE(banner.failed);
    EXPECT_TRUE(banner.canLocate);
    EXPECT_EQ(banner.failureTitle, "Directory unavailable");
    EXPECT_EQ(banner.errorDetail, "The referenced directory '" + canonical + "' could not be found.");
    EXPECT_FALSE(document->hostDirectory->IsAvailable());

    WriteAll(m_dir / "plain.txt", "a file, not a folder");
    const std::string pathBefore = document->path;
    for (const fs::path& wrong : {m_dir / "nowhere", m_dir / "plain.txt", fs::path()}) {
        SCOPED_TRACE(wrong.string());
        EXPECT_NE(vsl::core::HostFolderActions::Locate(*document, wrong.string()), "");
        EXPECT_FALSE(document->hostDirectory->IsAvailable());
        EXPECT_EQ(document->path, pathBefore);
        m_app->RefreshHostDirectories();
        EXPECT_EQ(list->GetDownloadStatus(), banner);
    }
    EXPECT_EQ(ReadAll(m_dir / "plain.txt"), "a file, not a folder");

    EXPECT_EQ(vsl::core::HostFolderActions::Locate(*document, moved.string()), "");
    Settle(document);
    EXPECT_TRUE(document->hostDirectory->IsAvailable());
    EXPECT_EQ(document->path, moved.string());
    EXPECT_FALSE(list->GetDownloadStatus().has_value());
    std::vector<std::string> sorted;
    for (const FileNode& node : list->Root().children) sorted.push_back(node.name);
    std::sort(sorted.begin(), sorted.end());
    std::string joined;
    for (const std::string& name : sorted) joined += name + "\n";
    EXPECT_EQ(joined, vsl::test::Shell("LC_ALL=C ls -A '" + moved.string() + "'"));
}

TEST_F(ApplicationHostFoldersTest, FolderActionsChangeOnlyWhatTheyNameAndSkipStaleNumbers)
{
    WriteAll(Folder() / "Sub" / "b.txt", "inner bee");
    DiskDocument* document = OpenFolder();
    ASSERT_NE(document, nullptr);
    const auto rebuild = [this](DiskDocument& d) { m_app->UpdateHostDirectoryDocument(&d); };

    HostFolderActions::Delete(*document, {{Number(document, "Sub"), "b.txt"}, {999, "c.txt"}, {0, "none"}}, rebuild);
    EXPECT_FALSE(fs::exists(Folder() / "Sub" / "b.txt"));
    EXPECT_TRUE(fs::exists(Folder() / "Sub" / "c.txt"));
    EXPECT_TRUE(fs::exists(Folder() / "b.txt"));

    EXPECT_EQ(HostFolderActions::CreateFolder(*document, 0, "New", rebuild), "");
    EXPECT_TRUE(fs::is_directory(Folder() / "New"));
    // The name now taken: refused with the folder's sentence for the error box, nothing made or lost.
    const std::string listed = vsl::test::Shell("cd '" + Folder().string() + "' && find . | sort");
    EXPECT_EQ(HostFolderActions::CreateFolder(*document, 0, "New", rebuild),
              "The folder 'New' was not created: unable to create host directory: entry already exists.");
    EXPECT_EQ(HostFolderActions::CreateFolder(*document, 0, "b.txt", rebuild),
              "The folder 'b.txt' was not created: unable to create host directory: File exists.");
    EXPECT_EQ(vsl::test::Shell("cd '" + Folder().string() + "' && find . | sort"), listed);
    EXPECT_EQ(ReadAll(Folder() / "b.txt"), "bee");
    ASSERT_NE(FindByName(m_app->FileListOf(document->id)->Root(), "New"), nullptr);
    HostFolderActions::Move(*document, {{0, "b.txt", Number(document, "New")}}, rebuild);
    EXPECT_EQ(ReadAll(Folder() / "New" / "b.txt"), "bee");
    HostFolderActions::Rename(*document, Number(document, "New/b.txt"), "renamed.txt", rebuild);
    EXPECT_EQ(ReadAll(Folder() / "New" / "renamed.txt"), "bee");
    WriteAll(m_dir / "import.bin", "imported");
    HostFolderActions::Import(*document, Number(document, "Sub"), {(m_dir / "import.bin").string()}, rebuild);
    EXPECT_TRUE(Same(m_dir / "import.bin", Folder() / "Sub" / "import.bin"));
    EXPECT_NE(FindByName(m_app->FileListOf(document->id)->Root(), "import.bin"), nullptr);

    // A read-only folder refuses with its sentence and still shows what is there.
    ASSERT_TRUE(m_app->OpenHostDirectoryDocument(Folder().string(), true, std::nullopt, ""));
    EXPECT_EQ(HostFolderActions::Rename(*document, Number(document, "Sub/c.txt"), "x.txt", rebuild),
              "Not renamed to 'x.txt': host directory document is read-only.");
    EXPECT_TRUE(Logged("Host directory: host directory document is read-only"));
    EXPECT_TRUE(fs::exists(Folder() / "Sub" / "c.txt"));
}

TEST_F(ApplicationHostFoldersTest, FilesCopyFromAnImageIntoTheFolderByteForByteUnderUniqueNames)
{
    DiskDocument* image = OpenImage("testffs.adf");
    ASSERT_NE(image, nullptr);
    WriteAll(Folder() / "EMPTYFILE", "taken, whatever the case");
    DiskDocument* folder = OpenFolder();
    ASSERT_NE(folder, nullptr);
    const FileNode tree = image->adf.GetFileTree();
    std::vector<uint32_t> blocks;
    for (const char* name : {"secret.S", "mod.And.DistantCall", "emptyfile"}) {
        const FileNode* node = FindByName(tree, name);
        ASSERT_NE(node, nullptr) << name;
        blocks.push_back(node->headerBlock);
    }
    EXPECT_EQ(Transfer(image->id, blocks, folder, 0, true), 3);
    EXPECT_EQ(Transfer(image->id, {blocks[0]}, folder, Number(folder, "Sub"), true), 1);
    EXPECT_EQ(Transfer(image->id, {blocks[0]}, folder, 0, true), 1);
    EXPECT_TRUE(Logged("Copied 3 item(s) between documents"));

    const fs::path extracted = Extract(m_dir / "testffs.adf");
    EXPECT_TRUE(Same(extracted / "secret.S", Folder() / "secret.S"));
    EXPECT_TRUE(Same(extracted / "mod.And.DistantCall", Folder() / "mod.And.DistantCall"));
    EXPECT_TRUE(Same(extracted / "emptyfile", Folder() / "emptyfile (1)"));
    EXPECT_EQ(ReadAll(Folder() / "EMPTYFILE"), "taken, whatever the case");
    EXPECT_TRUE(Same(extracted / "secret.S", Folder() / "Sub" / "secret.S"));
    EXPECT_TRUE(Same(extracted / "secret.S", Folder() / "secret (1).S"));
    // The folder's list shows them at once; the image was only read.
    EXPECT_NE(FindByName(m_app->FileListOf(folder->id)->Root(), "secret (1).S"), nullptr);
    EXPECT_FALSE(image->HasUnsavedChanges());
}

// Each file copied into a host folder is flushed before it is renamed into place; that waits on
// the disk, so the copy runs on the task queue. The call returns while the job still writes the
// first file (held here in the folder's host-access hook), the folder's list shows a progress line,
// and meanwhile the folder takes no other copy, in or out, and says why; a move out of the image
// removes its entries only once they were copied. The result arrives through the queue, and the
// files on disk are what unadf reads from the image.
TEST_F(ApplicationHostFoldersTest, ACopyIntoAFolderRunsOnTheTaskQueueWhileTheFolderRefusesOtherWork)
{
    DiskDocument* image = OpenImage("testffs.adf");
    DiskDocument* folder = OpenFolder();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(folder, nullptr);
    const fs::path extracted = Extract(m_dir / "testffs.adf");
    const FileNode tree = image->adf.GetFileTree();
    std::vector<uint32_t> blocks;
    for (const char* name : {"secret.S", "mod.And.DistantCall"}) {
        const FileNode* node = FindByName(tree, name);
        ASSERT_NE(node, nullptr) << name;
        blocks.push_back(node->headerBlock);
    }
    const uint32_t moved = FindByName(tree, "emptyfile")->headerBlock;

    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> insideTheCall{false};
    std::atomic<bool> writtenInsideTheCall{false};
    std::atomic<int> heldOnAWorker{0};
    folder->hostDirectory->SetOnBeforeHostAccess([&] {
        if (std::this_thread::get_id() == caller) {
            if (insideTheCall) writtenInsideTheCall = true;
            return;
        }
        ++heldOnAWorker;
        released.wait_for(120s);
    });
    const auto snapshot = [&] { return vsl::test::Shell("cd '" + Folder().string() + "' && find . | sort"); };
    const std::string before = snapshot();

    insideTheCall = true;
    EXPECT_EQ(m_app->TransferWithHostFolder(image->id, blocks, folder, 0, true), 2);
    insideTheCall = false;
    ASSERT_FALSE(writtenInsideTheCall) << "the folder was written inside the interface thread's call";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (heldOnAWorker == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_GT(heldOnAWorker.load(), 0) << "no job wrote the folder";
    EXPECT_TRUE(m_app->GetTaskQueue().Busy());
    m_app->RefreshHostDirectories();
    EXPECT_EQ(m_app->FileListOf(folder->id)->ProgressLine(), "Copying 1 of 2: secret.S");
    EXPECT_EQ(snapshot(), before) << "nothing is in place before the job has written it";

    // Meanwhile the folder takes no second copy, neither in nor out, and says why.
    const std::string busy = "'Folder' is busy with a copy that is still running; try again when it has finished.";
    EXPECT_EQ(m_app->TransferWithHostFolder(image->id, {moved}, folder, 0, false), 0);
    EXPECT_TRUE(m_app->GetErrorBox().IsRequested());
    EXPECT_EQ(m_app->GetErrorBox().Message(), busy);
    EXPECT_EQ(m_app->TransferWithHostFolder(folder->id, {Number(folder, "b.txt")}, image, 0, false), 0);
    EXPECT_EQ(m_app->GetErrorBox().Message(), busy);
    EXPECT_NE(FindByName(image->adf.GetFileTree(), "emptyfile"), nullptr);
    EXPECT_EQ(FindByName(image->adf.GetFileTree(), "b.txt"), nullptr);
    EXPECT_TRUE(fs::exists(Folder() / "b.txt"));

    release.set_value();
    Drain();
    folder->hostDirectory->SetOnBeforeHostAccess({});
    EXPECT_TRUE(Logged("Copied 2 item(s) between documents"));
    EXPECT_TRUE(Same(extracted / "secret.S", Folder() / "secret.S"));
    EXPECT_TRUE(Same(extracted / "mod.And.DistantCall", Folder() / "mod.And.DistantCall"));
    EXPECT_NE(FindByName(m_app->FileListOf(folder->id)->Root(), "mod.And.DistantCall"), nullptr);
    m_app->RefreshHostDirectories();
    EXPECT_EQ(m_app->FileListOf(folder->id)->ProgressLine(), "");

    // Free again: a move out of the image goes through the queue and removes the entry afterwards.
    EXPECT_EQ(Transfer(image->id, {moved}, folder, 0, false), 1);
    EXPECT_TRUE(Same(extracted / "emptyfile", Folder() / "emptyfile"));
    EXPECT_EQ(FindByName(image->adf.GetFileTree(), "emptyfile"), nullptr);
    EXPECT_TRUE(image->HasUnsavedChanges());

    // An import of host files goes the same road: the folder is held until the job's end is delivered.
    WriteAll(m_dir / "import.bin", std::string(70000, 'i'));
    HostFolderActions::Import(
        *folder, 0, {(m_dir / "import.bin").string()},
        [this](DiskDocument& d) { m_app->UpdateHostDirectoryDocument(&d); }, &m_app->GetHostFolderJobs(),
        [this](uint32_t id) { return m_app->GetDocumentService().Find(id); });
    EXPECT_TRUE(m_app->GetHostFolderJobs().IsBusy(folder->id));
    Drain();
    EXPECT_FALSE(m_app->GetHostFolderJobs().IsBusy(folder->id));
    EXPECT_TRUE(Same(m_dir / "import.bin", Folder() / "import.bin"));
    EXPECT_NE(FindByName(m_app->FileListOf(folder->id)->Root(), "import.bin"), nullptr);
}

TEST_F(ApplicationHostFoldersTest, AHostFolderCopiesIntoAnImageWholeAndAMoveRemovesOnlyWhatWasCopied)
{
    fs::create_directories(Folder() / "Tree" / "Inner");
    std::string big(5000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    WriteAll(Folder() / "Tree" / "big.bin", big);
    WriteAll(Folder() / "Tree" / "Inner" / "note.txt", "a note");
    DiskDocument* image = OpenImage("testffs.adf");
    DiskDocument* folder = OpenFolder();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(folder, nullptr);

    EXPECT_EQ(Transfer(folder->id, {Number(folder, "Tree")}, image, 0, true), 1);
    EXPECT_EQ(Transfer(folder->id, {Number(folder, "Tree")}, image, 0, true), 1);
    EXPECT_NE(FindByName(m_app->FileListOf(image->id)->Root(), "Tree (1)"), nullptr)
        << "the image's list was refreshed";
    // Moving b.txt: copied to the image, then gone from the folder.
    EXPECT_EQ(Transfer(folder->id, {Number(folder, "b.txt")}, image, 0, false), 1);
    EXPECT_FALSE(fs::exists(Folder() / "b.txt"));
    EXPECT_EQ(FindByName(m_app->FileListOf(folder->id)->Root(), "b.txt"), nullptr);
    EXPECT_TRUE(Logged("Moved 1 item(s) between documents"));
    ASSERT_TRUE(image->adf.SaveAs((m_dir / "saved.adf").string()));

    const fs::path extracted = Extract(m_dir / "saved.adf");
    for (const char* tree : {"Tree", "Tree (1)"}) {
        EXPECT_TRUE(Same(Folder() / "Tree" / "big.bin", extracted / tree / "big.bin")) << tree;
        EXPECT_TRUE(Same(Folder() / "Tree" / "Inner" / "note.txt", extracted / tree / "Inner" / "note.txt")) << tree;
    }
    EXPECT_EQ(ReadAll(extracted / "b.txt"), "bee");
    EXPECT_TRUE(Same(kAdfDir / "testffs.adf", m_dir / "testffs.adf")) << "the image file itself is not written";
}

// A host folder's names are UTF-8, an image's ISO 8859-1: a copy converts them both ways, so unadf
// reads the Amiga's own letters, and a name the Amiga cannot spell is not copied.
TEST_F(ApplicationHostFoldersTest, NamesAreSpelledForEachSideAndOneTheAmigaLacksIsNotCopied)
{
    fs::create_directories(Folder() / "caf\xc3\xa9");
    WriteAll(Folder() / "caf\xc3\xa9" / "na\xc3\xafve", "naive bytes");
    WriteAll(Folder() / "\xe6\x97\xa5\xe6\x9c\xac.txt", "kanji");
    DiskDocument* image = OpenImage("testffs.adf");
    DiskDocument* folder = OpenFolder();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(Transfer(folder->id, {Number(folder, "caf\xc3\xa9"), Number(folder, "\xe6\x97\xa5\xe6\x9c\xac.txt")},
                       image, 0, true),
              1);
    const FileNode tree = image->adf.GetFileTree();
    EXPECT_NE(FindByName(tree, "caf\xe9"), nullptr);
    EXPECT_EQ(FindByName(tree, "caf\xc3\xa9"), nullptr) << "the host's UTF-8 bytes went into the Amiga name";
    ASSERT_TRUE(image->adf.SaveAs((m_dir / "named.adf").string()));
    const fs::path extracted = Extract(m_dir / "named.adf");
    EXPECT_TRUE(Same(Folder() / "caf\xc3\xa9" / "na\xc3\xafve", extracted / "caf\xe9" / "na\xefve"));
    EXPECT_FALSE(fs::exists(extracted / "\xe6\x97\xa5\xe6\x9c\xac.txt"));

    // And back: the image's folder lands in the host folder under its UTF-8 name.
    const FileNode* copied = FindByName(tree, "caf\xe9");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(Transfer(image->id, {copied->headerBlock}, folder, Number(folder, "Sub"), true), 1);
    EXPECT_TRUE(Same(Folder() / "caf\xc3\xa9" / "na\xc3\xafve", Folder() / "Sub" / "caf\xc3\xa9" / "na\xc3\xafve"));

    // The folder's list shows its UTF-8 names as they are, and a name typed into its dialogs lands on
    // the host in UTF-8: a new folder and a rename.
    vsl::ui::FileListView& list = *m_app->FileListOf(folder->id);
    const std::string rows = list.DescribeRows();
    EXPECT_NE(rows.find("/caf\xc3\xa9/na\xc3\xafve\t"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("\xc3\x83"), std::string::npos) << "a host name was drawn as ISO 8859-1:\n" << rows;
    list.TriggerNewFolder();
    list.SetTypedName("Stra\xc3\x9f"
                      "e");
    ASSERT_TRUE(list.ConfirmNewFolder());
    EXPECT_TRUE(fs::is_directory(Folder() / "Stra\xc3\x9f"
                                            "e"));
    Settle(folder);
    list.Select(static_cast<int>(Number(folder, "b.txt")));
    list.TriggerRename();
    list.SetTypedName("b\xc3\xa9.txt");
    ASSERT_TRUE(list.ConfirmRename());
    EXPECT_EQ(ReadAll(Folder() / "b\xc3\xa9.txt"), "bee");
    EXPECT_FALSE(fs::exists(Folder() / "b\xe9.txt"));
}

TEST_F(ApplicationHostFoldersTest, RefusedTransfersWriteNothing)
{
    DiskDocument* image = OpenImage("testffs.adf");
    ASSERT_NE(image, nullptr);
    const std::vector<uint8_t> before = image->adf.GetImageContent();
    // More than the image holds: the error box, not one block written.
    std::string huge(1000 * 1024, 'x');
    WriteAll(Folder() / "huge.bin", huge);
    DiskDocument* folder = OpenFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(Transfer(folder->id, {Number(folder, "huge.bin"), Number(folder, "b.txt")}, image, 0, true), 0);
    EXPECT_TRUE(m_app->GetErrorBox().IsRequested());
    EXPECT_EQ(m_app->GetErrorBox().Message().rfind("Not enough space on disk.", 0), 0u)
        << m_app->GetErrorBox().Message();
    EXPECT_NE(m_app->GetErrorBox().Message().find("Copy cancelled."), std::string::npos);
    EXPECT_EQ(image->adf.GetImageContent(), before);
    EXPECT_EQ(FindByName(image->adf.GetFileTree(), "b.txt"), nullptr);

    // A read-only folder takes nothing, and says so once.
    ASSERT_TRUE(m_app->OpenHostDirectoryDocument(Folder().string(), true, std::nullopt, ""));
    const FileNode tree = image->adf.GetFileTree();
    const uint32_t secret = FindByName(tree, "secret.S")->headerBlock;
    const uint32_t mod = FindByName(tree, "mod.And.DistantCall")->headerBlock;
    EXPECT_EQ(Transfer(image->id, {secret, mod}, folder, 0, false), 0);
    EXPECT_EQ(Count("Transfer blocked: destination host directory is read-only"), 1u);
    EXPECT_FALSE(fs::exists(Folder() / "secret.S"));
    EXPECT_NE(FindByName(image->adf.GetFileTree(), "secret.S"), nullptr) << "a refused move removes nothing";

    // Numbers that name nothing do nothing.
    ASSERT_TRUE(m_app->OpenHostDirectoryDocument(Folder().string(), false, std::nullopt, ""));
    EXPECT_EQ(Transfer(image->id, {123456}, folder, 0, true), 0);
    EXPECT_EQ(Transfer(999, {secret}, folder, 0, true), 0);
}

// Names are chosen from the last listing, but what is on disk at the moment of writing decides: a
// file made since, a pipe and a write-protected file of the chosen name all stay as they are.
TEST_F(ApplicationHostFoldersTest, ACopyIntoTheFolderNeverReplacesWhatAppearedSinceTheLastScan)
{
    DiskDocument* image = OpenImage("testffs.adf");
    DiskDocument* folder = OpenFolder();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(folder, nullptr);
    WriteAll(Folder() / "secret.S", "made by another program after the scan");
    ASSERT_EQ(::mkfifo((Folder() / "mod.And.DistantCall").c_str(), 0600), 0);
    WriteAll(Folder() / "emptyfile", "protected");
    fs::permissions(Folder() / "emptyfile", fs::perms::owner_read, fs::perm_options::replace);
    const auto snapshot = [&] {
        std::vector<std::string> state;
        for (const auto& entry : fs::recursive_directory_iterator(Folder())) {
            const auto status = fs::symlink_status(entry.path());
            state.push_back(entry.path().string() + " " + std::to_string(static_cast<int>(status.type())) + " " +
                            std::to_string(static_cast<int>(status.permissions())) + " " +
                            (fs::is_regular_file(status) ? ReadAll(entry.path()) : std::string()));
        }
        std::sort(state.begin(), state.end());
        return state;
    };
    const auto before = snapshot();
    const FileNode tree = image->adf.GetFileTree();
    for (const char* name : {"secret.S", "mod.And.DistantCall", "emptyfile"}) {
        const FileNode* node = FindByName(tree, name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(Transfer(image->id, {node->headerBlock}, folder, 0, true), 0) << name;
    }
    EXPECT_EQ(snapshot(), before);
    // A fresh listing shows the names as taken; the next copy takes a numbered name.
    m_app->RefreshHostDirectories();
    ASSERT_TRUE(RefreshUntil([&] { return FindByName(m_app->FileListOf(folder->id)->Root(), "secret.S") != nullptr; }));
    EXPECT_EQ(Transfer(image->id, {FindByName(tree, "secret.S")->headerBlock}, folder, 0, true), 1);
    EXPECT_TRUE(Same(Extract(m_dir / "testffs.adf") / "secret.S", Folder() / "secret (1).S"));
}

// A sparse file far larger than memory and disk is refused by its size before a byte is read,
// whether it goes into an image or into another folder, and the program goes on.
TEST_F(ApplicationHostFoldersTest, AHugeSparseFileIsRefusedByItsSizeBeforeAnythingIsRead)
{
    fs::create_directories(m_dir / "Other");
    std::ofstream(Folder() / "huge.bin").close();
    std::error_code ec;
    fs::resize_file(Folder() / "huge.bin", uint64_t{4} << 40, ec);
    if (ec) GTEST_SKIP() << "this file system holds no 4 TiB sparse file: " << ec.message();
    DiskDocument* image = OpenImage("testffs.adf");
    const std::vector<uint8_t> imageBefore = image->adf.GetImageContent();
    DiskDocument* folder = OpenFolder();
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(m_app->OpenHostDirectoryDocument((m_dir / "Other").string(), false, std::nullopt, ""));
    DiskDocument* other = m_app->GetActiveDocument();
    ASSERT_NE(other, folder);
    const uint32_t huge = Number(folder, "huge.bin");
    for (DiskDocument* destination : {image, other}) {
        EXPECT_EQ(Transfer(folder->id, {huge}, destination, 0, true), 0);
    }
    EXPECT_EQ(image->adf.GetImageContent(), imageBefore);
    EXPECT_TRUE(fs::is_empty(m_dir / "Other"));
    // A plain file still goes across afterwards.
    EXPECT_EQ(Transfer(folder->id, {Number(folder, "b.txt")}, other, 0, true), 1);
    EXPECT_EQ(ReadAll(m_dir / "Other" / "b.txt"), "bee");
}

TEST_F(ApplicationHostFoldersTest, UniqueNamesOnAnImageStayWithinThirtyCharacters)
{
    DiskDocument* image = OpenImage("testffs.adf");
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->adf.ImportFile(0, std::string(30, 'n'), {1}));
    ASSERT_TRUE(image->adf.ImportFile(0, "Readme", {1}));
    ASSERT_TRUE(image->adf.ImportFile(0, ".info", {1}));
    struct Case {
        std::string name;
        std::string want;
    };
    for (const Case& c : {Case{"Readme", "Readme (1)"}, Case{"readme", "readme (1)"}, Case{".info", ".info (1)"},
                          Case{std::string(30, 'n'), std::string(26, 'n') + " (1)"}, Case{"free", "free"},
                          Case{"secret.S", "secret (1).S"}}) {
        EXPECT_EQ(HostFolderTransfer::MakeUniqueChildName(*image, 0, c.name), c.want) << c.name;
    }
    DiskDocument* folder = OpenFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(HostFolderTransfer::MakeUniqueChildName(*folder, 0, "B.TXT"), "B (1).TXT");
    EXPECT_EQ(HostFolderTransfer::MakeUniqueChildName(*folder, 0, "Sub"), "Sub (1)");
    EXPECT_EQ(HostFolderTransfer::MakeUniqueChildName(*folder, Number(folder, "Sub"), "b.txt"), "b.txt");
    EXPECT_EQ(HostFolderTransfer::MakeUniqueChildName(*folder, 4242, "b.txt"), "b.txt") << "an unknown folder";
}

}  // namespace

namespace {

std::time_t ModificationTime(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

}  // namespace

// A copy between an image and a host folder keeps the date: an image entry's date becomes the host
// file's modification time (files and folders), a host file's time becomes the image entry's date,
// and the folder's list shows each entry's real date. unadf lists the image entry with that date.
TEST_F(ApplicationHostFoldersTest, CopiesKeepTheDateAsTheHostModificationTimeBothWays)
{
    DiskDocument* image = OpenImage("testofs.adf");
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->adf.CreateDirectory(0, "Old"));
    const uint32_t old = image->adf.FindFile(0, "Old");
    ASSERT_TRUE(image->adf.ImportFile(old, "inside", {1, 2, 3}));
    {
        std::string error;
        vsl::core::amigafs::VolumeEditor editor(*image->adf.GetVolume());
        ASSERT_TRUE(editor.SetAttributes(image->adf.FindFile(old, "inside"), 0, "", {5000, 100, 0}, error)) << error;
        ASSERT_TRUE(editor.SetAttributes(old, 0, "", {5001, 200, 0}, error)) << error;
    }
    DiskDocument* folder = OpenFolder();
    ASSERT_NE(folder, nullptr);
    const FileNode tree = image->adf.GetFileTree();
    const FileNode* moon = FindByName(tree, "MOON.GIF");
    ASSERT_NE(moon, nullptr);
    vsl::core::amigafs::Entry moonEntry;
    ASSERT_TRUE(image->adf.GetVolume()->ReadEntry(moon->headerBlock, moonEntry));
    EXPECT_EQ(Transfer(image->id, {moon->headerBlock, old}, folder, 0, true), 2);
    EXPECT_EQ(ModificationTime(Folder() / "MOON.GIF"), vsl::core::amigafs::TimeFromStamp(moonEntry.date));
    EXPECT_EQ(ModificationTime(Folder() / "Old" / "inside"), vsl::core::amigafs::TimeFromStamp({5000, 100, 0}));
    EXPECT_EQ(ModificationTime(Folder() / "Old"), vsl::core::amigafs::TimeFromStamp({5001, 200, 0}));

    // The folder's list shows the dates: the copy's from the image, b.txt's from the host.
    ASSERT_TRUE(RefreshUntil([&] { return FindByName(m_app->FileListOf(folder->id)->Root(), "MOON.GIF") != nullptr; }));
    const FileNode* listed = FindByName(m_app->FileListOf(folder->id)->Root(), "MOON.GIF");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(std::tie(listed->year, listed->month, listed->day, listed->hour, listed->minute, listed->second),
              std::tie(moon->year, moon->month, moon->day, moon->hour, moon->minute, moon->second));
    const FileNode* bee = FindByName(m_app->FileListOf(folder->id)->Root(), "b.txt");
    ASSERT_NE(bee, nullptr);
    EXPECT_GE(bee->year, 2020);

    // b.txt dated 2001-02-03 04:05:06 UTC on the host goes into the image with that date.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {981173106, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (Folder() / "b.txt").c_str(), times, 0), 0);
    ASSERT_TRUE(RefreshUntil([&] {
        const FileNode* node = FindByName(m_app->FileListOf(folder->id)->Root(), "b.txt");
        return node != nullptr && node->year == 2001;
    }));
    EXPECT_EQ(Transfer(folder->id, {Number(folder, "b.txt")}, image, 0, true), 1);
    ASSERT_TRUE(image->adf.SaveAs((m_dir / "saved.adf").string()));
    FILE* pipe = ::popen(("unadf -l '" + (m_dir / "saved.adf").string() + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listing += buffer;
    ::pclose(pipe);
    EXPECT_NE(listing.find("2001/02/03   4:05:06  b.txt"), std::string::npos) << listing;
}
