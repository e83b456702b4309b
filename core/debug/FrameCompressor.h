#pragma once
// The frame history's byte packer: a keyframe or a delta is squeezed with zstd at its fastest level
// before it is stored, and unpacked to exactly the bytes it was made from. Its compression and
// decompression contexts are made on first use and kept; a copy starts with contexts of its own.
// UI thread only, as the history that owns it.

#include <cstddef>
#include <cstdint>
#include <vector>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace vsl::core {

class FrameCompressor {
public:
    FrameCompressor() = default;
    ~FrameCompressor();
    FrameCompressor(const FrameCompressor&) {}
    FrameCompressor& operator=(const FrameCompressor&) { return *this; }
    FrameCompressor(FrameCompressor&& other) noexcept;
    FrameCompressor& operator=(FrameCompressor&& other) noexcept;

    // Packs size bytes into the front of room (grown when it is too small, never shrunk: it is kept
    // from call to call) and gives the packed size; 0 when the packed form would not be smaller than
    // the bytes themselves.
    size_t Pack(const uint8_t* data, size_t size, std::vector<uint8_t>& room);
    // Unpacks into exactly rawSize bytes at out; false for a packed form of another size or a damaged one.
    bool Unpack(const uint8_t* data, size_t size, uint8_t* out, size_t rawSize) const;
    // The bytes the two contexts hold.
    size_t ContextBytes() const;

private:
    void Release();

    ZSTD_CCtx_s* packer = nullptr;
    mutable ZSTD_DCtx_s* unpacker = nullptr;
};

}  // namespace vsl::core
