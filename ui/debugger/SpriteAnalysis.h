#pragma once
// What the eight hardware sprites showed in the last completed frame: each channel as its registers
// leave it, and every re-use of a channel during the frame (multiplexing) as one instance with its own
// position, height, data pointer and colours, found by walking the sprite lists in chip memory from
// each write to a sprite pointer. Colours come from the moment a channel was armed, or from replaying
// the copper's colour MOVEs up to the line an instance starts on. The Sprites window and the sprite
// overlay draw what this keeps. No ImGui and no textures here.
//
// UI thread only.

#include "emulator/AmigaEmulator.h"
#include "emulator/DebugRecords.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::ui {

class SpriteAnalysis {
public:
    static constexpr int kChannels = 8;
    static constexpr int kMaxPointerEvents = 256;
    static constexpr int kMaxCopperEvents = 16384;
    static constexpr int kMaxInstancesPerWalk = 64;
    static constexpr int kMaxPreviewLines = 512;
    // One colour per channel for labels, the line histogram and the overlay boxes (0xAABBGGRR).
    static const std::array<uint32_t, kChannels> kSpriteColors;

    using Palette = std::array<uint32_t, 16>;
    struct SpriteInstance {
        int sprite = 0;
        int armLine = 0;  // the line of the pointer write that armed it; 0 from the register walk
        uint32_t pointer = 0;
        int vstart = 0, vstop = 0, hstart = 0;
        bool hasPalette = false;
        Palette palette{};
    };
    struct SpriteState {
        int index = 0;
        uint32_t pointer = 0;
        uint16_t pos = 0, ctl = 0;
        int vstart = 0, vstop = 0, hstart = 0, height = 0;
        bool attached = false;    // odd channel: ATTACH set
        bool evenOfPair = false;  // even channel whose odd partner is attached
        bool active = false;
        int colorBase = 16, colorCount = 3;
        Palette palette{};
        std::vector<SpriteInstance> instances;
    };
    struct TraceRow {
        int sprite = 0;
        int instance = 0;
    };

    // The control words' fields.
    static int VStart(uint16_t pos, uint16_t ctl) { return ((ctl & 4) << 6) | (pos >> 8); }
    static int VStop(uint16_t ctl) { return ((ctl & 2) << 7) | (ctl >> 8); }
    static int HStart(uint16_t pos, uint16_t ctl) { return ((pos & 0xFF) << 1) | (ctl & 1); }
    // The control words that put an instance where it is (attached: the ATTACH bit of an odd channel).
    static uint16_t PosWord(const SpriteInstance& instance);
    static uint16_t CtlWord(const SpriteInstance& instance, bool attached);
    // A 12-bit colour word as 0xAABBGGRR, opaque.
    static uint32_t PackColor(uint16_t rgb);

    // Rebuilds everything from one frame: the end-of-frame register snapshot, the frame's sprite
    // pointer writes and executed copper instructions, and the memory to read the lists from.
    void Decode(const core::Custom& custom, const std::vector<AmigaEmulator::SprptEvent>& pointerWrites,
                const std::vector<AmigaEmulator::CopperExecEvent>& copper,
                const std::vector<AmigaEmulator::MemoryRegion>& regions);
    // Takes the last completed frame from the emulator once per new frame number (0: no machine,
    // which empties the instances); false when that frame was already taken.
    bool EnsureDecoded(const AmigaEmulator* emulator, uint64_t frame);
    // No decoded frame: the next EnsureDecoded decodes whatever the frame number.
    void Clear();

    // The colour indices of a channel's or an instance's preview, 16 a row, one row per line; empty
    // when it has no preview (attached odd channel, height not 1-512, pointer 0).
    std::vector<uint8_t> ChannelPreview(int channel, const std::vector<AmigaEmulator::MemoryRegion>& regions) const;
    std::vector<uint8_t> InstancePreview(int channel, int instance,
                                         const std::vector<AmigaEmulator::MemoryRegion>& regions) const;
    // A preview's indices as opaque RGBA, 16 pixels a row: index 0 a dark checkerboard, the others
    // from the palette.
    static std::vector<uint8_t> PreviewRgba(const std::vector<uint8_t>& indices, const Palette& palette);
    // Which lines each channel occupied: 80 x 320 opaque RGBA, channel n in columns 10n..10n+8.
    std::vector<uint8_t> LineHistogram() const;

    static bool ReadChipWord(uint32_t address, uint16_t& out, const std::vector<AmigaEmulator::MemoryRegion>& regions);

    const std::array<SpriteState, kChannels>& Sprites() const { return m_sprites; }
    const std::vector<TraceRow>& TraceRows() const { return m_traceRows; }
    int MuxEventCount() const { return m_muxEventCount; }
    bool CustomValid() const { return m_customValid; }
    const core::Custom& Registers() const { return m_custom; }

private:
    void RegisterView(const std::vector<AmigaEmulator::MemoryRegion>& regions);
    void BuildInstances(const std::vector<AmigaEmulator::SprptEvent>& events,
                        const std::vector<AmigaEmulator::MemoryRegion>& regions);
    void WalkRegisters(const std::vector<AmigaEmulator::MemoryRegion>& regions);
    void AssignInstanceColorsFromCopper(const std::vector<AmigaEmulator::CopperExecEvent>& copper);
    void FillPalette(int channel, const uint16_t* colours16, Palette& palette) const;
    static std::vector<uint8_t> Preview(uint32_t pointer, int height, bool pair, uint32_t partner,
                                        const std::vector<AmigaEmulator::MemoryRegion>& regions);

    std::array<SpriteState, kChannels> m_sprites{};
    std::vector<TraceRow> m_traceRows;
    core::Custom m_custom{};
    bool m_customValid = false;
    int m_muxEventCount = 0;
    uint64_t m_lastFrame = ~0ull;
    std::vector<AmigaEmulator::SprptEvent> m_pointerBuffer;
    std::vector<AmigaEmulator::CopperExecEvent> m_copperBuffer;
};

}  // namespace vsl::ui
