/*
 * Lays out presentation rows as a two-column ImGui table and draws the rating stars by hand on the
 * window's draw list. A value cell is filled from left to right: stars, logo, link or plain value,
 * then badges, each part keeping the line open for the next where one may follow. Textures are
 * borrowed through the caller's callbacks for the length of the call, and nothing is kept between
 * frames. ImGui's push and pop calls have to stay paired on each path through a row.
 */
#include "ui/identify/IdentifyRows.h"

#include <imgui.h>

#include <cmath>

namespace vsl::ui {

namespace {

// An alpha of 0 means the row has no colour of its own and the current style colour is used. The
// push and the pop test the same condition, so the style stack stays balanced.
void Text(const std::string& text, const core::IdentifyColour& colour, bool wrap)
{
    if (colour.a > 0.0f) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(colour.r, colour.g, colour.b, colour.a));
    if (wrap)
        ImGui::TextWrapped("%s", text.c_str());
    else
        ImGui::TextUnformatted(text.c_str());
    if (colour.a > 0.0f) ImGui::PopStyleColor();
}

// A five-pointed star: ten points from straight above the centre, clockwise, alternately at the
// outer and the inner radius, filled as ten triangles around the centre.
void FillStar(ImDrawList* list, ImVec2 centre, float outer, float inner, ImU32 colour, ImVec2* points)
{
    for (int k = 0; k < 10; ++k) {
        // Screen y grows downwards, so -90 degrees points straight up and growing angles run
        // clockwise: k = 0 is the top tip, k = 1 the inner corner at -54 degrees. The points stay
        // in the caller's array, which DrawStars reuses for the outline.
        const float angle = (-90.0f + 36.0f * static_cast<float>(k)) * 3.14159265f / 180.0f;
        const float radius = k % 2 == 0 ? outer : inner;
        points[k] = ImVec2(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
    for (int k = 0; k < 10; ++k) list->AddTriangleFilled(centre, points[k], points[(k + 1) % 10], colour);
}

// Five rating stars on the current line, each filled from the left by its share.
void DrawStars(const std::vector<float>& fills)
{
    constexpr ImU32 kEmpty = 0xB4505050, kFull = 0xFF07C1FF, kOutline = 0xFF00A0C8;
    const float h = ImGui::GetTextLineHeight();
    const float outer = 0.5f * h, inner = 0.38f * outer;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 points[10];
    for (size_t i = 0; i < fills.size(); ++i) {
        // Stars are one text line wide with 3 pixels between them: at a line height of 16 the
        // centres lie at 8, 27, 46 and so on from the cursor.
        const ImVec2 centre(at.x + outer + static_cast<float>(i) * (h + 3.0f), at.y + outer);
        const float fill = fills[i];
        FillStar(list, centre, outer, inner, fill >= 1.0f ? kFull : kEmpty, points);
        // A partial star is a full one drawn over the empty one and clipped on the right. With a
        // fill of 0.5 and a height of 16, the clip ends 8 pixels from the left edge, at the
        // centre.
        if (fill > 0.0f && fill < 1.0f) {
            list->PushClipRect(ImVec2(centre.x - outer, at.y), ImVec2(centre.x - outer + fill * h, at.y + h), true);
            FillStar(list, centre, outer, inner, kFull, points);
            list->PopClipRect();
        }
        // Drawn last, so the fill does not cover the outline.
        list->AddPolyline(points, 10, kOutline, ImDrawFlags_Closed, 1.0f);
    }
    // Draw list calls do not move ImGui's cursor. The dummy item reserves the space, and SameLine
    // lets the value follow the stars.
    ImGui::Dummy(ImVec2(static_cast<float>(fills.size()) * (h + 3.0f), h));
    ImGui::SameLine();
}

}  // namespace

void IdentifyRows::Draw(const char* tableId, const char* fieldTitle, const char* valueTitle,
                        const std::vector<core::IdentifyRow>& rows,
                        const std::function<void(const std::string&)>& openLink,
                        const std::function<TextureManager::TextureName(const std::string& icon)>& iconFor,
                        const std::function<Logo(const std::string& key)>& logoFor)
{
    // EndTable may be called only when BeginTable returned true, so this path leaves at once.
    if (!ImGui::BeginTable(tableId, 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) return;
    ImGui::TableSetupColumn(fieldTitle, ImGuiTableColumnFlags_WidthFixed, 220.0f);
    ImGui::TableSetupColumn(valueTitle, ImGuiTableColumnFlags_WidthStretch);
    for (size_t i = 0; i < rows.size(); ++i) {
        const core::IdentifyRow& row = rows[i];
        // The row index keeps widget ids apart when two links show the same text or both use
        // "##link".
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        Text(row.field, row.fieldColour, false);
        ImGui::TableSetColumnIndex(1);
        if (!row.stars.empty()) DrawStars(row.stars);
        // Calling an empty std::function throws, so the optional callback is tested first.
        if (!row.logo.empty() && logoFor) {
            const Logo logo = logoFor(row.logo);
            if (logo.texture != 0 && logo.width > 0 && logo.height > 0) {
                // The height is fixed and the width follows the proportions: with a text line of
                // 16, a 200 x 50 logo becomes 96 x 24.
                const float high = 1.5f * ImGui::GetTextLineHeight();
                ImGui::Image(TextureManager::ToImTextureID(logo.texture),
                             ImVec2(high * static_cast<float>(logo.width) / static_cast<float>(logo.height), high));
                ImGui::SameLine();
            }
        }
        if (!row.link.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.7f, 1.0f, 1.0f));
            // A selectable needs an id even without text; what follows "##" counts as id and is
            // not shown.
            if (ImGui::Selectable(row.value.empty() ? "##link" : row.value.c_str()) && openLink) openLink(row.link);
            ImGui::PopStyleColor();
            // The colour is popped before this, so the tooltip has the normal text colour. The
            // hover test still refers to the selectable, the last item submitted.
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", row.link.c_str());
        } else if (!row.value.empty()) {
            // Text wraps only when no badges follow, as they continue on the same line.
            Text(row.value, row.valueColour, row.badges.empty());
        }
        for (size_t b = 0; b < row.badges.size(); ++b) {
            const core::IdentifyBadge& badge = row.badges[b];
            // The first badge of a row without a value starts where the cursor already is, at the
            // cell's start or after stars or a logo.
            if (b > 0 || !row.value.empty()) ImGui::SameLine(0.0f, badge.icon.empty() ? 6.0f : 12.0f);
            const TextureManager::TextureName icon = badge.icon.empty() || !iconFor ? 0 : iconFor(badge.icon);
            if (icon != 0) {
                // A 21-pixel icon centred on the text line, the text 4 pixels after it.
                const ImVec2 at = ImGui::GetCursorPos();
                // With a text line of 13 the icon moves up by 4 pixels. The cursor is then put
                // back at the old height, 21 + 4 pixels further right, so the text stays on its
                // line.
                ImGui::SetCursorPosY(at.y - (21.0f - ImGui::GetTextLineHeight()) * 0.5f);
                ImGui::Image(TextureManager::ToImTextureID(icon), ImVec2(21.0f, 21.0f));
                ImGui::SetCursorPos(ImVec2(at.x + 25.0f, at.y));
            }
            Text(badge.text, badge.colour, false);
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void IdentifyRows::Heading(const char* text)
{
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

}  // namespace vsl::ui
