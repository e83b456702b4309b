/*
 * Rebuilds the picture that a set of custom-chip registers describes, from views of guest memory.
 * DecodeBitplaneGeometry does most of the work in a fixed order: plane count and mode, pointers,
 * interleaving, size, moduli, then the rows, because each step uses results of earlier ones.
 * Decode can pass the fetched bytes on to Expand, which turns them into pixels, while Fetch stops
 * at the bytes. Problems are reported as diagnostics in the result, and bytes that cannot be read
 * stay zero. DescribeScreenMode reads the registers through the same small helpers but reports an
 * unusable size as 0 instead of substituting a standard one.
 */
#include "emulator/BitplaneDecoder.h"

#include "emulator/BitplaneFetch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace vsl::core {

namespace {

// Byte offsets from the start of the custom-chip registers; Reg halves them to get the word's
// index.
constexpr uint32_t kBplcon0 = 0x100, kBplcon1 = 0x102, kBpl1mod = 0x108, kBpl2mod = 0x10A, kDdfstrt = 0x092,
                   kDdfstop = 0x094, kDiwstrt = 0x08E, kDiwstop = 0x090, kDiwhigh = 0x1E4, kFmode = 0x1FC,
                   kDmaconr = 0x002, kBplpt = 0x0E0;

// A byte's eight pixels, most significant bit first, one byte (0 or 1) each, as they lie in memory, as
// one word: stored whole, and shifted left by a plane's number it is that plane's part of eight colour
// indices (each byte's bit stays within its byte).
struct ByteBits {
    // Indexed by the fetched byte. The table is built at compile time and never written
    // afterwards, so threads can share it.
    std::array<uint64_t, 256> pixels{};
    constexpr ByteBits()
    {
        for (int value = 0; value < 256; ++value) {
            uint64_t word = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const uint64_t set = static_cast<uint64_t>((value >> (7 - bit)) & 1);
                // Byte `bit` of the word in memory order, whatever the host's byte order.
                if constexpr (std::endian::native == std::endian::little)
                    word |= set << (8 * bit);
                else
                    word |= set << (8 * (7 - bit));
            }
            pixels[static_cast<size_t>(value)] = word;
        }
    }
};
constexpr ByteBits kByteBits;

uint16_t Reg(const CustomRegisterFile& regs, uint32_t offset)
{
    // Offset 0x100 reads element 128. The mask keeps the index inside the 256 words.
    return regs[(offset / 2) & 0xFF];
}

BitplaneResolution ResolutionOf(uint16_t bplcon0)
{
    // Super-hires is tested first, so it wins when both resolution bits are set.
    if (bplcon0 & 0x0040) return BitplaneResolution::SuperHires;
    if (bplcon0 & 0x8000) return BitplaneResolution::Hires;
    return BitplaneResolution::Lores;
}

int PlanesOf(uint16_t bplcon0)
{
    // Bit 4 means eight planes, which the three-bit count cannot express; otherwise the count is 0
    // to 7. 0x5200 gives 5.
    return (bplcon0 & 0x0010) ? 8 : (bplcon0 >> 12) & 7;
}

BitplaneDisplayMode ModeOf(uint16_t bplcon0, int planes)
{
    // The order decides between overlapping bits: HAM wins over dual playfield, and six planes
    // mean EHB only when neither bit is set.
    if (bplcon0 & 0x0800) return planes == 8 ? BitplaneDisplayMode::Ham8 : BitplaneDisplayMode::Ham6;
    if (bplcon0 & 0x0400) return BitplaneDisplayMode::DualPlayfield;
    if (planes == 6) return BitplaneDisplayMode::Ehb;
    return BitplaneDisplayMode::Indexed;
}

// The fetch width the data-fetch window gives; 0 when the window is invalid.
int FetchWidth(const CustomRegisterFile& regs)
{
    const int fetch = BitplaneFetch::Pixels(Reg(regs, kBplcon0), Reg(regs, kDdfstrt), Reg(regs, kDdfstop));
    return fetch >= 16 && fetch <= 2048 ? fetch : 0;
}

