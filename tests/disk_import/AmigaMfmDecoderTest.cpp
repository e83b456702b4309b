/*
 * Checks DecodeTrack mostly against cells made by the decoder class's own two encoders: sector
 * data is turned into raw MFM bytes, which are then cut, altered or joined, and the decoded
 * sectors must show the right positions, checksum results and completeness. The byte offsets in
 * the tests rest on the writable layout, a leading gap of the requested length followed by 1088
 * bytes per sector. Sectors filled from different seeds let a test tell which of several copies
 * was kept. The rules for writable MFM are tested apart from decoding.
 */
#include "core/disk/import/AmigaMfmDecoder.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

namespace vsl::core {
namespace {

using Sector = std::array<uint8_t, 512>;

// Byte i is seed * 31 + i * 7, cut to 8 bits: seed 2 gives 62 + 21 = 83 at i = 3. Different seeds
// give different sectors.
Sector Filled(uint8_t seed)
{
    Sector s;
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    }
    return s;
}

// The 1088 MFM bytes of one sector with the given number (clocks included).
std::vector<uint8_t> OneSector(uint8_t track, uint8_t number, const Sector& data)
{
    // The encoder numbers sectors by their position, so empty ones go in front of the wanted one.
    // For number 4, five sectors without a gap make 5440 bytes, and the last 1088 are sector 4.
    std::vector<Sector> sectors(number + 1u, Sector{});
    sectors[number] = data;
    auto cells = AmigaMfmDecoder::EncodeWritableTrack(track, sectors, 0);
    return {cells.end() - 1088, cells.end()};
}

// The two vectors must be different ones, since insert may not take a range of the vector it
// grows.
void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

TEST(AmigaMfmDecoder, BothEncodersDecodeBackToTheSectors)
{
    const auto adf = test::LoadTestAdf();
    for (unsigned track : {0u, 1u, 40u, 159u}) {
        const auto sectors = test::TrackSectors(adf, track);
        for (const auto& cells : {AmigaMfmDecoder::EncodeWritableTrack(uint8_t(track), sectors, 700),
                                  AmigaMfmDecoder::EncodeStandardTrack(uint8_t(track), sectors, 64)}) {
            const auto decoded = AmigaMfmDecoder::DecodeTrack(cells.data(), cells.size());
            ASSERT_TRUE(decoded.complete) << "track " << track;
            ASSERT_EQ(decoded.sectors.size(), 11u);
            for (unsigned s = 0; s < 11; ++s) {
                EXPECT_EQ(decoded.sectors[s].sector, s);
                EXPECT_EQ(decoded.sectors[s].track, track);
                EXPECT_EQ(decoded.sectors[s].format, 0xFF);
                EXPECT_EQ(decoded.sectors[s].data, sectors[s]);
                // Counted from the sync to the end of the sector. The sync starts 4 bytes into the
                // 1088, which leaves 1084 * 8 = 8672 bits.
                EXPECT_EQ(decoded.sectors[s].bitLength, 8672u);
            }
        }
    }
}

TEST(AmigaMfmDecoder, SectorPositionsAndGapCounts)
{
    const std::vector<Sector> three = {Filled(1), Filled(2), Filled(3)};
    const auto writable = AmigaMfmDecoder::EncodeWritableTrack(7, three, 700);
    ASSERT_EQ(writable.size(), 700u + 3 * 1088);
    const auto w = AmigaMfmDecoder::DecodeTrack(writable.data(), writable.size());
    ASSERT_EQ(w.sectors.size(), 3u);
    EXPECT_FALSE(w.complete);
    // For sector 0 the sync is at bit 704 * 8 = 5632, its data at 5632 + 480 = 6112 and its end at
    // 5632 + 8672 = 14304, which is byte 1788, where sector 1 begins.
    EXPECT_EQ(w.sectors[0].syncBit, (700u + 4) * 8);
    EXPECT_EQ(w.sectors[1].syncBit, (700u + 1088 + 4) * 8);
    EXPECT_EQ(w.sectors[0].dataBit, w.sectors[0].syncBit + 480);
    EXPECT_EQ(w.sectors[0].endBit, w.sectors[0].syncBit + 8672);
    EXPECT_EQ(w.sectors[0].sectorsToGap, 3);
    EXPECT_EQ(w.sectors[2].sectorsToGap, 1);

    const auto standard = AmigaMfmDecoder::EncodeStandardTrack(7, three, 0);
    const auto s = AmigaMfmDecoder::DecodeTrack(standard.data(), standard.size());
    ASSERT_EQ(s.sectors.size(), 3u);
    // The standard encoder counts down from 11 even when given three sectors, while the writable
    // one above counts the sectors it really got.
    EXPECT_EQ(s.sectors[0].sectorsToGap, 11);
    EXPECT_EQ(s.sectors[2].sectorsToGap, 9);
}

TEST(AmigaMfmDecoder, TinyOrMissingInputGivesNothing)
{
    const uint8_t bytes[3] = {0x44, 0x89, 0x44};
    for (size_t n = 0; n <= 3; ++n) {
        const auto t = AmigaMfmDecoder::DecodeTrack(bytes, n);
        EXPECT_TRUE(t.sectors.empty());
        EXPECT_FALSE(t.complete);
    }
    // A null pointer must be caught before the length is believed.
    EXPECT_TRUE(AmigaMfmDecoder::DecodeTrack(nullptr, 100).sectors.empty());
}

TEST(AmigaMfmDecoder, SectorCutShortAtTheEndIsNotDecoded)
{
    auto cells = OneSector(0, 0, Filled(9));
    EXPECT_EQ(AmigaMfmDecoder::DecodeTrack(cells.data(), cells.size()).sectors.size(), 1u);
    // There is no gap behind the sector, so one byte less leaves 1083 * 8 = 8664 bits after the
    // start of the sync, 8 short of a whole sector.
    cells.pop_back();  // the last data byte is gone
    EXPECT_TRUE(AmigaMfmDecoder::DecodeTrack(cells.data(), cells.size()).sectors.empty());
}

TEST(AmigaMfmDecoder, GoodCopyWinsOverDamagedAndFirstGoodCopyStays)
{
    auto bad = OneSector(3, 4, Filled(1));
    // Byte 500 lies in the data area, which starts at byte 64 (4 before the sync, then 480 bits),
    // so the header checksum still holds and only the data checksum fails.
    bad[500] ^= 0x04;  // one data cell
    std::vector<uint8_t> cells(16, 0xAA);
    Append(cells, bad);
    Append(cells, OneSector(3, 4, Filled(2)));
    Append(cells, OneSector(3, 4, Filled(3)));
    const auto t = AmigaMfmDecoder::DecodeTrack(cells.data(), cells.size());
    ASSERT_EQ(t.sectors.size(), 1u);
    EXPECT_TRUE(t.sectors[0].valid);
    EXPECT_EQ(t.sectors[0].data, Filled(2));

    const auto onlyBad = AmigaMfmDecoder::DecodeTrack(bad.data(), bad.size());
    ASSERT_EQ(onlyBad.sectors.size(), 1u);
    EXPECT_TRUE(onlyBad.sectors[0].headerOk);
    EXPECT_FALSE(onlyBad.sectors[0].dataOk);
    EXPECT_NE(onlyBad.sectors[0].dataChecksumStored, onlyBad.sectors[0].dataChecksumComputed);
}

TEST(AmigaMfmDecoder, OutOfRangeSectorNumbersAreDroppedAndDamageKeepsTrackIncomplete)
{
    const auto adf = test::LoadTestAdf();
    auto cells = test::EncodeTrack(adf, 2);
    // A track has sectors 0 to 10. These two are intact apart from their numbers, and must neither
    // add entries nor spoil the complete track.
    Append(cells, OneSector(2, 11, Filled(5)));
    Append(cells, OneSector(2, 12, Filled(6)));
    Append(cells, std::vector<uint8_t>(8, 0xAA));
    auto t = AmigaMfmDecoder::DecodeTrack(cells.data(), cells.size());
    EXPECT_TRUE(t.complete);
    EXPECT_EQ(t.sectors.size(), 11u);

    // Byte 700 + 5440 + 300 = 6440, which counts on a 700-byte gap at the start. The damaged
    // sector stays in the list, but marked invalid.
    cells[700 + 5 * 1088 + 300] ^= 0x10;  // sector 5's data
    t = AmigaMfmDecoder::DecodeTrack(cells.data(), cells.size());
    EXPECT_FALSE(t.complete);
    ASSERT_EQ(t.sectors.size(), 11u);
    EXPECT_FALSE(t.sectors[5].valid);
}

TEST(AmigaMfmDecoder, ThreeSyncWordsMatchTwiceAndValidCopyReplacesTheMisreadOne)
{
    // A third sync word shifts the header by 16 cells for the first match, which then fails its
    // checksums but may occupy the slot until a valid copy arrives.
    auto sector = OneSector(0, 1, Filled(4));
    // Byte 8 is just behind the two sync words. The pair of the first and second word matches, and
    // so does that of the second and third, from which the header is read in the right place.
    sector.insert(sector.begin() + 8, {0x44, 0x89});
    std::vector<uint8_t> cells = sector;
    Append(cells, OneSector(0, 1, Filled(4)));
    const auto t = AmigaMfmDecoder::DecodeTrack(cells.data(), cells.size());
    for (const auto& s : t.sectors) {
        if (s.sector == 1) {
            EXPECT_TRUE(s.valid);
            EXPECT_EQ(s.data, Filled(4));
        }
    }
}

TEST(AmigaMfmDecoder, EmptyWritableTrackIsJustTheGap)
{
    EXPECT_EQ(AmigaMfmDecoder::EncodeWritableTrack(0, {}, 10), std::vector<uint8_t>(10, 0xAA));
    EXPECT_TRUE(AmigaMfmDecoder::EncodeWritableTrack(0, {}, 0).empty());
}

TEST(AmigaMfmDecoder, WritableMfmRules)
{
    const auto adf = test::LoadTestAdf();
    const auto sectors = test::TrackSectors(adf, 10);
    const auto writable = AmigaMfmDecoder::EncodeWritableTrack(10, sectors, 700);
    // A marker value: a track that passes must leave it untouched.
    uint64_t bad = 99;
    EXPECT_TRUE(AmigaMfmDecoder::IsWritableMfm(writable.data(), writable.size(), &bad));
    EXPECT_EQ(bad, 99u);

    const auto standard = AmigaMfmDecoder::EncodeStandardTrack(10, sectors, 0);
    EXPECT_FALSE(AmigaMfmDecoder::IsWritableMfm(standard.data(), standard.size(), &bad));
    EXPECT_EQ(bad, 3u);

    // Bits 0 and 1 are both set, and the position reported is that of the second one.
    const uint8_t twoOnes = 0xC0;
    EXPECT_FALSE(AmigaMfmDecoder::IsWritableMfm(&twoOnes, 1, &bad));
    EXPECT_EQ(bad, 1u);
    // The position is optional; without it the result still comes back.
    EXPECT_FALSE(AmigaMfmDecoder::IsWritableMfm(&twoOnes, 1, nullptr));
    EXPECT_FALSE(AmigaMfmDecoder::IsWritableMfm(nullptr, 4, &bad));
    EXPECT_FALSE(AmigaMfmDecoder::IsWritableMfm(&twoOnes, 0, &bad));
}

}  // namespace
}  // namespace vsl::core
