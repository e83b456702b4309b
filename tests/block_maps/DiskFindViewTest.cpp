// The find window's disk hits over a real copy of testffs.adf: the listed hits are grep's, a hit
// picked shows in the block window and Find Next continues from it, saved hits hold the disk's
// bytes, and hits of a disk that changed meanwhile are never listed. The memory side over made-up
// regions: its search runs on the runner's thread over a copy of memory taken when it started, its
// hits and status live apart from the disk's, and module hits are offered for saving and playing
// under names that cannot leave the folder chosen.

#include "ui/disk/DiskFindView.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/BlockFileOperations.h"
#include "core/disk/DiskSearcher.h"
#include "tests/disk/TestImages.h"
#include "tests/disk_search/GrepHits.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/disk/BlockEditorWiring.h"

#include <gtest/gtest.h>

#include <thread>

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
    EXPECT_EQ(m_find.GetStatus(), "Found " + std::to_string(expected.size()) + " matches.");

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
    // An empty field asks for input; blanks alone are no hex bytes.
    m_find.SetQuery("", DiskSearcher::SearchType::Hex, false);
    EXPECT_FALSE(m_find.Search());
    EXPECT_EQ(m_find.GetStatus(), "Please enter hex string.");
    m_find.SetQuery("", DiskSearcher::SearchType::Ascii, false);
    EXPECT_FALSE(m_find.Search());
    EXPECT_EQ(m_find.GetStatus(), "Please enter search text.");
    m_find.SetQuery("   ", DiskSearcher::SearchType::Hex, false);
    EXPECT_FALSE(m_find.Search());
    EXPECT_EQ(m_find.GetStatus(), "Invalid hex string.");
    // A hit of 1000 bytes at offset 500 of block 10 ends in block 12 (5120 + 500 + 999 = 6619).
    SearchResult wide;
    wide.block = 10;
    wide.offset = 500;
    wide.length = 1000;
    EXPECT_EQ(DiskFindView::EndBlockOf(wide), 12u);
    wide.offset = 0;
    wide.length = 512;
    EXPECT_EQ(DiskFindView::EndBlockOf(wide), 10u) << "a whole block ends in itself";
    m_find.SetQuery("44 4f 53", DiskSearcher::SearchType::Hex, false);
    ASSERT_TRUE(m_find.Search());
    ASSERT_FALSE(m_find.GetResults().empty());
    EXPECT_EQ(m_find.GetResults()[0].block, 0u);
    EXPECT_EQ(m_find.GetResults()[0].text, "44 4F 53 ");
    // Hex digits name bytes: exactly where grep finds "DOS", never a "dos" of the text.
    std::vector<uint64_t> bytes;
    for (const SearchResult& hit : m_find.GetResults()) bytes.push_back(uint64_t(hit.block) * 512 + hit.offset);
    EXPECT_EQ(bytes, vsl::test::GrepOffsets(m_image, "DOS"));
    EXPECT_LT(bytes.size(), vsl::test::GrepOffsets(m_image, "DOS", true).size()) << "the image has no \"dos\" to skip";

    m_find.SetQuery("", DiskSearcher::SearchType::ModFile, false);
    ASSERT_TRUE(m_find.Search());
    ASSERT_EQ(m_find.GetResults().size(), 1u);
    EXPECT_EQ(DiskFindView::ProposedName(m_find.GetResults()[0]), "mod.And.DistantCall");
    SearchResult odd;
    odd.isFile = true;
    odd.text = "../etc/passwd";
    EXPECT_EQ(DiskFindView::ProposedName(odd), ".._etc_passwd");

    // No document active: the program hands over no searcher and forgets the hits.
    m_find.SetSearcher(nullptr);
    m_find.SetDocumentId(0);
    m_find.Clear();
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
    m_find.Clear();  // the program mounted another image or showed another partition
    ASSERT_TRUE(deliver);
    deliver();
    EXPECT_TRUE(m_find.GetResults().empty());
    EXPECT_FALSE(m_find.IsSearching());

    ASSERT_TRUE(m_find.Search());
    deliver();
    EXPECT_FALSE(m_find.GetResults().empty());
}

