#include "zevrok/views/ZevrokVideoMachine.h"

#include "core/debug/CopperRasterMap.h"
#include "core/debug/RegWriteProfiler.h"
#include "ui/debugger/PaulaChannelCapture.h"

#include <algorithm>
#include <cmath>

namespace vsl::ui {

namespace {

constexpr uint32_t VideoMachineRgba(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16) | (0xFFu << 24);
}

struct VideoMachineKind {
    const char* name;
    uint32_t colour;
};

// Index 0 stands for every kind the core does not name (an idle slot).
constexpr std::array<VideoMachineKind, ZevrokVideoMachine::kDmaKinds> kVideoMachineKinds = {{
    {"Idle", VideoMachineRgba(40, 40, 40)},
    {"Refresh", VideoMachineRgba(80, 80, 80)},
    {"CPU", VideoMachineRgba(80, 140, 220)},
    {"Copper", VideoMachineRgba(255, 128, 0)},
    {"Audio", VideoMachineRgba(220, 200, 60)},
    {"Blitter", VideoMachineRgba(200, 50, 50)},
    {"Bitplane", VideoMachineRgba(80, 200, 80)},
    {"Sprite", VideoMachineRgba(80, 200, 200)},
    {"Disk", VideoMachineRgba(160, 80, 200)},
    {"Conflict", VideoMachineRgba(100, 100, 100)},
}};

// The frame height the slot map falls back to when no line used the bus.
constexpr int kVideoMachineFallbackLines = 313;
// Zeros a silent voice's ring takes each frame, so that it scrolls on as a played one does.
constexpr int kVideoMachineSilentSamples = 128;
constexpr float kVideoMachineLevelFall = 0.9f;
constexpr size_t kColour00 = 0x180 / 2;

}  // namespace

ZevrokVideoMachine::ScreenMap ZevrokVideoMachine::MapScreen(const AmigaEmulator::DisplayGeometry& g, int width,
                                                            int height)
{
    ScreenMap map;
    map.scaleX = g.fullWidth <= 400 ? 1.0f : g.fullWidth <= 800 ? 2.0f : 4.0f;
    map.scaleY = g.fullHeight <= 300 ? 1.0f : 2.0f;
    map.left = static_cast<int32_t>(static_cast<float>(g.cropX + g.visibleLeftBorder) / map.scaleX);
    map.top = g.yAdjust + static_cast<int32_t>(static_cast<float>(g.cropY) / map.scaleY);
    map.width = static_cast<float>(width) / map.scaleX;
    map.height = static_cast<float>(height) / map.scaleY;
    map.valid = true;
    return map;
}

uint32_t ZevrokVideoMachine::DmaKindColour(int kind)
{
    return kVideoMachineKinds[kind >= 1 && kind < kDmaKinds ? static_cast<size_t>(kind) : 0].colour;
}

const char* ZevrokVideoMachine::DmaKindName(int kind)
{
    return kVideoMachineKinds[kind >= 1 && kind < kDmaKinds ? static_cast<size_t>(kind) : 0].name;
}

void ZevrokVideoMachine::TakeDiskEvents(const std::vector<AmigaEmulator::DiskDmaEvent>& events, uint64_t frame,
                                        uint16_t sync)
{
    for (Cell& cell : m_heat) cell.heat *= kHeatFade;
    if (events.empty()) {
        if (m_primed) m_nextSequence = 0;
        m_primed = true;
        return;
    }
    uint32_t top = 0;
    for (const auto& e : events) top = std::max(top, e.sequence + 1);
    // Transfers from before the film started are never shown.
    if (!m_primed) {
        m_primed = true;
        m_nextSequence = top;
        return;
    }
    // The emulator's log started again: everything it holds is new.
    if (top < m_nextSequence) m_nextSequence = 0;
    std::vector<const AmigaEmulator::DiskDmaEvent*> fresh;
    for (const auto& e : events)
        if (e.sequence >= m_nextSequence) fresh.push_back(&e);
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const auto* a, const auto* b) { return a->sequence < b->sequence; });
    for (const auto* e : fresh) {
        const bool write = e->direction == 3;
        const int side = e->side & 1;
        if (e->drive < kDrives) {
            Cell& cell = m_heat[Index(e->drive, side, std::min<int>(e->cylinder, kCylinders - 1))];
            cell.heat = 1.0f;
            cell.write = write;
            m_lastSide[e->drive] = side;
        }
        Transfer t;
        t.frame = frame;
        t.drive = e->drive;
        t.cylinder = e->cylinder;
        t.side = side;
        t.write = write;
        t.copper = e->byCopper;
        t.aborted = e->aborted;
        t.words = e->words;
        t.sync = sync;
        t.address = e->startPointer;
        m_transfers.push_back(t);
    }
    while (m_transfers.size() > kMaxTransfers) m_transfers.pop_front();
    m_nextSequence = top;
}

