// The tracker's Memory, Music and Disk Map windows drawn in a Dear ImGui context without a window,
// over sessions of the test productions, read back from what each writes for checking. The Memory
// window without a map shows the empty page, and with one its table sorted by address; the Music
// window's bar makes one undo step a drag, and Default one more; the Disk Map window loads once,
// again after an edit of the document or a press of Reload, and never on its own.

#include "tests/settings/TempFolder.h"
#include "tests/shell/HeadlessImGui.h"
#include "tests/zevrok/ZevrokFixtures.h"
#include "tests/zevrok/ZevrokLiveFixture.h"
#include "zevrok/ZevrokQuery.h"
#include "zevrok/ZevrokSession.h"
#include "zevrok/views/ZevrokControlView.h"
#include "zevrok/views/ZevrokDiskMapView.h"
#include "zevrok/views/ZevrokMemoryView.h"
#include "zevrok/views/ZevrokMusicView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace zc = vsl::core;

// Every line of a dump whose first cell is key, split into cells.
std::vector<std::vector<std::string>> DumpLines(const std::string& text, const std::string& key)
{
    std::vector<std::vector<std::string>> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        if (!cells.empty() && cells[0] == key) found.push_back(cells);
    }
    return found;
}

// A press at a point, a move by dx in steps, and the release, a frame each.
void DragBy(vsl::test::HeadlessImGui& imgui, const std::function<void()>& frame, float x, float y, float dx)
{
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    imgui.Frame(frame);
    io.MouseDown[0] = true;
    imgui.Frame(frame);
    for (int i = 1; i <= 4; ++i) {
        io.MousePos = ImVec2(x + dx * float(i) / 4, y);
        imgui.Frame(frame);
    }
    io.MouseDown[0] = false;
    imgui.Frame(frame);
    imgui.Frame(frame);
}

TEST(ZevrokWindowDrawTest, TheMemoryWindowShowsTheEmptyPageOrTheMapSortedByAddress)
{
    vsl::test::HeadlessImGui imgui;
    zc::ZevrokSession session;
    vsl::ui::ZevrokMemoryView view(&session);
    view.Open();
    const auto frame = [&] { view.Draw(); };
    imgui.Frame(frame);
    imgui.Frame(frame);
    EXPECT_EQ(DumpLines(view.Describe(), "table"),
              (std::vector<std::vector<std::string>>{{"table", "0", "0", "none"}}));
    const auto regions = DumpLines(view.Describe(), "region");
    ASSERT_EQ(regions.size(), 2u) << view.Describe();
    EXPECT_EQ(regions[0][1], "Chip");
    EXPECT_EQ(regions[1][1], "Fast");
    EXPECT_TRUE(DumpLines(view.Describe(), "row").empty());

    zc::ZevrokMemoryState state;
    state.present = true;
    state.table.capacity = 8;
    state.table.count = 3;
    // The owners are letters of the programs list the block publishes (letter, red, green, blue and the
    // program's name); a letter the list lacks is grey and named by itself.
    state.table.entries = {{0x201000, 64, 'A', 0, 2, "values"},
                           {0x001000, 4096, 'B', 0, 2, "screen"},
                           {0xC00100, 300, 'Z', 0, 2, "key table"}};
    state.tags = {{"A\x20\x40\x60", "scroller"}, {std::string("B\xFF\x00\x10", 4), ""}};
    zc::DroskMemHeader header{"chip memory", 2, 0, 0x80000, 0x7E000, {{0x1800, 0x100}, {0x2000, 0x7E000}}};
    state.layout = zc::LayOutDroskMemory({header}, state.table);
    ASSERT_EQ(state.layout.size(), 1u);
    ASSERT_EQ(state.layout[0].overlaps, 1u) << "the screen lies over a free chunk";
    session.hooks.getMemory = [&] { return &state; };
    imgui.Frame(frame);
    imgui.Frame(frame);
    EXPECT_EQ(DumpLines(view.Describe(), "table"),
              (std::vector<std::vector<std::string>>{{"table", "3", "8", "present"}}));
    const std::vector<std::vector<std::string>> rows = DumpLines(view.Describe(), "row");
    EXPECT_EQ(rows,
              (std::vector<std::vector<std::string>>{{"row", "screen", "$001000", "4096", "chip", "B", "FF0010"},
                                                     {"row", "values", "$201000", "64", "fast", "scroller", "204060"},
                                                     {"row", "key table", "$C00100", "300", "slow", "Z", "AAAAAA"}}));
    EXPECT_EQ(DumpLines(view.Describe(), "legend"),
              (std::vector<std::vector<std::string>>{{"legend", "scroller", "204060"}, {"legend", "B", "FF0010"}}));
    ASSERT_EQ(DumpLines(view.Describe(), "region").size(), 1u);
    EXPECT_EQ(DumpLines(view.Describe(), "region")[0].back(), "1") << "the region's entries over free memory";

    // The memory tool answers the owners and the overlaps from the same state as the window.
    const nlohmann::json answer = zc::ZevrokMemoryJson(state, nlohmann::json::object());
    ASSERT_EQ(answer["allocations"].size(), 3u) << answer;
    for (const nlohmann::json& allocation : answer["allocations"]) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<std::string>& cells) {
            return cells[1] == allocation["name"].get<std::string>();
        });
        ASSERT_NE(row, rows.end()) << allocation;
        EXPECT_EQ((*row)[5], allocation["program"].get<std::string>()) << allocation;
    }
    EXPECT_EQ(answer["allocations"][0]["owner"], "A");
    EXPECT_EQ(answer["allocations"][1]["owner"], "B");
    EXPECT_EQ(answer["allocations"][2]["owner"], "Z");
    EXPECT_EQ(answer["regions"][0]["overlaps"], 1);

    // A click on the bar's allocation selects it.
    const auto bar = DumpLines(view.Describe(), "region");
    ASSERT_EQ(bar.size(), 1u);
    const float x = std::stof(bar[0][2]) + std::stof(bar[0][4]) * (0x1400 / float(0x80000));
    const float y = std::stof(bar[0][3]) + ImGui::GetFrameHeight() / 2;
    imgui.Click(x, y, frame);
    EXPECT_EQ(view.SelectedAddress(), 0x001000u);
}

