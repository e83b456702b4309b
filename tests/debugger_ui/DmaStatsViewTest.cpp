// The DMA Stats window's claim on the core's bus-slot record, on a machine of the built-in core: the
// window open switches the recording on, closed (or in turbo) gives it back, and the recording stays
// on while the frame scrubber still claims it. Then its pace: over a running machine it draws anew at
// most once every five emulated frames, also with the focus, and a stop (or a frame stepped to while
// it stands) shows the frame the machine stands at at once, its counts judged against the core's own
// slot record.

#include "ui/debugger/DmaStatsView.h"
#include "core/debug/DebugFrameHarvest.h"
#include "tests/debugger_ui/ChipProgramMachine.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vsl::core::DmaDebugUsers;

TEST(DmaStatsView, ClosingTheWindowLeavesTheRecordToTheScrubberThatStillWantsIt)
{
    vsl::ui::EmulatorView view;
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    ASSERT_TRUE(vsl::test::StartChipProgramIn(emulator, "chipwindows"));
    vsl::core::DebugFrameHarvest harvest;
    DmaDebugUsers& users = harvest.DmaRecordUsers();
    vsl::ui::DmaStatsView window(&view, &harvest.Activity(), &users);
    ASSERT_EQ(emulator.GetDebugDma(), 0);

    window.FollowOpenState();
    EXPECT_EQ(emulator.GetDebugDma(), 0) << "a closed window wants nothing";
    window.Open();
    window.FollowOpenState();
    EXPECT_EQ(emulator.GetDebugDma(), 1);
    // Turbo: the window shows its notice and gives the record back; off again, it takes it again.
    window.turboActive = true;
    window.FollowOpenState();
    EXPECT_EQ(emulator.GetDebugDma(), 0);
    window.turboActive = false;
    window.FollowOpenState();
    EXPECT_EQ(emulator.GetDebugDma(), 1);

    // The scrubber's "Bus Slots" claims it too: the window closing leaves it on, frame after frame.
    users.Claim(emulator, DmaDebugUsers::kScrubber);
    window.Close();
    for (int frame = 0; frame < 3; ++frame) {
        window.FollowOpenState();
        emulator.StepOneFrame(true);
        harvest.Harvest(&emulator);
        EXPECT_EQ(emulator.GetDebugDma(), 1) << frame;
    }
    EXPECT_TRUE(harvest.Activity().HasDma());
    users.Release(emulator, DmaDebugUsers::kScrubber);
    EXPECT_EQ(emulator.GetDebugDma(), 0);
}

// "channel NAME COUNT" lines of what the window draws, by name.
std::map<std::string, unsigned> ShownCounts(const vsl::ui::DmaStatsView& window)
{
    std::map<std::string, unsigned> counts;
    std::istringstream lines(window.Describe());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, name;
        unsigned count = 0;
        if (std::getline(fields, kind, '\t') && kind == "channel" && std::getline(fields, name, '\t') &&
            fields >> count)
            counts[name] = count;
    }
    return counts;
}

// The slots of the core's record of the last frame, counted here by the core's own slot kinds.
std::map<std::string, unsigned> CoreCounts(const vsl::AmigaEmulator& emulator)
{
    std::vector<vsl::AmigaEmulator::DmaSlotRecord> slots;
    int perLine = 0, lines = 0;
    std::map<std::string, unsigned> counts{{"CPU", 0}, {"Copper", 0}, {"Blitter", 0}, {"Bitplane", 0}};
    if (!emulator.GetDmaSlots(slots, perLine, lines)) return {};
    for (const auto& slot : slots) {
        if (slot.channel == 2) ++counts["CPU"];
        if (slot.channel == 3) ++counts["Copper"];
        if (slot.channel == 5) ++counts["Blitter"];
        if (slot.channel == 6) ++counts["Bitplane"];
    }
    return counts;
}

