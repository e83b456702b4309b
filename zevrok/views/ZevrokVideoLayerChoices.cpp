#include "zevrok/views/ZevrokVideoLayerChoices.h"

#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

ZevrokVideoLayers ZevrokVideoLayerChoices::Defaults()
{
    ZevrokVideoLayers layers;
    layers.paletteStrip = layers.spriteLines = layers.bitplanes = layers.scrubber = true;
    return layers;
}

std::string ZevrokVideoLayerChoices::Draw(ZevrokVideoLayers& layers, bool enabled)
{
    const struct {
        const char* label;
        bool ZevrokVideoLayers::*flag;
        const char* tooltip;
    } boxes[] = {
        {"Palette strip##zevrok", &ZevrokVideoLayers::paletteStrip,
         "COLOR00-31 as each scanline showed them, a pixel each, down the picture's left edge."},
        {"Sprite boxes##zevrok", &ZevrokVideoLayers::spriteBoxes, "Each sprite's bounding box over the picture."},
        {"Sprite scanlines##zevrok", &ZevrokVideoLayers::spriteLines,
         "The lines each of the eight sprites covers, down the picture's right edge."},
        {"Blitter fill##zevrok", &ZevrokVideoLayers::blitterFill,
         "The pixels the blitter wrote, coloured by blit. No boxes."},
        {"Bitplanes##zevrok", &ZevrokVideoLayers::bitplanes,
         "Each bitplane as a thumbnail, in a column between the picture and the grid."},
        {"Geometry##zevrok", &ZevrokVideoLayers::geometry,
         "The display window and the data fetch over the picture: the window untinted, its size under it."},
        {"Frame scrubber##zevrok", &ZevrokVideoLayers::scrubber,
         "The Frame Scrubber's timeline of the whole frame under the grid: free bus slots a line, DMA, Orlimar "
         "idle regions, the blits and the copper's instructions, with the frame's totals."},
        {"Copper raster##zevrok", &ZevrokVideoLayers::copperRaster,
         "The copper's instructions over the picture, each where the beam was when it ran, as the Display "
         "window's raster overlay draws them."},
    };
    std::string described;
    ImGui::BeginDisabled(!enabled);
    ImGui::Indent();
    // Two columns when both fit their longest label, else one under the other.
    float widest = 0;
    for (const auto& box : boxes) widest = std::max(widest, ImGui::CalcTextSize(box.label, nullptr, true).x);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float column = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + widest + 2 * style.CellPadding.x;
    const int columns = ImGui::GetContentRegionAvail().x >= 2 * column ? 2 : 1;
    if (ImGui::BeginTable("##zevrokLayers", columns)) {
        for (const auto& box : boxes) {
            ImGui::TableNextColumn();
            ImGui::Checkbox(box.label, &(layers.*box.flag));
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", box.tooltip);
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            std::string label = box.label;
            label.resize(label.find("##"));
            described += "capturelayer\t" + label + "\t" + std::to_string(static_cast<int>((a.x + b.x) / 2)) + "\t" +
                         std::to_string(static_cast<int>((a.y + b.y) / 2)) + "\t" + (layers.*box.flag ? "1" : "0") +
                         "\n";
        }
        ImGui::EndTable();
    }
    ImGui::Unindent();
    ImGui::EndDisabled();
    return described;
}

}  // namespace vsl::ui
