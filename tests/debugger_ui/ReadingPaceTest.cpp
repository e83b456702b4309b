// A chipset window whose content changes every frame is drawn, while the machine runs on by itself, at
// most ten times an emulated second (a new frame's content every five emulated frames), with the focus
// or without it: the Register Operations window over a machine whose writes differ from one frame to
// the next, its summary line read from what the window drew. Counted in emulated frames. A second
// window takes its new frames at the same frames, so the two change together.

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/RegWriteProfiler.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/debugger/ReadingRate.h"
#include "ui/debugger/RegisterOpsView.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Summary(const vsl::ui::RegisterOpsView& view)
{
    std::istringstream lines(view.Describe());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("summary", 0) == 0) return line;
    return {};
}

// Writes a frame of `count` register writes.
void Feed(vsl::core::RegWriteProfiler& profiler, int count)
{
    std::vector<vsl::AmigaEmulator::RegWriteEvent> events(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        events[static_cast<size_t>(i)].line = static_cast<uint16_t>(40 + i);
        events[static_cast<size_t>(i)].offset = 0x180;
        events[static_cast<size_t>(i)].value = static_cast<uint16_t>(i);
    }
    profiler.UpdateFromEvents(events.data(), count);
}

TEST(ReadingPace, AWindowShowsANewFrameAtMostEveryFiveEmulatedFramesWithTheFocusOrWithout)
{
    vsl::test::HeadlessImGui imgui;
    vsl::core::RegWriteProfiler profiler;
    vsl::ui::RegisterOpsView view(&profiler, vsl::core::ChipsetRegisterDescriptions::kCustomRegistersPath);
    view.Open();
    uint64_t running = 0;
    view.emulatedFrame = [&running] { return running; };
    const auto draw = [&](bool focused) {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 400));
            view.Draw();
            ImGui::SetNextWindowPos(ImVec2(0, 420));
            ImGui::Begin("Another window");
            ImGui::End();
            ImGui::SetWindowFocus(focused ? view.Title().c_str() : "Another window");
        });
    };
    const struct {
        bool focused;
        int most, least;
    } cases[] = {{false, 10, 9}, {true, 10, 9}};
    uint64_t frame = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused ? "with the focus" : "without the focus");
        draw(c.focused);  // the focus lands
        draw(c.focused);
        int changes = 0;
        std::string shown = Summary(view);
        // 50 emulated frames (one emulated second), each with another number of writes.
        for (int i = 0; i < 50; ++i) {
            const int writes = 1 + static_cast<int>(++frame % 7);
            Feed(profiler, writes);
            running = frame;
            draw(c.focused);
            const std::string now = Summary(view);
            ASSERT_FALSE(now.empty());
            if (now == shown) continue;
            // The first frame of a machine that stood before is taken at once, whatever the pace.
            if (i > 0) ++changes;
            shown = now;
            // What is shown after a change is the frame it was taken at, not an older one.
            EXPECT_EQ(now.rfind("summary\t" + std::to_string(writes) + " writes", 0), 0u) << now;
        }
        EXPECT_LE(changes, c.most);
        EXPECT_GE(changes, c.least);
    }
    // A machine that stands (paused: no frame) shows the newest writes at once.
    Feed(profiler, 12);
    running = 0;
    draw(false);
    EXPECT_EQ(Summary(view).rfind("summary\t12 writes", 0), 0u) << Summary(view);
}

// With the focus or without it, the window draws anew only in the frames it takes a new frame's writes
// in, also when their number changes its table's scroll range (which the table would otherwise follow
// a displayed frame late, drawing the window once more): across the passes between, its draw lists
// stay as they were.
TEST(ReadingPace, AWindowDrawsAnewOnlyWhenItTakesANewFrame)
{
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "with the focus" : "without the focus");
        vsl::test::HeadlessImGui imgui;
        vsl::core::RegWriteProfiler profiler;
        vsl::ui::RegisterOpsView view(&profiler, vsl::core::ChipsetRegisterDescriptions::kCustomRegistersPath);
        view.Open();
        uint64_t running = 0;
        view.emulatedFrame = [&running] { return running; };
        const auto draw = [&] {
            imgui.Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(900, 400));
                view.Draw();
                ImGui::SetNextWindowPos(ImVec2(0, 420));
                ImGui::Begin("Another window");
                ImGui::End();
                ImGui::SetWindowFocus(focused ? view.Title().c_str() : "Another window");
            });
        };
        // A standing machine's frame of many writes first: the table has its scroll bars, which it
        // shows or hides a frame late.
        Feed(profiler, 100);
        for (int i = 0; i < 3; ++i) draw();
        std::string shown = Summary(view);
        uint64_t drawn = vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::RegisterOpsView::kIdentity);
        int takes = 0, redraws = 0;
        for (uint64_t frame = 200; frame < 300; ++frame) {
            // Between 40 and 220 writes a frame: the table's rows run far past its height.
            Feed(profiler, 40 + static_cast<int>((frame * 37) % 181));
            running = frame;
            draw();
            const std::string now = Summary(view);
            const uint64_t digest = vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::RegisterOpsView::kIdentity);
            const bool took = now != shown;
            takes += took ? 1 : 0;
            redraws += digest != drawn ? 1 : 0;
            EXPECT_TRUE(took || digest == drawn) << "drawn anew at frame " << frame << " without a new frame";
            shown = now;
            drawn = digest;
        }
        // 100 emulated frames: one new frame in every five.
        EXPECT_GE(takes, 19);
        EXPECT_LE(takes, 21);
        EXPECT_EQ(redraws, takes);
        // The machine stops: the writes it stands at are shown in the next pass, whatever the pace; then,
        // while nothing changes, the window draws the same.
        Feed(profiler, 33);
        running = 0;
        draw();
        EXPECT_EQ(Summary(view).rfind("summary\t33 writes", 0), 0u) << Summary(view);
        drawn = vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::RegisterOpsView::kIdentity);
        for (int i = 0; i < 10; ++i) {
            draw();
            EXPECT_EQ(vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::RegisterOpsView::kIdentity), drawn) << i;
        }
    }
}

// Two windows without the focus, one opened a few frames after the other, take their new frames at
// the same emulated frames, so that the program draws the window again once for both: with the host
// running one emulated frame a displayed frame and three.
TEST(ReadingPace, WindowsWithoutTheFocusTakeNewFramesTogether)
{
    for (const uint64_t step : {uint64_t{1}, uint64_t{3}}) {
        SCOPED_TRACE(step);
        vsl::ui::ReadingRate first, later;
        std::vector<uint64_t> firstTook, laterTook;
        for (uint64_t frame = 100; frame <= 160; frame += step) {
            first.Follow(frame, false);
            if (frame < 104) continue;
            later.Follow(frame, false);
            if (frame < 110) continue;  // both have taken a frame since the later one opened
            if (first.Changed()) firstTook.push_back(frame);
            if (later.Changed()) laterTook.push_back(frame);
        }
        EXPECT_EQ(firstTook, laterTook);
        // One new frame for every five emulated frames.
        EXPECT_GE(firstTook.size(), 10u);
        EXPECT_LE(firstTook.size(), 11u);
    }
}

}  // namespace
