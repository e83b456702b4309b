/*
 * Compresses successive pictures into ZMBV packets: a key frame carries the whole picture, a later
 * frame one vector per block plus XOR data for blocks without an exact match. Begin sizes the
 * buffers and opens one zlib stream; EncodeFrame gets likely shifts from BuildCandidates, settles
 * each block and deflates the result. The zlib stream, the previous picture and the remembered
 * vectors carry over between calls, so packets must be decoded in order from a key frame. A failed
 * deflate stops the encoder until the next Begin.
 */
#include "core/capture/ZmbvEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vsl::core {
namespace {

constexpr int kBlock = 16;
// At 8192 x 8192 the picture is 268,435,456 bytes, which still leaves the packet bound well inside
// an int.
constexpr int kMaxSize = 8192;
// The global estimate tries shifts of -16 to 16 pixels, 33 scores an axis.
constexpr int kRange = 16;
// A vector is stored doubled in a signed byte: 63 gives 126, while 64 would give 128 and wrap to
// -128.
constexpr int kLocalLimit = 63;

// Ignores the fourth byte, unlike Exact, which compares all four.
bool SamePixel(const uint8_t* a, const uint8_t* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

struct Peak {
    int shift;
    int score;
};

// Shifts other than 0 that score above 0 and at least as high as each neighbour, best first,
// at most three.
std::vector<Peak> Peaks(const int (&scores)[2 * kRange + 1])
{
    std::vector<Peak> peaks;
    for (int i = 0; i <= 2 * kRange; ++i) {
        const int shift = i - kRange;
        // Shift 0 is no candidate, since every block tries it anyway, but its score still counts
        // as a neighbour's: in a still picture it knocks out weaker scores at -1 and 1.
        if (shift == 0 || scores[i] == 0) continue;
        if (i > 0 && scores[i] < scores[i - 1]) continue;
        if (i < 2 * kRange && scores[i] < scores[i + 1]) continue;
        peaks.push_back({shift, scores[i]});
    }
    // Stable, so equal scores keep ascending shift order: -2 and 2 with 40 each leave -2 first.
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.score > b.score; });
    if (peaks.size() > 3) peaks.resize(3);
    return peaks;
}

}  // namespace

// Keeps zlib's type out of the header. The flag records whether z holds memory that deflateEnd
// must free.
struct ZmbvEncoder::Stream {
    z_stream z{};
    bool initialised = false;
};

ZmbvEncoder::ZmbvEncoder() : m_stream(std::make_unique<Stream>())
{}

ZmbvEncoder::~ZmbvEncoder()
{
    End();
}

// Can be called in any state and more than once; the flag keeps deflateEnd from running on a
// stream that is not open.
void ZmbvEncoder::End()
{
    if (m_stream->initialised) deflateEnd(&m_stream->z);
    m_stream->initialised = false;
    m_ready = false;
}

bool ZmbvEncoder::Begin(int width, int height, int keyFrameInterval, std::string& error)
{
    // A second Begin must release the old stream before z is overwritten, or its memory would
    // leak.
    End();
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize) {
        error = "ZMBV needs a frame size between 1 and 8192";
        return false;
    }
    m_width = width;
    m_height = height;
    m_interval = keyFrameInterval <= 0 ? 1 : keyFrameInterval;
    m_counter = 0;
    // Null allocator fields tell zlib to use its own defaults.
    m_stream->z = z_stream{};
    if (deflateInit(&m_stream->z, 4) != Z_OK) {
        error = "zlib would not initialise";
        return false;
    }
    m_stream->initialised = true;
    // Rounds up so that a partial block at the edge counts: a height of 200 gives 13 rows of
    // blocks, the last one 8 pixels high.
    m_blocksX = (width + kBlock - 1) / kBlock;
    m_blocksY = (height + kBlock - 1) / kBlock;
    // Two bytes a block, rounded up to a multiple of 4: 3 blocks need 6 bytes and take 8. The XOR
    // data starts right after.
    m_tableBytes = (static_cast<std::size_t>(m_blocksX) * m_blocksY * 2 + 3) & ~std::size_t{3};
    const std::size_t pictureBytes = static_cast<std::size_t>(width) * height * 4;
    // deflateBound needs the initialised stream, as its answer depends on the compression
    // settings.
    m_maxPacket = static_cast<int>(deflateBound(&m_stream->z, static_cast<uLong>(m_tableBytes + pictureBytes)) + 71);
    m_previous.assign(pictureBytes, 0);
    m_remembered.assign(static_cast<std::size_t>(m_blocksX) * m_blocksY, Vector{});
    // Enough for the worst case, in which every block misses and adds its own pixels once.
    m_payload.assign(m_tableBytes + pictureBytes, 0);
    m_output.assign(static_cast<std::size_t>(m_maxPacket), 0);
    m_ready = true;
    return true;
}

