// Key events between two frames reach the key state one change of a key per frame, in order, and
// typed characters come after the key and pointer events before them.

#include "ui/layout/KeyEventQueue.h"
#include "ui/layout/MouseEventQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using vsl::ui::KeyEventQueue;
using vsl::ui::KeyState;
using vsl::ui::MouseEventQueue;

constexpr int kCtrl = 1, kRightCtrl = 2, kShift = 3, kA = 10, kB = 11, kDel = 12;
const KeyEventQueue::Modifiers kMods{kCtrl, kRightCtrl, kShift, 4, 5, 6, 7, 8};

struct Keys {
    bool down[16] = {};
    bool ctrl = false, shift = false, alt = false, super = false;
    KeyState State() { return {down, 16, &ctrl, &shift, &alt, &super}; }
    // The keys down and the Ctrl/Shift flags as text, e.g. "1,10 C".
    std::string Text() const
    {
        std::string out;
        for (int k = 0; k < 16; ++k) {
            if (down[k]) out += (out.empty() ? "" : ",") + std::to_string(k);
        }
        return out + (ctrl ? " C" : "") + (shift ? " S" : "");
    }
};

// Each row: the events that came between two frames, and what each following frame shows.
TEST(KeyEventQueueTest, EveryPressAndReleaseIsSeenOnceInOrder)
{
    struct Row {
        const char* what;
        std::vector<std::pair<int, bool>> events;
        std::vector<std::string> frames;
    };
    const std::vector<Row> rows = {
        {"a tap with no hold time", {{kDel, true}, {kDel, false}}, {"12", "", ""}},
        {"a fast Ctrl+A", {{kCtrl, true}, {kA, true}, {kA, false}, {kCtrl, false}}, {"1,10 C", "", ""}},
        {"a fast Ctrl+A released out of order",
         {{kCtrl, true}, {kA, true}, {kCtrl, false}, {kA, false}},
         {"1,10 C", "", ""}},
        {"Ctrl let go and held again between two frames stays held",
         {{kCtrl, true}, {kA, true}, {kA, false}, {kCtrl, false}, {kCtrl, true}, {kB, true}},
         {"1,10 C", "1,11 C", "1,11 C"}},
        {"two different keys typed", {{kA, true}, {kA, false}, {kB, true}, {kB, false}}, {"10", "11", ""}},
        {"a double tap", {{kA, true}, {kA, false}, {kA, true}, {kA, false}}, {"10", "", "10", ""}},
        {"right Ctrl and Shift", {{kRightCtrl, true}, {kShift, true}}, {"2,3 C S", "2,3 C S"}},
        {"a release of a key not down", {{kB, false}, {kA, true}}, {"10", "10"}},
        {"a key code outside the table", {{40, true}, {kA, true}}, {"10", "10"}},
    };
    for (const Row& row : rows) {
        KeyEventQueue queue(kMods);
        Keys keys;
        for (const auto& [key, down] : row.events) queue.Push(key, down);
        std::vector<std::string> seen;
        for (size_t frame = 0; frame < row.frames.size(); ++frame) {
            queue.ApplyFrame(keys.State());
            seen.push_back(keys.Text());
        }
        EXPECT_EQ(seen, row.frames) << row.what;
        EXPECT_TRUE(queue.Empty()) << row.what;
    }
}

// A modifier that changes in the same frame as a key went down after it waits for the next frame:
// the key is seen with the modifiers held when it was pressed. Each row: the events that came before
// each frame, and what that frame shows. The first row is the order a starved program got from the
// window for a Ctrl+A typed by xdotool: Ctrl down a frame before, then A down and Ctrl up together.
TEST(KeyEventQueueTest, AKeyIsSeenWithTheModifiersItWasPressedWith)
{
    struct Row {
        const char* what;
        std::vector<std::vector<std::pair<int, bool>>> eventsBeforeFrame;
        std::vector<std::string> frames;
    };
    const std::vector<Row> rows = {
        {"Ctrl held from an earlier frame, let go together with the A it was held for",
         {{{kCtrl, true}}, {{kA, true}, {kCtrl, false}, {kA, false}}, {}},
         {"1 C", "1,10 C", ""}},
        {"Shift pressed just after a key is not seen with it",
         {{{kA, true}, {kShift, true}, {kA, false}, {kShift, false}}, {}, {}},
         {"10", "3 S", ""}},
        {"Ctrl let go after A is let go goes in the same frame",
         {{{kCtrl, true}}, {{kA, true}}, {{kA, false}, {kCtrl, false}}},
         {"1 C", "1,10 C", ""}},
        {"a modifier pressed before the key in the same frame is seen with it",
         {{{kShift, true}, {kB, true}}, {{kB, false}, {kShift, false}}},
         {"3,11 S", ""}},
    };
    for (const Row& row : rows) {
        KeyEventQueue queue(kMods);
        Keys keys;
        std::vector<std::string> seen;
        for (size_t frame = 0; frame < row.frames.size(); ++frame) {
            if (frame < row.eventsBeforeFrame.size())
                for (const auto& [key, down] : row.eventsBeforeFrame[frame]) queue.Push(key, down);
            queue.ApplyFrame(keys.State());
            seen.push_back(keys.Text());
        }
        EXPECT_EQ(seen, row.frames) << row.what;
        EXPECT_TRUE(queue.Empty()) << row.what;
    }
}

