#pragma once
// The Bitplanes view's decoding: the custom registers at the frame boundary and the view's controls
// handed to the bitplane decoder, its result kept (geometry, one bitmap per plane, the composite
// colour indices, diagnostics), and the colours the plane and composite pictures take. Decodes again
// only when the emulated frame or a control changed. No ImGui and no textures here.
//
// UI thread only.

#include "emulator/AmigaEmulator.h"
#include "emulator/BitplaneDecoder.h"
#include "emulator/DebugRecords.h"
#include "ui/debugger/BitplaneTraceRegions.h"

#include <cstdint>
#include <vector>

namespace vsl::ui {

class BitplanesModel {
public:
    // Where the geometry comes from. Auto takes the frame boundary, and when the planes are off there
    // (a copper list switches them on at the screen's top and off in the vertical blank) the frame's
    // display region the trace captured; Frame trace lists the regions; Manual ignores the registers.
    enum class Source { Auto = 0, FrameTrace = 1, Manual = 2, FrameBoundary = 3 };
    Source source = Source::Auto;
    // The region Auto decodes when it falls back; -1 (or a region that is not usable): the best one.
    int autoRegion = -1;

    // What the decoder is told; with useRegisters the registers decide and the rest overrides.
    core::BitplaneDecodeOptions options;
    // Colour the pictures with the machine's palette instead of grey levels.
    bool applyPalette = false;
    bool showComposite = true;

    // Hash of every control that changes the decode.
    uint64_t ControlSignature() const;
    // Decodes the last completed frame when the frame number or a control changed (frame 0: no
    // machine, the snapshot becomes invalid and the old result stays). True when it decoded.
    bool EnsureDecoded(const AmigaEmulator* emulator, uint64_t frame);
    // Decodes these registers over this memory.
    void Decode(const core::Custom& registers, const std::vector<AmigaEmulator::MemoryRegion>& regions);

    bool SnapshotValid() const { return m_valid; }
    // The region Auto decoded in place of the frame boundary; -1 when it did not fall back.
    int FallbackRegion() const { return m_fallbackRegion; }
    const BitplaneTraceRegions& Trace() const { return m_trace; }
    const core::BitplaneDecodeResult& Result() const { return m_result; }
    // The colour word ($0RGB) of a palette index (clamped to 0-31) from the snapshot.
    uint16_t PreviewColor(int index) const;
    // A plane's set-pixel colour as 0xAABBGGRR: white, or with the palette the colour whose index has
    // only this plane's bit (planes 1-5).
    uint32_t PlaneColour(int plane) const;
    // One 0xAABBGGRR colour per composite index, 2^planes entries.
    std::vector<uint32_t> CompositeTable(int planes) const;
    // The composite picture as opaque RGBA, width x height of the result.
    std::vector<uint8_t> CompositeRgba() const;

    // count planar bytes from address as count x 8 bytes of 0 or 1, bit 7 first; unmapped bytes are 0.
    static void DecodeRow(uint32_t address, size_t count, uint8_t* out,
                          const std::vector<AmigaEmulator::MemoryRegion>& regions);

private:
    core::Custom m_registers{};
    bool m_valid = false;
    BitplaneTraceRegions m_trace;
    int m_fallbackRegion = -1;
    core::BitplaneDecodeResult m_result;
    int64_t m_frameKey = -1;
    uint64_t m_signatureKey = ~0ull;
};

}  // namespace vsl::ui
