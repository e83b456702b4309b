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

void MainAreaFollower::Follow()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Rect area{viewport->WorkPos, viewport->WorkSize};
    const std::optional<Rect> before = m_lastArea;
    m_lastArea = area;
    if (!before || (before->pos.x == area.pos.x && before->pos.y == area.pos.y && before->size.x == area.size.x &&
                    before->size.y == area.size.y))
        return;
    constexpr ImGuiWindowFlags kNotLaidOut =
        ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoMove;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (ImGuiWindow* window : g.Windows) {
        if ((window->Flags & kNotLaidOut) != 0) continue;
        const Rect full{window->Pos, window->SizeFull};
        const std::optional<Rect> scaled = Scaled(full, *before, area);
        if (!scaled) continue;
        ImGui::SetWindowPos(window, scaled->pos, ImGuiCond_Always);
        ImGui::SetWindowSize(window, scaled->size, ImGuiCond_Always);
    }
}

}  // namespace vsl::ui
