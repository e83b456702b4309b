// Key events between two frames reach the key state one change of a key per frame, in order.

#include "ui/layout/KeyEventQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using vsl::ui::KeyEventQueue;
using vsl::ui::KeyState;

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

}  // namespace
