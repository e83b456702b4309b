#pragma once
// Bitmaps a running program registered with the debug gate, decoded from guest memory into 32-bit
// pixels (red in the lowest byte, alpha in the highest), and the palettes they can be drawn with: the
// live colour registers, the colours the copper left at the end of the last frame, a grey ramp, or a
// palette the program registered ($0RGB words). A cache records the last decode's key (the emulated
// frame) and a hash of the bitmap's geometry and palette, so a picture is decoded at most once per
// frame while nothing else changes. No ImGui, no OpenGL.
//
// Any thread; an object is not shared between threads.

#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class DebugBitmapDecoder {
public:
    using Resource = AmigaEmulator::DebugResource;
    using Regions = std::vector<AmigaEmulator::MemoryRegion>;
    static constexpr uint32_t kMaxBytes = 4u * 1024 * 1024;
    static constexpr int kMaxPaletteEntries = 256;
    static constexpr uint32_t kOpaqueBlack = 0xFF000000u;

    struct Cache {
        uint64_t key = ~0ull;
        uint64_t hash = ~0ull;
        bool valid = false;
    };

    // Decodes bitmap into `pixels` (width x height); false when its geometry is impossible, its data
    // is beyond 4 MiB or its address lies in no readable region. Colour indexes past the palette are
    // black. With a cache: nothing is done when key and hash match the last call, which answers again.
    bool Decode(const Resource& bitmap, const std::vector<uint32_t>& palette, const Regions& regions,
                std::vector<uint32_t>& pixels, Cache* cache = nullptr, uint64_t key = 0);
    static uint64_t Hash(const Resource& bitmap, const std::vector<uint32_t>& palette);

    // Zeros, then the bytes of the first readable region holding address (up to its end); false
    // (all zeros) when none holds it.
    static bool ReadAmigaBytes(uint32_t address, uint8_t* destination, uint32_t length, const Regions& regions);

    // $0RGB as an opaque colour.
    static uint32_t Colour12(uint16_t rgb);
    // COLOR00-31 of a register snapshot (null: one black entry).
    static std::vector<uint32_t> LivePalette(const core::Custom* registers);
    // COLOR00-31 of the snapshot (null: zeros) with the copper's colour MOVEs of the frame replayed.
    static std::vector<uint32_t> ReplayPalette(const core::Custom* registers,
                                               const std::vector<AmigaEmulator::CopperExecEvent>& events);
    // 2^planes grey steps (planes clamped to 1-8); planes 0: 32 steps.
    static std::vector<uint32_t> GreyRamp(int planes);
    // A registered palette's words (at most 256; a count of 0 gives one black entry).
    static std::vector<uint32_t> RegisteredPalette(const Resource& palette, const Regions& regions);

    // The resource's name (empty when unnamed); its kind's word ("Bitmap", "Palette", ...); the
    // bitmap flags as words ("interleaved masked ham " or "none").
    static std::string Name(const Resource& resource);
    static const char* TypeName(uint16_t type);
    static std::string FlagWords(uint16_t flags);

private:
    std::vector<uint8_t> m_planes;
};

}  // namespace vsl::ui