void ZevrokVideoMachine::TakeAudio(int channel, const uint8_t* records, int count)
{
    if (channel < 0 || channel > 3) return;
    Voice& v = m_voices[static_cast<size_t>(channel)];
    const auto push = [&v](float value) {
        v.samples[static_cast<size_t>(v.position)] = value;
        v.position = (v.position + 1) % kVoiceSamples;
    };
    if (!records || count < 1) {
        for (int i = 0; i < kVideoMachineSilentSamples; ++i) push(0.0f);
        v.on = false;
        v.level *= kVideoMachineLevelFall;
        return;
    }
    float peak = 0;
    PaulaChannelCapture::Record last;
    for (int i = 0; i < count; ++i) {
        last = PaulaChannelCapture::ReadRecord(records + static_cast<size_t>(i) * PaulaChannelCapture::kRecordSize);
        const float gain = last.volume > 64 ? 1.0f : static_cast<float>(last.volume) / 64.0f;
        const float value = std::clamp(static_cast<float>(last.sample) / 128.0f * gain, -1.0f, 1.0f);
        push(value);
        peak = std::max(peak, std::fabs(value));
    }
    v.volume = std::min<uint16_t>(last.volume, 64);
    v.period = last.period;
    v.on = (last.flags & 1) != 0;
    v.level = std::max(v.level * kVideoMachineLevelFall, peak);
}

std::vector<float> ZevrokVideoMachine::VoiceSamples(int channel) const
{
    const Voice& v = m_voices[static_cast<size_t>(channel)];
    std::vector<float> out(static_cast<size_t>(kVoiceSamples));
    for (int i = 0; i < kVoiceSamples; ++i)
        out[static_cast<size_t>(i)] = v.samples[static_cast<size_t>((v.position + i) % kVoiceSamples)];
    return out;
}

bool ZevrokVideoMachine::TakeDmaSlots(const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine,
                                      int lines)
{
    if (slots.empty() || slotsPerLine <= 0 || lines <= 0 ||
        slots.size() < static_cast<size_t>(slotsPerLine) * static_cast<size_t>(lines))
        return false;
    const int height = std::min(
        core::copraster::DeriveFrameHeight(slots.data(), slotsPerLine, lines, kVideoMachineFallbackLines), lines);
    const int width = std::min(slotsPerLine, kMaxDmaWidth);
    m_dmaCounts.fill(0);
    m_dmaTexels.assign(static_cast<size_t>(width) * static_cast<size_t>(std::max(height, 0)), 0);
    for (int line = 0; line < height; ++line) {
        for (int slot = 0; slot < width; ++slot) {
            const int kind = slots[static_cast<size_t>(line) * static_cast<size_t>(slotsPerLine) + slot].channel;
            const int index = kind >= 1 && kind < kDmaKinds ? kind : 0;
            ++m_dmaCounts[static_cast<size_t>(index)];
            m_dmaTexels[static_cast<size_t>(line) * static_cast<size_t>(width) + slot] = DmaKindColour(index);
        }
    }
    m_dmaWidth = width;
    m_dmaHeight = std::max(height, 0);
    return true;
}

void ZevrokVideoMachine::TakePalette(const core::Custom& registers, const AmigaEmulator::RegWriteEvent* writes,
                                     int count, const ScreenMap& map)
{
    m_paletteValid = true;
    std::array<uint16_t, 32> current{};
    for (size_t i = 0; i < current.size(); ++i) current[i] = registers.regs[kColour00 + i] & 0x0FFF;
    const std::array<uint16_t, 32> start = m_haveStartPalette ? m_startPalette : current;
    // Sample each line at the picture's horizontal centre, in colour clocks.
    int clock = 113;
    if (map.valid) {
        const int centre = static_cast<int>(std::trunc(static_cast<float>(map.left) + map.width / 2));
        clock = std::clamp(centre / 2 + 4, 0, 226);
    }
    m_paletteClock = clock;
    core::PaletteByLine(start, writes, std::max(count, 0), clock, kPaletteLines, m_linePalettes);
    m_startPalette = current;
    m_haveStartPalette = true;
    m_paletteTexels.assign(static_cast<size_t>(32 * kPaletteLines), 0);
    for (size_t line = 0; line < m_linePalettes.size() && line < static_cast<size_t>(kPaletteLines); ++line) {
        for (size_t i = 0; i < 32; ++i) {
            const uint16_t c = m_linePalettes[line][i];
            m_paletteTexels[line * 32 + i] =
                VideoMachineRgba(((c >> 8) & 15u) * 17u, ((c >> 4) & 15u) * 17u, (c & 15u) * 17u);
        }
    }
}

}  // namespace vsl::ui
