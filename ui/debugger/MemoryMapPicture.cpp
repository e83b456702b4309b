/*
 * Draws memory as a one-bit picture in columns and maps a pixel back to its address. A request is
 * built first, copying the visible bytes; rendering then works from those copies alone, either
 * directly at full size or band by band with averaging for a reduced picture. Drawing and address
 * lookup share one layout: a column is the full height times the bytes per row, and columns start
 * rowWidth + 1 pixels apart. Changing it in one place without the other would make the lookup
 * disagree with the picture.
 */
#include "ui/debugger/MemoryMapPicture.h"

#include <algorithm>
#include <cstring>

namespace vsl::ui {

namespace {

// The end is computed in 64 bits, so a region reaching the top of the 32-bit address space does
// not wrap to 0.
bool Holds(const AmigaEmulator::MemoryRegion& region, uint32_t address)
{
    return address >= region.base && static_cast<uint64_t>(address) < static_cast<uint64_t>(region.base) + region.size;
}

// The word at a; false when no region holds either of its bytes.
bool ReadWord(uint32_t a, const std::vector<AmigaEmulator::MemoryRegion>& regions, size_t& last, uint16_t& word)
{
    const uint32_t b = a + 1;
    // At $FFFFFFFF the second byte wraps to address 0; b > a keeps such a word off the path that
    // reads both bytes from one region.
    const auto whole = [&](const AmigaEmulator::MemoryRegion& r) { return Holds(r, a) && Holds(r, b) && b > a; };
    const AmigaEmulator::MemoryRegion* found = nullptr;
    // Reads run through memory in order, so the region that served the previous word is tried
    // before the list is scanned.
    if (last < regions.size() && whole(regions[last])) {
        found = &regions[last];
    } else {
        for (size_t i = 0; i < regions.size(); ++i) {
            if (whole(regions[i])) {
                found = &regions[i];
                last = i;
                break;
            }
        }
    }
    if (found) {
        // A region without host memory still counts as mapped and reads as zero, so it is drawn as
        // clear bits, not in the unmapped colour.
        word =
            found->host ? static_cast<uint16_t>((found->host[a - found->base] << 8) | found->host[b - found->base]) : 0;
        return true;
    }
    // No single region holds the whole word, so each byte is looked up on its own. If only the
    // high byte is mapped, the low one reads as 0 and the word still counts as mapped.
    bool mapped = false;
    uint8_t high = 0, low = 0;
    for (const auto& r : regions) {
        if (Holds(r, a)) {
            mapped = true;
            high = r.host ? r.host[a - r.base] : 0;
        }
        if (Holds(r, b)) {
            mapped = true;
            low = r.host ? r.host[b - r.base] : 0;
        }
    }
    word = static_cast<uint16_t>((high << 8) | low);
    return mapped;
}

}  // namespace

// Rounds up, so even one pixel of a further column counts: with 320-pixel rows, 642 pixels give 2
// columns and 643 give 3.
int MemoryMapPicture::Columns(int width, int rowWidth)
{
    return std::max(1, (width + rowWidth) / (rowWidth + 1));
}

void MemoryMapPicture::DoRenderPixels(uint8_t* pixels, int width, int height, int firstRow, int rowCount,
                                      uint32_t address, int rowWidth,
                                      const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    if (!pixels || width <= 0 || height <= 0 || rowCount <= 0) return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(rowCount);
    // Sixteen pixels at a time.
    uint8_t separators[64];
    for (int k = 0; k < 16; ++k) std::memcpy(separators + 4 * k, kSeparator, 4);
    // Everything starts in the separator colour, so the gaps between columns need no drawing of
    // their own.
    size_t filled = 0;
    for (; filled + 16 <= count; filled += 16) std::memcpy(pixels + 4 * filled, separators, 64);
    std::memcpy(pixels + 4 * filled, separators, 4 * (count - filled));
    if (rowWidth < 16) return;
    // Each byte's eight pixels, most significant bit first, and sixteen pixels of unmapped memory.
    static const struct BitPixels {
        // C++ initialises a function-local static once even when threads arrive together, so the
        // UI and worker threads can share the table; after that it is only read.
        uint8_t pixels[256][32];
        uint8_t unmapped[64];
        BitPixels()
        {
            for (int byte = 0; byte < 256; ++byte) {
                for (int k = 0; k < 8; ++k)
                    std::memcpy(pixels[byte] + 4 * k, ((byte >> (7 - k)) & 1) ? kSet : kClear, 4);
            }
            for (int k = 0; k < 16; ++k) std::memcpy(unmapped + 4 * k, kUnmapped, 4);
        }
    } bits;
    const uint32_t rowBytes = static_cast<uint32_t>(rowWidth / 8);
    size_t last = 0;
    const int columns = Columns(width, rowWidth);
    for (int c = 0; c < columns; ++c) {
        const int x0 = c * (rowWidth + 1);
        // Uses the full picture height, not rowCount, so a band shows the same addresses as the
        // whole picture would. At 320 pixels and 256 rows, each column starts $2800 bytes after
        // the one before.
        const uint32_t a0 = address + static_cast<uint32_t>(c) * static_cast<uint32_t>(height) * rowBytes;
        for (int j = 0; j < rowCount; ++j) {
            uint32_t a = a0 + static_cast<uint32_t>(firstRow + j) * rowBytes;
            // Pixels left between the column's start and the picture's right edge; the last column
            // may be cut in the middle of a word.
            int n = width - x0;
            uint8_t* row = pixels + (static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(x0)) * 4;
            for (int w = 0; w < rowWidth / 16 && n > 0; ++w, a += 2, n -= 16) {
                uint16_t word = 0;
                const bool mapped = ReadWord(a, regions, last, word);
                uint8_t* to = row + 64 * static_cast<size_t>(w);
                // The word's sixteen pixels, its high byte first, from the table of each byte's eight.
                uint8_t sixteen[64];
                if (mapped) {
                    std::memcpy(sixteen, bits.pixels[word >> 8], 32);
                    std::memcpy(sixteen + 32, bits.pixels[word & 0xFF], 32);
                } else {
                    std::memcpy(sixteen, bits.unmapped, 64);
                }
                if (n >= 16) {
                    std::memcpy(to, sixteen, 64);
                } else {
                    std::memcpy(to, sixteen, 4 * static_cast<size_t>(n));
                }
            }
        }
    }
}

void MemoryMapPicture::RenderRequestPixels(const RenderRequest& request, std::vector<uint8_t>& out)
{
    // Sized and zeroed before any check, so a request that cannot be drawn still yields a buffer
    // of the promised size.
    out.assign(static_cast<size_t>(std::max(request.outputWidth, 0)) *
                   static_cast<size_t>(std::max(request.outputHeight, 0)) * 4,
               0);
    const int fullWidth = request.fullWidth, fullHeight = request.fullHeight;
    if (fullWidth <= 0 || fullHeight <= 0) return;
    if (request.reduction < 2) {
        // The renderer writes fullWidth x fullHeight pixels without knowing the buffer's size, so
        // a smaller output must be refused here.
        if (out.size() < static_cast<size_t>(fullWidth) * static_cast<size_t>(fullHeight) * 4) return;
        DoRenderPixels(out.data(), fullWidth, fullHeight, 0, fullHeight, request.address, request.rowWidth,
                       request.regions);
        return;
    }
    // Only f full-resolution rows are held at a time, enough for one output row, instead of the
    // whole picture.
    const int f = request.reduction;
    std::vector<uint8_t> band(static_cast<size_t>(f) * static_cast<size_t>(fullWidth) * 4);
    std::vector<uint32_t> sums(static_cast<size_t>(request.outputWidth) * 3);
    for (int i = 0; i < request.outputHeight; ++i) {
        DoRenderPixels(band.data(), fullWidth, fullHeight, i * f, f, request.address, request.rowWidth,
                       request.regions);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = 0; y < f; ++y)
            for (int x = 0; x < fullWidth; ++x) {
                const int column = x / f;
                // Source pixels that do not fill an output pixel are dropped: 643 pixels reduced
                // by 2 to 321 leave out x = 642.
                if (column >= request.outputWidth) continue;
                const uint8_t* p =
                    &band[(static_cast<size_t>(y) * static_cast<size_t>(fullWidth) + static_cast<size_t>(x)) * 4];
                for (int k = 0; k < 3; ++k) sums[static_cast<size_t>(column) * 3 + static_cast<size_t>(k)] += p[k];
            }
        for (int column = 0; column < request.outputWidth; ++column) {
            uint8_t* p =
                &out[(static_cast<size_t>(i) * static_cast<size_t>(request.outputWidth) + static_cast<size_t>(column)) *
                     4];
            // The mean of the f x f block. At reduction 2, two set and two clear bits give (220 +
            // 220 + 40 + 40) / 4 = 130.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(sums[static_cast<size_t>(column) * 3 + static_cast<size_t>(k)] /
                                            static_cast<uint32_t>(f * f));
            p[3] = 255;
        }
    }
}

