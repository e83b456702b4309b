// The timeline strip drawn in a Dear ImGui context without a window, over a session of the test
// demo's production whose frames 0 to 99 were shown at machine frames 1000 to 1099: what it asks of
// its host and when. Without a checked song it only says so and calls nothing; with one it asks for
// the history once a draw; a drag of the playhead seeks the recorded machine frame under the mouse,
// once per change, and stops when the button is let go; without a history nothing can be dragged;
// Ctrl and the wheel zoom about the mouse, Shift and the wheel scroll; the tooltip names the row, the
// history band and the playhead under the mouse. Under the strip a note says what it still waits
// for: a block too old to name its parts, or a demo that has not run yet.

#include "tests/settings/TempFolder.h"
#include "tests/shell/HeadlessImGui.h"
#include "tests/zevrok/ZevrokLiveFixture.h"
#include "zevrok/ZevrokSession.h"
#include "zevrok/views/ZevrokTimeline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace zc = vsl::core;

std::vector<std::string> DrawnLine(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        if (!cells.empty() && cells[0] == key) return cells;
    }
    return {};
}

class ZevrokTimelineDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pack = vsl::testing::MakeDemoProduction(folder.Path());
        ASSERT_TRUE(pack);
        session.SetPack(pack, "", (folder / "zevdemo.adf").string());
        state.found = true;
        state.manifest = pack->ManifestHash();
        session.hooks.getBlock = [this] { return &state; };
    }
    // The song the kit reports for the demo: 48 rows of 8 frames.
    void Check() { session.AdoptCheckForTest(vsl::testing::DemoSongCheck(48)); }
    void Record()
    {
        for (uint16_t f = 0; f < 100; ++f) {
            state.frame = f;
            session.OnFrame(1000u + f);
        }
        state.frame = 80;
    }
    // One frame with the strip in a window of that width.
    void Draw(float width = 900)
    {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 400));
            ImGui::Begin("host");
            vsl::ui::zev::DrawTimeline(
                session, state, false, {},
                history ? std::function<bool(uint64_t&, uint64_t&)>([&](uint64_t& first, uint64_t& last) {
                    ++historyCalls;
                    first = 1000, last = 1099;
                    return true;
                })
                        : std::function<bool(uint64_t&, uint64_t&)>(),
                [&](uint64_t frame) { sought.push_back(frame); }, {}, &drawn);
            ImGui::End();
        });
    }
    // The screen x of a song frame on the strip's time axis, zoomed and scrolled as drawn.
    float XOf(double frame) const
    {
        const std::vector<std::string> strip = DrawnLine(drawn.text, "timeline");
        const std::vector<std::string> zoom = DrawnLine(drawn.text, "zoom");
        const double left = std::stod(strip[1]), right = std::stod(strip[2]), total = std::stod(strip[5]);
        return float(left - std::stod(zoom[2]) + frame / total * std::stod(zoom[1]) * (right - left));
    }
    double Zoom() const { return std::stod(DrawnLine(drawn.text, "zoom")[1]); }

    vsl::test::TempFolder folder;
    std::shared_ptr<zc::ZevrokPack> pack;
    zc::ZevrokSession session;
    zc::ZevrokBlockState state;
    vsl::test::HeadlessImGui imgui;
    vsl::ui::zev::TimelineDrawn drawn;
    bool history = true;
    int historyCalls = 0;
    std::vector<uint64_t> sought;
};

TEST_F(ZevrokTimelineDrawTest, WithoutACheckedSongTheStripCallsNothing)
{
    Record();
    Draw();
    Draw();
    EXPECT_EQ(historyCalls, 0);
    EXPECT_TRUE(sought.empty());
    EXPECT_TRUE(drawn.text.empty()) << drawn.text;
}

TEST_F(ZevrokTimelineDrawTest, ADragOfThePlayheadSeeksTheRecordedFrameUnderTheMouse)
{
    Check();
    Record();
    Draw();
    Draw();
    EXPECT_EQ(historyCalls, 2) << "the history is asked once a draw";
    const std::vector<std::string> strip = DrawnLine(drawn.text, "timeline");
    ASSERT_EQ(strip.size(), 9u) << drawn.text;
    EXPECT_EQ(strip[5], "384");
    EXPECT_EQ(strip[8], "draggable");
    const float top = std::stof(strip[3]) + 3;

    // Press on the playhead (frame 80), then move to frame 20.5 and on within that frame.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(XOf(80), top);
    Draw();
    io.MouseDown[0] = true;
    Draw();
    EXPECT_TRUE(sought.empty()) << "the press itself stays on the playhead's frame";
    for (double frame : {50.0, 20.5, 20.4, 20.45}) {
        io.MousePos = ImVec2(XOf(frame), top);
        Draw();
    }
    ASSERT_EQ(sought.size(), 2u);
    EXPECT_EQ(sought[0], 1050u);
    EXPECT_EQ(sought[1], 1020u);
    EXPECT_EQ(DrawnLine(drawn.text, "drag"), (std::vector<std::string>{"drag", "20", "1020"}));
    EXPECT_EQ(DrawnLine(drawn.text, "playhead")[2], "20");

    // Past the recorded frames the drag holds on the last one recorded.
    io.MousePos = ImVec2(XOf(300), top);
    Draw();
    EXPECT_EQ(sought.back(), 1099u);

    // Let go: no more seeks, whatever the mouse does.
    io.MouseDown[0] = false;
    Draw();
    const size_t seeks = sought.size();
    io.MousePos = ImVec2(XOf(10), top);
    Draw();
    Draw();
    EXPECT_EQ(sought.size(), seeks);
    EXPECT_TRUE(DrawnLine(drawn.text, "drag").empty());
}

