#pragma once
// The memory map's picture: memory drawn one bit a pixel, in columns of row-width pixels separated by
// one dark pixel, memory running down the first column, then the second, like newspaper columns.
// Within a row each big-endian word gives 16 pixels, most significant bit leftmost. A request holds
// copies of exactly the bytes a picture can show, so it can be rendered on any thread.
//
// The functions keep no state: any thread.

#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vsl::ui {

class MemoryMapPicture {
public:
    static constexpr uint8_t kSet[4] = {220, 220, 220, 255};
    static constexpr uint8_t kClear[4] = {40, 40, 40, 255};
    static constexpr uint8_t kUnmapped[4] = {80, 20, 20, 255};
    static constexpr uint8_t kSeparator[4] = {8, 8, 8, 255};

    // Everything one picture needs, with no pointer into the emulator.
    struct RenderRequest {
        int outputWidth = 0, outputHeight = 0;
        int fullWidth = 0, fullHeight = 0;
        int reduction = 1;  // 1, 2, 4 or 8: one output pixel per reduction x reduction bits
        uint32_t address = 0;
        int rowWidth = 320;
        // Clipped to the visible bytes; host pointers point into `copies` (null: no host memory).
        std::vector<AmigaEmulator::MemoryRegion> regions;
        std::shared_ptr<std::vector<std::vector<uint8_t>>> copies;
    };

    // How many columns a picture of this width holds (at least 1).
    static int Columns(int width, int rowWidth);
    // Copies the bytes of the regions that a picture from address at rowWidth can show.
    static RenderRequest BuildRenderRequest(int outputWidth, int outputHeight, int fullWidth, int fullHeight,
                                            int reduction, uint32_t address, int rowWidth,
                                            const std::vector<AmigaEmulator::MemoryRegion>& regions);
    // The address of the byte under full-resolution pixel (x, y) of a picture fullHeight rows tall;
    // false on a separator column or outside.
    static bool AddressAt(int x, int y, uint32_t address, int rowWidth, int fullHeight, uint32_t& out);
    // out becomes outputWidth x outputHeight RGBA pixels of the request's picture.
    static void RenderRequestPixels(const RenderRequest& request, std::vector<uint8_t>& out);
    // Rows firstRow .. firstRow + rowCount - 1 of a width x height picture into width x rowCount pixels.
    static void DoRenderPixels(uint8_t* pixels, int width, int height, int firstRow, int rowCount, uint32_t address,
                               int rowWidth, const std::vector<AmigaEmulator::MemoryRegion>& regions);
};

}  // namespace vsl::ui
