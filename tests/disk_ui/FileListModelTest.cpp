// The file list's rules without a frame: the click rule with its anchor, ranges over the visible
// rows, the drop's move list, the clipboard, the action questions, the lists the dialogs act on,
// names, protection boxes, and entries held across a rebuilt tree.

#include "ui/disk/FileListModel.h"
#include "ui/disk/FileListFormat.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using vsl::core::DocumentCapabilities;
using vsl::core::FileNode;
using vsl::ui::FileListModel;
using vsl::ui::HeldEntry;
using vsl::ui::SelectionModifiers;

namespace {

constexpr uint32_t kRootBlock = 880;

FileNode Entry(const std::string& name, uint32_t key, uint32_t parent, bool directory = false,
               std::vector<FileNode> children = {})
{
    FileNode node;
    node.name = name;
    node.headerBlock = key;
    node.parentBlock = static_cast<int32_t>(parent);
    node.isDirectory = directory;
    node.children = std::move(children);
    return node;
}

// Root: A(10) b(20) c(30) Devs(40)/[Keymaps(41)/[gb(42)], x(43)] s(50) t(60) u(70), then the deleted
// files folder with gone(900) and olddir(901).
FileNode DiskTree()
{
    FileNode root = Entry("Root", 0, 0, true);
    FileNode deleted = Entry(vsl::ui::kDeletedFilesName, vsl::ui::kDeletedFilesKey, 0, true,
                             {Entry("gone", 900, 40), Entry("olddir", 901, kRootBlock, true)});
    deleted.isDeleted = true;
    for (FileNode& child : deleted.children) child.isDeleted = true;
    root.children = {Entry("A", 10, kRootBlock),
                     Entry("b", 20, kRootBlock),
                     Entry("c", 30, kRootBlock),
                     Entry("Devs", 40, kRootBlock, true,
                           {Entry("Keymaps", 41, 40, true, {Entry("gb", 42, 41)}), Entry("x", 43, 40)}),
                     Entry("s", 50, kRootBlock),
                     Entry("t", 60, kRootBlock),
                     Entry("u", 70, kRootBlock),
                     deleted};
    root.children[1].protection = 0x05;
    return root;
}

class FileListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_model.SetRoot(DiskTree());
        // Devs open: A b c Devs Keymaps x s t u [Deleted Files]
        m_model.SetVisibleOrder({10, 20, 30, 40, 41, 43, 50, 60, 70, -1});
        FileListModel::Clipboard() = {};
    }
    std::set<int> Selected() const { return m_model.Selection(); }
    void Click(int key, SelectionModifiers mods = {}) { m_model.HandleItemSelection(key, false, false, mods); }

    FileListModel m_model;
    DocumentCapabilities m_caps;
};

TEST_F(FileListModelTest, ClickRuleFollowsModifiersAndTheAnchor)
{
    const SelectionModifiers ctrl{true, false, false};
    const SelectionModifiers shift{false, true, false};
    const SelectionModifiers ctrlShift{true, true, false};
    const SelectionModifiers super{false, false, true};

    Click(50);  // the fifth visible row... of the files: s
    EXPECT_EQ(Selected(), (std::set<int>{50}));
    EXPECT_EQ(m_model.Anchor(), 50);
    Click(20, shift);  // upwards: b to s
    EXPECT_EQ(Selected(), (std::set<int>{20, 30, 40, 41, 43, 50}));
    EXPECT_EQ(m_model.Anchor(), 50);
    Click(70, shift);  // downwards replaces: s to u
    EXPECT_EQ(Selected(), (std::set<int>{50, 60, 70}));

    Click(60, ctrl);  // Ctrl on a selected row removes it and moves the anchor
    EXPECT_EQ(Selected(), (std::set<int>{50, 70}));
    EXPECT_EQ(m_model.Anchor(), 60);
    Click(10, super);  // Super acts as Ctrl
    EXPECT_EQ(Selected(), (std::set<int>{10, 50, 70}));
    EXPECT_EQ(m_model.Anchor(), 10);
    Click(30, ctrlShift);  // Ctrl+Shift adds the range, anchor stays
    EXPECT_EQ(Selected(), (std::set<int>{10, 20, 30, 50, 70}));
    EXPECT_EQ(m_model.Anchor(), 10);

    // A plain click inside a multiple selection keeps it (for a drag) and moves the anchor.
    Click(20);
    EXPECT_EQ(Selected(), (std::set<int>{10, 20, 30, 50, 70}));
    EXPECT_EQ(m_model.Anchor(), 20);
    // Outside it: that row alone.
    Click(43);
    EXPECT_EQ(Selected(), (std::set<int>{43}));

    // The checkbox toggles without moving the anchor; suppress does nothing.
    m_model.HandleItemSelection(10, true, false, {});
    EXPECT_EQ(Selected(), (std::set<int>{10, 43}));
    EXPECT_EQ(m_model.Anchor(), 43);
    m_model.HandleItemSelection(60, false, true, {});
    EXPECT_EQ(Selected(), (std::set<int>{10, 43}));

    // A range whose end is not visible (gb inside a closed folder) selects nothing.
    m_model.SelectRange(10, 42, true);
    EXPECT_EQ(Selected(), (std::set<int>{10, 43}));

    // Shift without an anchor is a plain click; a new tree forgets the anchor.
    m_model.SetRoot(DiskTree());
    m_model.SetVisibleOrder({10, 20, 30, 40, 50, 60, 70, -1});
    EXPECT_EQ(m_model.Anchor(), -1);
    Click(30, shift);
    EXPECT_EQ(Selected(), (std::set<int>{30}));

    // The deleted-files folder sorts first as -1.
    m_model.Select(-1);
    EXPECT_EQ(*Selected().begin(), -1);
}

