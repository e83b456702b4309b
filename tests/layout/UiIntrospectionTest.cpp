// Layout snapshots of a real ImGui frame: registered windows, panels and their members, other live
// windows, and the window-name resolution tools rely on.

#include "ui/layout/UiIntrospection.h"

#include "HeadlessUi.h"
#include "ui/layout/PanelManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vsl::core::UiLayoutSnapshot;
using vsl::core::UiWindowInfo;
using vsl::ui::PanelDocking;
using vsl::ui::PanelView;

// tail is the expected identity: the part ImGui keeps when the visible label in front of "###"
// changes.
struct IdTailCase {
    const char* name;
    const char* tail;
};

class IdTail : public testing::TestWithParam<IdTailCase> {};

TEST_P(IdTail, KeepsWhatFollowsTheLastTripleHash)
{
    EXPECT_EQ(vsl::ui::ImGuiIdTail(GetParam().name), GetParam().tail);
}

// A double hash does not cut anything, so "CPU##debugger" stays whole. In "x####y" the last "###"
// starts at the second hash, which leaves "y"; a search from the front would leave "#y".
INSTANTIATE_TEST_SUITE_P(Cases, IdTail,
                         testing::Values(IdTailCase{"\xef\x8b\x9b MCP Activity###McpActivity", "McpActivity"},
                                         IdTailCase{"CPU##debugger", "CPU##debugger"}, IdTailCase{"a###b###c", "c"},
                                         IdTailCase{"x####y", "y"}, IdTailCase{"Plain", "Plain"}, IdTailCase{"", ""}));

TEST(IdTailNull, IsEmpty)
{
    // A null name gives an empty string, so callers may pass a name they don't have.
    EXPECT_EQ(vsl::ui::ImGuiIdTail(nullptr), "");
}

// No HeadlessUi is created here, so there is no ImGui context, and each call has to answer with an
// empty result instead of touching one.
TEST(Snapshot, WithoutAContextNothingIsAvailable)
{
    const UiLayoutSnapshot snapshot = vsl::ui::BuildLayoutSnapshot({});
    EXPECT_FALSE(snapshot.available);
    EXPECT_TRUE(snapshot.windows.empty());
    EXPECT_EQ(vsl::ui::SaveImGuiIni(), "");
    EXPECT_FALSE(vsl::ui::HasLiveUiContext());
}

// Sets up a small application: four registry rows, the permanent Documents panel, user panels and
// one shared docking state. Tests change the flags or the docking, draw frames and then look at
// what the introspection functions report.
class Introspection : public testing::Test {
protected:
    Introspection()
    {
        // Only Log has an open flag for the panels to use; any other member gets null.
        hooks.openFlag = [this](const std::string& id) -> bool* { return id == "Log" ? &logOpen : nullptr; };
        documents.docking = &docking;
        documents.hooks = &hooks;
        // The rows point at the fixture's own flags, so a changed flag shows in the next Sources
        // call. Sprites is registered and open but never drawn by Frame, and Perf Overlay is an
        // entry without a window or an identity.
        rows = {{"Block", &blockOpen, "Disk", "", "Block", true, false},
                {"Log", &logOpen, "", "", "Log", true, false},
                {"Sprites", &spritesOpen, "Debugger", "", "Sprites##debugger", true, false},
                {"Perf Overlay", &perfOpen, "Performance", "", "", false, false}};
    }

    void Frame()
    {
        ui.Frame([&] {
            if (blockOpen) {
                ImGui::SetNextWindowPos(ImVec2(10, 20));
                ImGui::SetNextWindowSize(ImVec2(300, 200));
                ImGui::Begin("Block");
                // A child is a separate window inside ImGui, so it gives the snapshot something it
                // has to leave out.
                ImGui::BeginChild("inner", ImVec2(50, 50));
                ImGui::EndChild();
                ImGui::End();
            }
            // A docked Log must not open a window of its own, as its panel shows it as a tab.
            if (logOpen && !docking.IsDocked("Log")) {
                ImGui::Begin("\xef\x85\x9c Log###Log");
                ImGui::End();
            }
            if (drawStray) {
                ImGui::Begin("Stray window###Stray");
                ImGui::End();
            }
            // A name that starts with "##" has no visible label; the snapshot is expected to skip
            // it.
            ImGui::Begin("##hidden helper");
            ImGui::End();
            documents.Draw();
            panels.DrawPanels();
        });
    }

