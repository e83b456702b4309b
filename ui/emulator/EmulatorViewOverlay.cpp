// The performance overlay: a translucent panel with the emulation's speed in the picture's top-left
// corner, and under it, when asked for, a graph of the last 300 frames.

#include "ui/emulator/EmulatorView.h"
#include "ui/emulator/PerfOverlayRows.h"

#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

namespace {

// Frames in the history ring. Each frame holds two floats, so the indices below reach up to 599.
constexpr int kRing = 300;

// Draws dashes of 4 pixels with gaps of 4 and cuts the last one at right: from 0 to 10 they run 0
// to 4 and 8 to 10.
void DashedLine(ImDrawList* list, float left, float right, float y, ImU32 colour)
{
    for (float x = left; x < right; x += 8.0f)
        list->AddLine(ImVec2(x, y), ImVec2(std::min(x + 4.0f, right), y), colour);
}

}  // namespace

void EmulatorView::DrawPerfOverlay(ImDrawList* list, ImVec2 pictureMin, ImVec2 /*pictureMax*/)
{
    const AmigaEmulator::PerfStats stats = m_emulator->GetPerfStats();
    PerfOverlayFigures figures;
    figures.emulatorFps = stats.emulatorFps;
    figures.coreMs = stats.lastRunMs;
    figures.demoValid = stats.demoValid;
    figures.demoFps = stats.demoFps;
    figures.demoIdlePercent = stats.demoIdlePercent;
    // Stands in when there is no profile source or it returns null, so the row builder always gets
    // a valid reference.
    static const core::DroskProfileStats kNoProfile;
    const core::DroskProfileStats* profile = m_perfProfileSource ? m_perfProfileSource() : nullptr;
    const std::vector<PerfOverlayRow> rows = BuildPerfOverlayRows(figures, profile ? *profile : kNoProfile);
    m_perfOverlayRows = rows;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const float line = ImGui::GetTextLineHeight();
    // The fixed rows are measured by templates, so the panel keeps its width as the numbers change.
    float textWidth = std::max(ImGui::CalcTextSize("Core 00.0 ms").x, ImGui::CalcTextSize("Emu 000.0 fps").x);
    // Counts the leading rows that the templates cover: two, or four with valid demo figures. Only
    // the rows after them are measured by their actual text.
    const size_t fixedRows = stats.demoValid ? 4 : 2;
    if (stats.demoValid)
        textWidth =
            std::max({textWidth, ImGui::CalcTextSize("Demo 000.0 fps").x, ImGui::CalcTextSize("Idle 100.0%").x});
    for (size_t i = fixedRows; i < rows.size(); ++i)
        textWidth = std::max(textWidth, ImGui::CalcTextSize(rows[i].text.c_str()).x);
    const auto n = static_cast<float>(rows.size());
    const ImVec2 corner(pictureMin.x + 8.0f, pictureMin.y + 8.0f);
    float width = textWidth + 12.0f;
    // Each of the n rows takes a line, with n - 1 gaps and 6 pixels of padding above and below: 4
    // rows of 13 with gaps of 4 give 52 + 12 + 12 = 76.
    float height = n * line + (n - 1.0f) * spacing + 12.0f;
    if (m_perfGraph) {
        // 372 is the 300 pixels of the graph plus 36 on either side for the scale labels.
        width = std::max(width, 372.0f);
        height += 100.0f + spacing + 18.0f;
    }
    list->AddRectFilled(corner, ImVec2(corner.x + width, corner.y + height), IM_COL32(10, 10, 10, 180), 4.0f);
    list->AddRect(corner, ImVec2(corner.x + width, corner.y + height), IM_COL32(80, 80, 80, 120), 4.0f, 0, 1.0f);
    float y = corner.y + 6.0f;
    for (const PerfOverlayRow& row : rows) {
        list->AddText(ImVec2(corner.x + 6.0f, y), row.colour, row.text.c_str());
        y += line + spacing;
    }
    int count = 0;
    int head = 0;
    const float* ring = m_emulator->GetPerfHistory(count, head);
    // The panel has already been drawn with room for the graph, so it keeps its size while there
    // is no history yet.
    if (!m_perfGraph || count < 1 || ring == nullptr) return;
    const float left = corner.x + 36.0f;
    const float top = y + 4.0f;
    const float right = left + 300.0f;
    const float bottom = top + 100.0f;
    list->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), IM_COL32(20, 20, 20, 200));
    // On the left scale of 0 to 60 over 100 pixels this line marks 50 fps (50 / 60 * 100 = 83.3);
    // the next marks 20 ms on the right scale of 0 to 40.
    DashedLine(list, left, right, bottom - 83.33333f, IM_COL32(180, 180, 180, 60));
    DashedLine(list, left, right, bottom - 50.0f, IM_COL32(200, 160, 60, 60));
    const ImU32 fpsColour = IM_COL32(80, 220, 80, 220);
    const ImU32 coreColour = IM_COL32(240, 200, 60, 220);
    // A single sample would make count - 1 zero in the division below.
    if (count >= 2) {
        std::vector<ImVec2> fps;
        std::vector<ImVec2> core;
        for (int i = 0; i < count; ++i) {
            // Walks from the oldest sample to the newest. kRing is added because % keeps a
            // negative sign in C++: head 5 and count 20 give -15, which becomes slot 285, and the
            // walk wraps from 299 to 0.
            const int index = ((head - count + kRing) % kRing + i) % kRing;
            const float x = left + static_cast<float>(i) * 300.0f / static_cast<float>(count - 1);
            // Each pair holds the core time first and the frame rate second.
            core.emplace_back(x, bottom - PerfGraphCoreHeight(ring[index * 2]));
            fps.emplace_back(x, bottom - PerfGraphFpsHeight(ring[index * 2 + 1]));
        }
        list->AddPolyline(fps.data(), static_cast<int>(fps.size()), fpsColour, 0, 1.5f);
        list->AddPolyline(core.data(), static_cast<int>(core.size()), coreColour, 0, 1.5f);
    }
    const ImU32 grey = IM_COL32(140, 140, 140, 220);
    list->AddText(ImVec2(left - 30.0f, top - 2.0f), grey, "60");
    list->AddText(ImVec2(left - 30.0f, bottom - line + 2.0f), grey, "0");
    list->AddText(ImVec2(right + 2.0f, top - 2.0f), grey, "40ms");
    list->AddText(ImVec2(right + 2.0f, bottom - line + 2.0f), grey, "0");
    float x = left + 4.0f;
    // Puts the legend's line samples at half the height of their text.
    const float sampleY = top + 2.0f + line * 0.5f;
    list->AddText(ImVec2(x, top + 2.0f), fpsColour, "FPS");
    x += ImGui::CalcTextSize("FPS").x + 2.0f;
    list->AddLine(ImVec2(x, sampleY), ImVec2(x + 16.0f, sampleY), fpsColour, 1.5f);
    x += 20.0f;
    list->AddText(ImVec2(x, top + 2.0f), coreColour, "Core");
    x += ImGui::CalcTextSize("Core").x + 2.0f;
    list->AddLine(ImVec2(x, sampleY), ImVec2(x + 16.0f, sampleY), coreColour, 1.5f);
}

}  // namespace vsl::ui
