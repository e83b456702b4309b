// The find window's disk hits over a real copy of testffs.adf: the listed hits are grep's, a hit
// picked shows in the block window and Find Next continues from it, saved hits hold the disk's
// bytes, and hits of a disk that changed meanwhile are never listed.

#include "ui/disk/DiskFindView.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/BlockFileOperations.h"
#include "core/disk/DiskSearcher.h"
#include "tests/disk/TestImages.h"
#include "tests/disk_search/GrepHits.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/disk/BlockEditorWiring.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using vsl::core::DiskSearcher;
using vsl::core::SearchResult;
using vsl::ui::DiskFindView;

class DiskFindViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_image = m_dir.Path() / "testffs.adf";
        fs::copy_file(vsl::test::AdfDir() / "testffs.adf", m_image);
        ASSERT_TRUE(m_handler.Mount(m_image.string()));
        m_searcher.Configure(m_handler);
        m_editorHost.activeHandler = [this] { return &m_handler; };
        vsl::ui::BlockEditorWiring::Wire(m_view, m_editorHost);
        vsl::ui::BlockEditorWiring::ShowDocument(m_view, &m_handler, 0);
        m_view.SetDiskSearcher(&m_searcher);
        m_find.SetSearcher(&m_searcher);
        m_find.SetOnNavigate([this](const SearchResult& hit, const std::vector<uint8_t>& pattern, bool caseSensitive,
                                    DiskSearcher::SearchType kind) {
            m_view.SetSearchContext(pattern, caseSensitive,
                                    kind == DiskSearcher::SearchType::Ascii
                                        ? vsl::ui::BlockEditorView::SearchType::Ascii
                                        : vsl::ui::BlockEditorView::SearchType::Hex);
            m_view.HighlightSearchResult(hit.block, hit.offset, hit.length);
        });
    }
    vsl::test::TempDir m_dir;
    fs::path m_image;
    vsl::core::AdfHandler m_handler;
    DiskSearcher m_searcher;
    vsl::ui::BlockEditorHost m_editorHost;
    vsl::ui::BlockEditorView m_view;
    DiskFindView m_find;
};

TEST_F(DiskFindViewTest, ListedHitsAreGrepsAndAPickedHitContinuesInTheBlockWindow)
{
    if (!vsl::test::HaveProgram("grep")) GTEST_SKIP() << "grep is not installed";
    const std::vector<uint64_t> expected = vsl::test::GrepOffsets(m_image, "move");
    ASSERT_GE(expected.size(), 3u);

    m_find.SetQuery("move", DiskSearcher::SearchType::Ascii, true);
    ASSERT_TRUE(m_find.Search());
    std::vector<uint64_t> listed;
    for (const SearchResult& hit : m_find.GetResults()) listed.push_back(uint64_t(hit.block) * 512 + hit.offset);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(m_find.GetStatus(), std::to_string(expected.size()) + " hits");

    m_find.ShowResult(1);
    EXPECT_EQ(m_view.GetCurrentBlock(), expected[1] / 512);
    EXPECT_EQ(m_view.GetAsciiSearchText(), "move");
    m_view.FindNext();
    EXPECT_EQ(uint64_t(m_view.GetSearchHit().block) * 512 + m_view.GetSearchHit().offset, expected[2]);

    // Saving a hit writes the disk's bytes at that place.
    fs::path saved;
    m_find.SetOnSave([&](const std::string& name, const SearchResult& hit) {
        saved = m_dir.Path() / name;
        std::string error;
        EXPECT_TRUE(vsl::core::BlockFileOperations::SaveHit(m_handler, hit, saved.string(), error)) << error;
    });
    m_find.SaveResult(0);
    EXPECT_EQ(saved.filename().string(),
              "block" + std::to_string(expected[0] / 512) + "_offset" + std::to_string(expected[0] % 512) + ".bin");
    EXPECT_EQ(vsl::test::ReadFileBytes(saved), (std::vector<uint8_t>{'m', 'o', 'v', 'e'}));
}

TEST_F(DiskFindViewTest, HexAndModuleSearchesAndRefusals)
{
    m_find.SetQuery("   ", DiskSearcher::SearchType::Hex, false);
    EXPECT_FALSE(m_find.Search());
    EXPECT_EQ(m_find.GetStatus(), "Enter hex bytes to search for.");
    m_find.SetQuery("44 4f 53", DiskSearcher::SearchType::Hex, false);
    ASSERT_TRUE(m_find.Search());
    ASSERT_FALSE(m_find.GetResults().empty());
    EXPECT_EQ(m_find.GetResults()[0].block, 0u);
    EXPECT_EQ(m_find.GetResults()[0].text, "44 4F 53 ");

    m_find.SetQuery("", DiskSearcher::SearchType::ModFile, false);
    ASSERT_TRUE(m_find.Search());
    ASSERT_EQ(m_find.GetResults().size(), 1u);
    EXPECT_EQ(DiskFindView::ProposedName(m_find.GetResults()[0]), "mod.And.DistantCall");
    SearchResult odd;
    odd.isFile = true;
    odd.text = "../etc/passwd";
    EXPECT_EQ(DiskFindView::ProposedName(odd), ".._etc_passwd");

    m_find.SetSearcher(nullptr);
    EXPECT_TRUE(m_find.GetResults().empty());
    EXPECT_FALSE(m_find.Search());
}

TEST_F(DiskFindViewTest, ResultsOfADiskThatChangedMeanwhileAreDropped)
{
    std::function<void()> deliver;
    m_find.SetRunner([&](std::function<DiskFindView::Results()> work, std::function<void(DiskFindView::Results)> done) {
        deliver = [work, done] { done(work()); };
    });
    m_find.SetQuery("move", DiskSearcher::SearchType::Ascii, false);
    ASSERT_TRUE(m_find.Search());
    EXPECT_TRUE(m_find.IsSearching());
    m_find.SetSearcher(&m_searcher);  // the program switched or rebuilt the document
    ASSERT_TRUE(deliver);
    deliver();
    EXPECT_TRUE(m_find.GetResults().empty());
    EXPECT_FALSE(m_find.IsSearching());

    ASSERT_TRUE(m_find.Search());
    deliver();
    EXPECT_FALSE(m_find.GetResults().empty());
}

}  // namespace
