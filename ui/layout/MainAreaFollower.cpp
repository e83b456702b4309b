#include "ui/layout/MainAreaFollower.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace vsl::ui {

std::optional<MainAreaFollower::Rect> MainAreaFollower::Scaled(const Rect& window, const Rect& before,
                                                               const Rect& after)
{
    if (before.size.x < 1.0f || before.size.y < 1.0f || after.size.x < 1.0f || after.size.y < 1.0f) return std::nullopt;
    // A window whose top left lies in the main area is part of its layout (a pixel or two of
    // rounding aside), also when it reaches past the area's far edges; one dragged off it is not.
    const float slack = 2.0f;
    if (window.pos.x < before.pos.x - slack || window.pos.y < before.pos.y - slack ||
        window.pos.x >= before.pos.x + before.size.x || window.pos.y >= before.pos.y + before.size.y)
        return std::nullopt;
    const auto scaled = [&](ImVec2 point) {
        return ImVec2(std::round(after.pos.x + (point.x - before.pos.x) * after.size.x / before.size.x),
                      std::round(after.pos.y + (point.y - before.pos.y) * after.size.y / before.size.y));
    };
    ImVec2 topLeft = scaled(window.pos);
    const ImVec2 bottomRight = scaled(ImVec2(window.pos.x + window.size.x, window.pos.y + window.size.y));
    const ImVec2 size(bottomRight.x - topLeft.x, bottomRight.y - topLeft.y);
    // One that reached past the far edges is moved back into the area as far as it fits.
    topLeft.x = std::max(after.pos.x, std::min(topLeft.x, after.pos.x + after.size.x - size.x));
    topLeft.y = std::max(after.pos.y, std::min(topLeft.y, after.pos.y + after.size.y - size.y));
    return Rect{topLeft, size};
}

namespace {

constexpr ImGuiWindowFlags kNotLaidOut =
    ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoMove;

bool Same(const MainAreaFollower::Rect& a, const MainAreaFollower::Rect& b)
{
    return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.size.x == b.size.x && a.size.y == b.size.y;
}

MainAreaFollower::Rect WindowRectOf(const ImGuiWindow& window)
{
    return {window.Pos, window.SizeFull};
}

}  // namespace

void MainAreaFollower::NoteMovedWindows(const Rect& area)
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiWindow* window : g.Windows) {
        if ((window->Flags & kNotLaidOut) != 0) continue;
        const Rect now = WindowRectOf(*window);
        const auto found = m_places.find(window->ID);
        if (found == m_places.end()) {
            m_places.emplace(window->ID, Place{now, area, now});
            continue;
        }
        Place& place = found->second;
        if (place.drawnAfter >= 0) {
            // Drawn since the follower moved it, where it was put give or take its own limits (a
            // least size, the library keeping a title bar on the screen): that is still the
            // follower's place. One not drawn since (closed, or a panel's member) is judged by the
            // place it was given when it shows again.
            if (window->LastFrameActive > place.drawnAfter) place.seen = now;
            place.drawnAfter = -1;
            continue;
        }
        if (!Same(now, place.seen)) place = Place{now, area, now};
    }
}

void MainAreaFollower::Follow()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Rect area{viewport->WorkPos, viewport->WorkSize};
    const std::optional<Rect> before = m_lastArea;
    m_lastArea = area;
    // What moved since the last frame moved in the area that frame showed.
    NoteMovedWindows(before ? *before : area);
    if (!before || Same(*before, area)) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (ImGuiWindow* window : g.Windows) {
        if ((window->Flags & kNotLaidOut) != 0) continue;
        Place& place = m_places[window->ID];
        // Back in the area it was put in, a window is where it was put, also when it reached past
        // the area's edges there.
        const std::optional<Rect> target =
            Same(place.area, area) ? std::optional<Rect>(place.chosen) : Scaled(place.chosen, place.area, area);
        if (!target) continue;
        ImGui::SetWindowPos(window, target->pos, ImGuiCond_Always);
        ImGui::SetWindowSize(window, target->size, ImGuiCond_Always);
        place.seen = *target;
        // A window drawn earlier in this frame is drawn at its new place from the next frame on.
        place.drawnAfter = window->Active ? ImGui::GetFrameCount() : ImGui::GetFrameCount() - 1;
    }
}

}  // namespace vsl::ui
