#pragma once
// What Paula's four voices played in the last frame, from the emulator's audio trace (one 16-byte
// record per change of a voice's output): each voice's levels in order (sample x volume / 64, scaled
// to -1..1), their peak and root mean square, and whether its DMA ran. The Audio window draws the
// levels as scopes. No ImGui.
//
// UI thread only.

#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::ui {

class PaulaChannelCapture {
public:
    static constexpr size_t kRecordSize = 16;
    struct Record {
        int8_t sample = 0;
        uint8_t channel = 0, volume = 0, flags = 0;
        uint16_t period = 0;
        uint32_t location = 0, cycle = 0;
    };
    struct Voice {
        std::vector<float> levels;
        float peak = 0.0f, rms = 0.0f;
        bool dmaOn = false;
    };

    // One record from its 16 little-endian bytes.
    static Record ReadRecord(const uint8_t* bytes);
    // The voices from each channel's records (count records of kRecordSize bytes; null: none).
    void Take(const std::array<const uint8_t*, 4>& records, const std::array<int, 4>& counts);
    // The emulator's trace of the last frame.
    void Take(const AmigaEmulator& emulator);

    const std::array<Voice, 4>& Voices() const { return m_voices; }

private:
    std::array<Voice, 4> m_voices;
};

}  // namespace vsl::ui
