/*
 * Turns an IlbmSpec into the bytes of a whole IFF file. WriteIlbm builds the header, colour map
 * and body separately, wraps them with Chunk, and puts the FORM header in front last, once the
 * total size is known. Body rows are split into bitplanes and, if asked, packed one at a time by
 * PackByteRun1. The spec is not checked, so its vectors must match its dimensions.
 */
#pragma once
// Writes IFF ILBM pictures for tests from per-pixel bitplane values: any plane count, an optional
// colour map, CAMG view modes, ByteRun1 packing, a mask plane or a transparent colour, and the
// header's pixel aspect.

#include "tests/content/ByteWriters.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::test {

using Rgb = std::array<uint8_t, 3>;

// Packs rows the way Amiga paint programs do: runs of 3 or more equal bytes become repeats, the
// rest literals, never crossing the end of a plane row.
inline std::vector<uint8_t> PackByteRun1(const std::vector<uint8_t>& row)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            // The control byte is 1 minus the run: 3 gives 0xFE and 128 gives 0x81. The limit of
            // 128 keeps 0x80, which ByteRun1 treats as no operation, from being written.
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // Pairs stay inside the literal; only three equal bytes stop it. The run test above
        // already failed at i, so at least one byte is taken and the loop moves on. For example, 5
        // 5 5 5 1 2 becomes FD 05 01 01 02.
        size_t literal = 0;
        while (i + literal < row.size() && literal < 128) {
            if (i + literal + 2 < row.size() && row[i + literal] == row[i + literal + 1] &&
                row[i + literal] == row[i + literal + 2]) {
                break;
            }
            ++literal;
        }
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), row.begin() + std::ptrdiff_t(i), row.begin() + std::ptrdiff_t(i + literal));
        i += literal;
    }
    return out;
}

// values needs width * height entries, row by row, and so does mask when masking is 1. writeCamg
// is separate from camg so that a mode of 0 can be told apart from no CAMG chunk.
struct IlbmSpec {
    int width = 0;
    int height = 0;
    int planes = 0;
    std::vector<uint32_t> values;  // one bitplane value per pixel
    std::vector<Rgb> palette;
    uint32_t camg = 0;
    bool writeCamg = false;
    bool compress = false;
    int masking = 0;
    std::vector<bool> mask;  // for masking 1
    uint16_t transparent = 0;
    uint8_t xAspect = 0;
    uint8_t yAspect = 0;
};

inline void Chunk(std::vector<uint8_t>& form, const char* id, const std::vector<uint8_t>& data)
{
    form.insert(form.end(), id, id + 4);
    Be32(form, uint32_t(data.size()));
    form.insert(form.end(), data.begin(), data.end());
    // IFF chunks start at even offsets. The pad byte is not part of the stored size, so a
    // one-colour map says 3 but takes 4 bytes.
    if (data.size() & 1) form.push_back(0);
}

inline std::vector<uint8_t> WriteIlbm(const IlbmSpec& s)
{
    std::vector<uint8_t> bmhd;
    Be16(bmhd, uint16_t(s.width));
    Be16(bmhd, uint16_t(s.height));
    Be16(bmhd, 0);
    Be16(bmhd, 0);
    bmhd.push_back(uint8_t(s.planes));
    bmhd.push_back(uint8_t(s.masking));
    bmhd.push_back(s.compress ? 1 : 0);
    bmhd.push_back(0);
    Be16(bmhd, s.transparent);
    bmhd.push_back(s.xAspect);
    bmhd.push_back(s.yAspect);
    Be16(bmhd, uint16_t(s.width));
    Be16(bmhd, uint16_t(s.height));

    std::vector<uint8_t> cmap;
    for (const Rgb& c : s.palette) cmap.insert(cmap.end(), c.begin(), c.end());

    // Plane rows are padded to 16 pixels: a width of 17 takes 4 bytes.
    const size_t rowBytes = size_t((s.width + 15) / 16) * 2;
    std::vector<uint8_t> body;
    for (int y = 0; y < s.height; ++y) {
        // The mask travels as one more plane row after the colour planes of the same line.
        const int planeRows = s.planes + (s.masking == 1 ? 1 : 0);
        for (int plane = 0; plane < planeRows; ++plane) {
            std::vector<uint8_t> row(rowBytes, 0);
            for (int x = 0; x < s.width; ++x) {
                const size_t i = size_t(y) * size_t(s.width) + size_t(x);
                const bool bit = plane < s.planes ? ((s.values[i] >> plane) & 1) != 0 : bool(s.mask[i]);
                // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
                if (bit) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
            }
            const auto packed = s.compress ? PackByteRun1(row) : row;
            body.insert(body.end(), packed.begin(), packed.end());
        }
    }
    std::vector<uint8_t> form = {'I', 'L', 'B', 'M'};
    Chunk(form, "BMHD", bmhd);
    if (!cmap.empty()) Chunk(form, "CMAP", cmap);
    if (s.writeCamg) {
        std::vector<uint8_t> camg;
        Be32(camg, s.camg);
        Chunk(form, "CAMG", camg);
    }
    // Holds no picture data, so a reader has to skip it by its size to reach BODY.
    Chunk(form, "ANNO", {'t', 'e', 's', 't'});
    Chunk(form, "BODY", body);
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M'};
    // The size includes the four letters ILBM but not the eight bytes of the FORM header.
    Be32(file, uint32_t(form.size()));
    file.insert(file.end(), form.begin(), form.end());
    return file;
}

}  // namespace vsl::test
