#pragma once
// A row of drive "chips", one per drive: an LED, the drive's label, an optional status glyph, an
// optional two-digit seven-segment cylinder readout and small indicator glyphs. A click on a chip
// selects it; hovering shows its tooltip. Drawn each frame into the current window; no state.
//
// UI thread only.

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

struct ChipIndicator {
    const char* label = "";  // never null
    bool active = false;
    bool clickable = false;
    std::string tooltip;
    ImVec4 color{1, 1, 1, 1};
};

struct DriveChip {
    const char* label = nullptr;
    bool lit = false;
    const char* status = nullptr;
    ImVec4 statusColor{1, 1, 1, 1};
    int cylinder = -2;  // -2: no digits; other negatives: "--"; else the last two digits
    ImVec4 digitColor{1.0f, 0.35f, 0.2f, 1.0f};
    std::vector<ChipIndicator> indicators;
    std::string tooltip;
    std::string caption;
    ImVec4 captionColor{0.7f, 0.7f, 0.7f, 1.0f};
};

struct ChipIndicatorClick {
    int chip = -1;
    int indicator = -1;
};

// The index of the chip clicked this frame when it is not `selected`, else -1.
int DrawDriveChips(const char* id, const std::vector<DriveChip>& chips, int selected, ChipIndicatorClick* click);
void DrawSevenSegment(ImDrawList* list, ImVec2 topLeft, float height, int value, ImU32 litColor, ImU32 unlitColor);
inline float SevenSegmentWidth(float height)
{
    return 1.14f * height;
}

// Lit segments of a digit (bit 0 a top ... bit 6 g middle); anything but 0-9 lights the middle bar.
uint8_t DigitSegments(int digit);
// The text the readout shows for a cylinder: "07", "23", "--", or empty for -2.
std::string CylinderDigits(int cylinder);

}  // namespace vsl::ui