// A window that draws no frames keeps only the newest events, and a negative code is no event.
TEST(KeyEventQueueTest, HeldBackEventsAreBounded)
{
    KeyEventQueue queue(kMods);
    queue.Push(-1, true);
    EXPECT_TRUE(queue.Empty());
    for (size_t i = 0; i < KeyEventQueue::kMaxEvents + 10; ++i) queue.Push(kA, i % 2 == 0);
    Keys keys;
    size_t applied = 0;
    for (int frame = 0; frame < 2000 && !queue.Empty(); ++frame) applied += queue.ApplyFrame(keys.State());
    EXPECT_EQ(applied, KeyEventQueue::kMaxEvents);
}

// Typed characters, key events and pointer events as the window sends them between two frames: each
// frame takes the pointer's share first (as the program does), then the keys' and the characters'.
// A character never reaches the text before the press, the click or the key that came before it, and
// a key after it (Return) never comes before it.
TEST(KeyEventQueueTest, CharactersComeOnTheFrameTheEventsBeforeThemAreTaken)
{
    // 'k' key (code, down), 'c' character, 'm' pointer move to (code, code), 'b' left button (down).
    struct Input {
        char kind;
        int code;
        bool down;
    };
    struct Row {
        const char* what;
        std::vector<Input> inputs;
        std::vector<std::string> frames;  // per frame: the keys down, "|", the buttons, "|", the text so far
    };
    const std::vector<Row> rows = {
        {"characters alone come at once", {{'c', 'x', false}, {'c', 'y', false}}, {"||xy", "||xy"}},
        {"a click into a field, then typing: the text after the press and the release",
         {{'m', 5, false}, {'b', 0, true}, {'b', 0, false}, {'k', kA, true}, {'c', 'a', false}, {'k', kA, false}},
         {"10|L|", "||a"}},
        {"Ctrl+A, then typing: the text on the frame after the selection",
         {{'k', kCtrl, true},
          {'k', kA, true},
          {'k', kA, false},
          {'k', kCtrl, false},
          {'k', kB, true},
          {'c', 'b', false},
          {'k', kB, false}},
         {"1,10 C||", "11||b", "||b"}},
        {"a repeated letter: each of its characters with its own press",
         {{'k', kA, true}, {'c', 'a', false}, {'k', kA, false}, {'k', kA, true}, {'c', 'a', false}, {'k', kA, false}},
         {"10||a", "||a", "10||aa", "||aa"}},
        {"a key after the text waits for it",
         {{'m', 5, false}, {'b', 0, true}, {'b', 0, false}, {'c', 'q', false}, {'k', kDel, true}},
         {"|L|", "12||q"}},
        {"a press after the text does not hold it back", {{'c', 'z', false}, {'b', 0, true}}, {"|L|z"}},
    };
    for (const Row& row : rows) {
        KeyEventQueue keys(kMods);
        MouseEventQueue pointer;
        Keys state;
        bool buttons[5] = {};
        float x = 0.0f, y = 0.0f;
        std::vector<unsigned int> typed;
        KeyState keyState = state.State();
        keyState.characters = &typed;
        for (const Input& input : row.inputs) {
            switch (input.kind) {
            case 'k': keys.Push(input.code, input.down); break;
            case 'c': keys.PushCharacter(static_cast<unsigned int>(input.code), pointer.Pushed()); break;
            case 'm': pointer.Move(float(input.code), float(input.code)); break;
            default: pointer.Button(0, input.down, 5.0f, 5.0f); break;
            }
        }
        std::vector<std::string> seen;
        for (size_t frame = 0; frame < row.frames.size(); ++frame) {
            pointer.ApplyFrame({buttons, 5, &x, &y});
            keys.ApplyFrame(keyState, pointer.Taken());
            std::string text;
            for (unsigned int c : typed) text += static_cast<char>(c);
            seen.push_back(state.Text() + "|" + (buttons[0] ? "L" : "") + "|" + text);
        }
        EXPECT_EQ(seen, row.frames) << row.what;
        EXPECT_TRUE(keys.Empty() && pointer.Empty()) << row.what;
    }
}

}  // namespace
