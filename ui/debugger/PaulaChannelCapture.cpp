/*
 * Decodes each voice's trace records of one frame into levels, their peak and root mean square,
 * and a ring of recent history. The emulator overload of Take only collects the record pointers
 * and counts and passes them to the other one, which does the work. Ring and peak hold carry over
 * from frame to frame; levels, peak and rms start afresh with each Take.
 */
#include "ui/debugger/PaulaChannelCapture.h"

#include <algorithm>
#include <cmath>

namespace vsl::ui {

namespace {

constexpr uint8_t kDmaFlag = 1;

}  // namespace

PaulaChannelCapture::Record PaulaChannelCapture::ReadRecord(const uint8_t* bytes)
{
    // Built byte by byte, so neither the alignment of the trace nor the host's byte order matters:
    // 34 12 reads as 0x1234.
    const auto u16 = [bytes](size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    const auto u32 = [bytes](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    Record r;
    r.sample = static_cast<int8_t>(bytes[0]);
    r.channel = bytes[1];
    r.volume = bytes[2];
    r.flags = bytes[3];
    r.period = u16(4);
    r.location = u32(8);
    r.cycle = u32(12);
    return r;
}

void PaulaChannelCapture::Push(Voice& voice, float level)
{
    // Once the ring is full this overwrites the oldest level, while filled stays at kRingSize.
    voice.ring[static_cast<size_t>(voice.head)] = level;
    voice.head = (voice.head + 1) % kRingSize;
    voice.filled = std::min(voice.filled + 1, kRingSize);
}

void PaulaChannelCapture::Take(const std::array<const uint8_t*, 4>& records, const std::array<int, 4>& counts,
                               const core::Custom* registers)
{
    for (size_t v = 0; v < 4; ++v) {
        Voice& voice = m_voices[v];
        voice.levels.clear();
        voice.peak = voice.rms = 0.0f;
        voice.dmaOn = false;
        if (!records[v] || counts[v] <= 0) {
            for (int i = 0; i < kSilentFrameSamples; ++i) Push(voice, 0.0f);
            voice.peakHold *= kPeakHoldFall;
            if (registers) {
                const auto& r = registers->regs;
                const uint16_t dmacon = r[0x002 / 2];
                // Registers are indexed as 16-bit words, hence the halving. Voice 2 starts at
                // 0x0C0, its period is at 0x0C6 and its volume at 0x0C8.
                const size_t base = (0x0A0 + 0x10 * v) / 2;
                // A voice's DMA runs only with both the master enable (bit 9) and its own bit set.
                voice.dmaOn = (dmacon & 0x0200) != 0 && (dmacon & (1u << v)) != 0;
                voice.period = r[base + 3];
                voice.volume = std::min<uint16_t>(r[base + 4] & 0x7F, 64);
            }
            continue;
        }
        double squares = 0.0;
        for (int i = 0; i < counts[v]; ++i) {
            const Record r = ReadRecord(records[v] + static_cast<size_t>(i) * kRecordSize);
            // Sample 64 at volume 32 gives 2048 / 8192 = 0.25; sample -128 at full volume gives
            // -1.
            const float level = std::clamp(static_cast<float>(r.sample) *
                                               static_cast<float>(std::min<uint8_t>(r.volume, 64)) / (64.0f * 128.0f),
                                           -1.0f, 1.0f);
            voice.levels.push_back(level);
            Push(voice, level);
            voice.peak = std::max(voice.peak, std::fabs(level));
            squares += static_cast<double>(level) * level;
            // Overwritten by each record, so the frame's last one decides.
            voice.dmaOn = (r.flags & kDmaFlag) != 0;
            voice.period = r.period;
            voice.volume = std::min<uint8_t>(r.volume, 64);
        }
        voice.rms = static_cast<float>(std::sqrt(squares / static_cast<double>(counts[v])));
        // The old hold falls first, then a louder peak replaces it: a hold of 0.8 becomes 0.788
        // after a frame peaking at 0.5.
        voice.peakHold = std::max(voice.peakHold * kPeakHoldFall, voice.peak);
    }
}

void PaulaChannelCapture::Clear()
{
    for (Voice& voice : m_voices) voice = {};
}

std::vector<float> PaulaChannelCapture::Newest(int voice, int count) const
{
    if (voice < 0 || voice > 3 || count <= 0) return {};
    const Voice& v = m_voices[static_cast<size_t>(voice)];
    const int n = std::min(count, v.filled);
    std::vector<float> out(static_cast<size_t>(n));
    // Adding kRingSize keeps the index from going negative: with head 2 and n 4 the slots are
    // 4094, 4095, 0, 1.
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = v.ring[static_cast<size_t>((v.head - n + i + kRingSize) % kRingSize)];
    return out;
}

void PaulaChannelCapture::Take(const AmigaEmulator& emulator, const core::Custom* registers)
{
    std::array<const uint8_t*, 4> records{};
    std::array<int, 4> counts{};
    for (int v = 0; v < 4; ++v)
        records[static_cast<size_t>(v)] = emulator.GetAudioTrace(v, counts[static_cast<size_t>(v)]);
    Take(records, counts, registers);
}

}  // namespace vsl::ui
