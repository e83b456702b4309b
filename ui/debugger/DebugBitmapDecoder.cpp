/*
 * Converts planar Amiga bitmaps in emulated memory to 32-bit pixels and builds the palettes to
 * colour them with. Decode checks the dimensions, copies the planes out through ReadAmigaBytes,
 * gathers one bit per plane into a colour index and looks that up in the palette it is given. The
 * palette can come from the live registers, from those registers with copper writes replayed over
 * them, from a grey ramp or from a palette stored in memory. Colours are packed with red in the
 * lowest byte and alpha in the highest.
 */
#include "ui/debugger/DebugBitmapDecoder.h"

#include <algorithm>
#include <cstring>

namespace vsl::ui {

namespace {

constexpr uint64_t kPrime = 0x100000001B3ull;
constexpr uint16_t kColour00 = 0x180;

// Compares the distance from the base with the size, because base + size could wrap at the top of
// the 32-bit range. The first matching region wins, and the pointer is valid only as long as
// `regions` is.
const AmigaEmulator::MemoryRegion* RegionHolding(uint32_t address, const DebugBitmapDecoder::Regions& regions)
{
    for (const auto& region : regions)
        if (region.host && address >= region.base && address - region.base < region.size) return &region;
    return nullptr;
}

}  // namespace

// Covers the bitmap's description and the palette, but not the bytes of the planes. A change in
// memory alone leaves the hash equal, so Decode relies on the caller's key to tell such states
// apart.
uint64_t DebugBitmapDecoder::Hash(const Resource& bitmap, const std::vector<uint32_t>& palette)
{
    const auto widen = [](uint16_t value) {
        return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(value)));
    };
    uint64_t h = (static_cast<uint64_t>(bitmap.address) ^ 0x14650FB0739D0383ull) * kPrime;
    h = (h ^ ((widen(bitmap.width) << 32) + static_cast<uint32_t>(static_cast<int16_t>(bitmap.height)))) * kPrime;
    h = (h ^ ((widen(bitmap.depth) << 32) + bitmap.flags)) * kPrime;
    for (const uint32_t entry : palette) h = (h ^ entry) * kPrime;
    return h;
}

bool DebugBitmapDecoder::ReadAmigaBytes(uint32_t address, uint8_t* destination, uint32_t length, const Regions& regions)
{
    // Clearing first defines the bytes past the end of the region: a 4-byte read starting 2 bytes
    // before the end copies 2, leaves 2 zero and still returns true. The read does not continue
    // into a neighbouring region.
    std::memset(destination, 0, length);
    const AmigaEmulator::MemoryRegion* region = RegionHolding(address, regions);
    if (!region) return false;
    const uint32_t available = region->size - (address - region->base);
    std::memcpy(destination, region->host + (address - region->base), std::min(length, available));
    return true;
}

bool DebugBitmapDecoder::Decode(const Resource& bitmap, const std::vector<uint32_t>& palette, const Regions& regions,
                                std::vector<uint32_t>& pixels, Cache* cache, uint64_t key)
{
    if (cache) {
        const uint64_t hash = Hash(bitmap, palette);
        // A hit returns without touching `pixels`, so the caller must still hold the buffer from
        // the earlier call. Because `valid` is cleared before the checks below, a failure is
        // remembered too and repeated until the key or the hash changes.
        if (cache->key == key && cache->hash == hash) return cache->valid;
        cache->key = key;
        cache->hash = hash;
        cache->valid = false;
    }
    // The fields are read as signed, so $8000 and above become negative and fail the range check.
    const int width = static_cast<int16_t>(bitmap.width), height = static_cast<int16_t>(bitmap.height);
    const int planes = static_cast<int16_t>(bitmap.depth);
    if (width < 1 || width > 4096 || height < 1 || height > 4096 || planes < 1 || planes > 8) return false;
    // Rows are padded to whole 16-bit words: a width of 320 takes 40 bytes, and 321 takes 42.
    const uint32_t rowBytes = static_cast<uint32_t>((width + 15) / 16) * 2;
    const uint64_t total = static_cast<uint64_t>(height) * static_cast<uint64_t>(planes) * rowBytes;
    if (total < 1 || total > kMaxBytes) return false;
    m_planes.assign(total, 0);
    if (!ReadAmigaBytes(bitmap.address, m_planes.data(), static_cast<uint32_t>(total), regions)) return false;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const bool interleaved = bitmap.flags & 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned index = 0;
            for (int p = 0; p < planes; ++p) {
                // Interleaved bitmaps store all planes of a row together; otherwise each plane is
                // stored whole. With 40-byte rows, 5 planes and height 200, x = 10, y = 2, p = 1
                // lies at 400 + 40 + 1 = 441 interleaved and at 8000 + 80 + 1 = 8081 otherwise.
                // The leftmost pixel is the top bit, so x = 10 reads bit 5.
                const uint64_t offset = interleaved
                                            ? static_cast<uint64_t>(y) * rowBytes * static_cast<uint64_t>(planes) +
                                                  p * rowBytes + static_cast<uint64_t>(x / 8)
                                            : static_cast<uint64_t>(p) * rowBytes * static_cast<uint64_t>(height) +
                                                  y * rowBytes + static_cast<uint64_t>(x / 8);
                if (offset < total && ((m_planes[offset] >> (7 - x % 8)) & 1)) index |= 1u << p;
            }
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                index < palette.size() ? palette[index] : kOpaqueBlack;
        }
    }
    if (cache) cache->valid = true;
    return true;
}