// Exact and Differences index the previous picture without checks, so any vector other than 0, 0
// must pass here first.
bool ZmbvEncoder::Fits(int bx, int by, int bw, int bh, Vector v) const
{
    return bx + v.x >= 0 && by + v.y >= 0 && bx + v.x + bw <= m_width && by + v.y + bh <= m_height;
}

// Compares the block at bx, by with the previous picture's block displaced by v, row by row, and
// stops at the first row that differs.
bool ZmbvEncoder::Exact(const uint8_t* picture, int bx, int by, int bw, int bh, Vector v) const
{
    const std::size_t stride = static_cast<std::size_t>(m_width) * 4;
    for (int row = 0; row < bh; ++row) {
        const uint8_t* now = picture + (by + row) * stride + static_cast<std::size_t>(bx) * 4;
        const uint8_t* before = m_previous.data() + (by + v.y + row) * stride + static_cast<std::size_t>(bx + v.x) * 4;
        if (std::memcmp(now, before, static_cast<std::size_t>(bw) * 4) != 0) return false;
    }
    return true;
}

// Counts differing pixels, not how far apart they are, because an equal pixel XORs to zeros, which
// compress well.
int ZmbvEncoder::Differences(const uint8_t* picture, int bx, int by, int bw, int bh, Vector v) const
{
    const std::size_t stride = static_cast<std::size_t>(m_width) * 4;
    int count = 0;
    for (int row = 0; row < bh; ++row) {
        const uint8_t* now = picture + (by + row) * stride + static_cast<std::size_t>(bx) * 4;
        const uint8_t* before = m_previous.data() + (by + v.y + row) * stride + static_cast<std::size_t>(bx + v.x) * 4;
        for (int x = 0; x < bw; ++x) {
            if (!SamePixel(now + x * 4, before + x * 4)) ++count;
        }
    }
    return count;
}

// Counts matches between picture pixels and previous pixels dx, dy away, sampling every fourth
// column and eighth row.
int ZmbvEncoder::ShiftScore(const uint8_t* picture, int dx, int dy) const
{
    const std::size_t stride = static_cast<std::size_t>(m_width) * 4;
    // Limits the scan to where both pictures overlap: at width 320, dx -3 scans x from 3 to 319
    // and dx 3 from 0 to 316. A shift wider than the picture scans nothing and scores 0.
    const int x0 = std::max(0, -dx);
    const int y0 = std::max(0, -dy);
    const int x1 = std::min(m_width, m_width - dx);
    const int y1 = std::min(m_height, m_height - dy);
    int score = 0;
    for (int y = y0; y < y1; y += 8) {
        const uint8_t* now = picture + y * stride;
        const uint8_t* before = m_previous.data() + (y + dy) * stride;
        for (int x = x0; x < x1; x += 4) {
            if (SamePixel(now + static_cast<std::size_t>(x) * 4, before + static_cast<std::size_t>(x + dx) * 4))
                ++score;
        }
    }
    return score;
}