// The display window's height; 0 when it is invalid.
int WindowHeight(const CustomRegisterFile& regs)
{
    const int diwstrt = Reg(regs, kDiwstrt), diwstop = Reg(regs, kDiwstop), diwhigh = Reg(regs, kDiwhigh);
    // A non-zero DIWHIGH supplies bits 8 to 10 of both lines, so the stop needs no guessed wrap,
    // and a height outside 1 to 576 is reported as 0.
    if (diwhigh != 0) {
        const int stop = (diwstop >> 8) | (diwhigh & 0x0700);
        const int start = (diwstrt >> 8) | ((diwhigh & 7) << 8);
        const int height = stop - start;
        return height >= 1 && height <= 576 ? height : 0;
    }
    const int start = diwstrt >> 8, stop = diwstop >> 8;
    // With eight-bit lines, a stop not beyond the start lies 256 lines further down. DIWSTRT
    // 0x2C81 with DIWSTOP 0x2CC1 has 44 for both and gives 256. This path yields 1 to 256, so only
    // the DIWHIGH path can return 0.
    return stop - start + (start >= stop ? 256 : 0);
}

void Add(BitplaneDecodeResult& result, BitplaneDiagnosticSeverity severity, const char* message, int plane = -1,
         uint32_t address = 0)
{
    result.diagnostics.push_back({severity, message, plane, address});
}

}  // namespace

bool BitplaneDecodeResult::HasWarnings() const
{
    // Severities are matched exactly: a result holding only errors has no warnings.
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const auto& d) { return d.severity == BitplaneDiagnosticSeverity::Warning; });
}

bool BitplaneDecodeResult::HasErrors() const
{
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const auto& d) { return d.severity == BitplaneDiagnosticSeverity::Error; });
}

int BitplaneDecoder::ResolveVisibleWidth(const CustomRegisterFile& regs, BitplaneResolution resolution)
{
    const int diwstrt = Reg(regs, kDiwstrt), diwstop = Reg(regs, kDiwstop), diwhigh = Reg(regs, kDiwhigh);
    int start = 0, stop = 0;
    if (diwhigh != 0) {
        // Positions are counted in quarters of a lores pixel. The register's low byte gives bits 2
        // to 9, and DIWHIGH adds the two fine bits below and bit 10 above.
        start = ((diwstrt & 0xFF) * 4) | ((diwhigh >> 3) & 3) | (((diwhigh >> 5) & 1) << 10);
        stop = ((diwstop & 0xFF) * 4) | ((diwhigh >> 11) & 3) | (((diwhigh >> 13) & 1) << 10);
        // Positions have 11 bits, so a stop at or before the start is taken to have wrapped once.
        if (start >= stop) stop += 2048;
    } else {
        start = (diwstrt & 0xFF) * 4;
        // Without DIWHIGH the stop's ninth horizontal bit is taken as set, which adds 256 lores
        // pixels, or 1024 quarters. Low bytes 0x81 and 0xC1 give 516 and 1796: 1280 quarters,
        // hence 320 lores, 640 hires or 1280 super-hires pixels.
        stop = (diwstop & 0xFF) * 4 + 1024;
    }
    // Indexed by the numeric value of BitplaneResolution, so the enum's order and this table must
    // change together.
    static constexpr int kDivisor[3] = {4, 2, 1};
    const int width = (stop - start) / kDivisor[static_cast<int>(resolution)];
    return width >= 16 && width <= 2048 ? width : 0;
}

