// Mouse events between two frames reach the mouse state one change of a button per frame, each at
// the place it was made and which the frame before already had.

#include "ui/layout/MouseEventQueue.h"

#include "ui/layout/KeyEventQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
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
        {"a move and a press: the press where the pointer went, a frame later",
         {{-1, false, 5, 6}, {0, true, 5, 6}},
         {"5,6", "5,6 L"}},
        {"a click between two frames is pressed in one and let go in the next",
         {{-1, false, 5, 6}, {0, true, 5, 6}, {0, false, 5, 6}},
         {"5,6", "5,6 L", "5,6"}},
        {"a press made elsewhere than the last place: the place first", {{0, true, 5, 6}}, {"5,6", "5,6 L"}},
        {"a press and a move away: the press is seen where it was made",
         {{-1, false, 5, 6}, {0, true, 5, 6}, {-1, false, 90, 6}},
         {"5,6", "5,6 L", "90,6 L"}},
        // The drag of a window's grip that ends, then a click elsewhere, all in one slow frame: the old
        // sampling saw the button held at the click's place and resized the window to it. The drag's
        // last move is seen with the button still down.
        {"a drag, its release and a click elsewhere",
         {{-1, false, 300, 400},
          {0, true, 300, 400},
          {-1, false, 1000, 400},
          {-1, false, 1860, 400},
          {0, false, 1860, 400},
          {-1, false, 200, 350},
          {0, true, 200, 350},
          {0, false, 200, 350}},
         {"300,400", "300,400 L", "1860,400 L", "1860,400", "200,350", "200,350 L", "200,350", "200,350"}},
        {"two buttons change in one frame; a second change of one waits",
         {{-1, false, 1, 1}, {0, true, 1, 1}, {1, true, 1, 1}, {1, false, 1, 1}},
         {"1,1", "1,1 L R", "1,1 L"}},
        {"moves alone: the last place", {{-1, false, 1, 1}, {-1, false, 2, 2}, {-1, false, 3, 4}}, {"3,4", "3,4"}},
        {"a release of a button not down changes nothing", {{0, false, 7, 7}}, {"7,7"}},
        {"buttons beyond the state's are kept, not written",
         {{-1, false, 2, 2}, {6, true, 2, 2}, {0, true, 2, 2}},
         {"2,2", "2,2 L"}},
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

// A splitter or a picture dragged by the pointer's moves while its button is held (ImGui's mouse
// delta, added on each frame the button is down from the press on) is moved exactly by the drag,
// however the drag's events fall into frames: the way to the press is not added, the last move before
// the release is.
TEST(MouseEventQueueTest, ADragFollowedFrameByFrameMovesByTheWholeDrag)
{
    struct Row {
        const char* what;
        std::vector<std::vector<Event>> frames;  // the events that came before each frame
    };
    const std::vector<Event> steps = {
        {-1, false, 108, 50}, {-1, false, 116, 50}, {-1, false, 124, 50}, {-1, false, 132, 50}, {-1, false, 140, 50}};
    const auto join = [](std::vector<std::vector<Event>> parts) {
        std::vector<Event> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const Event to{-1, false, 100, 50}, press{0, true, 100, 50}, release{0, false, 140, 50};
    const std::vector<Row> rows = {
        {"each event on a frame of its own",
         {{to}, {press}, {steps[0]}, {steps[1]}, {steps[2]}, {steps[3]}, {steps[4]}, {release}}},
        {"the last move and the release in one frame",
         {{to}, {press}, {steps[0]}, {steps[1]}, {steps[2]}, {steps[3]}, {steps[4], release}}},
        {"the way to the press and the press in one frame", {{to, press}, join({steps, {release}})}},
        {"the whole drag in one frame", {join({{to, press}, steps, {release}})}},
    };
    for (const Row& row : rows) {
        MouseEventQueue queue;
        Mouse mouse;
        mouse.x = 20.0f;
        mouse.y = 50.0f;
        queue.ApplyFrame(mouse.State());
        float dragged = 0.0f;
        bool held = false;
        const auto frame = [&] {
            const float before = mouse.x;
            queue.ApplyFrame(mouse.State());
            if (mouse.down[0] && !held) held = true;  // the press: the widget is active from this frame
            if (held && mouse.down[0]) dragged += mouse.x - before;
            if (!mouse.down[0]) held = false;  // the release: no longer active, its move is not seen
        };
        for (const auto& events : row.frames) {
            for (const Event& e : events) {
                if (e.button < 0)
                    queue.Move(float(e.x), float(e.y));
                else
                    queue.Button(e.button, e.down, float(e.x), float(e.y));
            }
            frame();
        }
        for (int more = 0; more < 20 && !queue.Empty(); ++more) frame();
        EXPECT_TRUE(queue.Empty()) << row.what;
        EXPECT_EQ(dragged, 40.0f) << row.what;
        EXPECT_EQ(mouse.Text(), "140,50") << row.what;
    }
}

// A modifier held around a click (Alt+click), all of it between two frames: the keys wait behind the
// mouse events that came before them, so the press is seen with the modifier down and the modifier
// is let go no sooner than the click's release; keys typed with no mouse event waiting are not held back.
TEST(MouseEventQueueTest, KeysKeepBehindTheClicksBeforeThem)
{
    constexpr int kAlt = 5, kA = 10;
    vsl::ui::KeyEventQueue keys({1, 2, 3, 4, kAlt, 6, 7, 8});
    MouseEventQueue mouse;
    Mouse pointer;
    bool keysDown[16] = {};
    bool ctrl = false, shift = false, alt = false, super = false;
    const vsl::ui::KeyState keyState{keysDown, 16, &ctrl, &shift, &alt, &super};
    std::uint64_t order = 0;
    keys.Push(kAlt, true, ++order);
    mouse.Move(60, 70, ++order);
    mouse.Button(0, true, 60, 70, ++order);
    mouse.Button(0, false, 60, 70, ++order);
    keys.Push(kAlt, false, ++order);
    std::vector<std::string> frames;
    for (int frame = 0; frame < 6; ++frame) {
        mouse.ApplyFrame(pointer.State());
        keys.ApplyFrame(keyState, mouse.FirstWaiting());
        frames.push_back(pointer.Text() + (alt ? " Alt" : ""));
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"60,70 Alt", "60,70 L Alt", "60,70", "60,70", "60,70", "60,70"}));
    EXPECT_TRUE(mouse.Empty());
    EXPECT_TRUE(keys.Empty());

    keys.Push(kA, true, ++order);
    keys.Push(kA, false, ++order);
    keys.ApplyFrame(keyState, mouse.FirstWaiting());
    EXPECT_TRUE(keysDown[kA]);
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

    queue.Move(10, 10);
    queue.Button(0, true, 10, 10);
    queue.Button(0, false, 10, 10);
    EXPECT_EQ(queue.ApplyFrame(mouse.State()), 1u);
    EXPECT_EQ(mouse.Text(), "10,10");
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
    // Each press or release at a new place takes its place on a frame before its change.
    EXPECT_EQ(frames, 2 * MouseEventQueue::kMaxEvents);
    EXPECT_EQ(int(mouse.x), int(MouseEventQueue::kMaxEvents * 2 - 1));
}

}  // namespace
