#pragma once

#include <array>

#include <imgui.h>

namespace vsl::ui {

// Centre of the item ImGui drew last, in screen pixels. The windows record these places so that
// real-input tests can click what a user sees.
inline std::array<float, 2> ItemCentre()
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
}

}  // namespace vsl::ui
