// The key grid window in real ImGui frames without a display, over the test demo's production: it
// draws with no document, with a document before the kit's check and with the check's rows, and the
// keys the GLFW back end would report (Down, digits, Enter) reach the grid as its commands do.

#include "tests/shell/HeadlessImGui.h"
#include "tests/zevrok/ZevrokSessionFixture.h"
#include "zevrok/ZevrokKitHash.h"
#include "zevrok/views/ZevrokView.h"

#include <gtest/gtest.h>

namespace {

using vsl::ui::ZevrokView;

class ZevrokViewFrameTest : public vsl::testing::DemoProductionTest {
protected:
    std::string Frame(ZevrokView& view)
    {
        imgui.Frame([&] { view.Draw(); });
        return view.Describe();
    }

    vsl::test::HeadlessImGui imgui;
};

TEST_F(ZevrokViewFrameTest, TheWindowDrawsInEveryStateAndTakesTheKeysAsTheGridsCommands)
{
    // No document at all, then a document whose kit has not checked the song.
    vsl::core::ZevrokSession empty;
    ZevrokView nothing(&empty);
    nothing.Open();
    EXPECT_NE(Frame(nothing).find("cursor\t-1\t0\t-1"), std::string::npos);
    auto unchecked = vsl::testing::OpenDemoSession(pack, disk.string(), trusted);
    ZevrokView waiting(unchecked.get());
    waiting.Open();
    EXPECT_EQ(Frame(waiting).find("cell\t"), std::string::npos);

    trusted.push_back(vsl::core::ZevrokKitHash((folder / "kit").string(), {}));
    auto session = vsl::testing::OpenDemoSession(pack, disk.string(), trusted);
    ASSERT_TRUE(vsl::testing::UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    ZevrokView view(session.get());
    view.Grid().autoGroups = false;
    view.Open();
    std::string drawn;
    for (int i = 0; i < 3; ++i) drawn = Frame(view);
    EXPECT_NE(drawn.find("cell\tlevel\t0\t0\t"), std::string::npos) << drawn;
    // The kit's finding about the song is listed, and nothing is stale before an edit.
    EXPECT_NE(drawn.find("\nissue\t"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("\nstale\t"), std::string::npos) << drawn;

    // The Part column's header says what the column shows and by which track.
    ImGuiIO& io = ImGui::GetIO();
    const std::string part = "control\theader_part\t";
    const size_t header = drawn.find(part);
    ASSERT_NE(header, std::string::npos) << drawn;
    const size_t px = header + part.size(), py = drawn.find('\t', px) + 1;
    io.MousePos = ImVec2(std::stof(drawn.substr(px)), std::stof(drawn.substr(py)));
    Frame(view);
    drawn = Frame(view);
    EXPECT_NE(drawn.find("tooltip\tThe demo's parts, by the director's cuts (" + pack->director +
                         "): each from its key to the next, a rule across the grid where it starts. The selected "
                         "cell's part is lit.\n"),
              std::string::npos)
        << drawn;
    io.MousePos = ImVec2(-1, -1);
    Frame(view);

    // Down makes the cursor (row 0 of the first open track) and moves it a line; digits and Enter key
    // the value there.
    imgui.PressKey(264, [&] { view.Draw(); });
    EXPECT_NE(view.Describe().find("cursor\t1\t0\t0"), std::string::npos) << view.Describe();
    io.AddInputCharacter('4');
    io.AddInputCharacter('2');
    Frame(view);
    EXPECT_NE(view.Describe().find("edit\ton\t42"), std::string::npos) << view.Describe();
    imgui.PressKey(vsl::test::HeadlessImGui::kEnter, [&] { view.Draw(); });
    const vsl::core::ZevrokKeyInfo* key = pack->FindKey("level", 0, 0, 1, 0, 0);
    ASSERT_NE(key, nullptr) << view.Describe();
    EXPECT_EQ(key->value, 42);
    for (int i = 0; i < 2; ++i) drawn = Frame(view);
    EXPECT_NE(drawn.find("cell\tlevel\t1\t0\t"), std::string::npos);
    EXPECT_NE(drawn.find("\t42  \n"), std::string::npos) << drawn;
    // After the edit the finding stays in the list, marked stale, until the kit checks again.
    EXPECT_NE(drawn.find("\nstale\t"), std::string::npos) << drawn;
}

// A click on one cell and a Shift+click on another select the rectangle between them; Ctrl+C puts
// its range text on the clipboard and Delete removes its keys, one undo step.
TEST_F(ZevrokViewFrameTest, TheMouseSelectsARangeThatTheKeysCopyAndDelete)
{
    trusted.push_back(vsl::core::ZevrokKitHash((folder / "kit").string(), {}));
    auto session = vsl::testing::OpenDemoSession(pack, disk.string(), trusted);
    ASSERT_TRUE(vsl::testing::UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    std::string error;
    ASSERT_TRUE(session->SetKey("level", 10, -3, "linear", &error)) << error;
    ASSERT_TRUE(session->SetKey("level", 12, 8, "step", &error)) << error;
    ZevrokView view(session.get());
    view.Grid().autoGroups = false;
    view.Open();
    ImGuiIO& io = ImGui::GetIO();
    const auto cellAt = [&](int row) {
        const std::string drawn = view.Describe();
        const std::string key = "cell\tlevel\t" + std::to_string(row) + "\t0\t";
        const size_t at = drawn.find(key);
        if (at == std::string::npos) return ImVec2(-1, -1);
        const size_t x = at + key.size(), y = drawn.find('\t', x) + 1;
        return ImVec2(std::stof(drawn.substr(x)), std::stof(drawn.substr(y)));
    };
    const auto click = [&](ImVec2 at, bool shift) {
        io.MousePos = at;
        io.KeyShift = shift;
        Frame(view);
        io.MouseDown[0] = true;
        Frame(view);
        io.MouseDown[0] = false;
        Frame(view);
        io.KeyShift = false;
    };
    view.Grid().scrollRow = 9;
    for (int i = 0; i < 3; ++i) Frame(view);
    ASSERT_GE(cellAt(13).x, 0) << view.Describe();
    click(cellAt(9), false);
    click(cellAt(13), true);
    ASSERT_TRUE(view.Grid().HasRange()) << view.Describe();
    io.KeyCtrl = true;
    imgui.PressKey(67, [&] { view.Draw(); });
    io.KeyCtrl = false;
    EXPECT_STREQ(ImGui::GetClipboardText(), "zevrok int 5 0 255\n1 0 -3 linear\n3 0 8 step\n");
    EXPECT_EQ(view.Grid().message, "Copied 5 rows of level: 2 keys");
    imgui.PressKey(261, [&] { view.Draw(); });
    EXPECT_EQ(view.Grid().message, "Deleted 2 keys from level");
    EXPECT_TRUE(pack->Keys("level").empty());
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(pack->Keys("level").size(), 2u);
}

// With the demo's block in front of it: the status line's parts stand on one line in a wide window
// and flow onto lines of their own, each whole, in a narrow one; a folded group's cell counts its
// keyed tracks and marks a change since the save in its corner.
TEST_F(ZevrokViewFrameTest, TheStatusLineFlowsInANarrowWindowAndAFoldedGroupMarksItsChanges)
{
    trusted.push_back(vsl::core::ZevrokKitHash((folder / "kit").string(), {}));
    auto session = vsl::testing::OpenDemoSession(pack, disk.string(), trusted);
    vsl::testing::FakeMachine machine;
    machine.block.manifest = pack->ManifestHash();
    machine.block.row = 5;
    machine.Attach(*session);
    ASSERT_TRUE(vsl::testing::UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }));
    ASSERT_TRUE(session->ManifestMatches());
    std::string error;
    ASSERT_TRUE(session->SetKey("level", 3, 9, "step", &error)) << error;
    ZevrokView view(session.get());
    view.Grid().autoGroups = false;
    view.Grid().follow = false;
    view.Grid().SetMode("g0", vsl::ui::ZevrokGrid::GroupMode::Folded);
    view.Open();
    const auto y = [&](const std::string& name) {
        const std::string drawn = view.Describe(), key = "control\t" + name + "\t";
        const size_t at = drawn.find(key);
        if (at == std::string::npos) return -1;
        const size_t x = at + key.size();
        return std::stoi(drawn.substr(drawn.find('\t', x) + 1));
    };
    const auto sized = [&](float width) {
        // A group wraps one frame after it stopped fitting: its width is the previous frame's.
        for (int i = 0; i < 3; ++i)
            imgui.Frame([&] {
                ImGui::SetWindowSize(view.Title().c_str(), ImVec2(width, 720));
                view.Draw();
            });
    };
    sized(1100);
    ASSERT_GE(y("st_live"), 0) << view.Describe();
    EXPECT_EQ(y("st_clock"), y("st_live")) << view.Describe();
    sized(260);
    EXPECT_GT(y("st_clock"), y("st_live")) << view.Describe();
    sized(1100);
    EXPECT_EQ(y("st_clock"), y("st_live")) << view.Describe();

    // The folded g0 on row 3: one keyed track, keyed since the save (kind 0); on row 4 nothing.
    const std::string drawn = view.Describe();
    EXPECT_NE(drawn.find("folded\tg0\t3\t0\t"), std::string::npos) << drawn;
    const size_t at = drawn.find("folded\tg0\t3\t0\t");
    const std::string line = drawn.substr(at, drawn.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - 4), "\t1\t0") << line;
    const size_t next = drawn.find("folded\tg0\t4\t0\t");
    ASSERT_NE(next, std::string::npos) << drawn;
    const std::string other = drawn.substr(next, drawn.find('\n', next) - next);
    EXPECT_EQ(other.substr(other.size() - 5), "\t0\t-1") << other;
}

}  // namespace
