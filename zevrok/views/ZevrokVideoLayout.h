#pragma once
// Where the panels of a composed 3840 x 2160 tracker frame lie, worked out from the interface's
// style numbers (scaled to the composer's 26-pixel font) alone, so that the arithmetic is the same
// whether or not a GL context exists. Also the texts every panel title shares.

#include "zevrok/views/ZevrokVideoLayers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class ZevrokVideoLayout {
public:
    static constexpr int kWidth = 3840;
    static constexpr int kHeight = 2160;
    static constexpr int kMargin = 24;

    // The style numbers the layout depends on, in pixels.
    struct Metrics {
        float padX = 0, padY = 0;   // window padding
        float frameHeight = 0;      // ImGui::GetFrameHeight()
        float lineHeight = 0;       // text line height
        float spacingY = 0;         // item spacing (y)
        float lineWithSpacing = 0;  // ImGui::GetTextLineHeightWithSpacing()
    };
    struct Panel {
        std::string name;  // the panel's fixed name; the grid's and scrubber's titles change per frame
        float x = 0, y = 0, width = 0, height = 0;
    };
    struct Picture {
        float scale = 0;  // screen pixels a source pixel (after the recording's multipliers)
        float width = 0, height = 0;
        float x = 0, y = 0;  // top-left corner on the composed frame, even coordinates
    };

    // The panels in drawing order. memoryRegions: the regions of the demo's memory map when one is
    // present, else the layout's usual two.
    static std::vector<Panel> Place(const Metrics& metrics, const ZevrokVideoLayers& layers, int memoryRegions);
    // T: the height of the top row of panels.
    static float TopRowHeight(const Metrics& metrics);
    // The emulator picture of width x height source pixels with the recording's multipliers, scaled
    // to fit the Amiga panel (whole-number steps when it fits at least once) and centred below its title.
    static Picture PlacePicture(const Metrics& metrics, int width, int height, int scaleX, int scaleY);
    // "mm:ss.hh" of a song frame; fps below 1 counts as 50.
    static std::string SongTime(uint32_t frame, int fps);
    // The grid panel's visible title: the playing row, frame and time when the demo's block is found.
    static std::string GridTitle(bool found, uint32_t row, uint32_t frame, int fps);
    // The Timeline panel's font size for a strip of that many lanes in a panel of that content height.
    static float TimelineFontSize(float availableHeight, int lanes);
    // Width of a low-resolution pixel on screen over the height of a line; 1 when the map is unknown.
    static float PixelAspect(const Picture& picture, bool mapValid, float mapWidth, float mapHeight);
};

}  // namespace vsl::ui