// Each search type and each document keeps its last hits and status: a hex search leaves the text
// hits, the radio buttons show each type's own table, another document shows its own, and a search
// still running when the active document changes lands with the document it was made for. A
// navigation click passes the query as the inputs hold it at the click.
TEST_F(DiskFindViewTest, HitsAreKeptPerTypeAndPerDocument)
{
    std::function<void()> deliver;
    m_find.SetRunner([&](std::function<DiskFindView::Results()> work, std::function<void(DiskFindView::Results)> done) {
        deliver = [work, done] { done(work()); };
    });
    const auto run = [&](const std::string& text, DiskSearcher::SearchType kind) {
        m_find.SetQuery(text, kind, false);
        ASSERT_TRUE(m_find.Search());
        ASSERT_TRUE(deliver);
        deliver();
    };
    m_find.SetDocumentId(1);
    run("move", DiskSearcher::SearchType::Ascii);
    const DiskFindView::Results text = m_find.GetResults();
    ASSERT_FALSE(text.empty());
    const std::string textStatus = m_find.GetStatus();
    run("44 4f 53", DiskSearcher::SearchType::Hex);
    const DiskFindView::Results hex = m_find.GetResults();
    ASSERT_FALSE(hex.empty());
    EXPECT_NE(hex[0].block, text[0].block);
    // Back on ASCII: the text's own hits and status, and the text as typed (the hex digits apart).
    m_find.SetQuery("move", DiskSearcher::SearchType::Ascii, false);
    EXPECT_EQ(m_find.GetResults().size(), text.size());
    EXPECT_EQ(m_find.GetStatus(), textStatus);
    std::vector<uint8_t> passed;
    DiskSearcher::SearchType passedKind = DiskSearcher::SearchType::Hex;
    m_find.SetOnNavigate(
        [&](const SearchResult&, const std::vector<uint8_t>& pattern, bool, DiskSearcher::SearchType kind) {
            passed = pattern;
            passedKind = kind;
        });
    m_find.SetQuery("mov", DiskSearcher::SearchType::Ascii, false);
    m_find.ShowResult(0);
    EXPECT_EQ(passed, (std::vector<uint8_t>{'m', 'o', 'v'})) << "the inputs at the click, not the search's";
    EXPECT_EQ(passedKind, DiskSearcher::SearchType::Ascii);

    // A search of document 1 still running when document 2 becomes active lands with document 1.
    m_find.SetQuery("44 4f 53", DiskSearcher::SearchType::Hex, false);
    ASSERT_TRUE(m_find.Search());
    m_find.SetDocumentId(2);
    EXPECT_TRUE(m_find.GetResults().empty());
    EXPECT_TRUE(m_find.GetStatus().empty());
    deliver();
    EXPECT_TRUE(m_find.GetResults().empty()) << "document 1's hits listed for document 2";
    run("DOS", DiskSearcher::SearchType::Ascii);
    const size_t second = m_find.GetResults().size();
    m_find.SetDocumentId(1);
    EXPECT_EQ(m_find.GetResults().size(), text.size());
    m_find.SetQuery("", DiskSearcher::SearchType::Hex, false);
    EXPECT_EQ(m_find.GetResults().size(), hex.size());
    m_find.SetDocumentId(2);
    m_find.SetQuery("", DiskSearcher::SearchType::Ascii, false);
    EXPECT_EQ(m_find.GetResults().size(), second);
    // A refusal writes only its own slot: the hex table of document 2 says so, the text's is kept.
    m_find.SetQuery("   ", DiskSearcher::SearchType::Hex, false);
    EXPECT_FALSE(m_find.Search());
    EXPECT_EQ(m_find.GetStatus(), "Invalid hex string.");
    m_find.SetQuery("", DiskSearcher::SearchType::Ascii, false);
    EXPECT_EQ(m_find.GetResults().size(), second);
    EXPECT_EQ(m_find.GetStatus(), "Found " + std::to_string(second) + " matches.");

    m_find.Clear();
    for (uint32_t id : {1u, 2u}) {
        m_find.SetDocumentId(id);
        for (const auto kind : {DiskSearcher::SearchType::Ascii, DiskSearcher::SearchType::Hex}) {
            m_find.SetQuery("", kind, false);
            EXPECT_TRUE(m_find.GetResults().empty());
            EXPECT_TRUE(m_find.GetStatus().empty());
        }
    }
}