namespace {

// The geometry and diagnostics; with fetch, each plane's bytes too.
BitplaneDecodeResult DecodeBitplaneGeometry(const CustomRegisterFile& regs, const BitplaneDecodeOptions& options,
                                            const std::vector<BitplaneMemoryView>& memory, bool fetchBytes)
{
    BitplaneDecodeResult result;
    const uint16_t bplcon0 = Reg(regs, kBplcon0);
    result.resolution = ResolutionOf(bplcon0);
    result.interlaced = bplcon0 & 0x0004;
    bool several = false;
    if (options.useRegisters) {
        result.planes = PlanesOf(bplcon0);
        result.displayMode = ModeOf(bplcon0, result.planes);
        several = result.planes > 1;
    } else {
        // A count from the options is kept within 1 to 8, the size of the per-plane arrays. Only
        // register mode can therefore reach the case of no planes below.
        result.planes = std::clamp(options.planes, 1, 8);
        if (bplcon0 & 0x0800) {
            result.displayMode = options.planes > 7 ? BitplaneDisplayMode::Ham8 : BitplaneDisplayMode::Ham6;
            if (result.displayMode == BitplaneDisplayMode::Ham8) result.planes = 8;
        } else {
            result.displayMode = ModeOf(bplcon0 & ~0x0800, result.planes);
        }
        several = options.planes > 1;
    }
    const int ddfFetch = FetchWidth(regs);
    const bool ddfValid = ddfFetch != 0;
    // An unusable window does not stop the decode: 320 pixels and 256 lines stand in, and a
    // warning is added further down.
    int fetch = ddfValid ? ddfFetch : 320;
    const int diwHeight = WindowHeight(regs);
    const bool diwValid = diwHeight != 0;
    const int height = diwValid ? diwHeight : 256;
    result.displayWidth = BitplaneDecoder::ResolveVisibleWidth(regs, result.resolution);
    result.fetchUnitBytes = (Reg(regs, kFmode) & 1) ? 4 : 2;

    // Plane pointers.
    if (options.useLivePointers) {
        for (int p = 0; p < 8; ++p) {
            // Each pointer is two consecutive registers, high word first: plane 0 at 0x0E0 and
            // 0x0E2, plane 1 at 0x0E4 and 0x0E6.
            result.planePointers[static_cast<size_t>(p)] =
                static_cast<uint32_t>(Reg(regs, kBplpt + 4 * p)) << 16 | Reg(regs, kBplpt + 4 * p + 2);
        }
        result.pointerSource = 0;
    } else {
        result.planePointers = options.planePointers;
        result.pointerSource = 2;
    }

    // Interleave detection and the width it suggests.
    bool detected = false;
    const uint32_t p1 = result.planePointers[0], p2 = result.planePointers[1], p3 = result.planePointers[2];
    if (several && p1 != 0 && p2 != 0) {
        // Signed 64-bit, so a second plane lying below the first gives a negative distance and is
        // rejected rather than wrapping to a large one.
        const int64_t d = static_cast<int64_t>(p2) - static_cast<int64_t>(p1);
        if (d >= 1 && d <= 512) {
            const int16_t bpl1mod = static_cast<int16_t>(Reg(regs, kBpl1mod));
            // Rows are interleaved when the third pointer continues the same spacing, or when the
            // modulo skips exactly the other planes' rows. Five planes 40 bytes apart with BPL1MOD
            // 160 match, as 4 * 40 is 160. With two planes the third pointer is not in use and
            // proves nothing.
            detected = (result.planes != 2 && p3 == p2 + static_cast<uint32_t>(d)) ||
                       (result.planes - 1) * d == static_cast<int64_t>(bpl1mod);
            const int byRows = static_cast<int>(d) * 8;
            if (detected) {
                // In interleaved data the pointer distance is one row, so it corrects a narrow
                // fetch width or one within 16 pixels: a fetch of 336 with pointers 40 bytes apart
                // becomes 320. A larger disagreement leaves the window's width in place.
                if (fetch <= 255 || std::abs(fetch - byRows) <= 16) fetch = byRows;
            } else if (d % height == 0) {
                const int candidate = static_cast<int>(d / height) * 8;
                if (std::abs(candidate - fetch) <= 16) fetch = candidate;
            }
        }
    }

    // Size.
    int width = fetch, rows = height;
    if (!options.useRegisters) {
        // Here the options replace both dimensions, whatever the windows gave. In the source
        // fields, 2 marks a value from the options and 3 a standard-size fallback.
        width = options.width;
        rows = options.height;
        result.geometrySource = 2;
        result.widthSource = 2;
        result.heightSource = 2;
    } else {
        if (options.overrideWidth) {
            width = options.width;
            result.widthSource = 2;
        } else if (!ddfValid) {
            result.widthSource = 3;
        }
        if (options.overrideHeight) {
            rows = options.height;
            result.heightSource = 2;
        } else if (!diwValid) {
            result.heightSource = 3;
        }
    }
    // The width is cut down to whole 16-pixel words, so 330 becomes 320 and rowBytes is even and
    // at least 2. Later sizes and strides rest on these clamped values, not on the raw options.
    width = std::clamp(width, 16, 2048) / 16 * 16;
    rows = std::clamp(rows, 1, 576);
    result.width = result.fetchWidth = width;
    result.height = rows;
    const int rowBytes = width / 8;
    // An unknown display width takes the fetched one, which also keeps the width-difference
    // message below from appearing.
    if (result.displayWidth == 0) result.displayWidth = result.fetchWidth;

    // Interleaving and moduli.
    if (options.detectInterleave) {
        result.interleaved = detected;
        result.interleaveSource = 1;
    } else {
        result.interleaved = options.interleaved;
        result.interleaveSource = 2;
    }
    // The registers hold signed values: 0xFFD8 is -40.
    int m1 = options.overrideBpl1mod ? options.bpl1mod : static_cast<int16_t>(Reg(regs, kBpl1mod));
    int m2 = options.overrideBpl2mod ? options.bpl2mod : static_cast<int16_t>(Reg(regs, kBpl2mod));
    if (result.interleaved && result.planes > 1) {
        // The hardware modulo of an interleaved picture includes the other planes' rows. Taking
        // them out leaves only the extra gap: five planes of 40 bytes with modulo 160 give 0, and
        // the row loop adds the full 200 back.
        m1 -= (result.planes - 1) * rowBytes;
        m2 -= (result.planes - 1) * rowBytes;
    }
    const int s = result.interleaved ? rowBytes * result.planes : rowBytes;
    // An explicit stride is stored as the modulo which, once the loop adds `s` again, gives that
    // stride. It is applied last and so overrides both the register and a modulo override.
    if (options.explicitOddStride) m1 = options.oddStride - s;
    if (options.explicitEvenStride) m2 = options.evenStride - s;
    result.moduloSource =
        (options.overrideBpl1mod || options.overrideBpl2mod || options.explicitOddStride || options.explicitEvenStride)
            ? 2
            : 0;
    result.oddModulo = m1;
    result.evenModulo = m2;

    const uint16_t diwstrt = Reg(regs, kDiwstrt), diwhigh = Reg(regs, kDiwhigh);
    // DDFSTRT counts in units of two lores pixels: 0x38 becomes 112.
    result.fetchStart = (Reg(regs, kDdfstrt) & 0xFE) * 2;
    result.firstLine = (diwstrt >> 8) | (diwhigh != 0 ? (diwhigh & 7) << 8 : 0);
    result.scrollOdd = Reg(regs, kBplcon1) & 15;
    result.scrollEven = (Reg(regs, kBplcon1) >> 4) & 15;

    using S = BitplaneDiagnosticSeverity;
    // Returns with `decoded` still false; the geometry filled in so far remains usable.
    if (result.planes == 0) {
        Add(result, S::Information, "No bitplanes are enabled in BPLCON0.");
        return result;
    }
    result.decoded = true;
    // Only a warning: the pointers are still followed, since the memory may hold a picture even
    // while it is not being shown.
    if (!(Reg(regs, kDmaconr) & 0x0100)) {
        Add(result, S::Warning, "Bitplane DMA is disabled; pointers may describe an inactive buffer.");
    }
    if (!ddfValid || !diwValid) Add(result, S::Warning, "Invalid DDF/DIW geometry required a standard-size fallback.");
    if (result.fetchWidth != result.displayWidth) {
        Add(result, S::Information,
            "The DIW display width differs from the fetched data width; the preview shows the complete fetch.");
    }
    if (result.fetchUnitBytes == 4) Add(result, S::Information, "FMODE selects 32-bit bitplane fetches.");
    if (result.interlaced) {
        Add(result, S::Information, "Interlace is active; the preview represents the currently captured field.");
    }
    if (result.scrollOdd != 0 || result.scrollEven != 0) {
        Add(result, S::Information, "BPLCON1 fine scroll is present; the preview shows the fetched data extent.");
    }
    if (result.displayMode == BitplaneDisplayMode::DualPlayfield || result.displayMode == BitplaneDisplayMode::Ham6 ||
        result.displayMode == BitplaneDisplayMode::Ham8) {
        Add(result, S::Warning, "This display mode is recognized but its composite preview is approximate.");
    }
    // Geometry-only callers leave here with planeBytes and planeStats empty.
    if (!fetchBytes) return result;
    const int64_t pixels = static_cast<int64_t>(width) * rows;
    if (pixels < 1 || pixels > 0x7FFFFFFF) {
        result.decoded = false;
        Add(result, S::Error, "Resolved dimensions are too large to decode safely.");
        return result;
    }

    // A view holding an address, in the order given.
    auto find = [&](uint64_t address) -> const BitplaneMemoryView* {
        for (const BitplaneMemoryView& view : memory) {
            // The base is subtracted before comparing because base + size can wrap in 32 bits:
            // 0xFFF80000 plus 0x80000 would become 0. Where views overlap, the first in the list
            // wins.
            if (view.data && address >= view.base && address - view.base < view.size) return &view;
        }
        return nullptr;
    };
    for (int p = 0; p < result.planes; ++p) {
        std::vector<uint8_t>& plane = result.planeBytes[static_cast<size_t>(p)];
        BitplanePlaneStats& stats = result.planeStats[static_cast<size_t>(p)];
        // Sized and zeroed before the checks that may skip the plane. Expand refuses a result in
        // which a plane in use has another size, so a skipped plane must still be a full, blank
        // one.
        plane.assign(static_cast<size_t>(pixels / 8), 0);
        stats.expectedBytes = static_cast<uint64_t>(rows) * rowBytes;
        const uint32_t pointer = result.planePointers[static_cast<size_t>(p)];
        if (pointer == 0) {
            Add(result, S::Warning, "Bitplane pointer is zero; the plane was not decoded.", p, 0);
            continue;
        }
        // Interleaved planes all step by the odd modulo plus one row of every plane. Otherwise p
        // counts from 0, so p = 1 is the hardware's second plane and takes the even modulo.
        const int stride = result.interleaved ? result.oddModulo + rowBytes * result.planes
                                              : ((p & 1) ? result.evenModulo : result.oddModulo) + rowBytes;
        // A modulo of -40 on 40-byte rows would read the same row again and again; such a plane is
        // reported and left blank.
        if (stride < 1) {
            Add(result, S::Error, "Resolved row stride is zero or negative.", p, pointer);
            continue;
        }
        bool missing = false;
        uint32_t firstMissing = 0;
        for (int r = 0; r < rows; ++r) {
            // 64-bit arithmetic, so a row past the end of the 32-bit address space is noticed
            // instead of wrapping to low memory. As the stride is positive, every later row would
            // be past it too, and the loop can stop.
            const uint64_t rowStart = static_cast<uint64_t>(pointer) + static_cast<uint64_t>(r) * stride;
            uint8_t* out = plane.data() + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
            if (rowStart > 0xFFFFFFFFull) {
                if (!missing) firstMissing = 0xFFFFFFFF;
                missing = true;
                break;
            }
            const BitplaneMemoryView* whole = find(rowStart);
            // Fast path for a row lying entirely in one view. A row that crosses into another view
            // or a hole is read byte by byte below, with a lookup for each address.
            if (whole && rowStart + rowBytes - whole->base <= whole->size) {
                std::memcpy(out, whole->data + (rowStart - whole->base), static_cast<size_t>(rowBytes));
                stats.mappedBytes += static_cast<uint64_t>(rowBytes);
                continue;
            }
            for (int b = 0; b < rowBytes; ++b) {
                const uint64_t address = rowStart + static_cast<uint64_t>(b);
                const BitplaneMemoryView* view = address <= 0xFFFFFFFFull ? find(address) : nullptr;
                if (!view) {
                    // Only the first unreadable address is kept, for the diagnostic after the
                    // loop.
                    if (!missing) firstMissing = static_cast<uint32_t>(std::min<uint64_t>(address, 0xFFFFFFFF));
                    missing = true;
                    continue;
                }
                ++stats.mappedBytes;
                out[b] = view->data[address - view->base];
            }
        }
        // A plane with nothing readable is an error, a partly readable one a warning. In both
        // cases the missing bytes stay 0.
        if (stats.mappedBytes == 0) {
            Add(result, S::Error, "No bytes for this plane are present in mapped memory.", p, firstMissing);
        } else if (stats.mappedBytes < stats.expectedBytes) {
            Add(result, S::Warning, "Only part of this plane is present in mapped memory.", p, firstMissing);
        }
    }
    return result;
}

}  // namespace

