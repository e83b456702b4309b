#pragma once
// The chunk container of the core's save states: a run of chunks, each a four-character tag, a
// 32-bit big-endian length that counts the 12 header bytes, 32-bit big-endian flags (bit 0:
// compressed, never set by this core), the data, and 1 to 4 padding bytes (4 - data length mod 4).
// The first chunk is "ASF ", the last "END ". Readers outside the core walk the same layout to find
// the custom registers and the RAM images without loading the state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::builtin {

class ChunkWriter {
public:
    // A large block of the state (a RAM image, a disk image) that a writer with a hole list leaves out
    // of its bytes: where it lies in the whole state, its bytes, and the caller's number for it.
    struct Hole {
        size_t offset = 0;
        size_t size = 0;
        const uint8_t* data = nullptr;
        int block = 0;
    };
    // Without `holes`, every byte goes to `out`; with them, the blocks are listed there instead, and
    // `out` holds the rest of the state in order (lengths and offsets still those of the whole state).
    explicit ChunkWriter(std::vector<uint8_t>& out, std::vector<Hole>* holes = nullptr) : out_(out), holes_(holes)
    {
        if (holes_) holes_->clear();
    }

    // Starts a chunk; its length is filled in by End().
    void Begin(const char tag[5]);
    void End();
    // Writes the closing "END " chunk.
    void Finish();

    void U8(uint8_t v) { out_.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void Bytes(const uint8_t* data, size_t size);
    // Room for `size` bytes at the end, to be written there before the next write.
    uint8_t* Room(size_t size);
    // The bytes of a large block: written like Bytes, or listed as a hole.
    void Block(const uint8_t* data, size_t size, int block);
    void Text(const std::string& text);  // 32-bit length, then the bytes
    // The length of the whole state so far, holes included.
    size_t Size() const { return out_.size() + holeBytes_; }

private:
    std::vector<uint8_t>& out_;
    std::vector<Hole>* holes_ = nullptr;
    size_t holeBytes_ = 0;
    size_t start_ = 0;      // the open chunk's header in out_
    size_t startSize_ = 0;  // and in the whole state
};

// One chunk as found by ChunkWalk: its tag and where its data lies in the state.
struct StateChunk {
    std::string tag;
    size_t offset = 0;
    size_t size = 0;
};

// Walks the chunks of a state from its first byte; false (with the chunks found so far) when a
// chunk runs past the end or a compressed chunk is met before "END ". `end` is the byte after "END ".
bool WalkChunks(const uint8_t* data, size_t size, std::vector<StateChunk>& chunks, size_t* end);

// Reads big-endian values out of one chunk's data; a read past the end sets `ok` false and gives 0.
class ChunkReader {
public:
    ChunkReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    bool Bytes(uint8_t* out, size_t count);
    std::string Text();
    size_t Remaining() const { return size_ - offset_; }
    const uint8_t* Here() const { return data_ + offset_; }
    void Skip(size_t count);
    bool ok = true;

private:
    bool Take(size_t count);
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

}  // namespace vsl::builtin