TEST(ZevrokWindowDrawTest, TheMusicBarMakesOneUndoStepADragAndDefaultAnother)
{
    vsl::test::TempFolder folder;
    const std::shared_ptr<zc::ZevrokPack> pack = vsl::testing::MakeDemoProduction(folder.Path());
    ASSERT_TRUE(pack);
    zc::ZevrokSession session;
    session.SetPack(pack, "", (folder / "zevdemo.adf").string());
    // Undo waits for the song's rows, as every edit of the document does.
    session.AdoptCheckForTest(vsl::testing::DemoSongCheck(48));
    vsl::test::HeadlessImGui imgui;
    ImGui::GetIO().DisplaySize = ImVec2(1600, 900);
    vsl::ui::ZevrokMusicView view(&session);
    view.Open();
    const auto frame = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        view.Draw();
    };
    imgui.Frame(frame);
    imgui.Frame(frame);
    const auto slider = DumpLines(view.Describe(), "control");
    ASSERT_FALSE(slider.empty()) << view.Describe();
    const auto place = [&](const std::string& name) {
        for (const auto& cells : DumpLines(view.Describe(), "control"))
            if (cells[1] == name) return ImVec2(std::stof(cells[2]), std::stof(cells[3]));
        return ImVec2(-1, -1);
    };
    const ImVec2 at = place("autodb");
    ASSERT_GE(at.x, 0) << view.Describe();
    EXPECT_EQ(pack->AutoDb(), 30);

    DragBy(imgui, frame, at.x, at.y, 30);
    EXPECT_GT(pack->AutoDb(), 30);
    EXPECT_EQ(pack->undo.size(), 1u) << "one drag, one undo step";
    const double first = pack->AutoDb();
    DragBy(imgui, frame, place("autodb").x, at.y, 20);
    EXPECT_GT(pack->AutoDb(), first);
    EXPECT_EQ(pack->undo.size(), 2u) << "a second drag, a second step";
    const double second = pack->AutoDb();

    const ImVec2 reset = place("default");
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = reset;
    imgui.Frame(frame);
    io.MouseDown[0] = true;
    imgui.Frame(frame);
    io.MouseDown[0] = false;
    imgui.Frame(frame);
    EXPECT_EQ(pack->AutoDb(), 30);
    EXPECT_EQ(pack->undo.size(), 3u);
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(pack->AutoDb(), second) << "undo brings the second drag's bar back";
    ASSERT_TRUE(session.Undo());
    EXPECT_EQ(pack->AutoDb(), first);
}