TEST_F(DiskFindViewTest, MemorySearchesRunOnTheRunnersThreadOverACopyAndKeepTheirOwnResults)
{
    // Without memory the memory side refuses and a search goes to the disk.
    vsl::core::MemorySearcher memory;
    m_find.SetMemorySearcher(&memory);
    EXPECT_FALSE(m_find.MemoryAvailable());
    m_find.SetTarget(DiskFindView::Target::Memory);
    m_find.SetQuery("move", DiskSearcher::SearchType::Ascii, true);
    ASSERT_TRUE(m_find.Search());
    const size_t diskHits = m_find.GetResults().size();
    EXPECT_GT(diskHits, 0u);
    EXPECT_TRUE(m_find.GetMemoryResults().empty());

    std::vector<uint8_t> chip(0x8000, 0), fast(0x1000, 0);
    const std::string needle = "Needle";
    std::copy(needle.begin(), needle.end(), chip.begin() + 0x100);
    std::copy(needle.begin(), needle.end(), chip.begin() + 0x7FF0);
    std::copy(needle.begin(), needle.end(), fast.begin() + 0x10);
    memory.SetRegions({{fast.data(), 0xC00000, uint32_t(fast.size()), "Slow RAM"},
                       {chip.data(), 0, uint32_t(chip.size()), "Chip RAM"}});
    ASSERT_TRUE(m_find.MemoryAvailable());

    std::thread::id searchedOn;
    std::thread worker;
    std::vector<vsl::core::MemorySearchResult> delivered;
    std::function<void(DiskFindView::MemoryResults)> finish;
    m_find.SetMemoryRunner(
        [&](std::function<DiskFindView::MemoryResults()> work, std::function<void(DiskFindView::MemoryResults)> done) {
            finish = done;
            worker = std::thread([&, work] {
                searchedOn = std::this_thread::get_id();
                delivered = work();
            });
        });
    m_find.SetQuery("needle", DiskSearcher::SearchType::Ascii, false);
    ASSERT_TRUE(m_find.Search());
    EXPECT_TRUE(m_find.IsSearchingMemory());
    EXPECT_EQ(m_find.GetMemoryStatus(), "Searching...");
    EXPECT_FALSE(m_find.Search()) << "one memory search at a time";
    // The machine overwrites one copy while the search runs: the search sees memory as it was.
    std::fill(chip.begin() + 0x7FF0, chip.end(), 0);
    worker.join();
    EXPECT_NE(searchedOn, std::this_thread::get_id());
    finish(delivered);
    EXPECT_FALSE(m_find.IsSearchingMemory());
    std::vector<std::pair<uint32_t, std::string>> hits;
    for (const auto& hit : m_find.GetMemoryResults()) hits.emplace_back(hit.address, hit.region);
    EXPECT_EQ(hits, (std::vector<std::pair<uint32_t, std::string>>{
                        {0x100, "Chip RAM"}, {0x7FF0, "Chip RAM"}, {0xC00010, "Slow RAM"}}));
    EXPECT_EQ(m_find.GetMemoryStatus(), "Found 3 matches.");
    EXPECT_EQ(m_find.GetResults().size(), diskHits) << "the disk's hits stay as they were";

    uint32_t shown = 0;
    m_find.SetOnNavigateMemory([&](const vsl::core::MemorySearchResult& hit) { shown = hit.address; });
    m_find.ShowMemoryResult(2);
    EXPECT_EQ(shown, 0xC00010u);

    // Module hits: a file name without folders, the title unchanged for the player.
    vsl::core::MemorySearchResult module;
    module.context = "A/B\\C";
    EXPECT_EQ(DiskFindView::ProposedName(module), "A_B_C.mod");
    EXPECT_EQ(DiskFindView::ListenTitle(module.context), "A/B\\C");
    module.context.clear();
    EXPECT_EQ(DiskFindView::ProposedName(module), "module.mod");
    EXPECT_EQ(DiskFindView::ListenTitle(module.context), "module.mod");
    EXPECT_EQ(DiskFindView::FormatLength(1024), "1024 B");
    EXPECT_EQ(DiskFindView::FormatLength(1025), "1.0 KB");

    // Memory gone (the machine stopped): a search goes to the disk; the memory hits stay listed.
    memory.SetRegions({});
    EXPECT_FALSE(m_find.MemoryAvailable());
    ASSERT_TRUE(m_find.Search());
    EXPECT_EQ(m_find.GetMemoryResults().size(), 3u);
}

}  // namespace