    vsl::ui::UiSources Sources(bool settling = false)
    {
        return vsl::ui::MakeUiSources(rows, &panels, &documents, &docking, settling);
    }

    // Returns the first match. The pointer refers into the snapshot and is good only as long as
    // that lives.
    static const UiWindowInfo* Row(const UiLayoutSnapshot& s, const std::string& name)
    {
        for (const UiWindowInfo& w : s.windows) {
            if (w.name == name) {
                return &w;
            }
        }
        return nullptr;
    }

    vsl::test::HeadlessUi ui;
    PanelDocking docking;
    vsl::ui::PanelMemberHooks hooks;
    PanelView documents = PanelView::MakeDocumentsPanel();
    vsl::ui::PanelManager panels{&docking, &hooks};
    std::vector<vsl::ui::WindowState> rows;
    bool blockOpen = true;
    bool logOpen = true;
    bool spritesOpen = true;
    bool perfOpen = true;
    bool drawStray = true;
};

TEST_F(Introspection, SourcesListRowsThenUserPanelsThenDocuments)
{
    panels.Create("Tools");
    const vsl::ui::UiSources sources = Sources(true);
    ASSERT_EQ(sources.windows.size(), 4u);
    // An entry with no identity falls back on its name, so imguiId is never empty for it.
    EXPECT_EQ(sources.windows[3].imguiId, "Perf Overlay");  // no identity: its name
    ASSERT_EQ(sources.panels.size(), 2u);
    EXPECT_EQ(sources.panels[0].name, "Tools");
    EXPECT_FALSE(sources.panels[0].permanent);
    EXPECT_EQ(sources.panels[1].dockId, 0xAD001234u);
    EXPECT_TRUE(sources.panels[1].permanent);
    EXPECT_EQ(sources.mainDockId, 0u);
    EXPECT_TRUE(sources.layoutSettling);
    // DeleteAll removes the user panels only. Documents is not among the manager's panels, so one
    // is left.
    panels.DeleteAll();
    EXPECT_EQ(Sources().panels.size(), 1u);  // nothing cached between calls
}

TEST_F(Introspection, SnapshotReportsEveryWindowOnceWithItsLiveState)
{
    // Has to happen before the frames, because Frame decides from the docking state whether Log
    // draws its own window.
    docking.Join("Log", PanelView::kDocumentsId);
    Frame();
    Frame();
    const UiLayoutSnapshot s = vsl::ui::BuildLayoutSnapshot(Sources());
    ASSERT_TRUE(s.available);

    const UiWindowInfo* block = Row(s, "Block");
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->registered && block->exists && block->visible);
    EXPECT_FALSE(block->docked);
    EXPECT_EQ(block->x, 10);
    EXPECT_EQ(block->height, 200);

    // Log has no ImGui window here; its state comes from the Documents panel that holds its tab.
    const UiWindowInfo* log = Row(s, "Log");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->docked);
    EXPECT_TRUE(log->isSelectedTab);
    EXPECT_EQ(log->dockNodeId, 0xAD001234u);
    EXPECT_EQ(log->hostPanel, "Documents");

    const UiWindowInfo* sprites = Row(s, "Sprites");  // never drawn
    ASSERT_NE(sprites, nullptr);
    EXPECT_FALSE(sprites->exists);
    // open mirrors the registry flag and exists the live window, so a row can be open without
    // existing.
    EXPECT_TRUE(sprites->open);
    EXPECT_EQ(sprites->group, "Debugger");

    const UiWindowInfo* perf = Row(s, "Perf Overlay");
    ASSERT_NE(perf, nullptr);
    EXPECT_FALSE(perf->isWindow);
    EXPECT_FALSE(perf->exists);

    const UiWindowInfo* panel = Row(s, "Documents");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isPanel && panel->exists);
    // A panel's identity is its name, "##panel_" and its id as eight hex digits, which keeps
    // panels of the same name apart.
    EXPECT_EQ(panel->imguiId, "Documents##panel_AD001234");

    // Known only from the live ImGui windows, so it goes by the tail of its title, "Stray", and
    // counts as open because it was drawn.
    const UiWindowInfo* stray = Row(s, "Stray");
    ASSERT_NE(stray, nullptr);
    EXPECT_FALSE(stray->registered);
    EXPECT_TRUE(stray->open && stray->exists);

    // Helpers, children and ImGui's own fallback window Debug##Default are live too, but are no
    // use to someone looking for a window.
    for (const UiWindowInfo& w : s.windows) {
        EXPECT_NE(w.name.rfind("##", 0), 0u) << w.name;
        EXPECT_NE(w.name, "inner");
        EXPECT_NE(w.name, "Debug##Default");
    }
    // Block is both a registry row and a live window; the two must be merged into one entry.
    EXPECT_EQ(
        std::count_if(s.windows.begin(), s.windows.end(), [](const UiWindowInfo& w) { return w.name == "Block"; }), 1);

    ASSERT_EQ(s.panels.size(), 1u);
    EXPECT_TRUE(s.panels[0].hasHostWindow);
    ASSERT_EQ(s.nodes.size(), 1u);
    EXPECT_EQ(s.nodes[0].id, 0xAD001234u);
    EXPECT_EQ(s.nodes[0].windows, (std::vector<std::string>{"Log"}));
    EXPECT_EQ(s.nodes[0].selectedTab, "Log");
    EXPECT_EQ(s.nodes[0].split, "none");

    // A window drawn once and then closed is not reported among the other live windows.
    drawStray = false;
    // ImGui keeps a window's record after it is no longer drawn, so finding the record is not
    // enough to call the window live.
    Frame();
    Frame();
    EXPECT_EQ(Row(vsl::ui::BuildLayoutSnapshot(Sources()), "Stray"), nullptr);
}

