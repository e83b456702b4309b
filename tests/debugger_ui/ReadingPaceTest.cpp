// A chipset window whose content changes every frame is drawn, while another window has the focus, at
// most ten times an emulated second (a new frame's content every five emulated frames), and every frame
// while it has the focus: the Register Operations window over a machine whose writes differ from one
// frame to the next, its summary line read from what the window drew. Counted in emulated frames. A
// second window without the focus takes its new frames at the same frames, so the two change together.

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

TEST(ReadingPace, AWindowWithoutTheFocusShowsANewFrameAtMostEveryFiveEmulatedFrames)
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
    } cases[] = {{false, 10, 9}, {true, 49, 49}};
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

// A digest of what the window and its child windows drew in the last frame.
uint64_t DrawnDigest(const std::string& identity)
{
    uint64_t digest = 1469598103934665603ull;
    const auto add = [&digest](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) digest = (digest ^ bytes[i]) * 1099511628211ull;
    };
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        if (list->_OwnerName == nullptr || std::string(list->_OwnerName).find(identity) == std::string::npos) continue;
        add(list->VtxBuffer.Data, size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        add(list->IdxBuffer.Data, size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    }
    return digest;
}

// Without the focus the window draws anew only in the frames it takes a new frame's writes in, also
// when their number changes its table's scroll range (which the table would otherwise follow a
// displayed frame late, drawing the window once more).
TEST(ReadingPace, AWindowWithoutTheFocusDrawsAnewOnlyWhenItTakesANewFrame)
{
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
            ImGui::SetWindowFocus("Another window");
        });
    };
    // A standing machine's frame of many writes first: the table has its scroll bars, which it shows
    // or hides a frame late.
    Feed(profiler, 100);
    for (int i = 0; i < 3; ++i) draw();
    std::string shown = Summary(view);
    uint64_t drawn = DrawnDigest(vsl::ui::RegisterOpsView::kIdentity);
    int takes = 0, redraws = 0;
    for (uint64_t frame = 200; frame < 300; ++frame) {
        // Between 40 and 220 writes a frame: the table's rows run far past its height.
        Feed(profiler, 40 + static_cast<int>((frame * 37) % 181));
        running = frame;
        draw();
        const std::string now = Summary(view);
        const uint64_t digest = DrawnDigest(vsl::ui::RegisterOpsView::kIdentity);
        const bool took = now != shown;
        takes += took ? 1 : 0;
        redraws += digest != drawn ? 1 : 0;
        EXPECT_TRUE(took || digest == drawn) << "drawn anew at frame " << frame << " without a new frame";
        shown = now;
        drawn = digest;
    }
    EXPECT_GE(takes, 19);
    EXPECT_EQ(redraws, takes);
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
