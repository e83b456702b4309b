// The file-list window in a headless ImGui frame: rows in sorted order with "[Deleted Files]"
// last, a fresh tree re-sorted, the highlight opening the folders on its way, lookups by key, and
// a large flat folder drawn through the clipper.

#include "ui/disk/FileListView.h"

#include "tests/shell/HeadlessImGui.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using vsl::core::FileNode;
using vsl::ui::FileListView;

namespace {

FileNode Entry(const std::string& name, uint32_t key, bool directory = false, std::vector<FileNode> children = {})
{
    FileNode node;
    node.name = name;
    node.headerBlock = key;
    node.isDirectory = directory;
    node.children = std::move(children);
    return node;
}

FileNode DiskTree()
{
    FileNode root = Entry("Root", 0, true);
    FileNode deleted = Entry(vsl::ui::kDeletedFilesName, vsl::ui::kDeletedFilesKey, true, {Entry("gone", 900)});
    deleted.isDeleted = true;
    deleted.children[0].isDeleted = true;
    root.children = {Entry("c", 30), Entry("Devs", 40, true, {Entry("Keymaps", 41, true, {Entry("gb", 42)})}), deleted,
                     Entry("A", 10), Entry("b", 20)};
    return root;
}

class FileListViewTest : public ::testing::Test {
protected:
    void Draw(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            m_imgui.Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1200, 700));
                m_view.Draw(m_info, false, 1.0f);
            });
        }
    }

    vsl::test::HeadlessImGui m_imgui;
    FileListView m_view{4};  // the list of document 4
    vsl::core::DiskInfo m_info;
};

TEST_F(FileListViewTest, RowsAreSortedAToZWithDeletedFilesLastAndTheRootHidden)
{
    m_info.volumeName = "Work";
    m_info.totalBytes = 901120;
    m_view.SetRoot(DiskTree());
    Draw(2);
    EXPECT_EQ(m_view.VisibleOrder(), (std::vector<int>{10, 20, 30, 40, -1}));
    ASSERT_EQ(m_view.LastSortSpecs().size(), 1u);
    EXPECT_EQ(m_view.LastSortSpecs()[0].column, 0);
    EXPECT_FALSE(m_view.LastSortSpecs()[0].ascending);
    EXPECT_EQ(m_view.Title(), "File Browser###FileListView_4");

    // A new tree is sorted again on the next frame.
    FileNode root = DiskTree();
    root.children.push_back(Entry("B2", 25));
    m_view.SetRoot(root);
    Draw();
    EXPECT_EQ(m_view.VisibleOrder(), (std::vector<int>{10, 20, 25, 30, 40, -1}));
}

TEST_F(FileListViewTest, HighlightOpensTheFoldersOnItsWayOnce)
{
    m_view.SetRoot(DiskTree());
    Draw();
    m_view.SetHighlightedFileHeader(42);
    Draw();
    EXPECT_EQ(m_view.VisibleOrder(), (std::vector<int>{10, 20, 30, 40, 41, 42, -1}));
    Draw();
    EXPECT_EQ(m_view.VisibleOrder(), (std::vector<int>{10, 20, 30, 40, 41, 42, -1}));
    // A key that is not in the tree opens nothing.
    m_view.SetRoot(DiskTree());
    m_view.SetHighlightedFileHeader(777);
    Draw();
    EXPECT_EQ(m_view.VisibleOrder().size(), 7u);
}

TEST_F(FileListViewTest, LookupsByKey)
{
    m_view.SetRoot(DiskTree());
    ASSERT_NE(m_view.FindNode(0), nullptr);
    EXPECT_EQ(m_view.FindNode(0)->name, "Root");
    ASSERT_NE(m_view.FindNode(42), nullptr);
    EXPECT_EQ(m_view.FindNode(42)->name, "gb");
    EXPECT_EQ(m_view.FindNode(5), nullptr);
    const FileNode& devs = *m_view.FindNode(40);
    EXPECT_TRUE(FileListView::ContainsBlock(devs, 42));
    EXPECT_FALSE(FileListView::ContainsBlock(devs, 40));
    EXPECT_FALSE(FileListView::ContainsBlock(devs, 0));
    EXPECT_FALSE(FileListView::ContainsBlock(m_view.Root(), 5));
}

TEST_F(FileListViewTest, EmptyTreeAndAHostStyleRootRow)
{
    m_view.SetRoot(FileNode{});
    Draw();
    EXPECT_TRUE(m_view.VisibleOrder().empty());
    // A root that is not the disk's "Root" is drawn as one row holding the tree.
    FileNode folder = Entry("Work", 0, true, {Entry("x", 1)});
    m_view.SetRoot(folder);
    Draw();
    EXPECT_EQ(m_view.VisibleOrder(), (std::vector<int>{0}));
}

