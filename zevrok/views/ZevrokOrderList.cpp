/*
 * Draws one line with the playing position as text and, beside it, a strip of cells with the
 * pattern numbers of the song's order. When the strip is too narrow, a window of cells around the
 * position is shown, with arrows where it is cut. The shapes go straight to the draw list, so
 * layout space and hover are handled by hand. If drawn is given, the label, cells and tip are also
 * added to it as text.
 */
#include "zevrok/views/ZevrokOrderList.h"

#include "zevrok/ZevrokGridText.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vsl::ui::zev {

void DrawOrderList(const core::ZevrokCheck& check, int row, int fps, std::string* drawn)
{
    // A named empty vector lets both sides of the choice below be references; a temporary would
    // make it copy the order each frame.
    static const std::vector<int> kNone;
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool hasRow = row >= 0 && size_t(row) < check.rows.size();
    const int song = hasRow ? int(check.rows[size_t(row)].song) : std::max(check.musicSong, 0);
    const std::vector<int>& order = size_t(song) < check.orders.size() ? check.orders[size_t(song)] : kNone;
    // A negative position, such as -3 shown as L3, has no cell in the order, so pattern stays -1.
    const int position = hasRow ? int(check.rows[size_t(row)].pos) : -1;
    const int pattern = position >= 0 && size_t(position) < order.size() ? order[size_t(position)] : -1;

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetTextLineHeight() + 2 * style.CellPadding.y;
    const float right = origin.x + ImGui::GetContentRegionAvail().x;
    const bool songs = check.orders.size() > 1;
    std::string label = songs ? fmt::format("Song {}  ", song) : std::string();
    label += !hasRow        ? std::string("Pos --")
             : position < 0 ? fmt::format("Pos L{}", -position)
                            : fmt::format("Pos {:02}", position);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddText(ImVec2(origin.x, origin.y + style.CellPadding.y),
                  ImGui::GetColorU32(hasRow ? ImGuiCol_Text : ImGuiCol_TextDisabled), label.c_str());
    // Measured from a fixed text so the cells do not shift as the digits change.
    const float labelWidth = ImGui::CalcTextSize(songs ? "Song 0  Pos 000" : "Pos 000").x;
    // Reserves the line, as the draw list does not move the layout cursor. It comes before the
    // return below, so an empty order takes the same height.
    ImGui::Dummy(ImVec2(std::max(1.0f, right - origin.x), height));
    if (drawn != nullptr) *drawn += fmt::format("orderlist\t{}\n", label);
    if (order.empty()) return;

    float cellsLeft = origin.x + labelWidth + 2 * style.ItemSpacing.x;
    const int largest = std::max(10, *std::max_element(order.begin(), order.end()));
    const float cell = ImGui::CalcTextSize(std::to_string(largest).c_str()).x + 2 * style.CellPadding.x;
    const int count = int(order.size());
    // The last cell needs no gap after it, hence the added 2: with 218 pixels and cells of 20, 220
    // / 22 gives 10.
    int fit = int((right - cellsLeft + 2) / (cell + 2));
    int first = 0;
    if (fit < count) {
        const float arrow = 2 * style.ItemSpacing.x + ImGui::CalcTextSize("<<").x;
        fit = std::max(1, int((right - cellsLeft - 2 * arrow + 2) / (cell + 2)));
        // Places the position about a third in and keeps the window within the order. With 40
        // entries and 12 cells, position 20 starts at 16, position 2 at 0 and position 39 at 28.
        first = std::min(count - fit, std::max(std::max(position, 0) - fit / 3, 0));
        if (first > 0)
            draw->AddText(ImVec2(cellsLeft, origin.y + style.CellPadding.y), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                          "<<");
        // Room is kept for both arrows even when one is not drawn, so the cells hold still while
        // the window scrolls.
        cellsLeft += arrow;
    }
    const int last = std::min(count, first + fit);
    const bool hovered = ImGui::IsWindowHovered();
    const ImVec2 mouse = ImGui::GetMousePos();
    for (int p = first; p < last; ++p) {
        const ImVec2 a(cellsLeft + float(p - first) * (cell + 2), origin.y);
        const ImVec2 b(a.x + cell, origin.y + height);
        if (p == position) {
            draw->AddRectFilled(a, b, IM_COL32(45, 140, 70, 255));
            draw->AddRect(a, b, IM_COL32(255, 255, 255, 255), 0, 0, 2);
        } else {
            draw->AddRectFilled(a, b,
                                order[size_t(p)] == pattern ? IM_COL32(35, 80, 48, 255) : IM_COL32(40, 40, 50, 255));
            draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_TableBorderLight));
        }
        const std::string number = std::to_string(order[size_t(p)]);
        const float w = ImGui::CalcTextSize(number.c_str()).x;
        draw->AddText(ImVec2(a.x + (cell - w) / 2, a.y + style.CellPadding.y), ImGui::GetColorU32(ImGuiCol_Text),
                      number.c_str());
        // The bounds are half-open and the gaps between cells belong to none, so at most one tip
        // appears.
        if (hovered && mouse.x >= a.x && mouse.x < b.x && mouse.y >= a.y && mouse.y < b.y) {
            const std::string tip = PositionTip(check, uint64_t(song), p, fps);
            ImGui::SetTooltip("%s", tip.c_str());
            if (drawn != nullptr) *drawn += fmt::format("ordertip\t{}\n", tip);
        }
        if (drawn != nullptr)
            *drawn += fmt::format("ordercell\t{}\t{}\t{}\t{}\t{}\n", p, order[size_t(p)], int((a.x + b.x) / 2),
                                  int((a.y + b.y) / 2),
                                  p == position                 ? "current"
                                  : order[size_t(p)] == pattern ? "same"
                                                                : "other");
    }
    if (last < count)
        draw->AddText(ImVec2(cellsLeft + float(last - first) * (cell + 2) - 2 + style.ItemSpacing.x,
                             origin.y + style.CellPadding.y),
                      ImGui::GetColorU32(ImGuiCol_TextDisabled), ">>");
}

}  // namespace vsl::ui::zev
