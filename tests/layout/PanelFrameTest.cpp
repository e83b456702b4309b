// Panels drawn in real ImGui frames: tabs of member windows, the selected member's body only,
// closing a panel closes its windows, the settings handler carries memberships and the main area.

#include "ui/layout/PanelManager.h"
#include "ui/layout/PanelView.h"

#include "HeadlessUi.h"
#include "core/settings/LayoutScaling.h"
#include "ui/layout/UiInputInjector.h"
#include "ui/layout/UiIntrospection.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using vsl::ui::PanelDocking;
using vsl::ui::PanelManager;
using vsl::ui::PanelMemberHooks;
using vsl::ui::PanelView;

// Fixture with a headless ImGui, the docking model, the permanent documents panel and a manager
// for user panels. The hooks stand in for the program's windows: maps supply the open flags and
// labels, and the bodies drawn are recorded by identity.
class PanelFrames : public testing::Test {
protected:
    PanelFrames()
    {
        // Hands out a pointer into the map, which stays valid as std::map nodes do not move. An
        // identity without an entry, such as "FileListView_3", gets null.
        hooks.openFlag = [this](const std::string& id) -> bool* {
            auto it = open.find(id);
            return it == open.end() ? nullptr : &it->second;
        };
        hooks.label = [this](const std::string& id) { return labels.count(id) ? labels[id] : std::string(); };
        hooks.drawContents = [this](const std::string& id) {
            drawn.insert(id);
            ImGui::Text("body of %s", id.c_str());
            return true;
        };
        documents.docking = &docking;
        documents.hooks = &hooks;
    }

    void Frame(const std::function<void()>& extra = {})
    {
        // Cleared per frame, so after several frames the set tells what the last one drew, not a
        // sum.
        drawn.clear();
        ui.Frame([&] {
            documents.Draw();
            manager.DrawPanels();
            // The extra code runs after the panels and before the dialogs, still inside the frame,
            // so it can ask ImGui about state that needs one.
            if (extra) {
                extra();
            }
            manager.DrawModals();
        });
    }

    // Declaration order matters: the manager takes the addresses of docking and hooks, so both
    // come before it, and ui comes first so that it outlives the rest. The hooks are filled later,
    // in the constructor body, which works because the manager was given their address.
    vsl::test::HeadlessUi ui;
    PanelDocking docking;
    PanelMemberHooks hooks;
    PanelView documents = PanelView::MakeDocumentsPanel();
    PanelManager manager{&docking, &hooks};
    std::map<std::string, bool> open{{"Block", true}, {"Log", true}, {"CPU##debugger", true}};
    std::map<std::string, std::string> labels;
    std::set<std::string> drawn;
};

TEST_F(PanelFrames, OnlyTheSelectedMemberIsDrawnAndTheModelSelectionWins)
{
    docking.Join("Block", PanelView::kDocumentsId);
    docking.Join("Log", PanelView::kDocumentsId);
    Frame();
    // The second frame is the one checked, once the tab bar has settled on its selected tab.
    Frame();
    EXPECT_EQ(drawn, (std::set<std::string>{"Log"}));
    // ImGui hashes a name from "###" on, so this finds the window whatever title stands before it.
    // The digits are the documents panel's id in hex.
    ASSERT_NE(ImGui::FindWindowByName("###Documents##panel_AD001234"), nullptr);

    docking.Select(PanelView::kDocumentsId, "Block");
    Frame();
    Frame();
    EXPECT_EQ(drawn, (std::set<std::string>{"Block"}));
    EXPECT_EQ(docking.Selected(PanelView::kDocumentsId), "Block");

    // A member whose window is closed loses its tab; the other one shows.
    open["Block"] = false;
    Frame();
    Frame();
    EXPECT_EQ(drawn, (std::set<std::string>{"Log"}));
    EXPECT_EQ(docking.Selected(PanelView::kDocumentsId), "Log");
}

TEST_F(PanelFrames, ClosingAUserPanelClosesItsWindowsAndKeepsThemClosed)
{
    const unsigned id = manager.Create("Debug");
    docking.Join("CPU##debugger", id);
    Frame();
    manager.Find(id)->open = false;
    Frame();
    EXPECT_FALSE(open["CPU##debugger"]);
    open["CPU##debugger"] = true;  // the user opens it from the menu while the panel is closed
    // The closed panel clears the flag again here, so closing its members is not a single step
    // taken when the panel closes.
    Frame();
    EXPECT_FALSE(open["CPU##debugger"]);
    EXPECT_EQ(docking.PanelOf("CPU##debugger"), id);  // it returns to its place with the panel

    // The permanent panel cannot be closed: its members stay open.
    docking.Join("Log", PanelView::kDocumentsId);
    documents.open = false;
    Frame();
    EXPECT_TRUE(open["Log"]);
}

TEST_F(PanelFrames, APanelWithoutIconBorrowsTheFirstMembersGlyph)
{
    const unsigned id = manager.Create("Tools");
    PanelView& panel = *manager.Find(id);
    // Builds "Tools###Tools##panel_" plus the id: the visible title, then the identity ImGui
    // hashes, so the title may change without making a new window.
    EXPECT_EQ(panel.Title(), vsl::ui::PanelWindowIdentity("Tools", id).insert(0, "Tools###"));
    // This first member's label has no glyph and is passed over. The prefix comes from the next
    // label: a three-byte UTF-8 glyph and its space.
    labels["Block"] = "Block";
    labels["CPU##debugger"] = "\xef\x8b\x9b CPU";
    docking.Join("Block", id);
    docking.Join("CPU##debugger", id);
    EXPECT_EQ(panel.IconPrefix(), "\xef\x8b\x9b ");
    EXPECT_EQ(documents.IconPrefix(), "\xef\x81\xbc ");
    char expected[64];
    // Pads the id to eight upper-case hex digits, so id 42 would give "Tools##panel_0000002A".
    std::snprintf(expected, sizeof expected, "Tools##panel_%08X", id);
    EXPECT_EQ(panel.WindowIdentity(), expected);
}

