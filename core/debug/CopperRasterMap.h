#pragma once
// The copper raster map: one emulated frame painted as a grid of colour clocks (one cell per line and
// colour clock of the beam), coloured by what happened there: the Copper instruction that ran (by what
// it targets), the DMA channel that owned the bus, where the Copper sat blocked on a WAIT or was refused
// the bus, the blanking and sync spans and the display-window and data-fetch markers. Besides the
// packed colours it keeps, per cell, which copper event and which DMA slot painted it, so a tooltip can
// explain any cell with a lookup.
//
// Colours are packed 32-bit values: alpha in bits 31-24, blue 23-16, green 15-8, red 7-0 (bytes R, G, B,
// A in memory); alpha 0 is transparent. Beam positions count 228 colour clocks a line (L-Refs).
//
// Pure functions with no state between calls apart from the caller's Result, which is resized and
// overwritten by every Build; callable from any thread.

#include "core/debug/RasterFrameMap.h"
#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::core {

namespace copraster {

// The frame's records as the core gave them. The DMA part is present only when `slots` is set and both
// counts are above 0.
struct Input {
    const AmigaEmulator::DmaSlotRecord* slots = nullptr;  // row-major, `slotsPerLine` a line
    int32_t slotsPerLine = 0;
    int32_t lines = 0;
    const AmigaEmulator::CopperExecEvent* copper = nullptr;  // the frame's executed instructions in order
    int32_t copperCount = 0;
};

// Which layers are painted.
struct Options {
    bool copper = true;
    bool waitStalls = true;
    bool busDenied = true;
    bool blanking = true;
    bool geometry = true;
    uint16_t dmaChannels = 0;  // bit n paints DMA channel n (1-9)
    int32_t dimFromLRef = -1;  // cells at or after this beam position are dimmed; -1 none
};

struct Palette {
    std::array<uint32_t, 10> channel{};  // by DMA channel 0-9 (0 is never painted)
    std::array<uint32_t, 8> copper{};    // by copper class 0-7 (class 0 never occurs)
    uint32_t waitStall = 0, busDenied = 0, blank = 0, sync = 0, ddf = 0, diw = 0;

    // Transparent channels (callers set theirs) and the fixed copper and marker colours.
    static Palette Default();
};

struct RasterCell {
    int32_t copperEvent = -1;  // index of the copper event that painted the cell
    int32_t dmaSlot = -1;      // index into Input::slots of the slot that painted it
    uint8_t copperClass = 0;   // 0 none, else Classify's 1-7
    uint8_t dmaChannel = 0;    // 0 none, else 1-9
    bool waitStall = false;
    bool busDenied = false;
};

struct Result {
    std::vector<uint32_t> pixels;  // width x height, row-major
    std::vector<RasterCell> cells;
    int32_t width = 0, height = 0;
    int32_t lineLength = 0;
    std::vector<uint16_t> rowLengths;  // colour clocks of each row
    uint32_t copperCells = 0, dmaCells = 0;
};

// Classes of copper instructions, as Classify answers them.
enum CopperClass : uint8_t {
    kWait = 1,
    kSkip = 2,
    kSpriteMove = 3,
    kBlitterMove = 4,
    kBitplanePointerMove = 5,
    kColourMove = 6,
    kOtherMove = 7,
};

// The class (1-7) of one copper instruction from its two words.
uint8_t Classify(uint16_t first, uint16_t second);

// The lines the frame really used: one past the last row (from the bottom) with a busy slot among its
// first min(slotsPerLine, 228) records; `fallback` when there is no record or every row is idle.
int DeriveFrameHeight(const AmigaEmulator::DmaSlotRecord* slots, int slotsPerLine, int lines, int fallback);

// `src` painted over `dst` with src's alpha.
uint32_t BlendOver(uint32_t dst, uint32_t src);

// Paints the frame into `result` (layers: blanking and sync, DMA channels, WAIT stalls, copper, bus
// refusals, geometry markers; then dimming and the compaction of short lines).
void Build(const Input& input, const RasterFrameMap& map, const Palette& palette, const Options& options,
           Result& result);

}  // namespace copraster
}  // namespace vsl::core
