#pragma once
// The picture layers and extra panels a user switches on for a composed tracker recording, in the
// order they are stored.

namespace vsl::ui {

struct ZevrokVideoLayers {
    bool paletteStrip = false;  // COLOR00-31 of every line, down the picture's left edge
    bool spriteLines = false;   // the lines each sprite covers, down the picture's right edge
    bool bitplanes = false;     // a column of bitplane thumbnails between the picture and the grid
    bool scrubber = false;      // the frame scrubber panel under the grid
    bool spriteBoxes = false;   // each sprite's bounding box over the picture
    bool blitterFill = false;   // the pixels the blitter wrote, coloured by blit
    bool geometry = false;      // the display window and the data fetch over the picture
    bool copperRaster = false;  // the copper's instructions where the beam was when they ran
};

}  // namespace vsl::ui
