// The block maps, the disk searcher and Find as the application wires them to its documents: the
// maps and the searcher follow the active document, a clear from a map goes through the document's
// file operations and shows on the change map, Find Next steps through grep's hits, and a closed
// document leaves the maps empty and the searcher without blocks.

#include "app/Application.h"
#include "app/MenuContext.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/ProfilePath.h"
#include "tests/disk_search/GrepHits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ApplicationBlockMapsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_maps_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "profile");
        vsl::core::SetProfileFolder(m_dir / "profile");
        m_app = std::make_unique<vsl::core::Application>();
        m_app->GetUserPreferences().prefs.openImagesWriteProtected = false;
        m_image = m_dir / "testffs.adf";
        fs::copy_file(fs::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf", m_image);
        fs::permissions(m_image, fs::perms::owner_write, fs::perm_options::add);
    }
    void TearDown() override
    {
        m_app.reset();
        vsl::core::SetProfileFolder({});
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
    fs::path m_image;
    std::unique_ptr<vsl::core::Application> m_app;
};

TEST_F(ApplicationBlockMapsTest, MapsSearcherAndFindFollowTheActiveDocument)
{
    auto& maps = m_app->GetBlockMaps();
    for (auto* map : maps.All()) EXPECT_FALSE(map->HasData());
    EXPECT_EQ(m_app->GetDiskSearcher().GetTotalBlocks(), 0u);

    ASSERT_TRUE(m_app->LoadAdf(m_image.string()));
    for (auto* map : maps.All()) EXPECT_TRUE(map->HasData());
    EXPECT_EQ(m_app->GetDiskSearcher().GetTotalBlocks(), 1760u);

    // Find Next from the menu steps through grep's hits.
    const auto hits = vsl::test::GrepOffsets(m_image, "openlib");
    ASSERT_FALSE(hits.empty());
    auto& editor = m_app->GetBlockEditor();
    editor.SetSearchType(vsl::ui::BlockEditorView::SearchType::Ascii);
    editor.SetAsciiSearchText("openlib");
    for (size_t i = 0; i < hits.size() + 1; ++i) {
        vsl::core::MenuContext::Make(*m_app).search.onFindNext();
        EXPECT_EQ(uint64_t(editor.GetSearchHit().block) * 512 + editor.GetSearchHit().offset, hits[i % hits.size()]);
    }
    // The shown block is current on every map.
    for (auto* map : maps.All()) EXPECT_EQ(map->GetCurrentBlock(), editor.GetCurrentBlock());

    // A clear from a map's menu goes through the document and shows on the change map.
    vsl::core::DiskDocument* document = m_app->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->fileOps);
    maps.Types().ContextClick(1010);
    maps.Types().RequestClearBlock();
    maps.Types().ConfirmClear();
    EXPECT_EQ(document->adf.ReadBlock(1010), std::vector<uint8_t>(512, 0));
    EXPECT_EQ(maps.Changes().GetBlockColor(1010), vsl::ui::FlagMapView::kModifiedColor);
    EXPECT_EQ(maps.Changes().GetBlockColor(1011), vsl::ui::FlagMapView::kUnchangedColor);

    // Saved: the change map is clear again.
    ASSERT_TRUE(m_app->SaveAdf());
    EXPECT_EQ(maps.Changes().GetBlockColor(1010), vsl::ui::FlagMapView::kUnchangedColor);

    m_app->CloseAdf();
    m_app->ProcessPendingCloses();
    EXPECT_EQ(m_app->GetActiveDocument(), nullptr);
    for (auto* map : maps.All()) EXPECT_FALSE(map->HasData());
    EXPECT_EQ(m_app->GetDiskSearcher().GetTotalBlocks(), 0u);
    vsl::core::MenuContext::Make(*m_app).search.onFindNext();  // nothing to search: nothing happens
}

}  // namespace
