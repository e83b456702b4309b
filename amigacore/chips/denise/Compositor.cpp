#include "amigacore/chips/denise/Compositor.h"

#include <cstring>

namespace vsl::builtin {

namespace {

uint32_t Rgb(uint16_t colour)
{
    const uint32_t r = ((colour >> 8) & 0xF) * 0x11;
    const uint32_t g = ((colour >> 4) & 0xF) * 0x11;
    const uint32_t b = (colour & 0xF) * 0x11;
    return (r << 16) | (g << 8) | b;
}

// Extra half-brite: each gun at half strength (the low bit of the 4-bit value drops).
uint16_t Half(uint16_t colour)
{
    return static_cast<uint16_t>((colour >> 1) & 0x777);
}

}  // namespace

Compositor::Compositor()
{
    for (Frame* frame : {&building_, &shown_}) frame->raw.assign(static_cast<size_t>(kLines) * kWidth, 0);
}

void Compositor::StartFrame(const std::array<uint16_t, 32>& palette)
{
    building_.startPalette = palette;
    building_.writes.clear();
    for (Denise::LineLayers& line : building_.lines) line.inside = false;
}

void Compositor::ColourWritten(int line, int hpos, int index, uint16_t value)
{
    if (building_.writes.size() >= 65536) return;  // a runaway list; later writes of this frame are not shown
    building_.writes.push_back({line, hpos * 4 - Denise::kLeftLores * 2, static_cast<uint8_t>(index & 31),
                                static_cast<uint16_t>(value & 0xFFF)});
}

void Compositor::FinishFrame(bool interlace, bool longFrame)
{
    building_.interlace = interlace;
    building_.longFrame = longFrame;
    std::swap(building_, shown_);
}

void Compositor::Compose(uint32_t* picture) const
{
    const Frame& frame = shown_;
    const bool interlace = frame.interlace, longFrame = frame.longFrame;
    const std::vector<ColourWrite>& writes = frame.writes;
    std::array<uint16_t, 32> palette = frame.startPalette;
    size_t next = 0;
    uint8_t in[kWidth];
    for (int line = 0; line < kLines; ++line) {
        const int row = (line - kFirstLine) * 2 + (interlace && !longFrame ? 1 : 0);
        const bool shown = row >= 0 && row < kHeight;
        const Denise::LineMode mode =
            Denise::Resolve(frame.lines[static_cast<size_t>(line)], &frame.raw[static_cast<size_t>(line) * kWidth],
                            planeMask_, spriteMask_, in);
        uint32_t* out = shown ? picture + static_cast<size_t>(row) * kWidth : nullptr;
        std::array<uint32_t, 64> rgb;
        auto refresh = [&]() {
            for (int i = 0; i < 32; ++i) {
                rgb[i] = Rgb(palette[i]);
                rgb[32 + i] = Rgb(Half(palette[i]));
            }
        };
        refresh();
        uint16_t hold = palette[0];
        for (int x = 0; x < kWidth; ++x) {
            bool changed = false;
            while (next < writes.size() &&
                   (writes[next].line < line || (writes[next].line == line && writes[next].x <= x))) {
                palette[writes[next].index] = writes[next].value;
                ++next;
                changed = true;
            }
            if (changed) refresh();
            if (!out) continue;
            const uint8_t v = in[x];
            if (v & Denise::kLiteral) {
                hold = palette[v & 31];
                out[x] = rgb[v & 31];
            } else if (mode == Denise::kHoldModify) {
                const int data = v & 15;
                switch ((v >> 4) & 3) {
                case 0: hold = palette[data]; break;
                case 1: hold = static_cast<uint16_t>((hold & 0xFF0) | data); break;
                case 2: hold = static_cast<uint16_t>((hold & 0x0FF) | (data << 8)); break;
                default: hold = static_cast<uint16_t>((hold & 0xF0F) | (data << 4)); break;
                }
                out[x] = Rgb(hold);
            } else {
                out[x] = rgb[v & 63];
            }
        }
        while (next < writes.size() && writes[next].line <= line) {
            palette[writes[next].index] = writes[next].value;
            ++next;
        }
        if (out && !interlace && row + 1 < kHeight) std::memcpy(out + kWidth, out, kWidth * sizeof(uint32_t));
    }
}

}  // namespace vsl::builtin