TEST_F(FileListViewTest, TwoThousandEntriesDrawThroughTheClipper)
{
    FileNode root = Entry("Root", 0, true);
    for (uint32_t i = 0; i < 2000; ++i) root.children.push_back(Entry("file" + std::to_string(i), 100 + i));
    m_info.volumeName = "Big";
    m_view.SetRoot(root);
    Draw(3);
    ASSERT_EQ(m_view.VisibleOrder().size(), 2000u);
    EXPECT_EQ(m_view.VisibleOrder().front(), 100);  // "file0"
    EXPECT_EQ(m_view.VisibleOrder()[1], 101);       // "file1"
    EXPECT_EQ(m_view.VisibleOrder()[2], 110);       // "file10"
}

}  // namespace

namespace {

// Each trigger opens its dialog at the next DrawDialogs of a real (headless) frame, and only valid
// confirmations reach the callbacks.
TEST_F(FileListViewTest, TriggersOpenTheirDialogsAndOnlyValidConfirmationsReachTheCallbacks)
{
    m_info.volumeName = "Work";
    m_view.SetRoot(DiskTree());
    std::vector<std::string> renamed;
    std::vector<std::string> created;
    int deletes = 0;
    int permissions = 0;
    m_view.SetOnRenameFile(
        [&](uint32_t, uint32_t, const std::string&, const std::string& to) { renamed.push_back(to); });
    m_view.SetOnCreateDir([&](uint32_t, const std::string& name) { created.push_back(name); });
    m_view.SetOnDeleteFiles([&](const vsl::ui::EntryPairs& list) { deletes += static_cast<int>(list.size()); });
    m_view.SetOnSetPermissions([&](const std::vector<uint32_t>&, int) { ++permissions; });
    Draw();
    const auto shown = [&] {
        std::string title;
        m_imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1200, 700));
            m_view.Draw(m_info, false, 1.0f);
            m_view.DrawDialogs();
            title = m_view.ShownDialog();
        });
        return title;
    };
    m_view.Select(20);
    m_view.TriggerRename();
    shown();
    EXPECT_EQ(shown(), "Rename File");
    m_view.SetTypedName(std::string(31, 'x'));
    EXPECT_FALSE(m_view.ConfirmRename());
    m_view.SetTypedName("a:b");
    EXPECT_FALSE(m_view.ConfirmRename());
    m_view.SetTypedName("bee");
    EXPECT_TRUE(m_view.ConfirmRename());
    EXPECT_EQ(renamed, (std::vector<std::string>{"bee"}));

    struct Case {
        std::function<void()> trigger;
        const char* title;
    };
    const std::vector<Case> cases = {
        {[&] { m_view.TriggerNewFolder(); }, "New Folder"},
        {[&] { m_view.TriggerDelete(); }, "Delete File(s)?"},
        {[&] { m_view.TriggerPermissions(); }, "Set Permissions"},
        {[&] { m_view.TriggerScrub(); }, "Scrub File(s)?"},
    };
    for (const Case& c : cases) {
        m_view.ClearSelection();
        m_view.Select(20);
        c.trigger();
        shown();
        EXPECT_EQ(shown(), c.title);
        EXPECT_TRUE(m_view.DialogOpen());
        m_imgui.Frame([&] { ImGui::ClosePopupsOverWindow(nullptr, false); });
    }
    m_view.SetTypedName("");
    EXPECT_FALSE(m_view.ConfirmNewFolder());
    m_view.SetTypedName("Dir");
    EXPECT_TRUE(m_view.ConfirmNewFolder());
    EXPECT_EQ(created, (std::vector<std::string>{"Dir"}));
    m_view.Select(20);
    m_view.TriggerDelete();
    EXPECT_TRUE(m_view.ConfirmDelete());
    EXPECT_EQ(deletes, 1);
    EXPECT_TRUE(m_view.Model().Selection().empty());
    m_view.Select(20);
    m_view.TriggerPermissions();
    EXPECT_EQ(m_view.PermissionValue(), 0);
    EXPECT_TRUE(m_view.ConfirmPermissions());
    EXPECT_EQ(permissions, 1);
}

