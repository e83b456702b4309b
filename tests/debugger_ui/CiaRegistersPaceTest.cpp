// The CIA Registers window over a machine of the built-in core whose CIA-A time-of-day counter moves
// every frame: with the focus on it, it draws anew at most once every five emulated frames; stopped,
// it shows the core's own values at once, also a value that changes while the machine stands (as an
// instruction stepped would), and draws the same pass after pass while nothing changes.

#include "tests/debugger_ui/ChipProgramMachine.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/debugger/DebuggerCIAView.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

// KEY -> VALUE of the rows the window drew.
std::map<std::string, std::string> ShownValues(const vsl::ui::DebuggerCIAView& window)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(window.Describe());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string key, name, value;
        if (std::getline(fields, key, '\t') && key != "selected" && std::getline(fields, name, '\t') &&
            std::getline(fields, value, '\t'))
            values[key] = value;
    }
    return values;
}

std::string Hex(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "$%02X", value);
    return text;
}

TEST(CiaRegistersPace, ARunningMachineIsDrawnAtAReadingPaceWithTheFocusAndAStoppedOneAtOnce)
{
    vsl::ui::EmulatorView view;
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    ASSERT_TRUE(vsl::test::StartChipProgramIn(emulator, "chipwindows"));
    ASSERT_FALSE(view.IsPaused());
    vsl::ui::DebuggerCIAView window(&view);
    window.Open();
    vsl::test::HeadlessImGui imgui;
    const auto draw = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 700));
            window.Draw();
            ImGui::SetWindowFocus(window.Title().c_str());
        });
    };
    const auto pass = [&] {
        emulator.StepOneFrame(true);
        draw();
    };
    for (int i = 0; i < 10; ++i) pass();
    uint64_t drawn = vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DebuggerCIAView::kIdentity);
    int redraws = 0, todMoves = 0;
    vsl::core::CIAState before{};
    ASSERT_TRUE(emulator.GetCIARegisters(before));
    for (int i = 0; i < 50; ++i) {
        pass();
        vsl::core::CIAState now{};
        ASSERT_TRUE(emulator.GetCIARegisters(now));
        todMoves += now.ciaa.todlo != before.ciaa.todlo ? 1 : 0;
        before = now;
        const uint64_t digest = vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DebuggerCIAView::kIdentity);
        redraws += digest != drawn ? 1 : 0;
        drawn = digest;
    }
    ASSERT_GE(todMoves, 45) << "the time-of-day counter should count the frames";
    EXPECT_GE(redraws, 8);
    EXPECT_LE(redraws, 11);

    // Stopped between the paced frames: the core's own values at once.
    while (emulator.GetTotalFrames() % vsl::ui::ReadingRate::kFramesPerRedraw == 0) pass();
    view.TogglePause();
    ASSERT_TRUE(view.IsPaused());
    draw();
    vsl::core::CIAState stopped{};
    ASSERT_TRUE(emulator.GetCIARegisters(stopped));
    auto shown = ShownValues(window);
    EXPECT_EQ(shown["BFE801"], Hex(stopped.ciaa.todlo)) << window.Describe();
    EXPECT_EQ(shown["BFE001"], Hex(stopped.ciaa.pra)) << window.Describe();
    // Standing, nothing changes: the same draw lists pass after pass.
    drawn = vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DebuggerCIAView::kIdentity);
    for (int i = 0; i < 10; ++i) {
        draw();
        EXPECT_EQ(vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DebuggerCIAView::kIdentity), drawn) << i;
    }
    // A value that changes while it stands, within the same frame, is shown in the next pass (CIA-B's
    // port B direction, a row the table shows first).
    const uint8_t direction = static_cast<uint8_t>(stopped.ciab.drb ^ 0x5A);
    ASSERT_TRUE(emulator.WriteCIARegister(0xBFD300, direction));
    vsl::core::CIAState written{};
    ASSERT_TRUE(emulator.GetCIARegisters(written));
    ASSERT_EQ(written.ciab.drb, direction);
    draw();
    shown = ShownValues(window);
    EXPECT_EQ(shown["BFD300"], Hex(direction)) << window.Describe();
    EXPECT_NE(vsl::test::HeadlessImGui::DrawnDigest(vsl::ui::DebuggerCIAView::kIdentity), drawn);
}

}  // namespace
