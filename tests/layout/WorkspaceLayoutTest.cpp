// Workspace layouts against a real ImGui context: what Save stores, what Load restores, how a
// layout of the other screen profile is scaled, and that file lists keep their places.

#include "ui/layout/WorkspaceLayout.h"

#include "HeadlessUi.h"
#include "core/settings/ProfilePath.h"
#include "ui/layout/PanelManager.h"
#include "ui/layout/TableLayoutStore.h"
#include "ui/layout/UiIntrospection.h"

#include <gtest/gtest.h>

namespace {

using vsl::core::ScreenProfile;
using vsl::core::WorkspaceManager;
using vsl::ui::PanelDocking;
using vsl::ui::PanelView;

// Ties a WorkspaceLayout to plain fields: the callbacks in the constructor read and write
// blockOpen, cpuOpen, blockBytes, sections and windowSize, so a test sets a field, calls Save or
// Load and checks the same field afterwards. Window text that Load or StageIni leaves pending
// takes effect only in Frame, which calls ApplyPending, so tests run frames before they look at
// positions and docking.
class Workspaces : public testing::Test {
protected:
    Workspaces() : manager(folder.path / "workspaces.json")
    {
        vsl::core::SetProfileFolder(folder.path);
        // The table store is shared by the whole process. It is emptied and pointed into this
        // test's own folder so that tables of an earlier test can't show up in a later one.
        vsl::ui::GlobalTableLayout().text.clear();
        vsl::ui::GlobalTableLayout().file = folder.path / "table_layout.ini";
        docking.InstallIniHandler();
        documents.docking = &docking;
        vsl::ui::WorkspaceLayoutOps ops;
        ops.getWindowStates = [this] {
            // Each entry holds a pointer to the fixture's flag, so a load opens or closes a window
            // by writing the field itself. The CPU entry has an identity that differs from its
            // title, and Perf Overlay has none at all.
            return std::vector<vsl::ui::WindowState>{{"Block", &blockOpen, "Disk", "", "Block", true, false},
                                                     {"CPU", &cpuOpen, "Debugger", "", "CPU##debugger", true, false},
                                                     {"Perf Overlay", &perfOpen, "Performance", "", "", false, false}};
        };
        // The ids belong to the FileListView_1 and FileListView_12 windows drawn in Frame. One
        // name is the beginning of the other, so matching by prefix would mix them up.
        ops.getFileListDocumentIds = [] { return std::vector<unsigned>{1, 12}; };
        // This size is a field apart from ImGui's own display size, so a test can claim another
        // window size, or none, without resizing the display.
        ops.getWindowSize = [this] { return windowSize; };
        ops.getBlockBytesPerLine = [this] { return blockBytes; };
        ops.setBlockBytesPerLine = [this](int v) { blockBytes = v; };
        ops.getDisplaySectionStates = [this] { return sections; };
        ops.setDisplaySectionStates = [this](const std::map<std::string, bool>& s) { sections = s; };
        // The names collected here tell a layout that is in force from one that is only staged.
        ops.onLayoutApplied = [this](const std::string& name) { applied.push_back(name); };
        layout.Init(&manager, &panels, &documents, &docking, ops);
    }
    // The profile folder is global too, so it is reset before the temporary folder member goes
    // away.
    ~Workspaces() override { vsl::core::SetProfileFolder({}); }

    // A window docked in a panel is not begun on its own here, since it would then exist outside
    // its panel as well.
    void Window(const char* title, const std::string& identity, bool open = true)
    {
        if (open && !docking.IsDocked(identity)) {
            ImGui::Begin(title);
            ImGui::End();
        }
    }

    // ApplyPending goes in the second callback, apart from the drawing, so a staged layout never
    // changes between two windows of the same pass.
    void Frame()
    {
        ui.Frame(
            [&] {
                Window("Block", "Block", blockOpen);
                // ImGui takes a window's ID only from the part starting at ###, so the text in
                // front can change without the window losing its settings.
                Window("\xef\x8b\x9b CPU###CPU##debugger", "CPU##debugger", cpuOpen);
                Window("a.adf###FileListView_1", "FileListView_1");
                Window("b.adf###FileListView_12", "FileListView_12");
                documents.Draw();
                panels.DrawPanels();
            },
            [&] { layout.ApplyPending(); });
    }

    // A missing window gives -1,-1, which makes the position checks fail instead of dereferencing
    // null.
    ImVec2 PosOf(const std::string& identity)
    {
        ImGuiWindow* window = vsl::ui::FindWindowByIdentity(identity);
        return window != nullptr ? window->Pos : ImVec2(-1, -1);
    }

