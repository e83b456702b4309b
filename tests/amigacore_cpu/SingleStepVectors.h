/*
 * Turns a vector file into Vector objects. LoadVectors reads the whole file into memory and walks
 * it with one VectorReader, calling ReadState twice per record, for the state before and then the
 * state after. Fields have to be read in file order, since each read starts where the last one
 * stopped. The first short read, wrong magic number or excessive count ends the load with false
 * and a message in `error`, and records read before it stay in `out`.
 */
#pragma once
// The recorded single-step vectors of a real 68000 (testdata/m68000-single-step): one file per
// instruction group, each vector the registers, prefetch and memory before and after one instruction
// and its cycle total. Read with every length and count checked.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vsl::testing {

struct VectorState {
    // The pc stands 4 bytes past the instruction, beyond the two prefetched words: 0x1004 here
    // means an instruction at 0x1000. a7 has no entry of its own; it is usp or ssp, chosen by the
    // supervisor bit (0x2000) of sr.
    uint32_t regs[19] = {};  // d0-d7, a0-a6, usp, ssp, sr, pc
    uint32_t prefetch[2] = {};
    std::vector<std::pair<uint32_t, uint16_t>> ram;
};

struct Vector {
    std::string name;
    VectorState initial;
    VectorState final;
    uint32_t cycles = 0;
    bool addressError = false;  // a bus transaction raised an address error
};

// Bounds-checked little-endian reader over one file's bytes.
class VectorReader {
public:
    // Borrows the bytes, which must outlive the reader.
    VectorReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool U32(uint32_t& v)
    {
        // The subtraction cannot wrap because pos_ never passes size_; a failed read leaves pos_
        // and `v` as they were.
        if (size_ - pos_ < 4) return false;
        v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
            uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool U8(uint8_t& v)
    {
        if (size_ - pos_ < 1) return false;
        v = data_[pos_++];
        return true;
    }
    bool U16(uint16_t& v)
    {
        if (size_ - pos_ < 2) return false;
        v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool Skip(size_t n)
    {
        if (size_ - pos_ < n) return false;
        pos_ += n;
        return true;
    }
    bool Bytes(std::string& s, size_t n)
    {
        if (size_ - pos_ < n) return false;
        s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    size_t Pos() const { return pos_; }
    // Clamping keeps pos_ <= size_, on which every bounds check here relies.
    void Seek(size_t p) { pos_ = std::min(p, size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

inline bool ReadState(VectorReader& r, VectorState& s)
{
    uint32_t len, magic, count;
    size_t start = r.Pos();
    if (!r.U32(len) || !r.U32(magic) || magic != 0x01234567) return false;
    for (uint32_t& v : s.regs)
        if (!r.U32(v)) return false;
    if (!r.U32(s.prefetch[0]) || !r.U32(s.prefetch[1]) || !r.U32(count)) return false;
    // Checked before the resize, so that a damaged count cannot ask for a huge allocation.
    if (count > 1u << 16) return false;
    s.ram.resize(count);
    for (auto& [address, word] : s.ram)
        if (!r.U32(address) || !r.U16(word)) return false;
    // `len` counts from its own first byte, hence the jump from `start`.
    r.Seek(start + len);
    return true;
}

inline bool LoadVectors(const std::filesystem::path& path, std::vector<Vector>& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives no bytes and so fails the header check below.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VectorReader r(bytes.data(), bytes.size());
    uint32_t magic, count;
    if (!r.U32(magic) || magic != 0x1A3F5D71 || !r.U32(count) || count > 1u << 20) {
        error = "The file has no vector header.";
        return false;
    }
    // addressError is only ever raised below and resize keeps existing elements, so `out` should
    // come in empty.
    out.resize(count);
    for (Vector& v : out) {
        size_t start = r.Pos();
        uint32_t len, tmagic, nlen, nmagic, slen;
        if (!r.U32(len) || !r.U32(tmagic) || tmagic != 0xABC12367 || len < 8) {
            error = "A test record is damaged.";
            return false;
        }
        if (!r.U32(nlen) || !r.U32(nmagic) || nmagic != 0x89ABCDEF || !r.U32(slen) || !r.Bytes(v.name, slen)) {
            error = "A test name is damaged.";
            return false;
        }
        if (!ReadState(r, v.initial) || !ReadState(r, v.final)) {
            error = "A test state is damaged in " + v.name + ".";
            return false;
        }
        uint32_t tlen, tm;
        uint32_t transactions = 0;
        if (!r.U32(tlen) || !r.U32(tm) || tm != 0x456789AB || !r.U32(v.cycles) || !r.U32(transactions) ||
            transactions > 1u << 16) {
            error = "A transaction list is damaged in " + v.name + ".";
            return false;
        }
        for (uint32_t i = 0; i < transactions; ++i) {
            uint8_t kind = 0;
            uint32_t cycles = 0;
            // Kind 0 is 5 bytes long, a kind and a cycle count; the other kinds carry 20 more,
            // which are skipped.
            if (!r.U8(kind) || !r.U32(cycles) || (kind != 0 && !r.Skip(20))) {
                error = "A transaction is damaged in " + v.name + ".";
                return false;
            }
            v.addressError = v.addressError || kind == 4 || kind == 5;
        }
        r.Seek(start + len);
    }
    return true;
}

}  // namespace vsl::testing
