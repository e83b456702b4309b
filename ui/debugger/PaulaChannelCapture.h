#pragma once
// What Paula's four voices played, from the emulator's audio trace (one 16-byte record per change of
// a voice's output): each voice's levels of the last frame in order (sample x volume / 64, scaled to
// -1..1) with their peak and root mean square, whether its DMA ran, and a ring of the last 4096 levels
// that the Audio window's scopes scroll through. A frame without records pushes a short stretch of
// silence, so a scope keeps moving while a voice is quiet. The level meter's hold falls slowly from
// the loudest recent frame. No ImGui.
//
// UI thread only.

#include "emulator/AmigaEmulator.h"
#include "emulator/DebugRecords.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::ui {

class PaulaChannelCapture {
public:
    static constexpr size_t kRecordSize = 16;
    static constexpr int kRingSize = 4096;
    // Levels pushed for a frame in which a voice left no record.
    static constexpr int kSilentFrameSamples = 128;
    // Each frame the meter's hold keeps this share of itself (unless the new peak is higher).
    static constexpr float kPeakHoldFall = 0.985f;

    struct Record {
        int8_t sample = 0;
        uint8_t channel = 0, volume = 0, flags = 0;
        uint16_t period = 0;
        uint32_t location = 0, cycle = 0;
    };
    struct Voice {
        std::vector<float> levels;  // the last frame's
        float peak = 0.0f, rms = 0.0f;
        float peakHold = 0.0f;
        bool dmaOn = false;
        uint16_t period = 0, volume = 0;  // as the last record had them
        std::array<float, kRingSize> ring{};
        int head = 0;    // the next slot written
        int filled = 0;  // slots holding levels
    };

    // One record from its 16 little-endian bytes.
    static Record ReadRecord(const uint8_t* bytes);
    // Pushes one frame: each channel's records (count records of kRecordSize bytes; null: none). A
    // voice without records takes its DMA state, period and volume from the frame's registers when
    // they are given (its output did not change, or the core keeps no trace); without them its DMA
    // counts as off and the rest stays as it was.
    void Take(const std::array<const uint8_t*, 4>& records, const std::array<int, 4>& counts,
              const core::Custom* registers = nullptr);
    // The emulator's trace of the last frame.
    void Take(const AmigaEmulator& emulator, const core::Custom* registers = nullptr);
    // Every voice back to silence, the rings empty.
    void Clear();
    // The newest min(count, filled) levels of a voice, oldest first.
    std::vector<float> Newest(int voice, int count) const;

    const std::array<Voice, 4>& Voices() const { return m_voices; }

private:
    void Push(Voice& voice, float level);

    std::array<Voice, 4> m_voices;
};

}  // namespace vsl::ui
