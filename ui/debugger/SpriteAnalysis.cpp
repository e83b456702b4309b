#include "ui/debugger/SpriteAnalysis.h"

#include <algorithm>
#include <climits>
#include <map>

namespace vsl::ui {

namespace {

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

constexpr size_t kColor16 = 0x1A0 / 2;

}  // namespace

const std::array<uint32_t, SpriteAnalysis::kChannels> SpriteAnalysis::kSpriteColors = {
    Rgba(0, 255, 255, 220), Rgba(255, 128, 0, 220),   Rgba(64, 255, 64, 220), Rgba(255, 64, 255, 220),
    Rgba(255, 255, 0, 220), Rgba(128, 128, 255, 220), Rgba(255, 64, 64, 220), Rgba(64, 255, 200, 220),
};

uint32_t SpriteAnalysis::PackColor(uint16_t rgb)
{
    return Rgba(((rgb >> 8) & 15) * 17u, ((rgb >> 4) & 15) * 17u, (rgb & 15) * 17u, 255);
}

bool SpriteAnalysis::ReadChipWord(uint32_t address, uint16_t& out,
                                  const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    for (const auto& region : regions) {
        if (!region.host || address < region.base) continue;
        if (static_cast<uint64_t>(address) + 2 > static_cast<uint64_t>(region.base) + region.size) continue;
        const uint8_t* p = region.host + (address - region.base);
        out = static_cast<uint16_t>((p[0] << 8) | p[1]);
        return true;
    }
    out = 0;
    return false;
}

void SpriteAnalysis::FillPalette(int channel, const uint16_t* colours16, Palette& palette) const
{
    palette.fill(0);
    const SpriteState& state = m_sprites[static_cast<size_t>(channel)];
    if (state.attached || state.evenOfPair) {
        for (int i = 1; i < 16; ++i) palette[static_cast<size_t>(i)] = PackColor(colours16[i] & 0xFFF);
        return;
    }
    const int p = channel / 2;
    for (int i = 1; i <= 3; ++i) palette[static_cast<size_t>(i)] = PackColor(colours16[4 * p + i] & 0xFFF);
}

void SpriteAnalysis::RegisterView(const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    const auto& r = m_custom.regs;
    const bool spriteDma = (r[0x002 / 2] & 0x20) != 0;
    for (int n = 0; n < kChannels; ++n) {
        SpriteState& s = m_sprites[static_cast<size_t>(n)];
        s.index = n;
        s.pointer = (static_cast<uint32_t>(r[(0x120 + 4 * n) / 2]) << 16) | r[(0x122 + 4 * n) / 2];
        uint16_t pos = 0, ctl = 0;
        if (s.pointer != 0 && ReadChipWord(s.pointer, pos, regions) && ReadChipWord(s.pointer + 2, ctl, regions)) {
            s.pos = pos;
            s.ctl = ctl;
        } else {
            s.pos = r[(0x140 + 8 * n) / 2];
            s.ctl = r[(0x142 + 8 * n) / 2];
        }
        s.vstart = VStart(s.pos, s.ctl);
        s.vstop = VStop(s.ctl);
        s.hstart = HStart(s.pos, s.ctl);
        s.height = s.vstart < s.vstop ? s.vstop - s.vstart : 0;
        s.active = s.vstart < s.vstop && spriteDma;
        s.attached = (n & 1) && (s.ctl & 0x80);
        s.evenOfPair = false;
    }
    for (int n = 0; n < kChannels; n += 2)
        m_sprites[static_cast<size_t>(n)].evenOfPair = m_sprites[static_cast<size_t>(n + 1)].attached;
    for (int n = 0; n < kChannels; ++n) {
        SpriteState& s = m_sprites[static_cast<size_t>(n)];
        const bool fifteen = s.attached || s.evenOfPair;
        s.colorBase = fifteen ? 16 : 16 + 4 * (n / 2);
        s.colorCount = fifteen ? 15 : 3;
        FillPalette(n, &r[kColor16], s.palette);
    }
}

void SpriteAnalysis::BuildInstances(const std::vector<AmigaEmulator::SprptEvent>& events,
                                    const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    std::array<std::vector<const AmigaEmulator::SprptEvent*>, kChannels> byChannel;
    for (const auto& e : events)
        if (e.sprite < kChannels) byChannel[e.sprite].push_back(&e);
    std::array<uint32_t, kChannels> lowest{};
    for (int m = 0; m < kChannels; ++m) {
        uint32_t low = m_sprites[static_cast<size_t>(m)].pointer;
        for (const auto* e : byChannel[static_cast<size_t>(m)])
            if (e->pointer != 0 && (low == 0 || e->pointer < low)) low = e->pointer;
        lowest[static_cast<size_t>(m)] = low;
    }
    for (int n = 0; n < kChannels; ++n) {
        SpriteState& s = m_sprites[static_cast<size_t>(n)];
        s.instances.clear();
        const auto& list = byChannel[static_cast<size_t>(n)];
        for (size_t k = 0; k < list.size(); ++k) {
            const AmigaEmulator::SprptEvent& e = *list[k];
            const int nextLine = k + 1 < list.size() ? list[k + 1]->line : INT_MAX;
            uint32_t bound = 0;
            for (int m = 0; m < kChannels; ++m) {
                const uint32_t low = lowest[static_cast<size_t>(m)];
                if (m != n && low != 0 && low > e.pointer && (bound == 0 || low < bound)) bound = low;
            }
            if (e.pointer == 0) continue;
            SpriteInstance arm;
            arm.sprite = n;
            arm.armLine = e.line;
            if (std::any_of(e.colours.begin(), e.colours.end(), [](uint16_t c) { return c != 0; })) {
                arm.hasPalette = true;
                FillPalette(n, e.colours.data(), arm.palette);
            }
            uint32_t a = e.pointer;
            int prevStop = -1;
            for (int pair = 0; pair < kMaxInstancesPerWalk; ++pair) {
                if (bound != 0 && bound < a + 4) break;
                uint16_t pos = 0, ctl = 0;
                if (!ReadChipWord(a, pos, regions) || !ReadChipWord(a + 2, ctl, regions)) break;
                if (pos == 0 && ctl == 0) break;
                const int vstart = VStart(pos, ctl), vstop = VStop(ctl);
                if (vstart >= nextLine || (prevStop != -1 && vstart < prevStop)) break;
                const bool known = std::any_of(s.instances.begin(), s.instances.end(), [&](const SpriteInstance& i) {
                    return i.pointer == a && i.vstart == vstart;
                });
                if (!known) {
                    SpriteInstance instance = arm;
                    instance.pointer = a;
                    instance.vstart = vstart;
                    instance.vstop = vstop;
                    instance.hstart = HStart(pos, ctl);
                    s.instances.push_back(instance);
                }
                a += 4 + 4 * static_cast<uint32_t>(std::max(vstop - vstart, 0));
                prevStop = vstop;
                if (a == 0) break;
            }
        }
    }
}

void SpriteAnalysis::WalkRegisters(const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    for (SpriteState& s : m_sprites) {
        s.instances.clear();
        uint32_t a = s.pointer;
        int prevStop = -1;
        for (int pair = 0; pair < kMaxInstancesPerWalk && a != 0; ++pair) {
            uint16_t pos = 0, ctl = 0;
            if (!ReadChipWord(a, pos, regions) || !ReadChipWord(a + 2, ctl, regions)) break;
            if (pos == 0 && ctl == 0) break;
            SpriteInstance instance;
            instance.sprite = s.index;
            instance.pointer = a;
            instance.vstart = VStart(pos, ctl);
            instance.vstop = VStop(ctl);
            instance.hstart = HStart(pos, ctl);
            // The hardware never goes back up the screen within one list: what follows is not part of it.
            if (prevStop != -1 && instance.vstart < prevStop) break;
            s.instances.push_back(instance);
            a += 4 + 4 * static_cast<uint32_t>(std::max(instance.vstop - instance.vstart, 0));
            prevStop = instance.vstop;
        }
    }
}

void SpriteAnalysis::AssignInstanceColorsFromCopper(const std::vector<AmigaEmulator::CopperExecEvent>& copper)
{
    std::map<int, std::vector<SpriteInstance*>> groups;
    for (SpriteState& s : m_sprites)
        for (SpriteInstance& instance : s.instances) groups[instance.vstart].push_back(&instance);
    std::array<uint16_t, 16> running{};
    for (size_t i = 0; i < 16; ++i) running[i] = m_custom.regs[kColor16 + i] & 0xFFF;
    size_t next = 0;
    for (auto& [vstart, group] : groups) {
        for (; next < copper.size() && copper[next].line < vstart; ++next) {
            const auto& e = copper[next];
            const uint32_t offset = e.first & 0x1FE;
            if (!(e.first & 1) && offset >= 0x1A0 && offset <= 0x1BE) running[(offset - 0x1A0) / 2] = e.second & 0xFFF;
        }
        if (std::all_of(running.begin() + 1, running.end(), [](uint16_t c) { return c == 0; })) continue;
        for (SpriteInstance* instance : group) {
            instance->hasPalette = true;
            instance->palette[0] = 0;
            const SpriteState& s = m_sprites[static_cast<size_t>(instance->sprite)];
            if (s.attached || s.evenOfPair) {
                for (size_t i = 1; i < 16; ++i) instance->palette[i] = PackColor(running[i]);
            } else {
                const size_t p = static_cast<size_t>(instance->sprite / 2);
                for (size_t i = 1; i <= 3; ++i) instance->palette[i] = PackColor(running[4 * p + i]);
            }
        }
    }
}

void SpriteAnalysis::Decode(const core::Custom& custom, const std::vector<AmigaEmulator::SprptEvent>& pointerWrites,
                            const std::vector<AmigaEmulator::CopperExecEvent>& copper,
                            const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    m_custom = custom;
    m_customValid = true;
    RegisterView(regions);
    m_muxEventCount = static_cast<int>(std::min<size_t>(pointerWrites.size(), kMaxPointerEvents));
    if (m_muxEventCount > 0)
        BuildInstances(
            std::vector<AmigaEmulator::SprptEvent>(pointerWrites.begin(), pointerWrites.begin() + m_muxEventCount),
            regions);
    else
        WalkRegisters(regions);
    AssignInstanceColorsFromCopper(copper);
    m_traceRows.clear();
    for (const SpriteState& s : m_sprites)
        for (size_t i = 0; i < s.instances.size(); ++i) m_traceRows.push_back({s.index, static_cast<int>(i)});
    std::stable_sort(m_traceRows.begin(), m_traceRows.end(), [this](const TraceRow& a, const TraceRow& b) {
        const int va = m_sprites[static_cast<size_t>(a.sprite)].instances[static_cast<size_t>(a.instance)].vstart;
        const int vb = m_sprites[static_cast<size_t>(b.sprite)].instances[static_cast<size_t>(b.instance)].vstart;
        return va != vb ? va < vb : a.sprite < b.sprite;
    });
}

bool SpriteAnalysis::EnsureDecoded(const AmigaEmulator* emulator, uint64_t frame)
{
    if (frame == m_lastFrame) return false;
    m_lastFrame = frame;
    core::Custom custom{};
    if (!emulator || frame == 0 || !emulator->GetCustomRegisters(custom)) {
        m_customValid = false;
        for (SpriteState& s : m_sprites) {
            s.instances.clear();
            s.active = s.attached = s.evenOfPair = false;
            s.pointer = 0;
            s.vstart = s.vstop = s.hstart = s.height = 0;
        }
        m_traceRows.clear();
        return true;
    }
    m_pointerBuffer.resize(kMaxPointerEvents);
    const int pointers =
        std::clamp(emulator->GetSprptEvents(m_pointerBuffer.data(), kMaxPointerEvents), 0, kMaxPointerEvents);
    m_copperBuffer.resize(kMaxCopperEvents);
    const int copper =
        std::clamp(emulator->GetCopperExecEvents(m_copperBuffer.data(), kMaxCopperEvents), 0, kMaxCopperEvents);
    Decode(custom, std::vector<AmigaEmulator::SprptEvent>(m_pointerBuffer.begin(), m_pointerBuffer.begin() + pointers),
           std::vector<AmigaEmulator::CopperExecEvent>(m_copperBuffer.begin(), m_copperBuffer.begin() + copper),
           emulator->GetMemoryRegions());
    return true;
}

void SpriteAnalysis::Clear()
{
    for (SpriteState& s : m_sprites) {
        s.instances.clear();
        s.active = false;
        s.pointer = 0;
        s.height = 0;
    }
    m_traceRows.clear();
    m_customValid = false;
    m_lastFrame = ~0ull;
}

std::vector<uint8_t> SpriteAnalysis::Preview(uint32_t pointer, int height, bool pair, uint32_t partner,
                                             const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    std::vector<uint8_t> indices;
    if (pointer == 0 || height < 1 || height > kMaxPreviewLines) return indices;
    indices.resize(static_cast<size_t>(16 * height));
    for (int y = 0; y < height; ++y) {
        uint16_t a = 0, b = 0, c = 0, d = 0;
        ReadChipWord(pointer + 4 + 4 * static_cast<uint32_t>(y), a, regions);
        ReadChipWord(pointer + 6 + 4 * static_cast<uint32_t>(y), b, regions);
        if (pair && partner != 0) {
            ReadChipWord(partner + 4 + 4 * static_cast<uint32_t>(y), c, regions);
            ReadChipWord(partner + 6 + 4 * static_cast<uint32_t>(y), d, regions);
        }
        for (int x = 0; x < 16; ++x) {
            const int bit = 15 - x;
            indices[static_cast<size_t>(16 * y + x)] = static_cast<uint8_t>(
                ((a >> bit) & 1) | (((b >> bit) & 1) << 1) | (((c >> bit) & 1) << 2) | (((d >> bit) & 1) << 3));
        }
    }
    return indices;
}

std::vector<uint8_t> SpriteAnalysis::ChannelPreview(int channel,
                                                    const std::vector<AmigaEmulator::MemoryRegion>& regions) const
{
    if (channel < 0 || channel >= kChannels) return {};
    const SpriteState& s = m_sprites[static_cast<size_t>(channel)];
    if (s.attached) return {};
    const uint32_t partner = s.evenOfPair ? m_sprites[static_cast<size_t>(channel + 1)].pointer : 0;
    return Preview(s.pointer, s.height, s.evenOfPair, partner, regions);
}

std::vector<uint8_t> SpriteAnalysis::InstancePreview(int channel, int instance,
                                                     const std::vector<AmigaEmulator::MemoryRegion>& regions) const
{
    if (channel < 0 || channel >= kChannels) return {};
    const SpriteState& s = m_sprites[static_cast<size_t>(channel)];
    if (s.attached || instance < 0 || instance >= static_cast<int>(s.instances.size())) return {};
    const SpriteInstance& i = s.instances[static_cast<size_t>(instance)];
    uint32_t partner = 0;
    if (s.evenOfPair) {
        const SpriteState& odd = m_sprites[static_cast<size_t>(channel + 1)];
        partner = odd.pointer;
        if (!odd.instances.empty()) {
            const auto same = std::find_if(odd.instances.begin(), odd.instances.end(),
                                           [&](const SpriteInstance& o) { return o.vstart == i.vstart; });
            partner = same != odd.instances.end() && same->pointer != 0 ? same->pointer : odd.instances.front().pointer;
            if (partner == 0) partner = odd.pointer;
        }
    }
    return Preview(i.pointer, i.vstop - i.vstart, s.evenOfPair, partner, regions);
}

std::vector<uint8_t> SpriteAnalysis::PreviewRgba(const std::vector<uint8_t>& indices, const Palette& palette)
{
    std::vector<uint8_t> rgba(indices.size() * 4);
    for (size_t i = 0; i < indices.size(); ++i) {
        uint8_t* p = &rgba[4 * i];
        const size_t line = i / 16, column = i % 16;
        if (indices[i] == 0) {
            p[0] = p[1] = p[2] = (line + column) % 2 == 0 ? 40 : 80;
        } else {
            const uint32_t c = palette[indices[i] & 15];
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
        p[3] = 255;
    }
    return rgba;
}

std::vector<uint8_t> SpriteAnalysis::LineHistogram() const
{
    constexpr int kWidth = 80, kHeight = 320;
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth * kHeight * 4));
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 30;
        rgba[i + 3] = 255;
    }
    for (const SpriteState& s : m_sprites) {
        const uint32_t colour = kSpriteColors[static_cast<size_t>(s.index)];
        for (const SpriteInstance& instance : s.instances) {
            const int from = std::clamp(instance.vstart, 0, kHeight - 1);
            const int to = std::min(instance.vstop, kHeight);
            for (int y = from; y < to; ++y)
                for (int x = 10 * s.index; x <= 10 * s.index + 8; ++x) {
                    uint8_t* p = &rgba[static_cast<size_t>((y * kWidth + x) * 4)];
                    p[0] = static_cast<uint8_t>(colour);
                    p[1] = static_cast<uint8_t>(colour >> 8);
                    p[2] = static_cast<uint8_t>(colour >> 16);
                    p[3] = 200;
                }
        }
    }
    return rgba;
}

uint16_t SpriteAnalysis::PosWord(const SpriteInstance& instance)
{
    return static_cast<uint16_t>((instance.vstart & 0xFF) << 8 | ((instance.hstart >> 1) & 0xFF));
}

uint16_t SpriteAnalysis::CtlWord(const SpriteInstance& instance, bool attached)
{
    return static_cast<uint16_t>((instance.vstop & 0xFF) << 8 | (attached ? 0x80 : 0) |
                                 ((instance.vstart >> 8) & 1) << 2 | ((instance.vstop >> 8) & 1) << 1 |
                                 (instance.hstart & 1));
}

}  // namespace vsl::ui
