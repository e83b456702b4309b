/*
 * Drives HostDirectoryDocument against a real folder on disk and checks how background scans,
 * synchronous refreshes and destruction interleave. RequestRefresh() asks for a scan on a worker,
 * whose result reaches Current() when the test thread calls ApplyPendingRefresh(), often through
 * DrainRefreshes(). Request numbers tie the two together: a listing's generation tells which
 * request it covers, so an older result can be recognised and dropped. Folders of 1500 files give
 * a scan enough work to be probably still running when the next call arrives.
 */
#include "HostFolderFixture.h"
#include "app/services/Logger.h"
#include "core/disk/HostDirectoryDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;
using test::HostFolderFixture;

// Applies finished scans until no worker is left (bounded, so a hang fails instead of blocking).
int DrainRefreshes(HostDirectoryDocument& document)
{
    // Counts results taken, including one that the document then drops as outdated; the overtaking
    // test below relies on that.
    int applied = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (document.IsScanRunning() && std::chrono::steady_clock::now() < deadline) {
        if (document.ApplyPendingRefresh())
            ++applied;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(document.IsScanRunning());
    return applied;
}

bool Lists(const HostDirectoryDocument& document, const std::string& id)
{
    for (const auto& e : document.Current().entries)
        if (e.id.Text() == id) return true;
    return false;
}

void AddFiles(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) HostFolderFixture::WriteText(folder / ("f" + std::to_string(i)), "x");
}

TEST(HostDirectoryRefreshTest, BackgroundScanPicksUpChangesAndFoldsRequests)
{
    HostFolderFixture folder;
    AddFiles(folder.Root() / "many", 1500);
    HostDirectoryDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(folder.Root(), false, error)) << error;
    const uint64_t version = document.ListingVersion();

    // A scan with nothing changed installs but does not count as a new listing.
    document.RequestRefresh();
    EXPECT_TRUE(document.IsScanRunning());
    DrainRefreshes(document);
    EXPECT_EQ(document.ListingVersion(), version);
    // The generation advances although the version stood still: it tells which request the listing
    // answers, not whether anything changed.
    EXPECT_EQ(document.Current().generation, document.RequestCount());

    // Another process creates a file; requests made during the scan cost one follow-up at most.
    HostFolderFixture::WriteText(folder.Root() / "from-outside.txt", "hello");
    const uint64_t before = document.RequestCount();
    document.RequestRefresh();
    document.RequestRefresh();
    document.RequestRefresh();
    document.RequestRefresh();
    EXPECT_GE(document.RequestCount(), before + 4);
    // How many scans the four requests take depends on timing, so just the lower bound is checked.
    // The file was written before the first of them, so a scan made for them finds it.
    EXPECT_GE(DrainRefreshes(document), 1);
    // Every request is covered by the installed listing: nothing is left waiting.
    EXPECT_EQ(document.Current().generation, document.RequestCount());
    EXPECT_TRUE(Lists(document, "from-outside.txt"));
    EXPECT_GT(document.ListingVersion(), version);
    EXPECT_GE(document.Current().generation, before + 4);
    EXPECT_FALSE(document.ApplyPendingRefresh());
}

TEST(HostDirectoryRefreshTest, SynchronousRefreshOvertakesARunningScan)
{
    HostFolderFixture folder;
    AddFiles(folder.Root() / "many", 1500);
    HostDirectoryDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(folder.Root(), false, error)) << error;
    const uint64_t background = document.RequestRefresh();
    // Written after the background request, so that scan may or may not have seen the file, while
    // the synchronous one must.
    HostFolderFixture::WriteText(folder.Root() / "new.txt", "n");
    ASSERT_TRUE(document.RefreshNow(error)) << error;
    const uint64_t synchronous = document.Current().generation;
    EXPECT_GT(synchronous, background);
    EXPECT_TRUE(Lists(document, "new.txt"));
    // The older background listing is taken and dropped; no follow-up is needed.
    EXPECT_EQ(DrainRefreshes(document), 1);
    EXPECT_EQ(document.Current().generation, synchronous);
    EXPECT_TRUE(Lists(document, "new.txt"));
}

TEST(HostDirectoryRefreshTest, DeletedFolderMakesTheDocumentUnavailableOnce)
{
    HostFolderFixture folder;
    HostDirectoryDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(folder.Root(), false, error)) << error;
    fs::remove_all(folder.Root());
    std::vector<std::string> lines;
    // The callback holds a reference to a local vector, so it has to be cleared before the test
    // returns. Just EXPECT checks stand in between, since a failing ASSERT would leave early and
    // skip the clearing.
    Logger::SetCallback([&lines](LogLevel level, const std::string& text) {
        if (level == LogLevel::Warning) lines.push_back(text);
    });
    document.RequestRefresh();
    DrainRefreshes(document);
    // Once unavailable, a further request starts no worker, and the single warning counted below
    // shows that it logs nothing more either.
    document.RequestRefresh();
    EXPECT_FALSE(document.IsScanRunning());
    Logger::SetCallback({});
    EXPECT_FALSE(document.IsAvailable());
    EXPECT_EQ(document.Current().error, "host directory disappeared during refresh");
    EXPECT_TRUE(document.Current().entries.empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("became unavailable: host directory disappeared during refresh"), std::string::npos);
}

TEST(HostDirectoryRefreshTest, ClosingWhileAScanRunsWaitsForIt)
{
    HostFolderFixture folder;
    AddFiles(folder.Root() / "many", 1500);
    for (int i = 0; i < 5; ++i) {
        auto document = std::make_unique<HostDirectoryDocument>();
        std::string error;
        ASSERT_TRUE(document->Open(folder.Root(), false, error)) << error;
        document->RequestRefresh();
        // Destroys the document with its scan probably in flight. There is no value to compare: a
        // hang or a crash in the destructor is the failure.
        document.reset();
    }
}

TEST(HostDirectoryRefreshTest, FrameLoopWithConcurrentWriterStaysConsistent)
{
    HostFolderFixture folder;
    HostDirectoryDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(folder.Root(), false, error)) << error;
    // Started after the last ASSERT, because returning with a joinable std::thread calls
    // std::terminate. The 200 writes go round 20 names, w0 to w19, so each is written ten times,
    // the first time creating it.
    std::thread writer([root = folder.Root()] {
        for (int i = 0; i < 200; ++i) HostFolderFixture::WriteText(root / ("w" + std::to_string(i % 20)), "w");
    });
    for (int frame = 0; frame < 300; ++frame) {
        if (frame % 10 == 0) document.RequestRefresh();
        document.ApplyPendingRefresh();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Joined before the last request, so the scan for it starts when w19 surely exists.
    writer.join();
    document.RequestRefresh();
    DrainRefreshes(document);
    EXPECT_TRUE(Lists(document, "w19"));
    EXPECT_TRUE(document.IsAvailable());
}

}  // namespace
}  // namespace vsl::core