BitplaneDecodeResult BitplaneDecoder::Decode(const CustomRegisterFile& regs, const BitplaneDecodeOptions& options,
                                             const std::vector<BitplaneMemoryView>& memory, bool decodePixels)
{
    BitplaneDecodeResult result = DecodeBitplaneGeometry(regs, options, memory, decodePixels);
    // The fresh result has no pixels yet, so Expand fills every row.
    if (decodePixels) Expand(result);
    return result;
}

BitplaneDecodeResult BitplaneDecoder::Fetch(const CustomRegisterFile& regs, const BitplaneDecodeOptions& options,
                                            const std::vector<BitplaneMemoryView>& memory)
{
    return DecodeBitplaneGeometry(regs, options, memory, true);
}

void BitplaneDecoder::Expand(BitplaneDecodeResult& result, int firstRow, int endRow)
{
    const size_t rowBytes = static_cast<size_t>(std::max(result.width, 0) / 8);
    const size_t bytes = rowBytes * static_cast<size_t>(std::max(result.height, 0));
    if (result.planes < 1 || bytes == 0) return;
    const int planes = std::min(result.planes, 8);
    // All planes are checked before anything is written, so a result without fetched bytes is left
    // unchanged.
    for (int p = 0; p < planes; ++p)
        if (result.planeBytes[static_cast<size_t>(p)].size() != bytes) return;
    // A partial update makes sense only over an existing picture of the same size. If one buffer
    // differs, the requested range is dropped and all rows are made anew, because rows outside it
    // would hold no valid pixels.
    const bool whole = result.pixels.size() != bytes * 8 ||
                       std::any_of(result.planeData.begin(), result.planeData.begin() + planes,
                                   [&](const std::vector<uint8_t>& plane) { return plane.size() != bytes * 8; });
    if (whole) {
        firstRow = 0;
        endRow = result.height;
        result.pixels.resize(bytes * 8);
        for (int p = 0; p < planes; ++p) result.planeData[static_cast<size_t>(p)].resize(bytes * 8);
    }
    // firstRow is clamped first because it is the lower bound for endRow. A reversed range becomes
    // empty, and the default end of 1 << 30 becomes the height.
    firstRow = std::clamp(firstRow, 0, result.height);
    endRow = std::clamp(endRow, firstRow, result.height);
    const size_t from = rowBytes * static_cast<size_t>(firstRow), to = rowBytes * static_cast<size_t>(endRow);
    // Eight pixels a byte, stored whole: its plane's eight pixels, and its bits in eight colour indices.
    uint8_t* indices = result.pixels.data();
    // The planes are combined by OR, so bits of the earlier picture must be cleared in these rows
    // first.
    std::fill(indices + 8 * from, indices + 8 * to, uint8_t{0});
    for (int p = 0; p < planes; ++p) {
        const uint8_t* in = result.planeBytes[static_cast<size_t>(p)].data();
        uint8_t* out = result.planeData[static_cast<size_t>(p)].data();
        for (size_t b = from; b < to; ++b) {
            const uint64_t eight = kByteBits.pixels[in[b]];
            std::memcpy(out + 8 * b, &eight, 8);
            uint64_t index = 0;
            std::memcpy(&index, indices + 8 * b, 8);
            // Plane p sets bit p of each index. Byte 0x80 in plane 3 gives its leftmost pixel the
            // value 8, and if plane 0 has the same bit set the index becomes 9.
            index |= eight << p;
            std::memcpy(indices + 8 * b, &index, 8);
        }
    }
}

