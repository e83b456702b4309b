/*
 * Lays out and draws the chips in two passes: the first measures the widest label, status, caption
 * and indicator over the whole list, the second places equally wide chips in rows that wrap to the
 * window. Mouse input comes from invisible ImGui buttons, while everything visible goes through
 * the window's draw list on top of them. Nothing is kept between frames: the caller passes the
 * selection in, gets a newly clicked chip back as the return value and an indicator click through
 * the out parameter.
 */
#include "ui/disk/DriveChips.h"

#include <algorithm>

namespace vsl::ui {

namespace {

constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
const ImVec4 kLedOn(0.35f, 0.80f, 0.35f, 1.00f);
const ImVec4 kLedOff(0.85f, 0.30f, 0.30f, 1.00f);
const ImVec4 kInactive(0.40f, 0.40f, 0.40f, 1.00f);
const ImVec4 kUnlit(1.00f, 1.00f, 1.00f, 0.06f);

// Draws all seven bars each time, the dark ones in the unlit colour, so the digit keeps its shape.
// The cell is h tall and h/2 wide, which puts the middle bar at y + w: for h = 20, t is 2.6 and
// the bar runs from y + 8.7 to y + 11.3.
void DrawDigit(ImDrawList* list, ImVec2 at, float h, int digit, ImU32 lit, ImU32 unlit)
{
    const uint8_t on = DigitSegments(digit);
    // At least one pixel thick, so small digits don't lose their bars.
    const float t = std::max(0.13f * h, 1.0f);
    const float w = 0.5f * h;
    // Pulls the bars' ends in from the corners; being less than t, it still lets neighbouring bars
    // meet.
    const float i = 0.6f * t;
    const float x = at.x;
    const float y = at.y;
    struct Segment {
        int bit;
        ImVec2 a, b;
    };
    const Segment segments[] = {
        {0, {x + i, y}, {x + w - i, y + t}},
        {6, {x + i, y + w - t / 2}, {x + w - i, y + w + t / 2}},
        {3, {x + i, y + h - t}, {x + w - i, y + h}},
        {5, {x, y + i}, {x + t, y + w - i}},
        {1, {x + w - t, y + i}, {x + w, y + w - i}},
        {4, {x, y + w + i}, {x + t, y + h - i}},
        {2, {x + w - t, y + w + i}, {x + w, y + h - i}},
    };
    for (const Segment& s : segments) list->AddRectFilled(s.a, s.b, (on >> s.bit & 1) != 0 ? lit : unlit);
}

float TextWidth(const char* text)
{
    return text != nullptr ? ImGui::CalcTextSize(text).x : 0.0f;
}

}  // namespace

uint8_t DigitSegments(int digit)
{
    return digit >= 0 && digit <= 9 ? kDigitSegments[digit] : 0x40;
}

std::string CylinderDigits(int cylinder)
{
    if (cylinder == -2) return {};
    if (cylinder < 0) return "--";
    // The second % 10 drops the hundreds, so 123 gives "23" and 7 gives "07".
    return {static_cast<char>('0' + cylinder / 10 % 10), static_cast<char>('0' + cylinder % 10)};
}

// A negative value passes -1 for both digits, which lights only their middle bars. The second
// digit starts at 0.64 of the height and is 0.5 wide; the sum is the 1.14 of SevenSegmentWidth, so
// these factors must change together.
void DrawSevenSegment(ImDrawList* list, ImVec2 topLeft, float height, int value, ImU32 litColor, ImU32 unlitColor)
{
    const int tens = value < 0 ? -1 : value / 10 % 10;
    const int units = value < 0 ? -1 : value % 10;
    DrawDigit(list, topLeft, height, tens, litColor, unlitColor);
    DrawDigit(list, ImVec2(topLeft.x + 0.64f * height, topLeft.y), height, units, litColor, unlitColor);
}

int DrawDriveChips(const char* id, const std::vector<DriveChip>& chips, int selected, ChipIndicatorClick* click)
{
    // Cleared before the early return, so the caller never reads an older click.
    if (click != nullptr) *click = ChipIndicatorClick{};
    if (chips.empty()) return -1;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float c = ImGui::GetTextLineHeight();
    const float e = 0.35f * c;
    const float r = 0.22f * c;
    const float d = 0.95f * c;
    const float p = 1.5f * style.FramePadding.x;
    const float q = style.FramePadding.y;
    const float s = style.ItemSpacing.x / 2;

    float labelWidth = 0, captionWidth = 0, statusWidth = 0, indicatorWidth = 0;
    bool anyStatus = false, anyDigits = false, anyCaption = false;
    size_t indicatorCount = 0;
    // Each column gets the width of its widest entry over all chips, and exists for all of them
    // once one chip needs it. A chip without a status or digits leaves that space blank, which
    // keeps the columns aligned.
    for (const DriveChip& chip : chips) {
        labelWidth = std::max(labelWidth, TextWidth(chip.label));
        if (!chip.caption.empty()) {
            anyCaption = true;
            captionWidth = std::max(captionWidth, TextWidth(chip.caption.c_str()));
        }
        if (chip.status != nullptr) {
            anyStatus = true;
            statusWidth = std::max(statusWidth, TextWidth(chip.status));
        }
        anyDigits |= chip.cylinder != -2;
        indicatorCount = std::max(indicatorCount, chip.indicators.size());
        for (const ChipIndicator& indicator : chip.indicators)
            indicatorWidth = std::max(indicatorWidth, TextWidth(indicator.label));
    }
    float content = 2 * r + e + labelWidth;
    if (anyStatus) content += statusWidth + e;
    if (anyDigits) content += SevenSegmentWidth(d) + e;
    content += float(indicatorCount) * (indicatorWidth + e);
    const float width = std::max(captionWidth + 2 * r + e, content) + 2 * p;
    const float height = (anyCaption ? 2 * c + style.ItemSpacing.y / 2 : c) + 2 * q;
    const float available = ImGui::GetContentRegionAvail().x;
    // n chips need n * width + (n - 1) * s, hence the s added on both sides of the division: 400
    // available, width 120 and s = 4 give 404 / 124, so 3 per row. The minimum of 1 covers a
    // narrow window and keeps the modulo below from dividing by zero.
    const int perRow = std::max(1, std::min(int(chips.size()), int((available + s) / (s + width))));

    int result = -1;
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImGui::PushID(id);
    for (size_t index = 0; index < chips.size(); ++index) {
        const DriveChip& chip = chips[index];
        if (index > 0 && index % size_t(perRow) != 0) ImGui::SameLine(0.0f, s);
        ImGui::PushID(int(index));
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const float top = origin.y + q;
        // Offset of the first indicator from the chip's left edge. It must add up to the same sum
        // as x in the drawing part below, or the click areas drift away from the glyphs.
        float column = p + 2 * r + e + labelWidth + e;
        if (anyStatus) column += statusWidth + e;
        if (anyDigits) column += SevenSegmentWidth(d) + e;
        int hoveredIndicator = -1;
        for (size_t j = 0; j < chip.indicators.size(); ++j) {
            // No button here, so a click on this glyph counts as a click on the chip.
            if (!chip.indicators[j].clickable) continue;
            ImGui::SetCursorScreenPos(ImVec2(origin.x + column + float(j) * (indicatorWidth + e), top));
            ImGui::PushID(int(j));
            // Submitted before the chip's own button because ImGui gives the hover to the first of
            // two overlapping items; the other way round the chip would take these clicks. The
            // width is at least 1 since InvisibleButton asserts on a zero size.
            if (ImGui::InvisibleButton("##ind", ImVec2(std::max(indicatorWidth, 1.0f), c)) && click != nullptr)
                *click = ChipIndicatorClick{int(index), int(j)};
            if (ImGui::IsItemHovered()) hoveredIndicator = int(j);
            ImGui::PopID();
        }
        // Back to the corner, so that the chip's full rectangle is the last item and SameLine
        // places the next chip from it.
        ImGui::SetCursorScreenPos(origin);
        if (ImGui::InvisibleButton("##chip", ImVec2(width, height)) && int(index) != selected) result = int(index);
        // Over an indicator the chip's own button is not hovered, so that case is added to keep
        // the chip highlighted.
        const bool hovered = ImGui::IsItemHovered() || hoveredIndicator >= 0;
        const ImU32 background = ImGui::GetColorU32(int(index) == selected ? ImGuiCol_TabActive
                                                    : hovered              ? ImGuiCol_TabHovered
                                                                           : ImGuiCol_Tab);
        const ImVec2 end(origin.x + width, origin.y + height);
        list->AddRectFilled(origin, end, background, style.FrameRounding);
        list->AddRect(origin, end, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding);
        list->AddCircleFilled(ImVec2(origin.x + p + r, top + c / 2), r, ImGui::GetColorU32(chip.lit ? kLedOn : kLedOff),
                              12);
        float x = origin.x + p + 2 * r + e;
        list->AddText(ImVec2(x, top), ImGui::GetColorU32(ImGuiCol_Text), chip.label != nullptr ? chip.label : "");
        x += labelWidth + e;
        if (anyStatus) {
            if (chip.status != nullptr)
                list->AddText(ImVec2(x, top), ImGui::GetColorU32(chip.statusColor), chip.status);
            // Advances even when this chip has no status, as the column is reserved for all.
            x += statusWidth + e;
        }
        if (anyDigits) {
            // -2 has to be filtered here, since DrawSevenSegment would show it as two dashes like
            // other negatives.
            if (chip.cylinder != -2)
                DrawSevenSegment(list, ImVec2(x, top + (c - d) / 2), d, chip.cylinder,
                                 ImGui::GetColorU32(chip.digitColor), ImGui::GetColorU32(kUnlit));
            x += SevenSegmentWidth(d) + e;
        }
        for (size_t j = 0; j < chip.indicators.size(); ++j) {
            const ChipIndicator& indicator = chip.indicators[j];
            if (int(j) == hoveredIndicator)
                list->AddRectFilled(ImVec2(x - 0.4f * e, top), ImVec2(x + indicatorWidth + 0.4f * e, top + c),
                                    ImGui::GetColorU32(ImGuiCol_ButtonHovered), style.FrameRounding);
            list->AddText(ImVec2(x, top), ImGui::GetColorU32(indicator.active ? indicator.color : kInactive),
                          indicator.label);
            x += indicatorWidth + e;
        }
        if (!chip.caption.empty())
            list->AddText(ImVec2(origin.x + p, top + c + style.ItemSpacing.y / 2),
                          ImGui::GetColorU32(chip.captionColor), chip.caption.c_str());
        // The indicator's tooltip goes first; one without text falls through to the chip's,
        // because hovered is also true over an indicator.
        if (hoveredIndicator >= 0 && !chip.indicators[size_t(hoveredIndicator)].tooltip.empty())
            ImGui::SetTooltip("%s", chip.indicators[size_t(hoveredIndicator)].tooltip.c_str());
        else if (hovered && !chip.tooltip.empty())
            ImGui::SetTooltip("%s", chip.tooltip.c_str());
        ImGui::PopID();
    }
    ImGui::PopID();
    return result;
}

}  // namespace vsl::ui
