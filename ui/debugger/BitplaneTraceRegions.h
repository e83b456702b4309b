#pragma once
// The display regions of one frame, rebuilt from the emulator's logs of the copper's executed MOVEs
// and of the bitplane-pointer writes: a region starts where the copper changes the display mode
// (resolution, plane count, HAM, dual playfield) or reloads BPL1PT, and holds the display state, the
// plane pointers written during its first 16 lines (carried over from the region above otherwise)
// and the palette the copper had set by its first line. A frame whose end shows no planes can still
// be browsed region by region. No ImGui, no textures.
//
// UI thread only.

#include "emulator/AmigaEmulator.h"
#include "emulator/DebugRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class BitplaneTraceRegions {
public:
    static constexpr int kLastLine = 312;
    static constexpr int kMaxCopperEvents = 16384;
    static constexpr int kMaxPointerWrites = 512;

    struct Region {
        uint16_t firstLine = 0, endLine = 0;  // end exclusive
        int planes = 0;
        int resolution = 0;  // 0 lores, 1 hires, 2 superhires
        bool ham = false, dualPlayfield = false;
        std::array<uint32_t, 8> pointers{};
        uint16_t bplcon0 = 0, ddfstrt = 0, ddfstop = 0;
        bool paletteValid = false;
        std::array<uint32_t, 32> palette{};  // 0xAABBGGRR
    };

    // The regions from the logs; snapshot: the frame's registers (null: none readable).
    void Build(const std::vector<AmigaEmulator::BplptEvent>& writes,
               const std::vector<AmigaEmulator::CopperExecEvent>& copper, const core::Custom* snapshot);
    const std::vector<Region>& Regions() const { return m_regions; }
    // The regions of the emulator's last completed frame, from its logs and its registers.
    void BuildFromEmulator(const AmigaEmulator& emulator);
    // The emulator's logs of its last completed frame that the regions are built from, at most
    // kMaxCopperEvents and kMaxPointerWrites records: only the records there are take room, so a
    // frame's reading does not clear a buffer of the largest size first.
    static std::vector<AmigaEmulator::CopperExecEvent> CopperLog(const AmigaEmulator& emulator);
    static std::vector<AmigaEmulator::BplptEvent> PointerLog(const AmigaEmulator& emulator);
    // The frame-boundary registers with a region's display state in their place: BPLCON0, the data
    // fetch, the plane pointers and, when captured, the palette. What the frame showed there.
    static core::Custom RegistersOf(const Region& region, const core::Custom& snapshot);
    // The registers that tell the mode the last frame showed: the frame boundary's, or, when the
    // copper had switched the planes off by then, its tallest region's (`from` then says which lines
    // and the boundary's BPLCON0; else it is cleared). The Display window and the console's DISPLAY
    // answer from this one reading.
    static core::Custom ShownRegisters(const AmigaEmulator& emulator, const core::Custom& boundary, std::string& from);

    // Has planes, lines and at least one pointer among its planes.
    bool Usable(int index) const;
    // The usable region with the most lines (then the most planes, then the first); -1 when none.
    int Best() const;
    // The next usable region from `from` (or the best when `from` is not usable) in the direction of
    // step, wrapping; `from` itself when no other is usable.
    int Adjacent(int from, int step) const;

    // A region's picture as RGBA (palette colours, or grey levels without one) from memory, with the
    // modulos of the snapshot; its size in width/height. Empty for a region without planes.
    std::vector<uint8_t> Preview(int index, const std::vector<AmigaEmulator::MemoryRegion>& memory, int16_t modulo1,
                                 int16_t modulo2, int& width, int& height) const;
    // The fetched width (pixels) and row length (bytes) a region's DDFSTRT/DDFSTOP give; 320 and 40
    // when they give nothing or more than maxWidth.
    static void FetchWidth(const Region& region, int maxWidth, int& width, int& rowBytes);
    static const char* ResolutionName(int resolution);

private:
    std::vector<Region> m_regions;
};

}  // namespace vsl::ui
