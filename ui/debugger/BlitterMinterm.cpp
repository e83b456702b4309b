#include "ui/debugger/BlitterMinterm.h"

#include <bit>
#include <cstdlib>
#include <random>

namespace vsl::ui {

void BlitterMinterm::ApplyBltcon(uint16_t bltcon0, uint16_t bltcon1)
{
    minterm = uint8_t(bltcon0 & 0xFF);
    useA = (bltcon0 & 0x0800) != 0;
    useB = (bltcon0 & 0x0400) != 0;
    useC = (bltcon0 & 0x0200) != 0;
    useD = (bltcon0 & 0x0100) != 0;
    aShift = bltcon0 >> 12;
    bShift = bltcon1 >> 12;
    lineMode = (bltcon1 & 1) != 0;
    if (lineMode) {
        // Bits 4-1 are the line's octant and single-bit flags here, not fill flags.
        efe = ife = desc = false;
        otherBits = bltcon1 & 0x0FFF;
    } else {
        efe = (bltcon1 & 0x10) != 0;
        ife = (bltcon1 & 0x08) != 0;
        desc = (bltcon1 & 0x02) != 0;
        otherBits = bltcon1 & 0x0FE5;
    }
    texturesDirty = true;
}

uint16_t BlitterMinterm::Bltcon0() const
{
    return uint16_t(aShift << 12 | int(useA) << 11 | int(useB) << 10 | int(useC) << 9 | int(useD) << 8 | minterm);
}

uint16_t BlitterMinterm::Bltcon1() const
{
    return uint16_t(bShift << 12 | int(efe) << 4 | int(ife) << 3 | int(desc) << 1 | otherBits);
}

void BlitterMinterm::SetMinterm(uint8_t value)
{
    minterm = value;
    if (autoChannels) SyncAutoChannels();
    texturesDirty = true;
}

void BlitterMinterm::SetTruthBit(int row, bool value)
{
    const auto bit = uint8_t(1u << (row & 7));
    SetMinterm(value ? uint8_t(minterm | bit) : uint8_t(minterm & ~bit));
}

void BlitterMinterm::SyncAutoChannels()
{
    // An input matters when flipping it changes D in some row: rows r and r + step differ only in it.
    const auto depends = [this](int step) {
        for (int r = 0; r < 8; ++r) {
            if ((r & step) != 0) continue;
            if (((minterm >> r) & 1) != ((minterm >> (r + step)) & 1)) return true;
        }
        return false;
    };
    useD = true;
    useA = depends(4);
    useB = depends(2);
    useC = depends(1);
}

void BlitterMinterm::LoadFromBlit(uint16_t bltcon0, uint16_t bltcon1)
{
    ApplyBltcon(bltcon0, bltcon1);
    autoChannels = false;
}

bool BlitterMinterm::SyncToBlit(uint16_t bltcon0, uint16_t bltcon1, bool windowOpen)
{
    if (!syncToBlit || !windowOpen) return false;
    if (!autoChannels && bltcon0 == Bltcon0() && bltcon1 == Bltcon1()) return false;
    ApplyBltcon(bltcon0, bltcon1);
    autoChannels = false;
    return true;
}

std::string BlitterMinterm::Expression(uint8_t value)
{
    if (value == 0x00) return "0";
    if (value == 0xFF) return "1";
    struct Candidate {
        uint8_t cover;
        int mask, bits, literals;
    };
    // Every cube (a mask of the inputs it fixes and their values) lying wholly inside the minterm,
    // by ascending mask, then value.
    std::vector<Candidate> candidates;
    for (int k = 1; k <= 7; ++k) {
        for (int v = 0; v <= 7; ++v) {
            if ((v & ~k) != 0) continue;
            uint8_t cover = 0;
            for (int r = 0; r < 8; ++r) {
                if ((r & k) == v) cover = uint8_t(cover | 1u << r);
            }
            if ((cover & value) == cover) candidates.push_back({cover, k, v, std::popcount(unsigned(k))});
        }
    }
    std::string text;
    uint8_t remaining = value;
    while (remaining != 0) {
        const Candidate* best = nullptr;
        int bestRows = 0;
        for (const Candidate& c : candidates) {
            const int rows = std::popcount(unsigned(c.cover & remaining));
            if (rows > bestRows || (rows == bestRows && best != nullptr && rows > 0 && c.literals < best->literals)) {
                best = &c;
                bestRows = rows;
            }
        }
        if (best == nullptr) break;
        if (!text.empty()) text += " + ";
        bool first = true;
        for (const auto& [bit, letter] : {std::pair{4, 'A'}, {2, 'B'}, {1, 'C'}}) {
            if ((best->mask & bit) == 0) continue;
            if (!first) text += "\xC2\xB7";
            first = false;
            if ((best->bits & bit) == 0) text += '!';
            text += letter;
        }
        remaining = uint8_t(remaining & ~best->cover);
    }
    return text;
}

namespace {

struct PreviewRandom {
    std::mt19937 engine{45335};

