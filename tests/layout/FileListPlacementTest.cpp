/*
 * Checks how the default place for a file list window is found, either from saved ini text or from
 * the live windows and docking state. Both ways fill a result owned by the caller with a dock id,
 * a rectangle or both. The text tests need no ImGui context; the live test with windows draws one
 * frame first, since the rectangle is read from a window that exists.
 */
#include "ui/layout/FileListPlacement.h"

#include "HeadlessUi.h"
#include "ui/layout/PanelDocking.h"

#include <gtest/gtest.h>

namespace {

using vsl::ui::FileListPlacementResult;
using vsl::ui::PanelDocking;

TEST(FileListPlacementText, SectionsOfOtherWindowsAreIgnored)
{
    FileListPlacementResult r;
    vsl::ui::PlacementFromIniText("[Window][Documents##panel_AD001234]\nDockId=0x00000001,0\nPos=5,5\n", r);
    EXPECT_EQ(r.dockId, 0u);
    EXPECT_FALSE(r.hasRect);
}

TEST(FileListPlacementText, RectangleComesFirstAndADockIdEndsTheSearch)
{
    FileListPlacementResult r;
    // The DockId line ends the search, so the second section's position of 99,99 is not read.
    vsl::ui::PlacementFromIniText("[Window][Disk###FileListView_1]\nPos=10,20\nSize=300,200\nDockId=0x2A\n"
                                  "[Window][Disk###FileListView_2]\nPos=99,99\n",
                                  r);
    EXPECT_EQ(r.dockId, 0x2Au);
    EXPECT_TRUE(r.hasRect);
    EXPECT_EQ(r.posX, 10);
    EXPECT_EQ(r.posY, 20);
    EXPECT_EQ(r.sizeX, 300);
    EXPECT_EQ(r.sizeY, 200);
}

TEST(FileListPlacementText, ZeroDockIdsAndUnreadableLinesAreSkipped)
{
    FileListPlacementResult r;
    r.sizeX = 7;
    // The zero id, the half-readable position and the bad size are passed over, and 0x1FFFFFFFF
    // needs 33 bits, so it is no valid id. The search goes on to the next section, where a
    // position alone sets hasRect.
    vsl::ui::PlacementFromIniText("[Window][File Browser]\nDockId=0x00000000,0\nPos=4,x\nSize=bad\n"
                                  "DockId=0x1FFFFFFFF\n[Window][A###FileListView_9]\nPos=1,2\n",
                                  r);
    EXPECT_EQ(r.dockId, 0u);
    EXPECT_TRUE(r.hasRect);  // from the later section
    EXPECT_EQ(r.posX, 1);
    EXPECT_EQ(r.posY, 2);
    EXPECT_EQ(r.sizeX, 7);  // never read
}

TEST(FileListPlacementLive, NoContextFindsNothing)
{
    FileListPlacementResult r;
    // Stale values, to show that the call clears the result even when it finds nothing.
    r.dockId = 5;
    r.hasRect = true;
    vsl::ui::GetDefaultFileListViewPlacement(nullptr, r);
    EXPECT_EQ(r.dockId, 0u);
    EXPECT_FALSE(r.hasRect);
}

TEST(FileListPlacementLive, ADockedListGivesItsPanelAndAFloatingOneItsRectangle)
{
    vsl::test::HeadlessUi ui;
    PanelDocking docking;
    ui.Frame([] {
        ImGui::SetNextWindowPos(ImVec2(100, 50));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Disk.adf###FileListView_4");
        ImGui::End();
    });
    FileListPlacementResult r;
    vsl::ui::GetDefaultFileListViewPlacement(&docking, r);
    EXPECT_EQ(r.dockId, 0u);
    ASSERT_TRUE(r.hasRect);
    EXPECT_EQ(r.posX, 100);
    EXPECT_EQ(r.posY, 50);
    EXPECT_EQ(r.sizeX, 400);
    EXPECT_EQ(r.sizeY, 300);

    // This list has never been drawn: its docking entry alone is enough, and it wins over the
    // floating list's rectangle.
    docking.Join("FileListView_7", PanelDocking::kDocumentsPanelId);
    FileListPlacementResult docked;
    vsl::ui::GetDefaultFileListViewPlacement(&docking, docked);
    EXPECT_EQ(docked.dockId, PanelDocking::kDocumentsPanelId);
    EXPECT_FALSE(docked.hasRect);
}

}  // namespace