    // Members are built in this order and destroyed in reverse: folder must precede manager, which
    // takes its path, and docking must precede panels, which takes its address.
    vsl::test::HeadlessUi ui;
    vsl::test::UiTempFolder folder;
    WorkspaceManager manager;
    PanelDocking docking;
    vsl::ui::PanelManager panels{&docking};
    PanelView documents = PanelView::MakeDocumentsPanel();
    vsl::ui::WorkspaceLayout layout;
    bool blockOpen = true;
    bool cpuOpen = true;
    bool perfOpen = false;
    ImVec2 windowSize{1280, 720};
    int blockBytes = 16;
    std::map<std::string, bool> sections{{"Sprites", true}};
    std::vector<std::string> applied;
};

TEST_F(Workspaces, SaveAndLoadBringBackFlagsRectanglesPanelsAndMemberships)
{
    const unsigned panelId = panels.Create("Debug");
    docking.Join("CPU##debugger", panelId);
    // The windows must have been drawn once before FindWindowByIdentity can return one to move.
    Frame();
    ImGui::SetWindowPos(vsl::ui::FindWindowByIdentity("Block"), ImVec2(50, 60));
    Frame();
    // A value other than the starting 16, so that the check after loading can't pass by default.
    blockBytes = 32;
    layout.Save("Work");
    ASSERT_EQ(manager.workspaces.size(), 1u);
    const WorkspaceManager::Layout& saved = manager.workspaces[0].layouts.at(ScreenProfile::Hires);
    EXPECT_TRUE(saved.windowStates.at("Block"));
    EXPECT_TRUE(saved.windowStates.at("Debug"));
    EXPECT_EQ(saved.sectionStates.at("Display/Sprites"), true);
    EXPECT_EQ(saved.blockBytesPerLine, 32);
    ASSERT_EQ(saved.panels.size(), 1u);
    // The stored open state is a number: 1 is open, 0 closed, and -1 means that none was stored.
    EXPECT_EQ(saved.panels[0].open, 1);
    EXPECT_NE(saved.imguiLayout.find("Member=0x"), std::string::npos);
    EXPECT_NE(saved.imguiLayout.find("DockSpace ID=0x00000000 Pos=0,0 Size=1280,720"), std::string::npos);
    // A second manager on the same path shows that Save wrote the file and not just the list in
    // memory.
    WorkspaceManager reread(manager.FilePath());
    reread.Load();
    ASSERT_NE(reread.FindWorkspace("Work"), nullptr);

    // Rearrange everything, then load.
    ImGui::SetWindowPos(vsl::ui::FindWindowByIdentity("Block"), ImVec2(500, 400));
    panels.DeleteAll();
    // Load has to remove this panel, not merely add the stored one, for the count of one below to
    // hold.
    panels.Create("Stray");
    cpuOpen = false;
    blockBytes = 16;
    sections.clear();
    Frame();
    ASSERT_TRUE(layout.Load("Work"));
    EXPECT_TRUE(cpuOpen);
    EXPECT_EQ(blockBytes, 32);
    EXPECT_EQ(sections.at("Sprites"), true);
    ASSERT_EQ(panels.panels.size(), 1u);
    EXPECT_EQ(panels.panels[0]->name, "Debug");
    EXPECT_TRUE(applied.empty());  // staged, not applied yet
    Frame();
    EXPECT_EQ(applied, (std::vector<std::string>{"Work"}));
    Frame();
    EXPECT_EQ(PosOf("Block").x, 50);
    EXPECT_EQ(PosOf("Block").y, 60);
    // The restored panel has its old id again, which the membership lines in the window text rely
    // on.
    EXPECT_EQ(docking.PanelOf("CPU##debugger"), panelId);
}

TEST_F(Workspaces, TheOtherProfilesLayoutIsScaledToTheWindow)
{
    WorkspaceManager::Layout hires;
    // The main area ends at 1600 x 900 (19 + 881), and the window is 1280 x 720, so both factors
    // are 0.80. Block's 100,19 becomes 80,15 (15.2 rounded) and its 800 x 400 becomes 640 x 320.
    hires.imguiLayout = "[Window][Block]\nPos=100,19\nSize=800,400\n\n[Vislanto][MainArea]\n"
                        "DockSpace ID=0x00000000 Pos=0,19 Size=1600,881\n";
    hires.windowStates["Block"] = true;
    manager.workspaces.push_back({"Wide", {{ScreenProfile::Hires, hires}}});
    // The workspace has only a Hires layout, so with Lores live the load must fall back on the
    // other profile.
    layout.screenProfile = ScreenProfile::Lores;
    EXPECT_TRUE(layout.IsScaled("Wide"));
    Frame();
    vsl::test::LogCatcher log;
    ASSERT_TRUE(layout.Load("Wide"));
    EXPECT_TRUE(log.Contains("Workspace: 'Wide' has no Lores layout; scaling the Hires one by 0.80 x 0.80"));
    EXPECT_NE(layout.pendingIni.find("Pos=80,15\nSize=640,320\n"), std::string::npos) << layout.pendingIni;
    EXPECT_EQ(manager.workspaces[0].layouts.count(ScreenProfile::Lores), 0u);  // the store is untouched
    Frame();
    EXPECT_EQ(PosOf("Block").x, 80);
    EXPECT_EQ(PosOf("Block").y, 15);

    // Without a window size the layout is used as it is, and nothing is logged.
    windowSize = ImVec2(0, 0);
    vsl::test::LogCatcher quiet;
    ASSERT_TRUE(layout.Load("Wide"));
    EXPECT_NE(layout.pendingIni.find("Pos=100,19"), std::string::npos);
    EXPECT_FALSE(quiet.Contains("scaling"));
}

TEST_F(Workspaces, StoredPanelsAndWindowFlagsFollowTheirRules)
{
    WorkspaceManager::Layout l;
    // With -1 the window flag of the same name decides, and without such a flag the panel opens:
    // NoFlag is open, FlagOff closed. Dup repeats id 10 and is dropped, the first entry winning,
    // which leaves three panels.
    l.panels = {{"NoFlag", 10, -1}, {"FlagOff", 11, -1}, {"Closed", 12, 0}, {"Dup", 10, 1}};
    l.windowStates = {{"FlagOff", false}, {"CPU##debugger", true}};
    l.blockBytesPerLine = 20;
    manager.workspaces.push_back({"Rules", {{ScreenProfile::Hires, l}}});
    // Opened first, so that the load has something to close.
    perfOpen = true;
    ASSERT_TRUE(layout.Load("Rules"));
    ASSERT_EQ(panels.panels.size(), 3u);
    EXPECT_TRUE(panels.Find(10)->open);
    EXPECT_EQ(panels.Find(10)->name, "NoFlag");
    EXPECT_FALSE(panels.Find(11)->open);
    EXPECT_FALSE(panels.Find(12)->open);
    EXPECT_TRUE(panels.Find(10)->suppressFocusOnce);
    EXPECT_TRUE(cpuOpen);     // found under its identity
    EXPECT_FALSE(blockOpen);  // not mentioned: closed
    EXPECT_FALSE(perfOpen);
    EXPECT_EQ(blockBytes, 16);                                // 20 is not a line width
    EXPECT_EQ(applied, (std::vector<std::string>{"Rules"}));  // no window text: in force at once
    EXPECT_FALSE(layout.Load("Unknown"));
}

TEST_F(Workspaces, FileListsKeepTheirPlacesAcrossALoad)
{
    docking.Join("FileListView_12", PanelView::kDocumentsId);
    Frame();
    ImGui::SetWindowPos(vsl::ui::FindWindowByIdentity("FileListView_1"), ImVec2(300, 200));
    Frame();
    WorkspaceManager::Layout l;
    l.windowStates["Block"] = true;
    // The text moves one list and puts the other in a different panel, so either one staying put
    // is due to the placements noted at Load.
    l.imguiLayout = "[Window][a.adf###FileListView_1]\nPos=700,500\nSize=100,100\n\n"
                    "[Vislanto][Panels]\nMember=0x12345678,FileListView_12\n";
    manager.workspaces.push_back({"Elsewhere", {{ScreenProfile::Hires, l}}});
    ASSERT_TRUE(layout.Load("Elsewhere"));
    // One placement is for the floating list and one for the docked list; they are used up once
    // the layout has been applied.
    ASSERT_EQ(layout.fileListPlacements.size(), 2u);
    Frame();
    Frame();
    EXPECT_EQ(PosOf("FileListView_1").x, 300);
    EXPECT_EQ(PosOf("FileListView_1").y, 200);
    EXPECT_EQ(docking.PanelOf("FileListView_12"), PanelView::kDocumentsId);
    EXPECT_TRUE(layout.fileListPlacements.empty());
}

// The last run's layout, saved on a 1280 x 720 window with no document open, staged on a start whose
// window is 1920 x 1080 and whose command line opened two documents: the windows fill the bigger main
// area as they filled the smaller one, and a document's file list stays the Documents panel's tab
// unless the text places that list itself (here it floats where the text says, fitted too).
TEST_F(Workspaces, ALayoutOfAnotherWindowSizeIsScaledAndLeavesOpenDocumentsInTheirPanel)
{
    windowSize = ImVec2(1920, 1080);
    docking.Join("FileListView_1", PanelView::kDocumentsId);
    docking.Join("FileListView_12", PanelView::kDocumentsId);
    Frame();
    vsl::test::LogCatcher log;
    layout.StageIni("[Window][Block]\nPos=640,360\nSize=320,180\n\n"
                    "[Window][b.adf###FileListView_12]\nPos=100,100\nSize=200,100\n\n"
                    "[Vislanto][MainArea]\nDockSpace ID=0x00000000 Pos=0,40 Size=1280,680\n\n"
                    "[Vislanto][Panels]\n");
    Frame();
    Frame();
    // The area below the bars (40 high) grows from 1280 x 680 to 1920 x 1040.
    EXPECT_TRUE(log.Contains("Layout: fitting a layout saved for a 1280x680 main area to 1920x1040"));
    // Across, the factor is 1920 / 1280 = 1.5, so 640 becomes 960 and the width 320 becomes 480.
    EXPECT_EQ(PosOf("Block").x, 960);
    EXPECT_EQ(PosOf("Block").y, 529);  // 40 + 320 * 1040 / 680
    EXPECT_EQ(vsl::ui::FindWindowByIdentity("Block")->Size.x, 480);
    // The edges are scaled and rounded, not the height: the bottom lands at 804.7, rounded to 805,
    // and 805 - 529 = 276, while 180 * 1040 / 680 alone would give 275.
    EXPECT_EQ(vsl::ui::FindWindowByIdentity("Block")->Size.y, 276);  // to 40 + 500 * 1040 / 680
    EXPECT_EQ(docking.PanelOf("FileListView_1"), PanelView::kDocumentsId);
    // Panel 0 means that the window is in no panel.
    EXPECT_EQ(docking.PanelOf("FileListView_12"), 0u);
    EXPECT_EQ(PosOf("FileListView_12").x, 150);
    // The 40 pixels of bars keep their height and only the part below them grows: 40 + 60 * 1040 /
    // 680 = 131.8. The profile scaling above shrinks the offset of the main area as well.
    EXPECT_EQ(PosOf("FileListView_12").y, 132);

    // The same window size as the text's: nothing is scaled.
    windowSize = ImVec2(1280, 720);
    vsl::test::LogCatcher quiet;
    layout.StageIni("[Window][Block]\nPos=640,360\nSize=320,180\n\n"
                    "[Vislanto][MainArea]\nDockSpace ID=0x00000000 Pos=0,40 Size=1280,680\n");
    Frame();
    Frame();
    EXPECT_FALSE(quiet.Contains("Layout: fitting"));
    EXPECT_EQ(PosOf("Block").x, 640);
    EXPECT_EQ(docking.PanelOf("FileListView_1"), PanelView::kDocumentsId);
}

TEST_F(Workspaces, SavingAgainReplacesOnlyTheLiveProfilesLayout)
{
    WorkspaceManager::Layout lores;
    lores.imguiLayout = "[Window][Block]\nPos=1,1\n";
    manager.workspaces.push_back({"Both", {{ScreenProfile::Lores, lores}}});
    Frame();
    layout.Save("Both");
    // The second Save must overwrite the Hires entry written by the first, while the Lores text
    // stays exactly as it was.
    blockOpen = false;
    layout.Save("Both");
    ASSERT_EQ(manager.workspaces.size(), 1u);
    EXPECT_FALSE(manager.workspaces[0].layouts.at(ScreenProfile::Hires).windowStates.at("Block"));
    EXPECT_EQ(manager.workspaces[0].layouts.at(ScreenProfile::Lores).imguiLayout, lores.imguiLayout);
}

TEST_F(Workspaces, TablesStayOutOfWorkspacesAndComeBackFromTheirStore)
{
    ui.Frames(2, [] {
        ImGui::Begin("Tables");
        // ImGui keeps settings only for a table with something to remember, which the Resizable
        // flag provides here.
        if (ImGui::BeginTable("##cols", 2, ImGuiTableFlags_Resizable)) {
            ImGui::TableSetupColumn("A");
            ImGui::TableSetupColumn("B");
            ImGui::EndTable();
        }
        ImGui::End();
    });
    layout.Save("T");
    // Table sections are kept out of the workspace text, so loading a workspace can't bring back
    // old column widths.
    EXPECT_EQ(manager.workspaces[0].layouts.at(ScreenProfile::Hires).imguiLayout.find("[Table]"), std::string::npos);
    EXPECT_NE(vsl::ui::GlobalTableLayout().text.find("[Table]"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder.path / "table_layout.ini"));
}

}  // namespace