TEST_F(FileListModelTest, ContextMenuSelectsAnUnselectedRowAlone)
{
    m_model.Select(10);
    m_model.Select(20);
    m_model.EnsureSelectedForContext(20);
    EXPECT_EQ(Selected(), (std::set<int>{10, 20}));
    m_model.EnsureSelectedForContext(30);
    EXPECT_EQ(Selected(), (std::set<int>{30}));
    EXPECT_EQ(m_model.Anchor(), 30);
}

TEST_F(FileListModelTest, PayloadRoundTripsAndShortOrRaggedPayloadsAreRefused)
{
    m_model.Select(-1);
    m_model.Select(20);
    const std::vector<uint8_t> bytes = m_model.DragPayload(7);
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[0], 7);
    const auto parsed = FileListModel::ParsePayload(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, 7u);
    EXPECT_EQ(parsed->second, (std::vector<uint32_t>{vsl::ui::kDeletedFilesKey, 20}));
    EXPECT_FALSE(FileListModel::ParsePayload(bytes.data(), 4));  // the id alone
    EXPECT_FALSE(FileListModel::ParsePayload(bytes.data(), 10));
    EXPECT_FALSE(FileListModel::ParsePayload(nullptr, 12));
}

TEST_F(FileListModelTest, DragVerbIsMoveWithinADocumentAndCopyIntoAnotherUnlessShift)
{
    struct Case {
        int32_t hoverDoc, hoverFrame, frame;
        bool shift;
        const char* verb;
    };
    const Case cases[] = {
        {-1, -1, 100, false, "Move"},  // nothing hovered
        {2, 98, 100, false, "Move"},   // hovered too long ago
        {1, 100, 100, false, "Move"},  // our own window
        {2, 99, 100, false, "Copy"},   // another document, last frame
        {2, 100, 100, true, "Move"},   // another document with Shift
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(FileListModel::DragActionVerb(c.hoverDoc, c.hoverFrame, c.frame, 1, c.shift), c.verb)
            << c.hoverDoc << " " << c.hoverFrame << " " << c.shift;
    }
}

TEST_F(FileListModelTest, MoveListLeavesOutEntriesAlreadyThereAndFoldersIntoThemselves)
{
    using vsl::ui::MoveList;
    // Devs onto its own Keymaps, Devs onto itself: nothing.
    EXPECT_TRUE(m_model.BuildMoveList({40}, 41, true).empty());
    EXPECT_TRUE(m_model.BuildMoveList({40}, 40, true).empty());
    // Files onto a file beside them (the target is their folder, the root): nothing.
    EXPECT_TRUE(m_model.BuildMoveList({10, 20}, 0, true).empty());
    EXPECT_TRUE(m_model.BuildMoveList({10}, kRootBlock, true).empty());
    // Into Devs: A and b; gb out of Keymaps to the root background.
    EXPECT_EQ(m_model.BuildMoveList({10, 20, 40}, 40, true), (MoveList{{0, "A", 40}, {0, "b", 40}}));
    EXPECT_EQ(m_model.BuildMoveList({42}, 0, false), (MoveList{{41, "gb", 0}}));
    // Unknown keys and deleted entries are left out.
    EXPECT_EQ(m_model.BuildMoveList({12345, 900, vsl::ui::kDeletedFilesKey, 43}, 41, true), (MoveList{{40, "x", 41}}));
}