MemoryMapPicture::RenderRequest
MemoryMapPicture::BuildRenderRequest(int outputWidth, int outputHeight, int fullWidth, int fullHeight, int reduction,
                                     uint32_t address, int rowWidth,
                                     const std::vector<AmigaEmulator::MemoryRegion>& regions)
{
    RenderRequest request;
    request.outputWidth = outputWidth;
    request.outputHeight = outputHeight;
    request.fullWidth = fullWidth;
    request.fullHeight = fullHeight;
    request.reduction = reduction;
    request.address = address;
    request.rowWidth = rowWidth;
    // Shared ownership keeps the buffers in place when the request is copied or moved, so the host
    // pointers in its regions stay valid.
    request.copies = std::make_shared<std::vector<std::vector<uint8_t>>>();
    const uint64_t span = static_cast<uint64_t>(Columns(fullWidth, rowWidth)) *
                          static_cast<uint64_t>(std::max(fullHeight, 0)) *
                          static_cast<uint64_t>(std::max(rowWidth / 8, 0));
    // The visible range stops at the end of the 32-bit address space.
    const uint64_t end = std::min<uint64_t>(address + span, 1ull << 32);
    request.copies->reserve(regions.size());
    for (const auto& region : regions) {
        // Intersect the region with the visible range. For a region at 0 of $80000 bytes and a
        // picture showing $2800 bytes from $1000, only $1000 to $37FF is copied, and the clipped
        // region's base becomes $1000.
        const uint64_t lo = std::max<uint64_t>(address, region.base);
        const uint64_t hi = std::min<uint64_t>(end, static_cast<uint64_t>(region.base) + region.size);
        if (lo >= hi) continue;
        auto& bytes = request.copies->emplace_back();
        // With no host memory the buffer stays empty, but the region is still listed, so its
        // addresses count as mapped.
        if (region.host) bytes.assign(region.host + (lo - region.base), region.host + (hi - region.base));
        AmigaEmulator::MemoryRegion clipped = region;
        clipped.base = static_cast<uint32_t>(lo);
        clipped.size = static_cast<uint32_t>(hi - lo);
        clipped.host = bytes.empty() ? nullptr : bytes.data();
        request.regions.push_back(clipped);
    }
    return request;
}

bool MemoryMapPicture::AddressAt(int x, int y, uint32_t address, int rowWidth, int fullHeight, uint32_t& out)
{
    if (x < 0 || y < 0 || y >= fullHeight || rowWidth < 8) return false;
    // Columns repeat every rowWidth + 1 pixels; the extra pixel is the separator and has no
    // address.
    const int column = x / (rowWidth + 1), inRow = x % (rowWidth + 1);
    if (inRow >= rowWidth) return false;
    const uint32_t bytesPerRow = static_cast<uint32_t>(rowWidth) / 8;
    // At 320 pixels a row and 256 rows, pixel (330, 2) is column 1, pixel 9 in the row: $2800 + 2
    // * 40 + 1 = $2851 past address.
    out = address + static_cast<uint32_t>(column) * static_cast<uint32_t>(fullHeight) * bytesPerRow +
          static_cast<uint32_t>(y) * bytesPerRow + static_cast<uint32_t>(inRow / 8);
    return true;
}

}  // namespace vsl::ui