ScreenMode DescribeScreenMode(const CustomRegisterFile& regs)
{
    ScreenMode mode;
    const uint16_t bplcon0 = Reg(regs, kBplcon0);
    mode.resolution = ResolutionOf(bplcon0);
    mode.pixelsPerLores = mode.resolution == BitplaneResolution::SuperHires ? 4
                          : mode.resolution == BitplaneResolution::Hires    ? 2
                                                                            : 1;
    mode.interlaced = bplcon0 & 0x0004;
    mode.bitplanesInUse = PlanesOf(bplcon0);
    mode.displayMode = ModeOf(bplcon0, mode.bitplanesInUse);
    mode.bitplaneDma = Reg(regs, kDmaconr) & 0x0100;
    mode.spriteDma = Reg(regs, kDmaconr) & 0x0020;
    mode.displayWidth = BitplaneDecoder::ResolveVisibleWidth(regs, mode.resolution);
    // The window counts the lines of one field, so interlace doubles them: 256 becomes 512. An
    // invalid height stays 0.
    mode.displayHeight = WindowHeight(regs) * (mode.interlaced ? 2 : 1);
    mode.fetchWidth = FetchWidth(regs);
    return mode;
}

const char* DisplayModeName(BitplaneDisplayMode mode)
{
    switch (mode) {
    case BitplaneDisplayMode::Ehb: return "EHB";
    case BitplaneDisplayMode::DualPlayfield: return "dual-playfield";
    case BitplaneDisplayMode::Ham6: return "HAM6";
    case BitplaneDisplayMode::Ham8: return "HAM8";
    // Covers Indexed as well as values outside the enum.
    default: return "indexed";
    }
}