// The toolbar's Import, clicked where the list reports it, imports where "Import Files Here" on the
// selection would: into the one selected folder, beside the one selected file, else the root. The
// report line under the toolbar shows what the last operation wrote until its dismiss button is
// clicked.
TEST_F(FileListViewTest, ToolbarImportGoesIntoTheSelectedFolderAndTheReportLineIsDismissed)
{
    m_info.volumeName = "Work";
    m_view.SetRoot(DiskTree());
    vsl::core::DocumentCapabilities capabilities;
    capabilities.canImport = true;
    m_view.SetCapabilities(capabilities);
    std::vector<uint32_t> folders;
    m_view.SetOnImportFile([&](uint32_t folder) { folders.push_back(folder); });
    const auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 700));
        m_view.Draw(m_info, false, 1.0f);
    };
    // The centre of a button of the toolbar line, as the last frame drew it.
    const auto button = [&](const std::string& name) {
        std::istringstream lines(m_view.ToolbarButtons());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(name + "\t", 0) != 0) continue;
            std::istringstream cells(line.substr(name.size() + 1));
            float x = 0, y = 0;
            cells >> x >> y;
            return ImVec2(x, y);
        }
        return ImVec2(-1, -1);
    };
    Draw(2);
    struct Case {
        const char* what;
        std::vector<int> selected;
        uint32_t folder;
    };
    const std::vector<Case> cases = {
        {"nothing selected", {}, 0},     {"a folder", {40}, 40},       {"a file in a folder", {42}, 41},
        {"a file in the root", {20}, 0}, {"two entries", {40, 20}, 0}, {"the deleted files' folder", {-1}, 0},
        {"a deleted file", {900}, 0},
    };
    // The entries inside Devs name their folders, as a volume's do.
    FileNode tree = DiskTree();
    FileNode& keymaps = tree.children[1].children[0];
    keymaps.parentBlock = 40;
    keymaps.children[0].parentBlock = 41;
    m_view.SetRoot(tree);
    Draw();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_view.ClearSelection();
        for (int key : c.selected) m_view.Select(key);
        folders.clear();
        const ImVec2 import = button("Import");
        ASSERT_GT(import.x, 0.0f) << m_view.ToolbarButtons();
        m_imgui.Click(import.x, import.y, body);
        EXPECT_EQ(folders, std::vector<uint32_t>{c.folder});
    }

    EXPECT_EQ(button("DismissReport").x, -1.0f) << "a report line without a report";
    m_view.ShowReport("Exported 'A' to /tmp/out.");
    Draw();
    const ImVec2 dismiss = button("DismissReport");
    ASSERT_GT(dismiss.x, 0.0f) << m_view.ToolbarButtons();
    EXPECT_EQ(m_view.Report(), "Exported 'A' to /tmp/out.");
    m_imgui.Click(dismiss.x, dismiss.y, body);
    EXPECT_TRUE(m_view.Report().empty());
    Draw();
    EXPECT_EQ(button("DismissReport").x, -1.0f);
}

}  // namespace

// A link's row reads as the link, naming its target; following a link to a folder opens and marks
// that folder, and a link that names nothing here is not followed (the view stays as it was).
TEST_F(FileListViewTest, LinksReadAsLinksAndAreFollowedToTheFolderTheyName)
{
    FileNode root = Entry("Root", 0, true);
    FileNode target = Entry("dir1_1", 888, true, {Entry("testfile1.txt", 898)});
    FileNode hard = Entry("hl2dir1", 892);
    hard.link = vsl::core::LinkKind::HardDirectory;
    hard.linkTarget = 887;
    hard.linkToDirectory = true;
    hard.linkPath = "dir1";
    FileNode soft = Entry("sl2dir1_1", 901);
    soft.link = vsl::core::LinkKind::Soft;
    soft.linkTarget = 888;
    soft.linkToDirectory = true;
    soft.linkPath = "/dir1/dir1_1";
    FileNode dangling = Entry("nowhere", 902);
    dangling.link = vsl::core::LinkKind::Soft;
    dangling.linkPath = "Other:disk/file";
    root.children = {Entry("dir1", 887, true, {target}), Entry("links", 899, true, {hard, soft, dangling})};
    m_view.SetRoot(root);
    Draw();

    const std::string rows = m_view.DescribeRows();
    for (const char* row :
         {"892\tlinks/hl2dir1\t-\tHard link -> /dir1/\t", "901\tlinks/sl2dir1_1\t-\tSoft link -> /dir1/dir1_1\t",
          "902\tlinks/nowhere\t-\tSoft link (not found) -> Other:disk/file\t"})
        EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;

    EXPECT_FALSE(m_view.FollowLink(902));
    EXPECT_EQ(m_view.HighlightedFileHeader(), 0u);
    EXPECT_FALSE(m_view.IsFolderOpen(888));

    ASSERT_TRUE(m_view.FollowLink(901));
    EXPECT_EQ(m_view.HighlightedFileHeader(), 888u);
    EXPECT_TRUE(m_view.IsFolderOpen(888));
    Draw(2);
    EXPECT_TRUE(m_view.IsFolderOpen(887)) << "the folders on the way to the target are opened";

    ASSERT_TRUE(m_view.FollowLink(892));
    EXPECT_EQ(m_view.HighlightedFileHeader(), 887u);
}