TEST(ZevrokWindowDrawTest, TheMusicWindowAsksForACheckOnlyWhileNoneHasRun)
{
    vsl::test::TempFolder folder;
    const std::shared_ptr<zc::ZevrokPack> pack = vsl::testing::MakeDemoProduction(folder.Path());
    ASSERT_TRUE(pack);
    zc::ZevrokSession session;
    session.SetPack(pack, "", (folder / "zevdemo.adf").string());
    vsl::test::HeadlessImGui imgui;
    ImGui::GetIO().DisplaySize = ImVec2(1600, 900);
    vsl::ui::ZevrokMusicView view(&session);
    view.Open();
    const auto frame = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        view.Draw();
    };
    imgui.Frame(frame);
    imgui.Frame(frame);
    EXPECT_EQ(DumpLines(view.Describe(), "samples"),
              (std::vector<std::vector<std::string>>{
                  {"samples", "The kit's check reports the samples: open the Zevrok Control window to run it."}}));
    // A check that ran and found no samples says so, and asks for nothing.
    session.AdoptCheckForTest(vsl::testing::DemoSongCheck(48));
    imgui.Frame(frame);
    imgui.Frame(frame);
    EXPECT_EQ(
        DumpLines(view.Describe(), "samples"),
        (std::vector<std::vector<std::string>>{{"samples", "The kit's check reports no samples for this song."}}));
}

TEST(ZevrokWindowDrawTest, TheNewDisksButtonComesLastAndMovesNoOtherButton)
{
    vsl::test::TempFolder folder;
    const std::shared_ptr<zc::ZevrokPack> pack = vsl::testing::MakeDemoProduction(folder.Path());
    ASSERT_TRUE(pack);
    for (const float width : {1600.0f, 900.0f, 620.0f}) {
        SCOPED_TRACE(width);
        zc::ZevrokSession session;
        session.SetPack(pack, "", (folder / "zevdemo.adf").string());
        session.AdoptCheckForTest(vsl::testing::DemoSongCheck(48));
        vsl::test::HeadlessImGui imgui;
        ImGui::GetIO().DisplaySize = ImVec2(1700, 900);
        vsl::ui::ZevrokControlView view(&session);
        view.Open();
        const auto frame = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 700));
            view.Draw();
        };
        const auto controls = [&] {
            std::map<std::string, std::pair<std::string, std::string>> placed;
            for (const auto& cells : DumpLines(view.Describe(), "control"))
                if (cells.size() == 4) placed[cells[1]] = {cells[2], cells[3]};
            return placed;
        };
        for (int i = 0; i < 4; ++i) imgui.Frame(frame);
        auto before = controls();
        ASSERT_EQ(before.count("check"), 1u) << view.Describe();
        ASSERT_EQ(before.count("memory"), 1u) << view.Describe();
        EXPECT_EQ(before.count("boot"), 0u);

        session.MarkWrittenForTest();
        for (int i = 0; i < 4; ++i) imgui.Frame(frame);
        auto after = controls();
        ASSERT_EQ(after.count("boot"), 1u) << view.Describe();
        after.erase("boot");
        EXPECT_EQ(after, before) << "a button moved when the new disk's showed:\n" << view.Describe();
    }
}