std::string ScreenModeSummary(const ScreenMode& mode)
{
    char size[32];
    // Both sizes must be known; one unusable dimension turns the whole size into "?x?".
    if (mode.displayWidth > 0 && mode.displayHeight > 0) {
        std::snprintf(size, sizeof size, "%dx%d", mode.displayWidth, mode.displayHeight);
    } else {
        std::snprintf(size, sizeof size, "?x?");
    }
    const char* resolution = mode.resolution == BitplaneResolution::Hires        ? "hires"
                             : mode.resolution == BitplaneResolution::SuperHires ? "shres"
                                                                                 : "lores";
    // The numbers below follow the order of BitplaneDisplayMode, so a new or moved mode must be
    // changed here and in DisplayModeName. Plain indexed mode adds no suffix.
    const int m = static_cast<int>(mode.displayMode);
    const char* suffix = m == 0   ? ""
                         : m == 1 ? " EHB"
                         : m == 2 ? " dual-playfield"
                         : m == 3 ? " HAM6"
                         : m == 4 ? " HAM8"
                                  : " indexed";
    char text[128];
    // BPLCON0 0x5200 with the 0x2C81 and 0x2CC1 window and DIWHIGH zero reads "320x256 lores
    // 5bpl".
    std::snprintf(text, sizeof text, "%s %s%s %dbpl%s", size, resolution, mode.interlaced ? " lace" : "",
                  mode.bitplanesInUse, suffix);
    return text;
}

}  // namespace vsl::core