    // 200..255, drawn without bias from one 32-bit output at a time.
    uint8_t Noise()
    {
        for (;;) {
            const uint64_t product = uint64_t(engine()) * 56u;
            if (uint32_t(product) >= 32u) return uint8_t(200 + (product >> 32));
        }
    }
    bool Coin()
    {
        for (;;) {
            const uint64_t lo = engine(), hi = engine();
            const double u = double(hi * 4294967296.0 + double(lo)) / 18446744073709551616.0;
            if (u < 1.0) return u < 0.5;
        }
    }
};

bool Wedge(int x, int y)
{
    return x >= 0 && std::abs(x - 32) < y / 2;
}

bool Circle(int x, int y)
{
    return x >= 0 && (y - 32) * (y - 32) + (x - 32) * (x - 32) < 625;
}

bool Stripes(int y)
{
    return y % 8 == 0;
}

void Put(std::vector<uint8_t>& image, int pixel, uint8_t r, uint8_t g, uint8_t b)
{
    image[size_t(pixel) * 4 + 0] = r;
    image[size_t(pixel) * 4 + 1] = g;
    image[size_t(pixel) * 4 + 2] = b;
    image[size_t(pixel) * 4 + 3] = 255;
}

void PutLit(std::vector<uint8_t>& image, int pixel, bool lit)
{
    if (lit) {
        Put(image, pixel, 0, 180, 0);
    } else {
        Put(image, pixel, 255, 255, 255);
    }
}

}  // namespace

std::array<std::vector<uint8_t>, 4> BlitterMinterm::MakePreviews() const
{
    constexpr int n = kPreviewSize;
    std::array<std::vector<uint8_t>, 4> images;
    for (auto& image : images) image.assign(size_t(n) * n * 4, 0);
    PreviewRandom random;
    const auto source = [&](std::vector<uint8_t>& image, bool on, auto&& lit) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                if (on) {
                    PutLit(image, y * n + x, lit(x, y));
                } else {
                    const uint8_t v = random.Noise();
                    Put(image, y * n + x, v, v, v);
                }
            }
        }
    };
    source(images[0], useA, [](int x, int y) { return Wedge(x, y); });
    source(images[1], useB, [](int x, int y) { return Circle(x, y); });
    source(images[2], useC, [](int, int y) { return Stripes(y); });
    std::vector<uint8_t>& d = images[3];
    if (useD) {
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const bool a = useA ? Wedge(x - aShift, y) : random.Coin();
                const bool b = useB ? Circle(x - bShift, y) : random.Coin();
                const bool c = useC ? Stripes(y) : random.Coin();
                PutLit(d, y * n + x, ((minterm >> (int(a) * 4 + int(b) * 2 + int(c))) & 1) != 0);
            }
        }
    } else {
        for (uint8_t& byte : d) byte = random.Noise();
        for (size_t i = 3; i < d.size(); i += 4) d[i] = 255;
    }
    for (auto& image : images) {
        for (int i = 0; i < n; ++i) {
            for (const int pixel : {i, (n - 1) * n + i, i * n, i * n + n - 1}) Put(image, pixel, 0, 0, 0);
        }
    }
    return images;
}

}  // namespace vsl::ui
