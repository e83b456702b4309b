#pragma once
// Drawing the tracker's windows share: the colour of a production group (the key grid, the
// timeline, the control window and a composed capture draw a group alike), a song channel's lamp,
// and the thin vertical rule that divides the parts of a wrapping toolbar line.
//
// UI thread only, inside an ImGui window.

#include <imgui.h>

#include <algorithm>

namespace vsl::ui::zev {

// A group's colour by its index in the document (modulo 8; a negative index counts as 0).
inline ImU32 GroupColour(int index, int alpha = 255)
{
    static const int kPalette[8][3] = {{222, 170, 92},  {106, 182, 222}, {190, 142, 222}, {122, 200, 132},
                                       {228, 132, 146}, {206, 204, 108}, {112, 204, 192}, {160, 162, 232}};
    const int* c = kPalette[std::max(0, index) % 8];
    return IM_COL32(c[0], c[1], c[2], alpha);
}

// A song channel's round lamp: dark, lit green as strongly as the note's trigger (fading) or 0.6 of its
// sample's volume, whichever is more.
inline void ChannelLamp(ImDrawList* draw, ImVec2 centre, float radius, float trigger, float level)
{
    draw->AddCircleFilled(centre, radius, IM_COL32(40, 50, 40, 255));
    const float lit = std::max(trigger, 0.6f * level);
    if (lit > 0.02f)
        draw->AddCircleFilled(centre, radius, IM_COL32(90, 255, 120, int(std::clamp(lit, 0.0f, 1.0f) * 255)));
}

// A 1-pixel line h high at the cursor in the separator colour, then on along the same line.
inline void RuleDivider(float h)
{
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 2), ImVec2(at.x, at.y + h - 2),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::Dummy(ImVec2(1, h));
    ImGui::SameLine();
}

}  // namespace vsl::ui::zev
