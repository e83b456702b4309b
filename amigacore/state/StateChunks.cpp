/*
 * Writes a save state as tagged big-endian chunks and reads it back. Begin reserves a header, the
 * value writers append behind it, and End fills in the length and pads; only one open chunk is
 * remembered, so chunks cannot nest. WalkChunks turns finished bytes into a list of data ranges,
 * which a ChunkReader can then decode. Blocks may be left out as holes, so the writer keeps
 * positions both in the bytes held and in the whole state.
 */
#include "amigacore/state/StateChunks.h"

#include <cstring>

namespace vsl::builtin {

namespace {

uint32_t ReadBe32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

constexpr size_t kHeader = 12;

}  // namespace

void ChunkWriter::Begin(const char tag[5])
{
    start_ = out_.size();
    startSize_ = Size();
    out_.insert(out_.end(), tag, tag + 4);
    out_.insert(out_.end(), 8, 0);
}

void ChunkWriter::End()
{
    // Size() counts holes, so the length covers blocks missing from out_, while start_ indexes the
    // bytes really there. With 5 data bytes the length is 17 and 3 padding bytes follow; with 8 it
    // is 20 and 4 follow, never none.
    const size_t data = Size() - startSize_ - kHeader;
    PutBe32(&out_[start_ + 4], static_cast<uint32_t>(data + kHeader));
    out_.insert(out_.end(), 4 - data % 4, 0);
}

void ChunkWriter::Finish()
{
    // The closing chunk is a header of tag and length only.
    const char tag[4] = {'E', 'N', 'D', ' '};
    out_.insert(out_.end(), tag, tag + 4);
    const size_t at = out_.size();
    out_.insert(out_.end(), 4, 0);
    PutBe32(&out_[at], 8);
}

void ChunkWriter::U16(uint16_t v)
{
    out_.push_back(static_cast<uint8_t>(v >> 8));
    out_.push_back(static_cast<uint8_t>(v));
}

void ChunkWriter::U32(uint32_t v)
{
    U16(static_cast<uint16_t>(v >> 16));
    U16(static_cast<uint16_t>(v));
}

void ChunkWriter::U64(uint64_t v)
{
    U32(static_cast<uint32_t>(v >> 32));
    U32(static_cast<uint32_t>(v));
}

void ChunkWriter::Bytes(const uint8_t* data, size_t size)
{
    if (size > 0) out_.insert(out_.end(), data, data + size);
}

// The pointer goes stale with the next write, which may move the buffer.
uint8_t* ChunkWriter::Room(size_t size)
{
    const size_t at = out_.size();
    out_.resize(at + size);
    return out_.data() + at;
}

void ChunkWriter::Block(const uint8_t* data, size_t size, int block)
{
    if (!holes_) {
        Bytes(data, size);
        return;
    }
    if (size == 0) return;
    // With 100 bytes in out_ and an earlier hole of 512, this hole starts at 612. Only the pointer
    // is kept, so the block must outlive the use of the list.
    holes_->push_back({Size(), size, data, block});
    holeBytes_ += size;
}

void ChunkWriter::Text(const std::string& text)
{
    U32(static_cast<uint32_t>(text.size()));
    Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool WalkChunks(const uint8_t* data, size_t size, std::vector<StateChunk>& chunks, size_t* end)
{
    size_t at = 0;
    // Each step below is checked against what is left, so `at` never passes `size` and the
    // subtraction cannot wrap.
    while (size - at >= 8) {
        const std::string tag(reinterpret_cast<const char*>(data + at), 4);
        const uint32_t length = ReadBe32(data + at + 4);
        if (tag == "END ") {
            if (length > kHeader) return false;
            chunks.push_back({tag, at + 8, 0});
            if (end) *end = at + 8;
            return true;
        }
        // A length of 12 or less is stepped over as a bare tag and length. An empty chunk from
        // Begin and End takes 16 bytes: its zero flags and padding are then met as one more entry
        // of length 0.
        if (length <= kHeader) {
            chunks.push_back({tag, at + 8, 0});
            at += 8;
            continue;
        }
        if (size - at < kHeader) return false;
        const uint32_t flags = ReadBe32(data + at + 8);
        const size_t dataSize = length - kHeader;
        if (flags & 1) return false;  // this core never compresses; a compressed chunk is not ours
        if (size - at - kHeader < dataSize) return false;
        chunks.push_back({tag, at + kHeader, dataSize});
        const size_t padding = 4 - dataSize % 4;
        if (size - at - kHeader - dataSize < padding) return false;
        at += kHeader + dataSize + padding;
    }
    return false;
}

bool ChunkReader::Take(size_t count)
{
    if (!ok || size_ - offset_ < count) {
        ok = false;
        return false;
    }
    return true;
}

uint8_t ChunkReader::U8()
{
    if (!Take(1)) return 0;
    return data_[offset_++];
}

uint16_t ChunkReader::U16()
{
    if (!Take(2)) return 0;
    const uint16_t v = static_cast<uint16_t>((data_[offset_] << 8) | data_[offset_ + 1]);
    offset_ += 2;
    return v;
}

uint32_t ChunkReader::U32()
{
    if (!Take(4)) return 0;
    const uint32_t v = ReadBe32(data_ + offset_);
    offset_ += 4;
    return v;
}

uint64_t ChunkReader::U64()
{
    // Read in its own statement because the operands of | have no fixed order of evaluation.
    const uint64_t high = U32();
    return (high << 32) | U32();
}

bool ChunkReader::Bytes(uint8_t* out, size_t count)
{
    if (!Take(count)) return false;
    if (count > 0) std::memcpy(out, data_ + offset_, count);
    offset_ += count;
    return true;
}

std::string ChunkReader::Text()
{
    const uint32_t length = U32();
    // Checked before the string is made, so a length beyond the data gives an empty text, not a
    // huge allocation.
    if (!Take(length)) return {};
    std::string text(reinterpret_cast<const char*>(data_ + offset_), length);
    offset_ += length;
    return text;
}

void ChunkReader::Skip(size_t count)
{
    if (Take(count)) offset_ += count;
}

}  // namespace vsl::builtin
