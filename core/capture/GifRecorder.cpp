/*
 * Encodes RGBA frames as GIF data and streams them to a staging file. Begin writes the header and
 * fixes the picture size; WriteFrame reduces each picture to palette indices, has Lzw compress
 * them through CodeWriter, and writes the finished image block in one call. End adds the trailer,
 * then commits or discards the file. A failed write in Begin or WriteFrame is remembered until
 * End, so an incomplete GIF is not put in place. The index buffer and LZW tables are reused
 * between frames and released by End.
 */
#include "core/capture/GifRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace vsl {
namespace {

// Packs variable-length LZW codes into GIF's sub-blocks of at most 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Put(unsigned code, int bits)
    {
        // Codes fill bytes from the lowest bit up. Code 256 in 9 bits emits 0x00 and leaves one
        // set bit; code 5 then lands above it and emits 0x0B. At most 7 bits wait here, so a
        // 12-bit code fits easily.
        m_bits |= static_cast<uint32_t>(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            Byte(static_cast<uint8_t>(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    void Finish()
    {
        // The last partial byte is padded with zero bits, and a sub-block of length 0 ends the
        // image data.
        if (m_count > 0) Byte(static_cast<uint8_t>(m_bits & 0xFF));
        m_count = 0;
        m_bits = 0;
        Flush();
        m_out.push_back(0);
    }

private:
    void Byte(uint8_t b)
    {
        m_block.push_back(b);
        if (m_block.size() == 255) Flush();
    }
    // The length byte precedes its data, so bytes are held back until the block is full or the
    // image ends. An empty block must not be written: its zero length would end the data early.
    void Flush()
    {
        if (m_block.empty()) return;
        m_out.push_back(static_cast<uint8_t>(m_block.size()));
        m_out.insert(m_out.end(), m_block.begin(), m_block.end());
        m_block.clear();
    }
    std::vector<uint8_t>& m_out;
    std::vector<uint8_t> m_block;
    uint32_t m_bits = 0;
    int m_count = 0;
};

// GIF stores numbers low byte first: 320 becomes 0x40, 0x01.
void U16(std::vector<uint8_t>& out, int v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

// Destruction during a recording still tries to commit the GIF, but nobody sees the result.
GifRecorder::~GifRecorder()
{
    End();
}

bool GifRecorder::Begin(const std::string& path, int width, int height, int delay)
{
    End();
    // The header holds each dimension in 16 bits.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
    m_delay = delay > 0 ? delay : 2;
    m_error.clear();
    std::string why;
    const core::PrivateStagingFile::OpenResult opened = m_stage.Open(path, "vsl_gif", ".gif", why);
    if (opened == core::PrivateStagingFile::OpenResult::TargetRefused) {
        m_error = "Could not open '" + path + "' for writing.";
        return false;
    }
    if (opened != core::PrivateStagingFile::OpenResult::Opened) {
        m_error = "Could not start the recording: " + why + ".";
        return false;
    }
    m_writeFailed = false;
    std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a'};
    U16(head, width);
    U16(head, height);
    // Declares a global table of two black entries; the images don't use it, as each brings a
    // local table.
    head.insert(head.end(), {0xF0, 0, 0, 0, 0, 0, 0, 0, 0});
    head.insert(head.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
    // A short write does not fail Begin; End reports it.
    if (std::fwrite(head.data(), 1, head.size(), m_stage.File()) != head.size()) m_writeFailed = true;
    m_width = width;
    m_height = height;
    return true;
}

// LZW with a flat table: entry (prefix code, byte) holds the code that extends the prefix; an entry
// counts only when its stamp is the current generation, so a table reset costs nothing.
void GifRecorder::Lzw(const std::vector<uint8_t>& indices, std::vector<uint8_t>& out)
{
    constexpr unsigned kClear = 256;
    constexpr unsigned kEnd = 257;
    // Every 12-bit prefix paired with every byte has its own slot, so no hashing or collision
    // handling is needed. End empties the tables, hence the allocation on the first frame of a
    // recording.
    if (m_lzwCodes.empty()) {
        m_lzwCodes.assign(4096 * 256, 0);
        m_lzwStamps.assign(4096 * 256, 0);
    }
    out.push_back(8);
    CodeWriter writer(out);
    auto reset = [this] {
        // Stamp 0 means never used, so the generation must not be 0. When the counter wraps, old
        // stamps could match again and are wiped.
        if (++m_generation == 0) {
            std::fill(m_lzwStamps.begin(), m_lzwStamps.end(), 0);
            m_generation = 1;
        }
    };
    reset();
    unsigned next = 258;
    int bits = 9;
    writer.Put(kClear, bits);
    if (indices.empty()) {
        writer.Put(kEnd, bits);
        writer.Finish();
        return;
    }
    unsigned prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const uint8_t c = indices[i];
        const std::size_t key = static_cast<std::size_t>(prefix) << 8 | c;
        // The string is already known, so it grows and nothing is written yet. For indices 7, 7, 7
        // the output is 7 and then 258, the code just made for the pair 7, 7.
        if (m_lzwStamps[key] == m_generation) {
            prefix = m_lzwCodes[key];
            continue;
        }
        writer.Put(prefix, bits);
        if (next < 4096) {
            m_lzwCodes[key] = static_cast<uint16_t>(next);
            m_lzwStamps[key] = m_generation;
            // Code 512 is the first that needs 10 bits, so the width grows as it is assigned,
            // before it can be written. The width stops at 12, the format's limit.
            if (next == (1u << bits) && bits < 12) ++bits;
            ++next;
        } else {
            // All 4096 codes are taken. The clear code still goes out at the old width; only then
            // do both sides start over with 9 bits. The current byte carries over as the new
            // prefix.
            writer.Put(kClear, bits);
            reset();
            next = 258;
            bits = 9;
        }
        prefix = c;
    }
    writer.Put(prefix, bits);
    writer.Put(kEnd, bits);
    writer.Finish();
}

bool GifRecorder::WriteFrame(const uint8_t* pixels, int width, int height)
{
    if (!m_stage.IsOpen() || pixels == nullptr || width != m_width || height != m_height) return false;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    m_indices.resize(count);
    std::unordered_map<uint32_t, uint8_t> colours;
    std::vector<uint32_t> palette;
    bool exact = true;
    // No 24-bit colour equals this value, so the first pixel always takes the lookup. Later runs
    // of one colour skip the map.
    uint32_t lastColour = 0xFFFFFFFFu;
    uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < count && exact; ++i) {
        const uint8_t* p = pixels + i * 4;
        const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        if (rgb == lastColour) {
            m_indices[i] = lastIndex;
            continue;
        }
        const auto found = colours.find(rgb);
        lastColour = rgb;
        if (found != colours.end()) {
            lastIndex = found->second;
            m_indices[i] = found->second;
        } else if (palette.size() < 256) {
            colours.emplace(rgb, static_cast<uint8_t>(palette.size()));
            lastIndex = static_cast<uint8_t>(palette.size());
            m_indices[i] = lastIndex;
            palette.push_back(rgb);
        } else {
            // The 257th colour stops the scan; the indices set so far are all overwritten below.
            exact = false;
        }
    }
    if (!exact) {
        palette.clear();
        // The loop order must match the index formula below. Pixel 255, 128, 0 gives levels 5, 3,
        // 0 and index (5 * 7 + 3) * 6 + 0 = 228, which holds 255, 127, 0. The highest index is
        // 251.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back(static_cast<uint32_t>(r * 51) << 16 | static_cast<uint32_t>(g * 255 / 6) << 8 |
                                      static_cast<uint32_t>(b * 51));
        for (std::size_t i = 0; i < count; ++i) {
            const uint8_t* p = pixels + i * 4;
            const int r = (p[0] * 5 + 127) / 255;
            const int g = (p[1] * 6 + 127) / 255;
            const int b = (p[2] * 5 + 127) / 255;
            m_indices[i] = static_cast<uint8_t>((r * 7 + g) * 6 + b);
        }
    }
    std::vector<uint8_t> out;
    // Graphic control: no disposal specified, no transparency, the delay.
    out.insert(out.end(), {0x21, 0xF9, 4, 0x04});
    U16(out, m_delay);
    out.insert(out.end(), {0, 0});
    out.push_back(0x2C);
    U16(out, 0);
    U16(out, 0);
    U16(out, width);
    U16(out, height);
    out.push_back(0x87);  // local colour table of 256 entries
    // The table size is fixed, so unused entries are filled with black.
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : 0;
        out.insert(out.end(),
                   {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
    }
    Lzw(m_indices, out);
    if (std::fwrite(out.data(), 1, out.size(), m_stage.File()) != out.size()) {
        // The stage stays open after a failure; End discards it.
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool GifRecorder::End()
{
    if (!m_stage.IsOpen()) return false;
    // The trailer may succeed after an earlier write failed, so both must hold.
    bool written = std::fputc(0x3B, m_stage.File()) != EOF && !m_writeFailed;
    if (!written) {
        m_error = "Could not write the recording of '" + m_stage.Target() + "': " + std::strerror(errno) + ".";
        m_stage.Discard();
    } else {
        written = m_stage.Commit(m_error);
    }
    m_width = m_height = 0;
    m_indices.clear();
    m_indices.shrink_to_fit();
    // Codes and stamps must be emptied together, because Lzw tests only the codes before it
    // allocates both.
    m_lzwCodes.clear();
    m_lzwCodes.shrink_to_fit();
    m_lzwStamps.clear();
    m_lzwStamps.shrink_to_fit();
    if (written) m_error.clear();
    return written;
}

}  // namespace vsl
