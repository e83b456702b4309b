#include "ui/debugger/BlitDestLayout.h"

#include <algorithm>
#include <cmath>

namespace vsl::ui {

bool BlitDestLayout::Build(const core::BlitRecord& record, BlitDestLayout& out)
{
    out = {};
    if (!record.destWords || record.destWords->empty()) return false;
    const auto& words = *record.destWords;
    const int32_t modulo = record.event.dmod;
    int64_t stride = modulo;
    int64_t wordsPerRow = record.words;
    if (!record.lineMode) stride = modulo + 2 * static_cast<int64_t>(record.words);
    uint32_t base = words.front().address, rows = 1;
    if (words.size() == 1) {
        if (!record.lineMode) {
            if (wordsPerRow < 1 || wordsPerRow > kMaxWords) return false;
            if (stride < 1) stride = 2;
        } else if (modulo < 1) {
            wordsPerRow = 1;
            stride = 2;
        } else {
            wordsPerRow = stride >> 1;
            if (wordsPerRow < 1 || wordsPerRow > kMaxWords) return false;
        }
    } else {
        uint32_t low = base, high = base;
        for (const auto& word : words) {
            low = std::min(low, word.address);
            high = std::max(high, word.address);
        }
        base = low;
        if (stride < 1) stride = static_cast<int64_t>(high - low) + 2;
        if (record.lineMode) wordsPerRow = stride / 2;
        if (wordsPerRow < 1 || wordsPerRow > kMaxWords) return false;
        const uint64_t lastRow = (high - low) / static_cast<uint64_t>(stride);
        if (lastRow > kMaxRows - 1) return false;
        rows = static_cast<uint32_t>(lastRow) + 1;
    }
    out.width = static_cast<uint32_t>(wordsPerRow) * 16;
    out.rows = rows;
    out.baseAddress = base;
    out.strideBytes = static_cast<uint32_t>(stride);
    out.truncated = record.destTruncated;
    out.cells.assign(static_cast<size_t>(out.width) * rows, kUnwritten);
    for (const auto& word : words) {
        const uint32_t offset = word.address - base;
        const uint32_t row = offset / out.strideBytes, column = offset % out.strideBytes;
        if (row >= rows || (column & 1) || column / 2 >= static_cast<uint32_t>(wordsPerRow)) continue;
        uint8_t* cell = &out.cells[static_cast<size_t>(row) * out.width + (column / 2) * 16];
        for (int bit = 0; bit < 16; ++bit) cell[bit] = (word.value >> (15 - bit)) & 1 ? kSet : kClear;
    }
    return true;
}

std::vector<uint8_t> BlitDestLayout::Rgba() const
{
    std::vector<uint8_t> rgba(cells.size() * 4);
    for (size_t i = 0; i < cells.size(); ++i) {
        uint8_t* pixel = &rgba[i * 4];
        if (cells[i] == kSet) {
            pixel[0] = pixel[1] = pixel[2] = 235;
            pixel[3] = 255;
        } else if (cells[i] == kClear) {
            pixel[0] = 24, pixel[1] = 30, pixel[2] = 44, pixel[3] = 255;
        } else {
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
        }
    }
    return rgba;
}

void BlitDestLayout::Fit(float width, float rows, float maxWidth, float maxHeight, float& drawnWidth,
                         float& drawnHeight)
{
    float scale = std::min(maxHeight / rows, maxWidth / width);
    if (scale >= 1.0f) {
        scale = std::max(1.0f, std::floor(scale));
        drawnWidth = width * scale;
        drawnHeight = rows * scale;
        return;
    }
    drawnWidth = std::max(1.0f, width * scale);
    drawnHeight = std::max(1.0f, rows * scale);
}

}  // namespace vsl::ui
