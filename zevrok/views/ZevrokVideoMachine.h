#pragma once
// What a composed tracker frame shows of the machine: the floppy transfers with a fading heat map of
// the cylinders, the last 512 samples of each of Paula's voices with their level meters, the bus slot
// map as texels with counts by kind, and the palette of every line. Some of it carries over from frame
// to frame (the transfer log, the heat, the voices, the palette the frame started with), so a video
// also shows what happened just before.
//
// This object only turns records into state; the composer reads them from the emulator, hands them
// over once a composed frame and uploads the texels. UI thread only.

#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace vsl::ui {

class ZevrokVideoMachine {
public:
    static constexpr int kDrives = 4;
    static constexpr int kCylinders = 80;
    static constexpr size_t kMaxTransfers = 64;
    static constexpr int kVoiceSamples = 512;
    static constexpr int kDmaKinds = 10;
    static constexpr int kMaxDmaWidth = 228;
    static constexpr int kPaletteLines = 320;
    static constexpr float kHeatFade = 0.955f;

    struct Cell {
        float heat = 0;
        bool write = false;  // the last transfer on the cell wrote
    };
    struct Transfer {
        uint64_t frame = 0;
        int32_t drive = 0, cylinder = 0, side = 0;
        bool write = false, copper = false, aborted = false;
        int32_t words = 0, sync = 0;
        uint32_t address = 0;
    };
    struct Voice {
        std::array<float, kVoiceSamples> samples{};
        int32_t position = 0;
        uint16_t period = 0, volume = 0;
        bool on = false;
        float level = 0;
    };
    // Where the Amiga's display lies in the source picture, from the core's display geometry.
    struct ScreenMap {
        float scaleX = 1, scaleY = 1;  // source pixels a low-resolution pixel, source rows a line
        int32_t left = 0, top = 0;     // in low-resolution pixels and lines
        float width = 0, height = 0;
        bool valid = false;
    };

    static ScreenMap MapScreen(const AmigaEmulator::DisplayGeometry& geometry, int width, int height);
    // The RGBA colour (red in the lowest byte) a bus slot of that kind is drawn in.
    static uint32_t DmaKindColour(int kind);
    static const char* DmaKindName(int kind);

    // The disk transfers the emulator logged for the last frame; frame: the emulator's frame number;
    // sync: the sync word in effect (DSKSYNC).
    void TakeDiskEvents(const std::vector<AmigaEmulator::DiskDmaEvent>& events, uint64_t frame, uint16_t sync = 0);
    // One channel's audio trace of the frame (records in the trace's 16-byte form; null or 0: none).
    void TakeAudio(int channel, const uint8_t* records, int count);
    // The frame's bus slot grid; false (texels and counts as they were) when there is none.
    bool TakeDmaSlots(const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine, int lines);
    // The palette of every line from the registers now and the frame's register writes.
    void TakePalette(const core::Custom& registers, const AmigaEmulator::RegWriteEvent* writes, int count,
                     const ScreenMap& map);

    const Cell& HeatAt(int drive, int side, int cylinder) const { return m_heat[Index(drive, side, cylinder)]; }
    int LastSide(int drive) const { return m_lastSide[static_cast<size_t>(drive)]; }
    const std::deque<Transfer>& Transfers() const { return m_transfers; }
    const Voice& VoiceAt(int channel) const { return m_voices[static_cast<size_t>(channel)]; }
    // The samples of a voice, oldest first.
    std::vector<float> VoiceSamples(int channel) const;
    const std::vector<uint32_t>& DmaTexels() const { return m_dmaTexels; }
    int DmaWidth() const { return m_dmaWidth; }
    int DmaHeight() const { return m_dmaHeight; }
    const std::array<int32_t, kDmaKinds>& DmaCounts() const { return m_dmaCounts; }
    bool PaletteValid() const { return m_paletteValid; }
    void SetPaletteInvalid() { m_paletteValid = false; }
    const std::vector<std::array<uint16_t, 32>>& LinePalettes() const { return m_linePalettes; }
    const std::vector<uint32_t>& PaletteTexels() const { return m_paletteTexels; }
    // The colour clock the palettes of the last TakePalette were sampled at.
    int PaletteClock() const { return m_paletteClock; }

private:
    static size_t Index(int drive, int side, int cylinder)
    {
        return (static_cast<size_t>(drive) * 2 + static_cast<size_t>(side)) * kCylinders +
               static_cast<size_t>(cylinder);
    }

    std::array<Cell, kDrives * 2 * kCylinders> m_heat{};
    std::array<int32_t, kDrives> m_lastSide{};
    std::deque<Transfer> m_transfers;
    uint32_t m_nextSequence = 0;
    bool m_primed = false;
    std::array<Voice, 4> m_voices{};
    std::vector<uint32_t> m_dmaTexels;
    int m_dmaWidth = 0, m_dmaHeight = 0;
    std::array<int32_t, kDmaKinds> m_dmaCounts{};
    bool m_paletteValid = false;
    std::array<uint16_t, 32> m_startPalette{};
    bool m_haveStartPalette = false;
    std::vector<std::array<uint16_t, 32>> m_linePalettes;
    std::vector<uint32_t> m_paletteTexels;
    int m_paletteClock = 0;
};

}  // namespace vsl::ui
