// Mouse events between two frames reach the mouse state one change of a button per frame, each at
// the place it was made.

#include "ui/layout/MouseEventQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::ui::MouseEventQueue;
using vsl::ui::MouseState;

struct Mouse {
    bool down[5] = {};
    float x = -1.0f, y = -1.0f;
    MouseState State() { return {down, 5, &x, &y}; }
    // The place and the buttons down, e.g. "10,20 L" (L left, R right).
    std::string Text() const
    {
        return std::to_string(int(x)) + "," + std::to_string(int(y)) + (down[0] ? " L" : "") + (down[1] ? " R" : "");
    }
};

struct Event {
    int button;  // -1: a move
    bool down;
    int x, y;
};

// Each row: the events that came between two frames, and what each following frame shows.
TEST(MouseEventQueueTest, EveryPressAndReleaseIsSeenOnItsOwnFrameWhereItWasMade)
{
    struct Row {
        const char* what;
        std::vector<Event> events;
        std::vector<std::string> frames;
    };
    const std::vector<Row> rows = {
        {"a move and a press: the press where the pointer went", {{-1, false, 5, 6}, {0, true, 5, 6}}, {"5,6 L"}},
        {"a click between two frames is pressed in one and let go in the next",
         {{-1, false, 5, 6}, {0, true, 5, 6}, {0, false, 5, 6}},
         {"5,6 L", "5,6"}},
        {"a press and a move away: the press is seen where it was made",
         {{0, true, 5, 6}, {-1, false, 90, 6}},
         {"5,6 L", "90,6 L"}},
        // The drag of a window's grip that ends, then a click elsewhere, all in one slow frame: the old
        // sampling saw the button held at the click's place and resized the window to it. The drag's
        // last place is seen with the button still held (a splitter takes the move only then).
        {"a drag, its release and a click elsewhere",
         {{-1, false, 300, 400},
          {0, true, 300, 400},
          {-1, false, 1000, 400},
          {-1, false, 1860, 400},
          {0, false, 1860, 400},
          {-1, false, 200, 350},
          {0, true, 200, 350},
          {0, false, 200, 350}},
         {"300,400 L", "1860,400 L", "1860,400", "200,350 L", "200,350"}},
        {"a drag's last move and its release: the move with the button held, then the release",
         {{0, true, 10, 10}, {-1, false, 40, 10}, {0, false, 40, 10}},
         {"10,10 L", "40,10 L", "40,10"}},
        {"a move to where the pointer already is does not hold the release back",
         {{0, true, 8, 8}, {-1, false, 8, 8}, {0, false, 8, 8}},
         {"8,8 L", "8,8"}},
        {"two buttons change in one frame; a second change of one waits",
         {{0, true, 1, 1}, {1, true, 1, 1}, {1, false, 1, 1}},
         {"1,1 L R", "1,1 L"}},
        {"moves alone: the last place", {{-1, false, 1, 1}, {-1, false, 2, 2}, {-1, false, 3, 4}}, {"3,4", "3,4"}},
        {"a release of a button not down changes nothing", {{0, false, 7, 7}}, {"7,7"}},
        {"buttons beyond the state's are kept, not written", {{6, true, 2, 2}, {0, true, 2, 2}}, {"2,2 L"}},
    };
    for (const Row& row : rows) {
        MouseEventQueue queue;
        Mouse mouse;
        for (const Event& e : row.events) {
            if (e.button < 0)
                queue.Move(float(e.x), float(e.y));
            else
                queue.Button(e.button, e.down, float(e.x), float(e.y));
        }
        std::vector<std::string> seen;
        for (size_t frame = 0; frame < row.frames.size(); ++frame) {
            queue.ApplyFrame(mouse.State());
            seen.push_back(mouse.Text());
        }
        EXPECT_EQ(seen, row.frames) << row.what;
        EXPECT_TRUE(queue.Empty()) << row.what;
    }
}

// Before any event the place is the window's own (left as it is); a frame drawn between two of the
// program's own sees the same state and takes nothing; a flood keeps the newest events.
TEST(MouseEventQueueTest, HoldTakesNothingAndTheQueueIsBounded)
{
    MouseEventQueue queue;
    Mouse mouse;
    mouse.x = 42.0f;
    mouse.y = 43.0f;
    EXPECT_EQ(queue.ApplyFrame(mouse.State()), 0u);
    EXPECT_EQ(mouse.Text(), "42,43");

    queue.Button(0, true, 10, 10);
    queue.Button(0, false, 10, 10);
    EXPECT_EQ(queue.ApplyFrame(mouse.State()), 1u);
    Mouse between;
    queue.Hold(between.State());
    EXPECT_EQ(between.Text(), "10,10 L");
    EXPECT_FALSE(queue.Empty());
    EXPECT_EQ(queue.ApplyFrame(mouse.State()), 1u);
    EXPECT_EQ(mouse.Text(), "10,10");

    // With nothing waiting, the window's own place counts (the program may have moved the pointer
    // itself, which sends no event) and buttons stay as the events left them.
    mouse.x = 300.0f;
    mouse.y = 301.0f;
    mouse.down[0] = true;
    EXPECT_EQ(queue.ApplyFrame(mouse.State()), 0u);
    EXPECT_EQ(mouse.Text(), "300,301");
    queue.Hold(between.State());
    EXPECT_EQ(between.Text(), "300,301");

    for (size_t i = 0; i < MouseEventQueue::kMaxEvents * 2; ++i) queue.Button(0, i % 2 == 0, float(i), 0);
    size_t frames = 0;
    while (!queue.Empty() && frames < MouseEventQueue::kMaxEvents * 4) {
        queue.ApplyFrame(mouse.State());
        ++frames;
    }
    EXPECT_EQ(frames, MouseEventQueue::kMaxEvents);
    // The events the bound dropped count as taken: a character typed after them does not wait for ever.
    EXPECT_EQ(queue.Taken(), queue.Pushed());
    EXPECT_EQ(queue.Pushed(), 2u + MouseEventQueue::kMaxEvents * 2);
    EXPECT_EQ(int(mouse.x), int(MouseEventQueue::kMaxEvents * 2 - 1));
}

}  // namespace