// Scores each axis on its own, 66 scans in all, then tries diagonals only around the best pair.
// The list order matters: EncodeFrame uses the first entry as a seed and as an XOR reference.
void ZmbvEncoder::BuildCandidates(const uint8_t* picture)
{
    m_candidates.clear();
    int horizontal[2 * kRange + 1];
    int vertical[2 * kRange + 1];
    for (int s = -kRange; s <= kRange; ++s) {
        horizontal[s + kRange] = ShiftScore(picture, s, 0);
        vertical[s + kRange] = ShiftScore(picture, 0, s);
    }
    const std::vector<Peak> across = Peaks(horizontal);
    const std::vector<Peak> down = Peaks(vertical);
    auto add = [this](Vector v) {
        if (std::find(m_candidates.begin(), m_candidates.end(), v) == m_candidates.end()) m_candidates.push_back(v);
    };
    if (!across.empty() && !down.empty()) {
        const int dx0 = across[0].shift;
        const int dy0 = down[0].shift;
        int best = -1;
        Vector winner;
        // The best diagonal can lie one pixel off the two axis peaks, so the 3 x 3 neighbourhood
        // is scored as well.
        for (int dy = dy0 - 1; dy <= dy0 + 1; ++dy) {
            for (int dx = dx0 - 1; dx <= dx0 + 1; ++dx) {
                if ((dx == 0 && dy == 0) || dx < -kRange || dx > kRange || dy < -kRange || dy > kRange) continue;
                const int score = ShiftScore(picture, dx, dy);
                if (score > best) {
                    best = score;
                    winner = {dx, dy};
                }
            }
        }
        // The combined shift goes in front only if it beats both axis peaks, so a purely sideways
        // scroll keeps its horizontal vector first.
        if (best > across[0].score && best > down[0].score && winner != Vector{}) add(winner);
    }
    for (const Peak& p : across) add({p.shift, 0});
    for (const Peak& p : down) add({0, p.shift});
}