// Multiplying by 17 spreads 0 to 15 evenly over 0 to 255. $F80 gives red 255, green 136 and blue
// 0, packed as 0xFF0088FF.
uint32_t DebugBitmapDecoder::Colour12(uint16_t rgb)
{
    const uint32_t r = ((rgb >> 8) & 0xF) * 17, g = ((rgb >> 4) & 0xF) * 17, b = (rgb & 0xF) * 17;
    return r | (g << 8) | (b << 16) | 0xFF000000u;
}

std::vector<uint32_t> DebugBitmapDecoder::LivePalette(const core::Custom* registers)
{
    if (!registers) return {kOpaqueBlack};
    std::vector<uint32_t> palette(32);
    for (size_t i = 0; i < 32; ++i) palette[i] = Colour12(registers->regs[kColour00 / 2 + i]);
    return palette;
}

// Starts from the register values, or from black without them, and applies the events in order, so
// the last MOVE to a colour wins. The words $0182, $0F00 set entry 1 to red.
std::vector<uint32_t> DebugBitmapDecoder::ReplayPalette(const core::Custom* registers,
                                                        const std::vector<AmigaEmulator::CopperExecEvent>& events)
{
    std::vector<uint16_t> colours(32, 0);
    if (registers)
        for (size_t i = 0; i < 32; ++i) colours[i] = registers->regs[kColour00 / 2 + i];
    for (const auto& event : events) {
        if (event.first & 1) continue;  // a WAIT or SKIP, not a MOVE
        const uint16_t offset = event.first & 0x1FE;
        if (offset >= kColour00 && offset <= 0x1BE) colours[(offset - kColour00) / 2] = event.second;
    }
    std::vector<uint32_t> palette(32);
    for (size_t i = 0; i < 32; ++i) palette[i] = Colour12(colours[i]);
    return palette;
}

std::vector<uint32_t> DebugBitmapDecoder::GreyRamp(int planes)
{
    // The count is at least 2, so the division below never has a zero divisor. Two planes give the
    // levels 0, 85, 170 and 255.
    const int count = planes <= 0 ? 32 : 1 << std::clamp(planes, 1, 8);
    std::vector<uint32_t> palette(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint32_t level = static_cast<uint32_t>(i * 255 / (count - 1));
        palette[static_cast<size_t>(i)] = level | (level << 8) | (level << 16) | 0xFF000000u;
    }
    return palette;
}

// A negative entry count gives an empty palette, which Decode draws entirely in opaque black.
// Entries are read one by one as big-endian words, so one outside the regions stays black without
// losing the rest.
std::vector<uint32_t> DebugBitmapDecoder::RegisteredPalette(const Resource& palette, const Regions& regions)
{
    const int entries = static_cast<int16_t>(palette.paletteEntries);
    if (entries < 0) return {};
    if (entries == 0) return {kOpaqueBlack};
    const int count = std::min(entries, kMaxPaletteEntries);
    std::vector<uint32_t> colours(static_cast<size_t>(count), kOpaqueBlack);
    for (int i = 0; i < count; ++i) {
        uint8_t word[2];
        if (ReadAmigaBytes(palette.address + 2u * static_cast<uint32_t>(i), word, 2, regions))
            colours[static_cast<size_t>(i)] = Colour12(static_cast<uint16_t>(word[0] << 8 | word[1]));
    }
    return colours;
}

// The length is bounded by the array, since a name that fills it has no terminating zero.
std::string DebugBitmapDecoder::Name(const Resource& resource)
{
    return std::string(resource.name, strnlen(resource.name, sizeof resource.name));
}

const char* DebugBitmapDecoder::TypeName(uint16_t type)
{
    switch (type) {
    case 0: return "Bitmap";
    case 1: return "Palette";
    case 2: return "Copperlist";
    default: return "Unknown";
    }
}

// Each word brings its own trailing space, so flags 5 give "interleaved ham " with a space at the
// end, while "none" has no space.
std::string DebugBitmapDecoder::FlagWords(uint16_t flags)
{
    std::string words;
    if (flags & 1) words += "interleaved ";
    if (flags & 2) words += "masked ";
    if (flags & 4) words += "ham ";
    return words.empty() ? "none" : words;
}

}  // namespace vsl::ui