TEST_F(ZevrokTimelineDrawTest, CtrlAndTheWheelZoomAboutTheMouseAndShiftScrolls)
{
    Check();
    Record();
    Draw();
    ImGuiIO& io = ImGui::GetIO();
    const float top = std::stof(DrawnLine(drawn.text, "timeline")[3]) + 3;
    io.MousePos = ImVec2(XOf(100), top);
    Draw();
    io.KeyCtrl = true;
    io.MouseWheel = 2;
    Draw();
    io.KeyCtrl = false;
    EXPECT_NEAR(Zoom(), 1.5625, 1e-4);
    EXPECT_NEAR(XOf(100), io.MousePos.x, 0.5) << "the frame under the mouse stays under it";
    // Shift and the wheel scroll by a tenth of the plot a notch.
    const float before = XOf(100);
    const std::vector<std::string> strip = DrawnLine(drawn.text, "timeline");
    const float plotW = std::stof(strip[2]) - std::stof(strip[1]);
    io.KeyShift = true;
    io.MouseWheel = -1;
    Draw();
    io.KeyShift = false;
    EXPECT_NEAR(XOf(100), before - 0.1f * plotW, 0.5);
    // The zoom stays within 256.
    io.KeyCtrl = true;
    for (int i = 0; i < 4; ++i) {
        io.MouseWheel = 10;
        Draw();
    }
    io.KeyCtrl = false;
    EXPECT_NEAR(Zoom(), 256, 1e-4);
    EXPECT_TRUE(sought.empty());
}

TEST_F(ZevrokTimelineDrawTest, TheTooltipSaysWhatTheMouseIsOver)
{
    Check();
    Record();
    Draw();
    const std::vector<std::string> strip = DrawnLine(drawn.text, "timeline");
    const float top = std::stof(strip[3]) + 3, axis = std::stof(strip[4]);
    ImGuiIO& io = ImGui::GetIO();
    const auto tip = [&](double frame, float y) {
        io.MousePos = ImVec2(XOf(frame), y);
        Draw();
        Draw();
        const std::vector<std::string> cells = DrawnLine(drawn.text, "tooltip");
        return cells.size() == 2 ? cells[1] : std::string("(none)");
    };
    // The plot: the row under the mouse, at 50 frames a second.
    EXPECT_EQ(tip(60.5, axis - 2), "row 7 (position 0, row 7), 00:01.20, frame 60\\nCtrl+wheel: zoom; Shift+wheel: "
                                   "scroll");
    // The history band under the lanes: recorded frames 0 to 99 are two seconds.
    EXPECT_EQ(tip(40, axis + 2), "The frame history holds 00:00.00 to 00:02.00 (2.0 s): drag the playhead into it, or "
                                 "a row's Frame or Time in the grid rewinds there");
    // The playhead's handle.
    EXPECT_EQ(tip(80, top), "The playhead, 00:01.60: drag it through the frame history");
}

TEST_F(ZevrokTimelineDrawTest, WithoutAHistoryThePlayheadCannotBeDragged)
{
    Check();
    Record();
    history = false;
    Draw();
    EXPECT_EQ(DrawnLine(drawn.text, "timeline")[8], "fixed");
    ImGuiIO& io = ImGui::GetIO();
    const float top = std::stof(DrawnLine(drawn.text, "timeline")[3]) + 3;
    io.MousePos = ImVec2(XOf(80), top);
    Draw();
    io.MouseDown[0] = true;
    Draw();
    io.MousePos = ImVec2(XOf(20), top);
    Draw();
    io.MouseDown[0] = false;
    Draw();
    EXPECT_TRUE(sought.empty());
}

TEST_F(ZevrokTimelineDrawTest, TheLegendsSecondLineRunsBelowTheAxisSelector)
{
    Check();
    for (const float width : {900.0f, 600.0f, 420.0f}) {
        Draw(width);
        Draw(width);
        const std::vector<std::string> legend = DrawnLine(drawn.text, "legend");
        ASSERT_EQ(legend.size(), 5u) << drawn.text;
        // The combo's bottom lies above the second line, and the strip starts below both.
        EXPECT_LE(std::stoi(legend[2]), std::stoi(legend[3])) << "at " << width << ": " << drawn.text;
        EXPECT_GT(std::stoi(legend[1]), std::stoi(legend[4])) << "the combo starts right of its label";
        EXPECT_GT(std::stoi(DrawnLine(drawn.text, "timeline")[3]), std::stoi(legend[3])) << width;
    }
}

TEST_F(ZevrokTimelineDrawTest, TheNoteUnderTheStripSaysWhatItWaitsFor)
{
    const std::string oldBlock = "This build's block has no parts (version 3): only the groups show";
    const std::string notRun = "Run the demo to fill it in: the parts are recorded as it plays";
    Check();
    struct Case {
        bool found;
        uint16_t version;
        bool recorded;
        std::string note;
    };
    const Case cases[] = {
        {true, 4, false, notRun}, {true, 2, false, oldBlock}, {false, 2, false, notRun},
        {true, 3, false, notRun}, {true, 2, true, oldBlock},  {true, 4, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "found " << c.found << ", version " << c.version << ", recorded " << c.recorded);
        state.found = c.found;
        state.version = c.version;
        state.shownPart = c.recorded ? 1 : 0;
        if (c.recorded) Record();
        Draw();
        const std::vector<std::string> note = DrawnLine(drawn.text, "note");
        if (c.note.empty()) {
            EXPECT_FALSE(session.ShownRuns().empty()) << "the part the demo showed is recorded";
            EXPECT_TRUE(note.empty()) << drawn.text;
        } else {
            ASSERT_EQ(note.size(), 2u) << drawn.text;
            EXPECT_EQ(note[1], c.note);
        }
    }
}

}  // namespace
