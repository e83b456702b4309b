#include "ui/shell/FirstWindowPlace.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

namespace vsl::ui {
namespace {

struct CascadeState {
    FirstWindowPlace::Rect clear{};
    FirstWindowPlace::Rect front{};
    ImGuiID frontWindow = 0;
    int placed = 0;
};

CascadeState& State()
{
    static CascadeState state;
    return state;
}

// What a window with an axis ImGui sizes itself is taken to need while it is placed.
constexpr float kNominalWidth = 360.0f;
constexpr float kNominalHeight = 240.0f;
// A cascade longer than this starts again from the top before it reaches the edge.
constexpr int kMostSlots = 10;
// The least a window keeps of its height down the cascade: this share of the free height, and never
// under kLeastHeight (unless it asked for less).
constexpr float kLeastShare = 0.4f;
constexpr float kLeastHeight = 160.0f;
// How much of a title bar a window moved clear of another leaves showing past that one's edge: its
// collapse arrow or close box, a resize border's reach, and room for a click.
constexpr float kTitleBarShown = 100.0f;
// How far right each new round of the cascade starts, in steps.
constexpr int kRoundShift = 3;
constexpr int kRounds = 4;

}  // namespace

void FirstWindowPlace::KeepClear(const Rect& rect)
{
    State().clear = rect;
}

void FirstWindowPlace::KeepInFront(const Rect& rect, ImGuiID window)
{
    State().front = rect;
    State().frontWindow = window;
}

ImGuiID FirstWindowPlace::FrontWindow()
{
    return State().frontWindow;
}

void FirstWindowPlace::OpenBehindFront(ImGuiWindow* window)
{
    ImGuiWindow* front = State().frontWindow != 0 ? ImGui::FindWindowByID(State().frontWindow) : nullptr;
    if (window == nullptr || front == nullptr || !front->Active) return;
    window = window->RootWindow;
    if (window == front) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (ImGui::FindWindowDisplayIndex(window) > ImGui::FindWindowDisplayIndex(front))
        ImGui::BringWindowToDisplayBehind(window, front);
    ImVector<ImGuiWindow*>& order = g.WindowsFocusOrder;
    const int at = window->FocusOrder;
    const int above = front->FocusOrder;
    if (at >= 0 && above >= 0 && at < order.Size && above < order.Size && at > above) {
        order.erase(order.Data + at);
        order.insert(order.Data + above, window);
        for (int i = 0; i < order.Size; ++i) order[i]->FocusOrder = static_cast<short>(i);
    }
    if (g.NavWindow != nullptr && g.NavWindow->RootWindow == window) ImGui::FocusWindow(front);
}

FirstWindowPlace::Rect FirstWindowPlace::FreeArea(const Rect& area, const Rect& clear, float minWidth)
{
    return BesideClear(area, clear, minWidth).value_or(area);
}

std::optional<FirstWindowPlace::Rect> FirstWindowPlace::BesideClear(const Rect& area, const Rect& clear, float minWidth)
{
    const bool overlaps = clear.Width() > 0.0f && clear.Height() > 0.0f && clear.max.x > area.min.x &&
                          clear.min.x < area.max.x && clear.max.y > area.min.y && clear.min.y < area.max.y;
    if (!overlaps) return area;
    const Rect right{ImVec2(std::min(area.max.x, clear.max.x), area.min.y), area.max};
    const Rect left{area.min, ImVec2(std::max(area.min.x, clear.min.x), area.max.y)};
    const Rect& wider = right.Width() >= left.Width() ? right : left;
    if (wider.Width() < minWidth) return std::nullopt;
    return wider;
}

FirstWindowPlace::Rect FirstWindowPlace::MainArea()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return {viewport->WorkPos,
            ImVec2(viewport->WorkPos.x + viewport->WorkSize.x, viewport->WorkPos.y + viewport->WorkSize.y)};
}

FirstWindowPlace::Rect FirstWindowPlace::ClearRect()
{
    return State().clear;
}

int FirstWindowPlace::NextIndex()
{
    return State().placed;
}

void FirstWindowPlace::TakeIndex(int index)
{
    State().placed = std::max(State().placed, index + 1);
}