TEST_F(Introspection, RectanglesAndTabsOfDockedWindowsComeFromTheirPanel)
{
    const unsigned id = panels.Create("Side");
    docking.Join("Log", id);
    // The last window to join becomes the selected tab, so Log starts out hidden behind Other.
    docking.Join("Other", id);
    Frame();
    Frame();
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    const vsl::ui::UiSources sources = Sources();
    // Log is docked and has no rectangle of its own, so the sources are needed to get from it to
    // the panel's window.
    ASSERT_TRUE(vsl::ui::FindWindowRect("Log", x, y, w, h, &sources));
    const ImGuiWindow* panel = vsl::ui::FindWindowByIdentity(vsl::ui::PanelWindowIdentity("Side", id));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(w, panel->Size.x);
    EXPECT_FALSE(vsl::ui::FindWindowRect("Nope", x, y, w, h));
    EXPECT_EQ(docking.Selected(id), "Other");
    // Takes the full title and finds the tab by the part after "###".
    vsl::ui::FocusContainingPanels("\xef\x85\x9c Log###Log", docking);
    EXPECT_EQ(docking.Selected(id), "Log");
}

// The order decides whenever names clash, and each step returns a name ImGui can find the window
// by. A name that can't be used gives false and an error text that says what to do instead.
TEST_F(Introspection, NamesResolveRegistryFirstThenPanelsThenLiveWindows)
{
    panels.Create("Block");  // a panel with a registry row's name
    // Two panels may share a name; the one restored first wins, hence the 00000011 below.
    panels.Restore("Twin", 0x11);
    panels.Restore("Twin", 0x22);
    Frame();
    const vsl::ui::UiSources sources = Sources();
    std::string name;
    std::string error;
    ASSERT_TRUE(vsl::ui::ResolveWindowId("Sprites##debugger", sources, name, error));
    EXPECT_EQ(name, "Sprites##debugger");
    ASSERT_TRUE(vsl::ui::ResolveWindowId("Block", sources, name, error));
    // The panel of the same name would have come back with a "##panel_" suffix, so the plain name
    // shows that the row won.
    EXPECT_EQ(name, "Block");
    ASSERT_TRUE(vsl::ui::ResolveWindowId("Twin", sources, name, error));
    EXPECT_EQ(name, "Twin##panel_00000011");
    ASSERT_TRUE(vsl::ui::ResolveWindowId("Stray", sources, name, error));
    // The overlay is registered, but with no window to address it gets its own message and not the
    // one for unknown names.
    EXPECT_FALSE(vsl::ui::ResolveWindowId("Perf Overlay", sources, name, error));
    EXPECT_EQ(error, "'Perf Overlay' is a draw-list overlay drawn into the emulator window, not a window of its own; "
                     "address the Amiga Emulator window instead");
    EXPECT_FALSE(vsl::ui::ResolveWindowId("Ghost", sources, name, error));
    EXPECT_EQ(error, "unknown window: 'Ghost' (call list_windows for the addressable names)");
}

}  // namespace
