#include "core/debug/FrameDelta.h"

#include <algorithm>
#include <cstring>

namespace vsl::core {

namespace {

void AppendLeb128(std::vector<uint8_t>& out, uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

bool ReadLeb128(const uint8_t*& at, const uint8_t* end, uint64_t& value)
{
    value = 0;
    for (int index = 0; index < 10; ++index) {
        if (at == end) return false;
        const uint8_t byte = *at++;
        if (index == 9) {
            if (byte & 0x80) return false;
            value |= static_cast<uint64_t>(byte & 1) << 63;
            return true;
        }
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * index);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

size_t FirstDifference(const uint8_t* base, const uint8_t* target, size_t from, size_t size)
{
    // A state differs from the one before in a few places: equal stretches are passed in blocks by the
    // library's comparison, the block that differs word by word, then byte by byte.
    constexpr size_t kBlock = 1024;
    size_t i = from;
    while (i + kBlock <= size && std::memcmp(base + i, target + i, kBlock) == 0) i += kBlock;
    while (i + 8 <= size) {
        uint64_t a, b;
        std::memcpy(&a, base + i, 8);
        std::memcpy(&b, target + i, 8);
        if (a != b) break;
        i += 8;
    }
    while (i < size && base[i] == target[i]) ++i;
    return i;
}

// The first byte at or after `from` that differs, looked for only inside the ranges (offset, length
// pairs in rising order): the bytes between them are known to be equal.
class RangedDifference {
public:
    RangedDifference(const uint64_t* ranges, size_t count) : ranges_(ranges), count_(count) {}
    size_t operator()(const uint8_t* base, const uint8_t* target, size_t from, size_t size)
    {
        for (; next_ < count_; ++next_) {
            const uint64_t offset = ranges_[2 * next_];
            const uint64_t end = std::min<uint64_t>(offset + ranges_[2 * next_ + 1], size);
            if (end <= from) continue;
            const size_t i = FirstDifference(base, target, std::max<size_t>(from, offset), end);
            if (i < end) return i;
        }
        return size;
    }

private:
    const uint64_t* ranges_;
    size_t count_;
    size_t next_ = 0;
};

// The records of the delta from base to target; `changed` sees each record's range [from, to) once
// the record is written (and nothing before `to` is looked at again). `find` gives the first byte that
// differs from a place on.
template <typename Find, typename Changed>
void EncodeRecords(const uint8_t* base, const uint8_t* target, size_t size, std::vector<uint8_t>& out, Find find,
                   Changed changed)
{
    size_t start = 0;
    for (;;) {
        const size_t i = find(base, target, start, size);
        if (i >= size) return;
        size_t end = i + 1;
        int equal = 0;
        for (size_t j = i + 1; j < size; ++j) {
            if (base[j] != target[j]) {
                end = j + 1;
                equal = 0;
            } else if (++equal == 8) {
                break;
            }
        }
        AppendLeb128(out, i - start);
        AppendLeb128(out, end - i);
        out.insert(out.end(), target + i, target + end);
        changed(i, end);
        start = end;
    }
}

}  // namespace

void EncodeDelta(const uint8_t* base, const uint8_t* target, size_t size, std::vector<uint8_t>& out)
{
    EncodeRecords(base, target, size, out, FirstDifference, [](size_t, size_t) {});
}

void EncodeDeltaUpdating(uint8_t* base, const uint8_t* target, size_t size, std::vector<uint8_t>& out)
{
    EncodeRecords(base, target, size, out, FirstDifference,
                  [base, target](size_t from, size_t to) { std::memcpy(base + from, target + from, to - from); });
}

void EncodeDeltaUpdatingRanges(uint8_t* base, const uint8_t* target, size_t size, const uint64_t* ranges, size_t count,
                               std::vector<uint8_t>& out)
{
    EncodeRecords(base, target, size, out, RangedDifference(ranges, count),
                  [base, target](size_t from, size_t to) { std::memcpy(base + from, target + from, to - from); });
}

bool DecodeDelta(const uint8_t* delta, size_t deltaSize, uint8_t* buffer, size_t bufferSize)
{
    const uint8_t* at = delta;
    const uint8_t* const end = delta + deltaSize;
    size_t position = 0;
    while (at != end) {
        uint64_t skip = 0, length = 0;
        if (!ReadLeb128(at, end, skip) || !ReadLeb128(at, end, length)) return false;
        if (skip > bufferSize - position) return false;
        if (length > bufferSize - position - skip) return false;
        if (length > static_cast<uint64_t>(end - at)) return false;
        if (length != 0) std::memcpy(buffer + position + skip, at, static_cast<size_t>(length));
        position += static_cast<size_t>(skip + length);
        at += length;
    }
    return true;
}

}  // namespace vsl::core