FirstWindowPlace::Rect FirstWindowPlace::Cascade(const Rect& free, ImVec2 size, float step, int index)
{
    step = std::max(1.0f, step);
    const float margin = std::floor(step * 0.5f);
    const float roomX = std::max(1.0f, free.Width() - 2.0f * margin);
    const float roomY = std::max(1.0f, free.Height() - 2.0f * margin);
    ImVec2 fitted(size.x > 0.0f ? std::min(size.x, roomX) : 0.0f, size.y > 0.0f ? std::min(size.y, roomY) : 0.0f);
    const float width = fitted.x > 0.0f ? fitted.x : std::min(kNominalWidth, roomX);
    const float height = fitted.y > 0.0f ? fitted.y : std::min(kNominalHeight, roomY);
    // Further down the cascade a window gives up some of its height rather than go back to the top
    // over the title bars of the first ones; it starts a new round only when that would leave it
    // less than kLeastShare of the free height. The rounds step down; a window as wide as the free
    // part stays at its left edge and still steps down, so its title bar never lands on the one before.
    const float least = std::min(height, std::max(kLeastHeight, roomY * kLeastShare));
    const int fitY = static_cast<int>(std::floor((roomY - least) / step)) + 1;
    const int slots = std::clamp(fitY, 1, kMostSlots);
    index = std::max(0, index);
    const int slot = index % slots;
    const int round = (index / slots) % kRounds;
    float x = free.min.x + margin + static_cast<float>(slot + round * kRoundShift) * step;
    float y = free.min.y + margin + static_cast<float>(slot) * step;
    x = std::max(free.min.x + margin, std::min(x, free.max.x - margin - width));
    y = std::max(free.min.y + margin, std::min(y, free.max.y - margin - least));
    if (fitted.y > 0.0f) fitted.y = std::min(fitted.y, free.max.y - margin - y);
    return Rect{ImVec2(x, y), ImVec2(x + fitted.x, y + fitted.y)};
}

FirstWindowPlace::Rect FirstWindowPlace::FreeAreaNow()
{
    const Rect area = MainArea();
    const float least = std::min(kNominalWidth, area.Width() * 0.3f);
    // Beside the window kept in front too, when a large main window leaves room there.
    return FreeArea(FreeArea(area, State().clear, least), State().front, least);
}

FirstWindowPlace::Rect FirstWindowPlace::Next(ImVec2 size, bool behind, const char* name)
{
    const Rect free = FreeAreaNow();
    const float step = ImGui::GetFrameHeight();
    // A window opening behind the one in front, or under a window that keeps the front (the
    // emulator's while its machine starts), would otherwise have no part of its title bar to be
    // clicked to the front by.
    std::vector<Rect> covers;
    if (State().front.Width() > 0.0f) covers.push_back(State().front);
    if (behind) covers.push_back(FocusedWindowRect());
    // One opening in front would otherwise hide the title bars of the windows it opens over.
    const std::vector<Rect> below = behind ? std::vector<Rect>() : TitledWindowRects(name);
    const int index = BestIndex(covers, below, free, size, step, State().placed);
    State().placed = index + 1;
    Rect place = Cascade(free, size, step, index);
    for (const Rect& cover : covers) place = MovedClearOf(cover, place, free, step);
    return place;
}

std::optional<ImVec2> FirstWindowPlace::NextWhole(ImVec2 size)
{
    const Rect place = Cascade(FreeAreaNow(), size, ImGui::GetFrameHeight(), State().placed);
    if (place.Width() < size.x || place.Height() < size.y) return std::nullopt;
    ++State().placed;
    return place.min;
}

bool FirstWindowPlace::TitleBarClearOf(const Rect& cover, const Rect& place, float width, float titleHeight)
{
    // ImGui takes a press a few pixels outside a window's edge as one on its resize border, and the
    // ends of a title bar hold its collapse arrow and close box.
    constexpr float kBorderReach = 8.0f;
    constexpr float kEnds = 30.0f;
    const float y = place.min.y + titleHeight * 0.5f;
    if (cover.Width() <= 0.0f || y < cover.min.y - kBorderReach || y >= cover.max.y + kBorderReach) return true;
    // A stretch of kClearSpan at least, so a click there cannot slip onto the other window.
    constexpr float kClearSpan = 40.0f;
    float clear = 0.0f;
    for (float x = place.min.x + kEnds; x < place.min.x + width - kEnds; x += kBorderReach) {
        clear = x < cover.min.x - kBorderReach || x >= cover.max.x + kBorderReach ? clear + kBorderReach : 0.0f;
        if (clear >= kClearSpan) return true;
    }
    return false;
}

int FirstWindowPlace::FirstIndexClearOf(const std::vector<Rect>& covers, const Rect& free, ImVec2 size, float step,
                                        int from)
{
    for (int index = from; index < from + kMostSlots * kRounds; ++index) {
        const Rect place = Cascade(free, size, step, index);
        const float width = place.Width() > 0.0f ? place.Width() : std::min(kNominalWidth, free.Width());
        if (std::all_of(covers.begin(), covers.end(),
                        [&](const Rect& cover) { return TitleBarClearOf(cover, place, width, step); }))
            return index;
    }
    return from;
}