TEST_F(FileListModelTest, CopyTakesTopLevelLiveEntriesAndKeepsTheClipboardOtherwise)
{
    // Only deleted entries: the clipboard stays as it was.
    m_model.Select(900);
    EXPECT_FALSE(m_model.CanCopy());
    EXPECT_FALSE(m_model.Copy(3, false));
    EXPECT_FALSE(FileListModel::CanPaste());

    // Devs and gb inside it: Devs alone; b beside it.
    m_model.ClearSelection();
    m_model.Select(40);
    m_model.Select(42);
    m_model.Select(20);
    ASSERT_TRUE(m_model.Copy(3, false));
    EXPECT_EQ(FileListModel::Clipboard().sourceDocumentId, 3u);
    EXPECT_EQ(FileListModel::Clipboard().keys, (std::vector<uint32_t>{20, 40}));
    EXPECT_EQ(FileListModel::Clipboard().entries[0], (HeldEntry{0, 20, "b"}));

    // The deleted-files folder selected together with a live entry inside it is entered.
    m_model.ClearSelection();
    m_model.Select(-1);
    EXPECT_FALSE(m_model.Copy(4, false));
    EXPECT_EQ(FileListModel::Clipboard().sourceDocumentId, 3u);
    EXPECT_TRUE(FileListModel::CanPaste());
}

TEST_F(FileListModelTest, QuestionsFollowSelectionAndCapabilities)
{
    EXPECT_TRUE(m_model.CanCreateNewFolder(m_caps));
    EXPECT_FALSE(m_model.CanDelete(m_caps));
    EXPECT_FALSE(m_model.CanExport());

    m_model.Select(900);  // a deleted file alone
    EXPECT_FALSE(m_model.CanDelete(m_caps));
    EXPECT_TRUE(m_model.CanRestore(m_caps));
    EXPECT_TRUE(m_model.CanRename(m_caps));
    m_model.Select(10);
    EXPECT_TRUE(m_model.CanDelete(m_caps));
    EXPECT_FALSE(m_model.CanRename(m_caps));
    m_model.Deselect(900);
    EXPECT_FALSE(m_model.CanRestore(m_caps));
    m_model.Select(901);  // a deleted folder is not restorable from here
    EXPECT_FALSE(m_model.CanRestore(m_caps));

    // Read-only image: no scrub, permissions or restore; the rest follow their own flags.
    DocumentCapabilities readOnly;
    readOnly.canWrite = readOnly.canImport = readOnly.canCreateFolder = readOnly.canRename = readOnly.canDelete = false;
    m_model.Select(900);
    for (const DocumentCapabilities& caps : {readOnly}) {
        EXPECT_FALSE(m_model.CanScrub(caps));
        EXPECT_FALSE(m_model.CanSetPermissions(caps));
        EXPECT_FALSE(m_model.CanRestore(caps));
        EXPECT_FALSE(m_model.CanDelete(caps));
        EXPECT_FALSE(m_model.CanCreateNewFolder(caps));
    }
    // A host folder (no Amiga metadata) never scrubs, sets bits or restores.
    DocumentCapabilities host;
    host.amigaMetadata = false;
    EXPECT_FALSE(m_model.CanScrub(host));
    EXPECT_FALSE(m_model.CanSetPermissions(host));
    EXPECT_FALSE(m_model.CanRestore(host));

    // No tree at all: no new folder.
    FileListModel empty;
    EXPECT_FALSE(empty.CanCreateNewFolder(m_caps));
}

