#include "core/debug/FrameCompressor.h"

#include <zstd.h>

#include <utility>

namespace vsl::core {

namespace {

// zstd's level 1: a 3 MiB machine state of mostly untouched memory packs in well under a millisecond
// to a few tens of KiB; higher levels gain a few per cent for twice the time.
constexpr int kLevel = 1;

}  // namespace

FrameCompressor::~FrameCompressor()
{
    Release();
}

FrameCompressor::FrameCompressor(FrameCompressor&& other) noexcept
    : packer(std::exchange(other.packer, nullptr)), unpacker(std::exchange(other.unpacker, nullptr))
{}

FrameCompressor& FrameCompressor::operator=(FrameCompressor&& other) noexcept
{
    if (this != &other) {
        Release();
        packer = std::exchange(other.packer, nullptr);
        unpacker = std::exchange(other.unpacker, nullptr);
    }
    return *this;
}

void FrameCompressor::Release()
{
    ZSTD_freeCCtx(packer);
    ZSTD_freeDCtx(unpacker);
    packer = nullptr;
    unpacker = nullptr;
}

size_t FrameCompressor::Pack(const uint8_t* data, size_t size, std::vector<uint8_t>& room)
{
    if (data == nullptr || size < 2) return 0;
    if (packer == nullptr) {
        packer = ZSTD_createCCtx();
        if (packer == nullptr) return 0;
        if (ZSTD_isError(ZSTD_CCtx_setParameter(packer, ZSTD_c_compressionLevel, kLevel))) {
            Release();
            return 0;
        }
    }
    // Only a packed form smaller than the bytes is kept: room for one byte less is enough.
    if (room.size() < size - 1) room.resize(size - 1);
    const size_t packed = ZSTD_compress2(packer, room.data(), size - 1, data, size);
    if (ZSTD_isError(packed) || packed >= size) return 0;
    return packed;
}

bool FrameCompressor::Unpack(const uint8_t* data, size_t size, uint8_t* out, size_t rawSize) const
{
    if (data == nullptr || out == nullptr) return false;
    if (ZSTD_getFrameContentSize(data, size) != static_cast<unsigned long long>(rawSize)) return false;
    if (unpacker == nullptr) {
        unpacker = ZSTD_createDCtx();
        if (unpacker == nullptr) return false;
    }
    const size_t unpacked = ZSTD_decompressDCtx(unpacker, out, rawSize, data, size);
    return !ZSTD_isError(unpacked) && unpacked == rawSize;
}

size_t FrameCompressor::ContextBytes() const
{
    return ZSTD_sizeof_CCtx(packer) + ZSTD_sizeof_DCtx(unpacker);
}

}  // namespace vsl::core