ZmbvEncoder::Packet ZmbvEncoder::EncodeFrame(const uint8_t* picture)
{
    if (!m_ready || picture == nullptr) return {};
    const bool key = m_counter == 0;
    // With an interval of 3, pictures 0, 3, 6 are key frames; an interval of 1 keeps the counter
    // at 0 and makes every one a key frame.
    m_counter = (m_counter + 1) % m_interval;
    const std::size_t pictureBytes = static_cast<std::size_t>(m_width) * m_height * 4;
    std::size_t header = 0;
    std::size_t payloadSize = 0;
    const uint8_t* payload = nullptr;
    if (key) {
        const uint8_t keyHeader[7] = {0x01, 0x00, 0x01, 0x01, 0x08, kBlock, kBlock};
        std::memcpy(m_output.data(), keyHeader, sizeof(keyHeader));
        header = sizeof(keyHeader);
        // Drops zlib's history, so that a key frame can be decompressed without any packet before
        // it.
        deflateReset(&m_stream->z);
        std::fill(m_remembered.begin(), m_remembered.end(), Vector{});
        // Compressed straight from the caller's memory, which has to stay unchanged until the call
        // returns.
        payload = picture;
        payloadSize = pictureBytes;
    } else {
        m_output[0] = 0x00;
        header = 1;
        std::fill(m_payload.begin(), m_payload.begin() + static_cast<std::ptrdiff_t>(m_tableBytes), 0);
        BuildCandidates(picture);
        std::size_t xorEnd = m_tableBytes;
        const std::size_t stride = static_cast<std::size_t>(m_width) * 4;
        int block = 0;
        for (int blockY = 0; blockY < m_blocksY; ++blockY) {
            for (int blockX = 0; blockX < m_blocksX; ++blockX, ++block) {
                const int bx = blockX * kBlock;
                const int by = blockY * kBlock;
                // Blocks at the right and bottom edges are cut to the picture.
                const int bw = std::min(kBlock, m_width - bx);
                const int bh = std::min(kBlock, m_height - by);
                Vector& remembered = m_remembered[static_cast<std::size_t>(block)];
                const Vector zero{};
                const Vector* first = m_candidates.empty() ? nullptr : &m_candidates[0];
                bool found = false;
                Vector chosen;
                // Tries run from cheapest to widest: no movement, this block's last vector, then
                // the frame's candidates. The first exact match wins.
                if (Exact(picture, bx, by, bw, bh, zero)) {
                    found = true;
                } else if (remembered != zero && Fits(bx, by, bw, bh, remembered) &&
                           Exact(picture, bx, by, bw, bh, remembered)) {
                    found = true;
                    chosen = remembered;
                }
                for (std::size_t c = 0; !found && c < m_candidates.size(); ++c) {
                    const Vector v = m_candidates[c];
                    if (v != remembered && Fits(bx, by, bw, bh, v) && Exact(picture, bx, by, bw, bh, v)) {
                        found = true;
                        chosen = v;
                    }
                }
                if (!found) {
                    // Last resort for an exact match: the 24 offsets within 2 pixels of each seed,
                    // which catches a block moving slightly differently from the rest.
                    Vector seeds[3];
                    int seedCount = 0;
                    seeds[seedCount++] = zero;
                    if (remembered != zero) seeds[seedCount++] = remembered;
                    if (first != nullptr && *first != remembered) seeds[seedCount++] = *first;
                    for (int s = 0; s < seedCount && !found; ++s) {
                        for (int oy = -2; oy <= 2 && !found; ++oy) {
                            for (int ox = -2; ox <= 2 && !found; ++ox) {
                                if (ox == 0 && oy == 0) continue;
                                const Vector v{seeds[s].x + ox, seeds[s].y + oy};
                                // Remembered vectors serve as seeds again, so without this limit
                                // they could creep past what a table byte holds.
                                if (v.x < -kLocalLimit || v.x > kLocalLimit || v.y < -kLocalLimit || v.y > kLocalLimit)
                                    continue;
                                if (Fits(bx, by, bw, bh, v) && Exact(picture, bx, by, bw, bh, v)) {
                                    found = true;
                                    chosen = v;
                                }
                            }
                        }
                    }
                }
                uint8_t* entry = m_payload.data() + static_cast<std::size_t>(block) * 2;
                if (found) {
                    // The low bit stays 0 to say that no XOR data follows: vector -3, 2 is stored
                    // as 250, 4.
                    entry[0] = static_cast<uint8_t>(chosen.x * 2);
                    entry[1] = static_cast<uint8_t>(chosen.y * 2);
                    remembered = chosen;
                    continue;
                }
                chosen = zero;
                // No exact match, so the reference with the fewest differing pixels is taken. The
                // strict comparisons let the earlier one win a tie, 0, 0 first.
                int fewest = Differences(picture, bx, by, bw, bh, zero);
                if (remembered != zero && Fits(bx, by, bw, bh, remembered)) {
                    const int d = Differences(picture, bx, by, bw, bh, remembered);
                    if (d < fewest) fewest = d, chosen = remembered;
                }
                if (first != nullptr && Fits(bx, by, bw, bh, *first)) {
                    const int d = Differences(picture, bx, by, bw, bh, *first);
                    if (d < fewest) fewest = d, chosen = *first;
                }
                // The set low bit announces XOR data: vector -3, 2 becomes 251, 4.
                entry[0] = static_cast<uint8_t>(chosen.x * 2) | 1;
                entry[1] = static_cast<uint8_t>(chosen.y * 2);
                remembered = chosen;
                for (int row = 0; row < bh; ++row) {
                    const uint8_t* now = picture + (by + row) * stride + static_cast<std::size_t>(bx) * 4;
                    const uint8_t* before = m_previous.data() + (by + chosen.y + row) * stride +
                                            static_cast<std::size_t>(bx + chosen.x) * 4;
                    uint8_t* out = m_payload.data() + xorEnd;
                    // All four bytes are covered, so the block is restored exactly. Data is
                    // appended in block order without offsets; a full block adds 1024 bytes.
                    for (int i = 0; i < bw * 4; ++i) out[i] = now[i] ^ before[i];
                    xorEnd += static_cast<std::size_t>(bw) * 4;
                }
            }
        }
        payload = m_payload.data();
        payloadSize = xorEnd;
    }
    // Only now may the reference change, as every block above was compared with the old picture.
    std::memcpy(m_previous.data(), picture, pictureBytes);

    z_stream& z = m_stream->z;
    z.next_in = const_cast<Bytef*>(payload);
    z.avail_in = static_cast<uInt>(payloadSize);
    z.next_out = m_output.data() + header;
    z.avail_out = static_cast<uInt>(m_output.size() - header);
    // A sync flush completes this packet on a byte boundary but keeps the compression history for
    // the next one.
    const int result = deflate(&z, Z_SYNC_FLUSH);
    // A completely filled buffer counts as failure, because zlib may still hold output. The stream
    // is then out of step with the packets delivered, so encoding stops.
    if (result != Z_OK || z.avail_in != 0 || z.avail_out == 0) {
        m_ready = false;
        return {};
    }
    Packet packet;
    packet.data = m_output.data();
    // avail_out began at the buffer size less the header, so this size includes the header: 1
    // byte, or 7 in a key frame.
    packet.size = m_output.size() - z.avail_out;
    packet.keyFrame = key;
    return packet;
}

}  // namespace vsl::core