TEST_F(FileListModelTest, DialogListsAndMessages)
{
    // Delete: every selected node, parent first, deleted ones included.
    m_model.Select(42);
    m_model.Select(40);
    m_model.Select(900);
    vsl::ui::EntryPairs pairs;
    m_model.CollectSelectedNodes(m_model.Root(), pairs);
    EXPECT_EQ(pairs, (vsl::ui::EntryPairs{{0, "Devs"}, {41, "gb"}, {40, "gone"}}));
    EXPECT_EQ(FileListModel::DeleteMessage(pairs), "Are you sure you want to delete 3 items?");
    EXPECT_EQ(FileListModel::DeleteMessage({{0, "Foo"}}), "Are you sure you want to delete 'Foo'?");

    // Scrub of the selected deleted-files folder lists each of its entries once.
    m_model.ClearSelection();
    m_model.Select(-1);
    m_model.Select(900);
    const std::vector<HeldEntry> scrub = m_model.ScrubEntries();
    ASSERT_EQ(scrub.size(), 2u);
    EXPECT_EQ(scrub[0].key, 900u);
    EXPECT_EQ(scrub[1].key, 901u);
    EXPECT_EQ(FileListModel::ScrubMessage(scrub), "Are you sure you want to scrub (securely delete) 2 items?");
    EXPECT_EQ(FileListModel::ScrubMessage({scrub[0]}), "Are you sure you want to scrub (securely delete) 'gone'?");

    // Export: a selected folder with its subtree, nothing below it again.
    m_model.ClearSelection();
    m_model.Select(40);
    m_model.Select(42);
    const std::vector<FileNode> exported = m_model.ExportNodes();
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].children.size(), 2u);

    // Rename: exactly one entry.
    EXPECT_FALSE(m_model.RenameTarget());
    m_model.Deselect(40);
    ASSERT_TRUE(m_model.RenameTarget());
    EXPECT_EQ(*m_model.RenameTarget(), (HeldEntry{41, 42, "gb"}));
}

TEST_F(FileListModelTest, NamesAreCheckedAsTheDialogsSay)
{
    struct Case {
        std::string name;
        std::string error;
    };
    const Case cases[] = {
        {"", "Name cannot be empty."},
        {std::string(31, 'a'), "Name is too long (max 30 chars)."},
        {std::string(30, 'a'), ""},
        {"a:b", "Name cannot contain '/' or ':'."},
        {"a/b", "Name cannot contain '/' or ':'."},
        {"Devs", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FileListModel::ValidateName(c.name), c.error) << c.name;
}

TEST_F(FileListModelTest, PermissionBoxesRoundTrip)
{
    struct Case {
        uint32_t bits;
        std::vector<bool> boxes;
        std::string flags;
    };
    const Case cases[] = {
        {0x00, {false, false, false, false, true, true, true, true}, "----RWED"},
        {0x8F, {true, false, false, false, false, false, false, false}, "H-------"},
        {0x05, {false, false, false, false, true, false, true, false}, "----R-E-"},
        {0x70, {false, true, true, true, true, true, true, true}, "-SPARWED"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileListModel::PermissionBoxes(c.bits), c.boxes) << c.bits;
        EXPECT_EQ(FileListModel::PermissionValue(c.boxes), static_cast<int>(c.bits));
        EXPECT_EQ(vsl::ui::FormatFlags(FileListModel::PermissionValue(c.boxes)), c.flags);
    }
}

TEST_F(FileListModelTest, HeldEntriesStopHoldingWhenTheTreeNoLongerHasThem)
{
    const HeldEntry b{0, 20, "b"};
    const HeldEntry gb{41, 42, "gb"};
    EXPECT_TRUE(m_model.StillHolds(b));
    EXPECT_TRUE(m_model.StillHolds(gb));
    // b deleted and its header block reused by a new file "z": the key now names another entry.
    FileNode rebuilt = DiskTree();
    rebuilt.children[1].name = "z";
    // gb moved to the root.
    rebuilt.children[3].children[0].children.clear();
    rebuilt.children.push_back(Entry("gb", 42, kRootBlock));
    m_model.SetRoot(rebuilt);
    EXPECT_FALSE(m_model.StillHolds(b));
    EXPECT_FALSE(m_model.StillHolds(gb));
    EXPECT_TRUE(m_model.StillHolds(HeldEntry{0, 42, "gb"}));
}

}  // namespace