int FirstWindowPlace::BestIndex(const std::vector<Rect>& covers, const std::vector<Rect>& below, const Rect& free,
                                ImVec2 size, float step, int from)
{
    // The windows open now, each with those drawn over it (the later ones, and the covers, which are
    // kept in front); only a title bar that shows now can be hidden by the new window.
    std::vector<std::vector<Rect>> over(below.size());
    std::vector<bool> shows(below.size());
    for (size_t i = 0; i < below.size(); ++i) {
        over[i].assign(below.begin() + long(i) + 1, below.end());
        over[i].insert(over[i].end(), covers.begin(), covers.end());
        shows[i] = TitleBarShows(over[i], below[i], below[i].Width(), step);
    }
    int best = from;
    size_t fewest = covers.size() + below.size() + 2;
    for (int index = from; index < from + kMostSlots * kRounds && fewest > 0; ++index) {
        Rect place = Cascade(free, size, step, index);
        for (const Rect& cover : covers) place = MovedClearOf(cover, place, free, step);
        const float width = place.Width() > 0.0f ? place.Width() : std::min(kNominalWidth, free.Width());
        // A window ImGui sizes itself is taken at the nominal height while it is placed.
        if (place.Height() <= 0.0f) place.max.y = std::min(free.max.y, place.min.y + kNominalHeight);
        place.max.x = place.min.x + width;
        size_t failed = TitleBarShows(covers, place, width, step) ? 0 : 1;
        for (size_t i = 0; i < below.size(); ++i) {
            if (!shows[i]) continue;
            std::vector<Rect> withPlace = over[i];
            withPlace.push_back(place);
            if (!TitleBarShows(withPlace, below[i], below[i].Width(), step)) ++failed;
        }
        if (failed < fewest) {
            fewest = failed;
            best = index;
        }
    }
    return best;
}

bool FirstWindowPlace::TitleBarShows(const std::vector<Rect>& covers, const Rect& place, float width, float titleHeight)
{
    // As TitleBarClearOf, against all of them at once.
    constexpr float kBorderReach = 8.0f;
    constexpr float kEnds = 30.0f;
    constexpr float kClearSpan = 40.0f;
    const float y = place.min.y + titleHeight * 0.5f;
    float clear = 0.0f;
    for (float x = place.min.x + kEnds; x < place.min.x + width - kEnds; x += kBorderReach) {
        const bool covered = std::any_of(covers.begin(), covers.end(), [&](const Rect& cover) {
            return cover.Width() > 0.0f && y >= cover.min.y - kBorderReach && y < cover.max.y + kBorderReach &&
                   x >= cover.min.x - kBorderReach && x < cover.max.x + kBorderReach;
        });
        clear = covered ? 0.0f : clear + kBorderReach;
        if (clear >= kClearSpan) return true;
    }
    return false;
}

std::vector<FirstWindowPlace::Rect> FirstWindowPlace::TitledWindowRects(const char* except)
{
    std::vector<Rect> rects;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID skip = except != nullptr ? ImHashStr(except) : 0;
    constexpr ImGuiWindowFlags kUntitled = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_ChildWindow |
                                           ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Modal;
    for (const ImGuiWindow* window : g.Windows) {
        if (window == nullptr || window->ID == skip || (window->Flags & kUntitled) != 0) continue;
        if (!(window->Active || window->WasActive) || window->Hidden) continue;
        rects.push_back({window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y)});
    }
    return rects;
}

FirstWindowPlace::Rect FirstWindowPlace::MovedClearOf(const Rect& cover, const Rect& place, const Rect& free,
                                                      float titleHeight)
{
    const float width = place.Width() > 0.0f ? place.Width() : std::min(kNominalWidth, free.Width());
    if (TitleBarClearOf(cover, place, width, titleHeight)) return place;
    const float margin = std::floor(std::max(1.0f, titleHeight) * 0.5f);
    // Past the cover's right edge by enough of the title bar for a click, keeping the place's step
    // in the cascade so two moved windows do not land on one spot; else below it.
    const float step = place.min.x - (free.min.x + margin);
    const float x = std::min(cover.max.x + kTitleBarShown - width + std::max(0.0f, step), free.max.x - margin - width);
    if (x >= free.min.x + margin && x + width - kTitleBarShown >= cover.max.x)
        return {ImVec2(x, place.min.y), ImVec2(x + place.Width(), place.max.y)};
    const float y = cover.max.y + kTitleBarShown * 0.25f;
    const float height = place.Height() > 0.0f ? std::min(place.Height(), free.max.y - margin - y) : 0.0f;
    if (y + std::max(height, titleHeight) <= free.max.y - margin && (place.Height() == 0.0f || height >= kLeastHeight))
        return {ImVec2(place.min.x, y), ImVec2(place.max.x, y + height)};
    return place;
}

FirstWindowPlace::Rect FirstWindowPlace::FocusedWindowRect()
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiWindow* front = g.NavWindow != nullptr ? g.NavWindow->RootWindow : nullptr;
    if (front == nullptr || !(front->Active || front->WasActive) || front->Hidden) return {};
    return {front->Pos, ImVec2(front->Pos.x + front->Size.x, front->Pos.y + front->Size.y)};
}

void FirstWindowPlace::Restart()
{
    State().placed = 0;
}

}  // namespace vsl::ui