TEST(DmaStatsView, DrawsARunningMachineAtAReadingPaceWithTheFocusAndAStopAtOnce)
{
    vsl::ui::EmulatorView view;
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    ASSERT_TRUE(vsl::test::StartChipProgramIn(emulator, "chipwindows"));
    ASSERT_FALSE(view.IsPaused());
    vsl::core::DebugFrameHarvest harvest;
    vsl::ui::DmaStatsView window(&view, &harvest.Activity(), &harvest.DmaRecordUsers());
    window.Open();
    vsl::test::HeadlessImGui imgui;
    // The focus on the window, or on another one.
    bool focused = true;
    const auto draw = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 620));
            window.Draw();
            ImGui::SetNextWindowPos(ImVec2(420, 0));
            ImGui::Begin("Another window");
            ImGui::End();
            ImGui::SetWindowFocus(focused ? window.Title().c_str() : "Another window");
        });
    };
    // One pass of the host loop with the machine running: a new emulated frame, its harvest, the window.
    const auto pass = [&] {
        window.FollowOpenState();
        emulator.StepOneFrame(true);
        harvest.Harvest(&emulator);
        draw();
    };
    for (int i = 0; i < 10; ++i) pass();
    uint64_t drawn = vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DmaStatsView::kIdentity);
    int redraws = 0;
    for (int i = 0; i < 50; ++i) {
        pass();
        const uint64_t digest = vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DmaStatsView::kIdentity);
        redraws += digest != drawn ? 1 : 0;
        drawn = digest;
    }
    // The graph moves every frame (its history takes a sample a frame): shown, it moves once in five.
    EXPECT_GE(redraws, 8);
    EXPECT_LE(redraws, 11);

    // A stop between the paced frames, the focus elsewhere: what the window draws is the frame the
    // machine stands at.
    focused = false;
    for (int i = 0; i < 2; ++i) pass();
    while (emulator.GetTotalFrames() % vsl::ui::ReadingRate::kFramesPerRedraw == 0) pass();
    view.TogglePause();
    ASSERT_TRUE(view.IsPaused());
    draw();
    const auto stopped = CoreCounts(emulator);
    ASSERT_FALSE(stopped.empty());
    ASSERT_GT(stopped.at("Bitplane") + stopped.at("Copper") + stopped.at("CPU"), 0u);
    auto shown = ShownCounts(window);
    for (const auto& [name, count] : stopped) EXPECT_EQ(shown[name], count) << name;
    // Standing, nothing changes: no new draw list, pass after pass.
    drawn = vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DmaStatsView::kIdentity);
    for (int i = 0; i < 10; ++i) {
        draw();
        EXPECT_EQ(vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DmaStatsView::kIdentity), drawn) << i;
    }
    // A frame stepped to while it stands is shown in the next pass.
    emulator.StepOneFrame(true);
    harvest.Harvest(&emulator);
    draw();
    EXPECT_NE(vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DmaStatsView::kIdentity), drawn);
    shown = ShownCounts(window);
    for (const auto& [name, count] : CoreCounts(emulator)) EXPECT_EQ(shown[name], count) << name;
}

// The bitplane fetch width under the counts: on the A1200 what FMODE last set (fetch64.s ends its
// frame with a 64-bit band), on the A500, which has no FMODE, 16 bits whatever the program writes.
TEST(DmaStatsView, NamesTheBitplaneFetchWidthOfTheMachine)
{
    for (const char* model : {"A1200", "A500"}) {
        SCOPED_TRACE(model);
        vsl::ui::EmulatorView view;
        vsl::AmigaEmulator& emulator = view.GetEmulator();
        emulator.SetUserVariable("puae_model", model);
        ASSERT_TRUE(vsl::test::StartChipProgramIn(emulator, "fetch64"));
        vsl::core::DebugFrameHarvest harvest;
        vsl::ui::DmaStatsView window(&view, &harvest.Activity(), &harvest.DmaRecordUsers());
        window.Open();
        vsl::test::HeadlessImGui imgui;
        for (int i = 0; i < 15; ++i) {
            window.FollowOpenState();
            emulator.StepOneFrame(true);
            harvest.Harvest(&emulator);
        }
        view.TogglePause();
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 620));
            window.Draw();
        });
        const std::string text = window.Describe();
        EXPECT_NE(text.find(std::string("fetch\t") + (std::string(model) == "A1200" ? "64" : "16") + "\n"),
                  std::string::npos)
            << text;
    }
}

}  // namespace
