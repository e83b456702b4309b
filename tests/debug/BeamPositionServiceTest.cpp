// The debugger's one beam position: a jump from any window reaches every window that follows it,
// with who asked; a break's stop inside the frame bounds every later jump; the selections a window
// lights (hovered instruction, highlighted blit and Copper instruction) reach the others once per
// change; a listener cannot start a second round from inside a notice.

#include "core/debug/BeamPositionService.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vsl::core::BeamPositionService;
using Source = BeamPositionService::Source;
using Change = BeamPositionService::Change;

// What one window heard.
struct Heard {
    Change change;
    uint32_t position;
    Source from;
};

struct Window {
    std::vector<Heard> heard;
    void Follow(BeamPositionService& beam)
    {
        beam.Subscribe([this](Change change, const BeamPositionService::State& state, Source from) {
            heard.push_back({change, state.position, from});
        });
    }
};

TEST(BeamPositionService, AJumpFromAnyWindowReachesEveryWindowWithWhoAsked)
{
    const struct {
        Source from;
        uint32_t lref, taken;
    } cases[] = {
        {Source::Picture, 100 * 228 + 40, 100 * 228 + 40},
        {Source::Crosshair, 0, 0},
        {Source::Scrubber, 71363, 71363},
        {Source::Copper, 44 * 228 + 7, 44 * 228 + 7},
        {Source::Disassembly, 200 * 228, 200 * 228},
        {Source::RegisterLog, 5, 5},
        {Source::DiskLog, 90000, 71363},  // past the frame: its last colour clock
    };
    BeamPositionService beam;
    Window windows[4];
    for (Window& w : windows) w.Follow(beam);
    for (const auto& c : cases) {
        for (Window& w : windows) w.heard.clear();
        EXPECT_EQ(beam.JumpTo(c.lref, c.from), c.taken);
        EXPECT_EQ(beam.Current().position, c.taken);
        for (const Window& w : windows) {
            ASSERT_EQ(w.heard.size(), 1u);
            EXPECT_EQ(w.heard[0].change, Change::Position);
            EXPECT_EQ(w.heard[0].position, c.taken);
            EXPECT_EQ(w.heard[0].from, c.from);
        }
    }
    // The same position again is announced again: a window may have moved away on its own.
    for (Window& w : windows) w.heard.clear();
    beam.JumpTo(5, Source::Picture);
    for (const Window& w : windows) EXPECT_EQ(w.heard.size(), 1u);
}

TEST(BeamPositionService, AStopInsideTheFrameBoundsEveryJumpUntilTheFrameRunsWhole)
{
    BeamPositionService beam;
    Window window;
    window.Follow(beam);
    const uint32_t stop = 150 * 228 + 12;
    beam.JumpTo(200 * 228, Source::Scrubber);
    window.heard.clear();
    // The stop comes while the position lies past it: the position moves back onto the stop.
    beam.SetStop(true, stop);
    ASSERT_EQ(window.heard.size(), 2u);
    EXPECT_EQ(window.heard[0].change, Change::Stop);
    EXPECT_EQ(window.heard[1].change, Change::Position);
    EXPECT_EQ(window.heard[1].position, stop);
    EXPECT_TRUE(beam.Current().stoppedInside);
    EXPECT_EQ(beam.Current().stopLRef, stop);
    // Jumps past the stop land on it, before it where asked.
    EXPECT_EQ(beam.JumpTo(stop + 1, Source::Picture), stop);
    EXPECT_EQ(beam.JumpTo(71363, Source::Disassembly), stop);
    EXPECT_EQ(beam.JumpTo(stop - 1, Source::Copper), stop - 1);
    // The same stop again is no news.
    window.heard.clear();
    beam.SetStop(true, stop);
    EXPECT_TRUE(window.heard.empty());
    // The frame ran whole: the rest of it can be chosen again.
    beam.SetStop(false, stop);
    EXPECT_FALSE(beam.Current().stoppedInside);
    EXPECT_EQ(beam.JumpTo(stop + 1, Source::Picture), stop + 1);
}

TEST(BeamPositionService, SelectionsReachTheOtherWindowsOncePerChange)
{
    BeamPositionService beam;
    Window window;
    window.Follow(beam);
    beam.HoverInstruction(1000, Source::Scrubber);
    beam.HoverInstruction(1000, Source::Scrubber);
    beam.HighlightBlit(2000, Source::BlitterLog);
    beam.HighlightBlit(2000, Source::BlitterLog);
    beam.HighlightCopper(3000, Source::Copper);
    beam.HoverInstruction(BeamPositionService::kNone, Source::Scrubber);
    // The blit the scrubber shows under its mouse, then chosen in the log: the scrubber hears it.
    beam.HighlightBlit(2000, Source::Scrubber);
    beam.HighlightBlit(2000, Source::BlitterLog);
    ASSERT_EQ(window.heard.size(), 6u);
    EXPECT_EQ(window.heard[4].from, Source::Scrubber);
    EXPECT_EQ(window.heard[5].from, Source::BlitterLog);
    EXPECT_EQ(window.heard[0].change, Change::HoveredInstruction);
    EXPECT_EQ(window.heard[1].change, Change::HighlightedBlit);
    EXPECT_EQ(window.heard[1].from, Source::BlitterLog);
    EXPECT_EQ(window.heard[2].change, Change::HighlightedCopper);
    EXPECT_EQ(window.heard[3].change, Change::HoveredInstruction);
    EXPECT_EQ(beam.Current().hoveredInstruction, BeamPositionService::kNone);
    EXPECT_EQ(beam.Current().highlightedBlit, 2000u);
    EXPECT_EQ(beam.Current().highlightedCopper, 3000u);
    // The machine went away: the selections go, announced; the position stays.
    beam.JumpTo(777, Source::Picture);
    beam.SetStop(true, 5000);
    window.heard.clear();
    beam.Clear();
    EXPECT_EQ(beam.Current().position, 777u);
    EXPECT_FALSE(beam.Current().stoppedInside);
    EXPECT_EQ(beam.Current().highlightedBlit, BeamPositionService::kNone);
    EXPECT_EQ(beam.Current().highlightedCopper, BeamPositionService::kNone);
    EXPECT_EQ(window.heard.size(), 4u);
    for (const Heard& h : window.heard) EXPECT_NE(h.change, Change::Position);
}

TEST(BeamPositionService, AListenerCannotStartASecondRoundAndAnUnsubscribedOneHearsNothing)
{
    BeamPositionService beam;
    int echoes = 0;
    beam.Subscribe([&](Change change, const BeamPositionService::State& state, Source) {
        if (change != Change::Position) return;
        ++echoes;
        // A window that answered a notice with a jump of its own would ping-pong with the others.
        EXPECT_EQ(beam.JumpTo(1, Source::Copper), state.position);
        beam.HighlightBlit(9, Source::Copper);
    });
    Window late;
    const int id = beam.Subscribe([&](Change change, const BeamPositionService::State& state, Source from) {
        late.heard.push_back({change, state.position, from});
    });
    beam.JumpTo(500, Source::Picture);
    EXPECT_EQ(echoes, 1);
    EXPECT_EQ(beam.Current().position, 500u);
    EXPECT_EQ(beam.Current().highlightedBlit, BeamPositionService::kNone);
    EXPECT_EQ(late.heard.size(), 1u);
    beam.Unsubscribe(id);
    beam.JumpTo(600, Source::Picture);
    EXPECT_EQ(late.heard.size(), 1u);
    EXPECT_EQ(echoes, 2);
}

}  // namespace
