/*
 * Turns a frame's bus slots into per-channel counts and keeps a rolling history of them. Both
 * Count overloads clear the old counts, tally the slots through ChannelOfKind and end in Finish,
 * which derives the frame length and the idle rest. Follow drives this for a displayed frame: it
 * recounts first, then lets PushHistory store the result if the emulated frame number has moved.
 * The readers share those counts, so they show whatever the last Count or ClearCounts left.
 */
#include "core/debug/DmaChannelStats.h"

#include "emulator/MachineConfigDecoding.h"

#include <algorithm>

namespace vsl::core {

const char* DmaChannelStats::Label(int channel)
{
    static constexpr const char* kLabels[kChannels] = {"Copper", "Blitter", "CPU",   "Bitplane", "Sprite",
                                                       "Disk",   "Audio",   "Other", "Idle"};
    return channel >= 0 && channel < kChannels ? kLabels[channel] : "";
}

int DmaChannelStats::ChannelOfKind(uint32_t kind)
{
    switch (kind) {
    case 1:
    case 9: return kOther;
    case 2: return kCpu;
    case 3: return kCopper;
    case 4: return kAudio;
    case 5: return kBlitter;
    case 6: return kBitplane;
    case 7: return kSprite;
    case 8: return kDisk;
    default: return -1;
    }
}

void DmaChannelStats::ClearCounts()
{
    m_counts.fill(0);
    m_totalSlots = 0;
}

void DmaChannelStats::Count(const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine, int lines)
{
    ClearCounts();
    const size_t perLine = static_cast<size_t>(std::max(0, slotsPerLine));
    // Only whole lines that the record really holds are walked: 500 slots at 228 a line give 2
    // rows, and the 44 left over are ignored. The zero test comes first because it guards the
    // division.
    const size_t rows = perLine == 0 || lines <= 0 ? 0 : std::min(static_cast<size_t>(lines), slots.size() / perLine);
    int lastLine = -1;
    uint64_t counted = 0;
    for (size_t line = 0; line < rows; ++line) {
        const AmigaEmulator::DmaSlotRecord* row = slots.data() + line * perLine;
        for (size_t i = 0; i < perLine; ++i) {
            const int channel = ChannelOfKind(row[i].channel);
            if (channel < 0) continue;
            ++m_counts[static_cast<size_t>(channel)];
            ++counted;
            lastLine = static_cast<int>(line);
        }
    }
    Finish(lastLine, counted);
}

void DmaChannelStats::Count(const FrameActivity& activity)
{
    ClearCounts();
    // Leaves the total at 0, so Utilisation reports 0; a harvested frame in which nothing was
    // counted goes through Finish instead and gets a full idle frame.
    if (!activity.HasDma()) return;
    int lastLine = -1;
    uint64_t counted = 0;
    const int lines = std::min(activity.DmaLines(), FrameActivity::kLines);
    for (int line = 0; line < lines; ++line) {
        const auto& kinds = activity.LineDma()[static_cast<size_t>(line)];
        // Starts at 1 because kind 0 is a free slot, which Finish accounts for as idle.
        for (int kind = 1; kind < FrameActivity::kSlotKinds; ++kind) {
            const uint32_t slots = kinds[static_cast<size_t>(kind)];
            const int channel = ChannelOfKind(static_cast<uint32_t>(kind));
            if (slots == 0 || channel < 0) continue;
            m_counts[static_cast<size_t>(channel)] += slots;
            counted += slots;
            lastLine = line;
        }
    }
    Finish(lastLine, counted);
}

void DmaChannelStats::Finish(int lastLine, uint64_t counted)
{
    m_totalSlots = lastLine < 0 ? kFrameSlots : static_cast<uint32_t>(lastLine + 1) * kSlotsPerLine;
    // The comparison keeps the unsigned subtraction from wrapping to a huge idle count when more
    // slots were counted than the total holds.
    m_counts[kIdle] = counted > m_totalSlots ? 0 : m_totalSlots - static_cast<uint32_t>(counted);
}

void DmaChannelStats::PushHistory()
{
    for (int c = 0; c < kChannels; ++c) {
        const float value = static_cast<float>(m_counts[static_cast<size_t>(c)]);
        m_history[static_cast<size_t>(c)][static_cast<size_t>(m_write)] = value;
        float& peak = m_peaks[static_cast<size_t>(c)];
        // A higher value takes over at once, a lower one lets the peak sink by 0.3 % a push: a
        // peak of 1000 followed by a sample of 0 becomes 997.
        peak = std::max(value, peak * kPeakDecay);
    }
    m_write = (m_write + 1) % kHistory;
}

void DmaChannelStats::Follow(const FrameActivity& activity, const AmigaEmulator& emulator, bool running)
{
    // The activity's rows are a few hundred numbers: counted again every time, they never lag the
    // harvest.
    if (running)
        Count(activity);
    else
        ClearCounts();
    m_fetchBits = 0;
    if (running) {
        const MachineConfig config = emulator.GetMachineConfig();
        const bool hasFmode = config.valid && (config.chipset & 4);
        uint16_t fmode = 0;
        // A failed read counts as FMODE 0, which FetchBitsOf turns into 16 bits.
        if (hasFmode && !emulator.ReadCustomRegisterWord(0x1FC, fmode)) fmode = 0;
        m_fetchBits = FetchBitsOf(hasFmode, fmode);
    }
    const uint64_t frame = emulator.GetTotalFrames();
    // Several calls within one emulated frame push a single sample. The field starts at the
    // largest 64-bit value, so the first call pushes even at frame 0.
    if (frame != m_lastFrameSeen) {
        PushHistory();
        m_lastFrameSeen = frame;
    }
}

int DmaChannelStats::FetchBitsOf(bool hasFmode, uint16_t fmode)
{
    if (!hasFmode) return 16;
    const int bits = fmode & 3;
    // Either bit alone doubles the width and both together quadruple it: 0 gives 16, 1 or 2 gives
    // 32, 3 gives 64.
    return bits == 3 ? 64 : bits ? 32 : 16;
}

uint32_t DmaChannelStats::UsedSlots() const
{
    const uint32_t idle = m_counts[kIdle];
    return m_totalSlots > idle ? m_totalSlots - idle : 0;
}

double DmaChannelStats::Utilisation() const
{
    return m_totalSlots == 0 ? 0.0 : double(UsedSlots()) * 100.0 / double(m_totalSlots);
}

float DmaChannelStats::Sample(int channel, int j) const
{
    if (channel < 0 || channel >= kChannels || j < 0 || j >= kHistory) return 0.0f;
    // m_write is the next place to overwrite and so holds the oldest sample. With m_write at 10, j
    // = 0 reads place 10 and j = 255 reads 265 % 256 = 9, the newest.
    return m_history[static_cast<size_t>(channel)][static_cast<size_t>((m_write + j) % kHistory)];
}

float DmaChannelStats::GraphTop() const
{
    // Starting from 1 keeps the scale above zero while the history is still empty.
    float top = 1.0f;
    for (int c = 0; c < kChannels; ++c) {
        for (float v : m_history[static_cast<size_t>(c)]) top = std::max(top, v);
        top = std::max(top, m_peaks[static_cast<size_t>(c)]);
    }
    return top * 1.1f;
}

}  // namespace vsl::core
