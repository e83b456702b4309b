#pragma once
// The Bitplanes view's decoding: the custom registers at the frame boundary and the view's controls
// handed to the bitplane decoder, its result kept (geometry, one bitmap per plane, the composite
// colour indices, diagnostics), and the colours the plane and composite pictures take. Decodes again
// only when the emulated frame or a control changed. No ImGui and no textures here.
//
// UI thread only.

#include "core/debug/BlitProfiler.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/BitplaneDecoder.h"
#include "emulator/DebugRecords.h"
#include "ui/debugger/BitplaneTraceRegions.h"
#include "ui/debugger/ShownFrame.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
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

    // How the tiles are shown: scaled to the pane, or at zoom (0.25-8); "1:1 pixels" leaves out the
    // pixel-aspect correction that shows every resolution in low-resolution proportions.
    bool fitToWindow = true;
    float zoom = 1.0f;
    bool lockAspect = false;
    bool showInspector = true;

    // The settings as the preferences keep them, each clamped to its range on the way in.
    using Preferences = core::UserPreferences::Preferences::BitplanePrefs;
    void ApplyPreferences(const Preferences& prefs);
    Preferences CurrentPreferences() const;
    // A width typed in: the largest multiple of 16 not above it, within 16-2048.
    static int ManualWidth(int typed);

    // The grid of tiles of base size baseW x baseH in a pane: the column count and scale that give the
    // largest tiles (never below 0.05); textLine is each tile's header height.
    struct Grid {
        int columns = 1;
        float scale = 0.05f;
    };
    static Grid FitGrid(int tiles, float baseW, float baseH, float paneW, float paneH, float spacingX, float spacingY,
                        float textLine);
    // Where a blit's destination lies in the decoded planes: the first plane holding its first
    // destination address (descending blits counted back from the pointer), and the rectangle in
    // fractions of the tile. Nothing for a blit without a destination or outside every plane.
    struct BlitBox {
        int plane = 0;  // 0-based
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    static std::optional<BlitBox> BlitOutline(const core::BlitRecord& blit, const core::BitplaneDecodeResult& result);
    // The byte and bit of a plane's pixel (x, y) of a tile textureWidth wide, as the decode lays it out.
    static uint32_t PixelAddress(const core::BitplaneDecodeResult& result, int plane, int x, int y, int textureWidth);

    // Hash of every control that changes the decode.
    uint64_t ControlSignature() const;
    // Decodes the last completed frame when the frame number or a control changed (frame 0: no
    // machine, the snapshot becomes invalid and the old result stays). True when it decoded.
    // now: the caller's clock in seconds. A running machine's new frames are taken at most every
    // kRefreshSeconds of it, the newest when the time comes: nobody reads the planes faster, and a
    // frame of a moving picture costs its decode. A changed control is decoded at once; a negative
    // now takes every frame.
    bool EnsureDecoded(const AmigaEmulator* emulator, uint64_t frame, double now = -1.0);
    static constexpr double kRefreshSeconds = ShownFrame::kRefreshSeconds;
    // Moves whenever the pixels of a picture change: plane 0-7, or 8 the composite's colour indices.
    // A frame whose plane bytes are the last decode's keeps its pixels and their generation.
    uint64_t PixelGeneration(int picture) const
    {
        return m_generations[static_cast<size_t>(std::clamp(picture, 0, 8))];
    }
    // The rows of a picture (as PixelGeneration numbers them) whose pixels the last decode changed:
    // [first, end), every row when the geometry changed, none when the pixels stayed. A picture made
    // at the generation before is that picture again once these rows are made again.
    struct RowSpan {
        int first = 0, end = 0;
    };
    RowSpan ChangedRows(int picture) const { return m_changedRows[static_cast<size_t>(std::clamp(picture, 0, 8))]; }
    // The registers the decode read (the frame boundary's, or the trace region's Auto fell back to).
    const core::Custom& Registers() const { return m_registers; }
    // Decodes these registers over this memory.
    void Decode(const core::Custom& registers, const std::vector<AmigaEmulator::MemoryRegion>& regions);

    bool SnapshotValid() const { return m_valid; }
    // The region Auto decoded in place of the frame boundary; -1 when it did not fall back.
    int FallbackRegion() const { return m_fallbackRegion; }
    const BitplaneTraceRegions& Trace() const { return m_trace; }
    const core::BitplaneDecodeResult& Result() const { return m_result; }
    // The colour word ($0RGB) of a palette index (clamped to 0-31) from the snapshot.
    uint16_t PreviewColor(int index) const;
    // How many colour registers the machine has: 256 of 24 bits on the AGA chips, else the 32 words.
    int PaletteEntries() const { return m_palette24Count > 0 ? m_palette24Count : 32; }
    // A palette index's colour as 0x00RRGGBB (clamped to the entries): the 24-bit register where the
    // machine has them, else the word's.
    uint32_t PreviewRgb(int index) const;
    // The AGA chips' colours as the snapshot was taken (entries as counted, the rest unused).
    void SetPalette24(const std::array<uint32_t, 256>& colours, int count)
    {
        m_palette24 = colours;
        m_palette24Count = std::clamp(count, 0, 256);
    }
    // A plane's set-pixel colour as 0xAABBGGRR: white, or with the palette the colour whose index has
    // only this plane's bit (planes 1-5).
    uint32_t PlaneColour(int plane) const;
    // One 0xAABBGGRR colour per composite index, 2^planes entries.
    std::vector<uint32_t> CompositeTable(int planes) const;
    // The composite picture as opaque RGBA, width x height of the result.
    std::vector<uint8_t> CompositeRgba() const;
    // Rows [first, end) of it into out (4 x width bytes a row), in these colours (CompositeTable's).
    void CompositeRows(const std::vector<uint32_t>& table, int first, int end, uint8_t* out) const;

    // count planar bytes from address as count x 8 bytes of 0 or 1, bit 7 first; unmapped bytes are 0.
    static void DecodeRow(uint32_t address, size_t count, uint8_t* out,
                          const std::vector<AmigaEmulator::MemoryRegion>& regions);

private:
    core::Custom m_registers{};
    std::array<uint32_t, 256> m_palette24{};
    int m_palette24Count = 0;
    bool m_valid = false;
    BitplaneTraceRegions m_trace;
    int m_fallbackRegion = -1;
    core::BitplaneDecodeResult m_result;
    int64_t m_frameKey = -1;
    uint64_t m_signatureKey = ~0ull;
    double m_decodedAt = 0.0;
    std::array<uint64_t, 9> m_generations{};
    std::array<RowSpan, 9> m_changedRows{};
};

}  // namespace vsl::ui