TEST_F(PanelFrames, NewPanelDialogCreatesFromTypedNameAndIgnoresAnEmptyOne)
{
    ImGuiIO& io = ImGui::GetIO();
    manager.RequestNew();
    Frame();
    Frame();
    io.KeysDown[GLFW_KEY_ENTER] = true;  // empty field: nothing happens, the dialog stays
    Frame();
    // The key must be seen up for a frame, or the later Enter would count as still held instead of
    // as a new press.
    io.KeysDown[GLFW_KEY_ENTER] = false;
    Frame();
    bool stillOpen = false;
    // A popup's id depends on the current ID stack, so the question is asked inside the frame, at
    // the level where DrawModals is called.
    Frame([&] { stillOpen = ImGui::IsPopupOpen("New Panel"); });
    EXPECT_TRUE(manager.panels.empty());
    EXPECT_TRUE(stillOpen);
    io.AddInputCharactersUTF8("Tools");
    // The typed text gets a frame of its own, so the field holds it before Enter confirms.
    Frame();
    io.KeysDown[GLFW_KEY_ENTER] = true;
    Frame();
    io.KeysDown[GLFW_KEY_ENTER] = false;
    Frame();
    ASSERT_EQ(manager.panels.size(), 1u);
    EXPECT_EQ(manager.panels[0]->name, "Tools");
}

// A right click on the panel's empty area opens its menu; "Delete Panel" deletes it once the
// panels are drawn, and its windows float again.
TEST_F(PanelFrames, ThePanelMenuDeletesThePanel)
{
    const unsigned id = manager.Create("Tools");
    docking.Join("CPU##debugger", id);
    vsl::ui::UiInputInjector injector;
    // Replaces the fixture's Frame because the injector has to be applied through the second
    // callback of ui.Frame. The documents panel is not drawn here.
    auto frame = [&] {
        ui.Frame(
            [&] {
                manager.DrawPanels();
                manager.DrawModals();
            },
            [&] { injector.Apply(); });
    };
    frame();
    frame();
    const ImGuiWindow* panel = vsl::ui::FindWindowByIdentity(vsl::ui::PanelWindowIdentity("Tools", id));
    ASSERT_NE(panel, nullptr);
    vsl::core::UiInputEvent click;
    click.kind = vsl::core::UiInputEvent::kClick;
    click.button = 1;
    // The point must lie inside the panel but below the tab and the single line of body text, as
    // the menu belongs to the empty area.
    click.x = panel->Pos.x + 200;
    click.y = panel->Pos.y + 300;
    injector.Push(click);
    // The click needs several frames to be pressed and released, and the menu one more to appear.
    for (int i = 0; i < 4; ++i) {
        frame();
    }
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    const ImGuiWindow* menu = g.OpenPopupStack[0].Window;
    ASSERT_NE(menu, nullptr);
    const float row = ImGui::GetTextLineHeightWithSpacing();
    click.button = 0;
    click.x = menu->Pos.x + menu->WindowPadding.x + 10;
    // One and a half rows below the padding is the middle of the second row: with a row of 17
    // pixels, 25.5.
    click.y = menu->Pos.y + menu->WindowPadding.y + row + row / 2;  // the second row
    injector.Push(click);
    for (int i = 0; i < 4; ++i) {
        frame();
    }
    EXPECT_EQ(manager.Find(id), nullptr);
    EXPECT_FALSE(docking.IsDocked("CPU##debugger"));
}

TEST_F(PanelFrames, SettingsTextCarriesMembershipsAndTheMainArea)
{
    docking.InstallIniHandler();
    docking.InstallIniHandler();  // once only
    docking.Join("FileListView_3", PanelView::kDocumentsId);
    // No panel with this id exists in the manager; the membership must be saved and read back all
    // the same.
    docking.Join("Log", 0x00C0FFEE);
    Frame();
    const std::string ini = ImGui::SaveIniSettingsToMemory();
    EXPECT_NE(ini.find("[Vislanto][MainArea]\nDockSpace ID=0x00000000 Pos=0,0 Size=1280,720\n"), std::string::npos)
        << ini;
    float x = -1;
    float y = -1;
    float w = 0;
    float h = 0;
    // Reads the area back with the parser from the core settings code, so the text written by the
    // handler and that parser have to agree on the format.
    ASSERT_TRUE(vsl::core::FindMainDockSpace(ini, x, y, w, h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // First and last occurrence coincide, so the section is written once although the handler was
    // installed twice.
    EXPECT_EQ(ini.find("[Vislanto][Panels]"), ini.rfind("[Vislanto][Panels]"));

    // Emptied first, so the memberships checked below can come from nowhere but the loaded text.
    docking.Clear();
    ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
    EXPECT_EQ(docking.PanelOf("FileListView_3"), PanelView::kDocumentsId);
    EXPECT_EQ(docking.PanelOf("Log"), 0x00C0FFEEu);

    // A text without the panels section leaves the memberships alone.
    ImGui::LoadIniSettingsFromMemory("[Window][A]\nPos=1,1\n");
    EXPECT_EQ(docking.PanelOf("Log"), 0x00C0FFEEu);
}

}  // namespace