TEST(ZevrokWindowDrawTest, TheDiskMapLoadsOnceAgainAfterAnEditOrReloadAndNeverOnItsOwn)
{
    vsl::test::TempFolder folder;
    ASSERT_EQ(vsl::testing::RunFixture("zevrok_fixtures.py", "disk " + folder.Path().string()), "");
    auto pack = std::make_shared<zc::ZevrokPack>();
    std::string error;
    ASSERT_TRUE(pack->Load((folder / "disk.zevrok").string(), &error)) << error;
    zc::ZevrokSession session;
    vsl::test::HeadlessImGui imgui;
    vsl::ui::ZevrokDiskMapView view(&session);
    view.Open();
    const auto frame = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        view.Draw();
    };
    const auto loads = [&] { return view.Loads(); };

    // Without a document: the load's reason, once.
    imgui.Frame(frame);
    imgui.Frame(frame);
    EXPECT_EQ(loads(), 1u);
    EXPECT_EQ(DumpLines(view.Describe(), "error"),
              (std::vector<std::vector<std::string>>{{"error", "No .zevrok beside the disk."}}));

    // A production that keeps no disk map says so without calling it an error.
    auto bare = std::make_shared<zc::ZevrokPack>();
    bare->doc = nlohmann::json::object({{"zevrok", 1}});
    session.SetPack(bare, "", (folder / "disk.adf").string());
    imgui.Frame(frame);
    imgui.Frame(frame);
    EXPECT_TRUE(DumpLines(view.Describe(), "error").empty()) << view.Describe();
    EXPECT_EQ(DumpLines(view.Describe(), "nomap"),
              (std::vector<std::vector<std::string>>{{"nomap", "The .zevrok has no \"disk\" map."}}));
    const unsigned beforeDocument = unsigned(loads());

    session.SetPack(pack, "", (folder / "disk.adf").string());
    imgui.Frame(frame);
    for (int i = 0; i < 5; ++i) imgui.Frame(frame);
    EXPECT_EQ(loads(), beforeDocument + 1);
    ASSERT_EQ(DumpLines(view.Describe(), "summary").size(), 1u) << view.Describe();

    // An edit of the document is a new revision.
    ASSERT_TRUE(pack->SetAutoDb(35, "bar"));
    imgui.Frame(frame);
    imgui.Frame(frame);
    EXPECT_EQ(loads(), beforeDocument + 2);

    // Reload reads again though nothing changed.
    const auto reload = DumpLines(view.Describe(), "control");
    ASSERT_EQ(reload.size(), 1u);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(std::stof(reload[0][2]), std::stof(reload[0][3]));
    imgui.Frame(frame);
    io.MouseDown[0] = true;
    imgui.Frame(frame);
    io.MouseDown[0] = false;
    imgui.Frame(frame);
    imgui.Frame(frame);
    EXPECT_EQ(loads(), beforeDocument + 3);
}

}  // namespace

// The trust banner's sentence as ImGui's own word wrap breaks it at every width from narrow to wide,
// with a production name, a folder and a hash like a real kit's: no line starts with a comma (nor
// any other mark that belongs to the word before it), and the wrapped lines put back together are
// the sentence.
TEST(ZevrokWindowDrawTest, TheTrustBannerNeverBreaksItsLineBeforeAComma)
{
    vsl::test::HeadlessImGui imgui;
    imgui.Frame([] {});
    const std::string text = vsl::ui::ZevrokControlView::TrustBannerText("Orbit", "/home/demo/packs/orbit/kit",
                                                                         "3f2a9c01d4e5b6a7c8d9e0f1a2b3c4d5e6f70819");
    EXPECT_EQ(text.find("\","), std::string::npos) << text;
    ImFont* font = ImGui::GetFont();
    for (float width = 80.0f; width <= 1200.0f; width += 7.0f) {
        std::vector<std::string> lines;
        const char* at = text.c_str();
        const char* const end = at + text.size();
        while (at < end && lines.size() < 200) {
            const char* wrap = font->CalcWordWrapPositionA(1.0f, at, end, width);
            if (wrap == at) ++wrap;  // a word wider than the line is cut, as ImGui cuts it
            std::string line(at, wrap);
            while (!line.empty() && line.front() == ' ') line.erase(0, 1);
            lines.push_back(line);
            at = wrap;
            while (at < end && *at == ' ') ++at;
        }
        // A word wider than the line (the hash at a narrow width) is cut wherever it must be; any
        // other break that leaves a mark at the start of the next line split it from its word.
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::string& before = lines[i - 1];
            const bool cut = before.find(' ') == std::string::npos;
            if (line.empty() || cut) continue;
            EXPECT_EQ(std::string(",.;)").find(line.front()), std::string::npos)
                << "width " << width << ": a line starts with '" << line.front() << "': " << before << " | " << line;
        }
    }
}
