/*
 * Exercises the docking model and the panel list as plain data, without drawing a frame.
 * PanelDocking keeps which window belongs to which panel id and which member of a panel is
 * selected; the text it writes is fed back line by line. PanelManager holds the panels under the
 * same ids and, when given a docking model, lets the members float when their panel is deleted.
 * The tests share no state, as they build their own objects.
 */
#include "ui/layout/PanelDocking.h"
#include "ui/layout/PanelManager.h"

#include <gtest/gtest.h>

namespace {

using vsl::ui::PanelDocking;
using vsl::ui::PanelManager;

TEST(PanelDocking, JoiningMovesAWindowBetweenPanelsAndSelectsIt)
{
    PanelDocking docking;
    docking.Join("Block", 7);
    docking.Join("Log", 7);
    EXPECT_EQ(docking.Members(7), (std::vector<std::string>{"Block", "Log"}));
    EXPECT_EQ(docking.Selected(7), "Log");
    // "Log" was also the selection of panel 7, so the move has to update both the membership and
    // what panel 7 selects.
    docking.Join("Log", 9);
    EXPECT_EQ(docking.PanelOf("Log"), 9u);
    EXPECT_EQ(docking.Members(7), (std::vector<std::string>{"Block"}));
    EXPECT_EQ(docking.Selected(7), "Block");  // the selection falls back to what is left
    docking.Leave("Block");
    EXPECT_EQ(docking.Selected(7), "");
    EXPECT_FALSE(docking.IsDocked("Block"));
    // Panel id 0 stands for no panel, so this join docks nothing.
    docking.Join("X", 0);
    EXPECT_FALSE(docking.IsDocked("X"));
}

TEST(PanelDocking, SelectingAWindowOfAnotherPanelChangesNothing)
{
    PanelDocking docking;
    docking.Join("A", 1);
    docking.Join("B", 2);
    docking.Select(1, "B");
    EXPECT_EQ(docking.Selected(1), "A");
}

TEST(PanelDocking, MembershipTextRoundTripsAndSkipsBadLines)
{
    PanelDocking docking;
    docking.Join("FileListView_1", PanelDocking::kDocumentsPanelId);
    docking.Join("CPU##debugger", 0x12345678);
    docking.Join("Memory##debugger", 0x12345678);
    // Joining selects the newcomer, which left "Memory##debugger" selected. Choosing the other one
    // gives a selection that join order alone would not restore.
    docking.Select(0x12345678, "CPU##debugger");
    const std::string text = docking.SerializeMembers();
    EXPECT_NE(text.find("Member=0xAD001234,FileListView_1\n"), std::string::npos);
    EXPECT_NE(text.find("Selected=0x12345678,CPU##debugger\n"), std::string::npos);

    PanelDocking read;
    size_t start = 0;
    while (start < text.size()) {
        // Relies on the text ending its last line with '\n' too: npos + 1 would wrap to 0 and
        // start the loop again.
        const size_t end = text.find('\n', start);
        read.ReadMemberLine(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    // In order: id zero, no 0x prefix, no hex digits, no comma, empty identity, a selection of a
    // non-member, an unknown line, and an id one past 32 bits.
    for (const char* bad : {"Member=0x0,Zero", "Member=12,NoHex", "Member=0xZZ,Bad", "Member=0x5", "Member=0x5,",
                            "Selected=0x5,Nobody", "Junk", "Member=0x100000000,Wide"}) {
        read.ReadMemberLine(bad);
    }
    read.ReadMemberLine("Member=0x5," + std::string(600, 'x'));  // longer than any identity
    EXPECT_EQ(read.Memberships(), docking.Memberships());
    EXPECT_EQ(read.Selected(0x12345678), "CPU##debugger");
    EXPECT_EQ(read.SerializeMembers(), text);
}

TEST(PanelManager, IdsAreNonZeroAndUniqueAndRestoreRefusesAnIdInUse)
{
    PanelManager manager;
    const unsigned a = manager.Create("Tools");
    const unsigned b = manager.Create("Tools");  // names may repeat
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_FALSE(manager.Restore("Other", a));
    EXPECT_EQ(manager.panels.size(), 2u);
    EXPECT_TRUE(manager.Restore("Stored", 42));
    EXPECT_TRUE(manager.Find(42)->suppressFocusOnce);
    EXPECT_FALSE(manager.Find(a)->suppressFocusOnce);
}

TEST(PanelManager, DeleteLetsTheMembersFloatAndUnknownIdsAreIgnored)
{
    PanelDocking docking;
    PanelManager manager(&docking);
    manager.Restore("P", 5);
    docking.Join("Log", 5);
    manager.Delete(99);
    manager.Rename(99, "x");
    EXPECT_EQ(manager.Find(99), nullptr);
    manager.Delete(5);
    EXPECT_TRUE(manager.panels.empty());
    EXPECT_FALSE(docking.IsDocked("Log"));
}

TEST(PanelManager, RenameRequestCutsTheNameTo127Bytes)
{
    PanelManager manager;
    const unsigned id = manager.Create(std::string(200, 'n'));
    manager.RequestRename(id);
    EXPECT_TRUE(manager.renameRequested);
    EXPECT_EQ(manager.renameId, id);
    EXPECT_EQ(std::string(manager.renameName), std::string(127, 'n'));
    // An unknown id still empties the buffer, so the name of the earlier request does not linger.
    manager.RequestRename(12345);
    EXPECT_STREQ(manager.renameName, "");
}

TEST(PanelManager, PanelsDeleteThemselvesOnlyAfterDrawing)
{
    PanelManager manager;
    const unsigned id = manager.Create("Gone");
    // The callback merely marks the panel. A panel can call it from its own drawing, where erasing
    // it at once would destroy the object still running.
    manager.Find(id)->onDelete(id);
    EXPECT_NE(manager.Find(id), nullptr);  // still alive while it could be drawing
    manager.DeletePending();
    EXPECT_EQ(manager.Find(id), nullptr);
}

}  // namespace
