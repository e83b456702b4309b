#pragma once
// Where a window goes the first time it ever opens, when nothing else places it (no saved place,
// no place asked for): in the main area beside the rectangle the program keeps clear (the
// Documents panel), each new window a title bar's height down and right of the one before, so a
// window never opens over the file lists and two never open on one spot. A window too big for the
// free part is made to fit it, and one further down the cascade gives up some of its height; the
// cascade starts again from the top, a little further right, only when that would leave too little.
// A window opening behind the focused one, or while another keeps the front, passes over places
// where that one would hide its whole title bar; a window opening in front passes over places where it
// would hide the whole title bar of a window already open.
//
// UI thread only.

#include <imgui.h>

struct ImGuiWindow;

#include <optional>
#include <vector>

namespace vsl::ui {

class FirstWindowPlace {
public:
    struct Rect {
        ImVec2 min;
        ImVec2 max;
        float Width() const { return max.x - min.x; }
        float Height() const { return max.y - min.y; }
    };

    // The rectangle new windows keep clear of, for this frame and those after it (an empty
    // rectangle: none).
    static void KeepClear(const Rect& rect);
    // The window that will be brought back in front of windows opening now, for this frame and
    // those after it (an empty rectangle: none); they open where it leaves their title bar showing.
    // Windows coming back quietly at start-up open behind it (`window`, its ImGui id; 0: none).
    static void KeepInFront(const Rect& rect, ImGuiID window = 0);
    // That window's id; 0 when none keeps the front.
    static ImGuiID FrontWindow();
    // Puts `window` (one coming back quietly at start-up) right behind the window kept in front, in
    // the order windows are drawn and in the order the focus goes back through when a window closes,
    // so it neither covers that one nor takes its keys; the focus moves to that one when `window`
    // held it. Nothing without a window kept in front, or when `window` already stands behind it.
    static void OpenBehindFront(ImGuiWindow* window);
    // The part of `area` beside `clear`: the wider side left or right of it, when that side is at
    // least `minWidth` wide; else the whole area.
    static Rect FreeArea(const Rect& area, const Rect& clear, float minWidth);
    // The part of `area` beside `clear` as FreeArea takes it, but none when `clear` lies in the area
    // and neither side of it is `minWidth` wide (pure).
    static std::optional<Rect> BesideClear(const Rect& area, const Rect& clear, float minWidth);
    // The main area now (the viewport's work rectangle) and the rectangle kept clear in it.
    static Rect MainArea();
    static Rect ClearRect();
    // The index in the cascade of the next new window, and the move past it of a window placed there
    // by a rule of its own.
    static int NextIndex();
    static void TakeIndex(int index);
    // The place and size of the index-th window of a cascade in `free` (pure).
    static Rect Cascade(const Rect& free, ImVec2 size, float step, int index);
    // The place of the next new window in the current main area (its size fitted there; a zero
    // component stays zero: ImGui sizes that axis); moves the cascade on. A window that opens
    // `behind` the focused one passes over places where that one would hide its whole title bar.
    // A window that opens in front (not `behind`) leaves a part of the title bar of every window
    // drawn now showing where the cascade has such a place.
    static Rect Next(ImVec2 size, bool behind = false, const char* name = nullptr);
    // The place of the next new window when it fits the free part at its whole size; none (and the
    // cascade stays where it was) when it would have to shrink: for a window whose size is its
    // content's (the emulator's picture).
    static std::optional<ImVec2> NextWhole(ImVec2 size);
    // The free part of the current main area: beside the rectangle kept clear, and beside the window
    // kept in front where that leaves enough room.
    static Rect FreeAreaNow();
    // Whether a part of the title bar of a window at `place`, `width` wide, lies clear of `cover`
    // with room for a click (pure).
    static bool TitleBarClearOf(const Rect& cover, const Rect& place, float width, float titleHeight);
    // The first index of the cascade from `from` on whose place leaves the title bar clear of
    // every one of `covers`; `from` when none does (pure).
    static int FirstIndexClearOf(const std::vector<Rect>& covers, const Rect& free, ImVec2 size, float step, int from);
    // The index of the cascade from `from` on whose place leaves the new window's title bar clear of
    // `covers` and, as the new window opens in front of `below` (back to front, under the covers),
    // hides no title bar of theirs that shows now; of places none of which does, the one that hides
    // the fewest, the earliest first (pure).
    static int BestIndex(const std::vector<Rect>& covers, const std::vector<Rect>& below, const Rect& free, ImVec2 size,
                         float step, int from);
    // Whether a part of the title bar of a window at `place`, `width` wide, lies clear of all of
    // `covers` at once with room for a click (pure).
    static bool TitleBarShows(const std::vector<Rect>& covers, const Rect& place, float width, float titleHeight);
    // The windows with a title bar drawn now (not popups, tooltips or child windows), but for
    // `except`, from the back to the front.
    static std::vector<Rect> TitledWindowRects(const char* except);
    // `place` moved past the right edge of `cover`, else below it, when `cover` would hide its whole
    // title bar and the free part has room there; else `place` as it is (pure).
    static Rect MovedClearOf(const Rect& cover, const Rect& place, const Rect& free, float titleHeight);
    // The window that has the focus now; empty when none has.
    static Rect FocusedWindowRect();
    // Starts the cascade again from its first place (a new layout).
    static void Restart();
};

}  // namespace vsl::ui
