#include "core/disk/import/ScpConverter.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace vsl::core {
namespace {

using test::ScpOptions;

class ScpConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_adf = new std::vector<uint8_t>(test::LoadTestAdf());
        s_cells = new std::vector<std::vector<uint8_t>>(test::DiskCells(*s_adf));
    }
    static void TearDownTestSuite()
    {
        delete s_adf;
        delete s_cells;
    }
    static std::vector<uint8_t>* s_adf;
    static std::vector<std::vector<uint8_t>>* s_cells;
};
std::vector<uint8_t>* ScpConverterTest::s_adf = nullptr;
std::vector<std::vector<uint8_t>>* ScpConverterTest::s_cells = nullptr;

TEST_F(ScpConverterTest, FullDiskWithJitterConvertsBackToTheSameImage)
{
    ScpOptions options;
    options.revolutions = 2;
    options.jitterTicks = 6;
    const auto scp = test::MakeScp(*s_cells, options);
    ASSERT_TRUE(ScpConverter::IsScp(scp));
    std::vector<IpfTrackInfo> tracks;
    const auto image = ScpConverter::ConvertToBuffer(scp, &tracks);
    ASSERT_TRUE(image);
    EXPECT_TRUE(*image == *s_adf);
    ASSERT_EQ(tracks.size(), 160u);
    for (unsigned t = 0; t < 160; ++t) {
        EXPECT_EQ(tracks[t].cylinder, t / 2);
        EXPECT_EQ(tracks[t].head, t % 2);
        EXPECT_TRUE(tracks[t].standard);
        EXPECT_EQ(tracks[t].format, "AmigaDOS");
        EXPECT_EQ(tracks[t].sectorsDecoded, 11u);
        EXPECT_FALSE(tracks[t].protection);
        // Two passes of one track: half the cells in whole bytes, about the track's own length.
        EXPECT_NEAR(double(tracks[t].bitLength), double((*s_cells)[t].size() * 8), 64.0);
    }
}

TEST_F(ScpConverterTest, DamagedSectorIsReportedAndNeverPlaced)
{
    auto cells = *s_cells;
    const unsigned track = 80;  // the root block
    const unsigned sector = 0;
    cells[track][700 + sector * 1088 + 64 + 200] ^= 0x01;  // one data cell of the sector's data block
    ScpOptions options;
    options.revolutions = 2;
    std::vector<IpfTrackInfo> tracks;
    const auto image = ScpConverter::ConvertToBuffer(test::MakeScp(cells, options), &tracks);
    ASSERT_TRUE(image);
    const size_t at = (track * 11 + sector) * 512;
    EXPECT_TRUE(std::all_of(image->begin() + at, image->begin() + at + 512, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::any_of(s_adf->begin() + at, s_adf->begin() + at + 512, [](uint8_t b) { return b != 0; }));
    std::vector<uint8_t> expected = *s_adf;
    std::fill_n(expected.begin() + at, 512, 0);
    EXPECT_TRUE(*image == expected);
    EXPECT_FALSE(tracks[track].standard);
    EXPECT_EQ(tracks[track].format, "Partial AmigaDOS");
    EXPECT_EQ(tracks[track].sectorsDecoded, 11u);
}

TEST_F(ScpConverterTest, MissingTracksAndOneStoredRevolution)
{
    ScpOptions options;
    options.firstTrack = 0;
    options.lastTrack = 9;
    options.absentTracks = {4};
    options.resolution = 1;  // 50 ns ticks
    std::vector<IpfTrackInfo> tracks;
    const auto image = ScpConverter::ConvertToBuffer(test::MakeScp(*s_cells, options), &tracks);
    ASSERT_TRUE(image);
    ASSERT_EQ(tracks.size(), 10u);
    EXPECT_EQ(tracks[4].format, "Missing");
    EXPECT_EQ(tracks[4].bitLength, 0u);
    EXPECT_EQ(tracks[5].format, "AmigaDOS");
    std::vector<uint8_t> expected(s_adf->begin(), s_adf->begin() + 10 * 5632);
    std::fill_n(expected.begin() + 4 * 5632, 5632, 0);
    expected.resize(901120, 0);
    EXPECT_TRUE(*image == expected);
}

TEST_F(ScpConverterTest, SectorsLandWhereTheirHeadersSay)
{
    std::vector<std::vector<uint8_t>> cells(160);
    cells[7] = (*s_cells)[5];  // track 5's sectors stored as track 7
    ScpOptions options;
    options.firstTrack = 7;
    options.lastTrack = 7;
    const auto image = ScpConverter::ConvertToBuffer(test::MakeScp(cells, options), nullptr);
    ASSERT_TRUE(image);
    EXPECT_TRUE(std::equal(image->begin() + 5 * 5632, image->begin() + 6 * 5632, s_adf->begin() + 5 * 5632));
    EXPECT_TRUE(std::all_of(image->begin() + 7 * 5632, image->begin() + 8 * 5632, [](uint8_t b) { return b == 0; }));
}

TEST(ScpConverter, PhaseLockedLoopTurnsFluxIntoCells)
{
    std::vector<std::vector<std::vector<uint16_t>>> flux(1);
    flux[0] = {{320, 240, 160}};
    ScpOptions options;
    options.lastTrack = 0;
    const auto cells = ScpConverter::DecodeTrackMfm(test::MakeScpFromFlux(flux, options), 0, 1);
    // 0001 001 01
    EXPECT_EQ(cells, (std::vector<uint8_t>{0x12, 0x80}));

    flux[0] = {{0, 0, 14}};  // 131,086 ticks of 25 ns: 1,638 empty cells and one transition
    const auto wide = ScpConverter::DecodeTrackMfm(test::MakeScpFromFlux(flux, options), 0, 1);
    ASSERT_EQ(wide.size(), 205u);
    EXPECT_EQ(wide[204], 0x02);
    EXPECT_TRUE(std::all_of(wide.begin(), wide.end() - 1, [](uint8_t b) { return b == 0; }));

    // A hostile run of overflow words makes the track unreadable instead of exhausting memory.
    flux[0] = {std::vector<uint16_t>(200000, 0)};
    flux[0][0].push_back(1);
    EXPECT_TRUE(ScpConverter::DecodeTrackMfm(test::MakeScpFromFlux(flux, options), 0, 2).empty());
}

TEST(ScpConverter, HeaderChecks)
{
    ScpOptions options;
    options.lastTrack = 0;
    const auto good = test::MakeScpFromFlux({}, options);
    ScpHeader header;
    ASSERT_TRUE(ScpConverter::ParseHeader(good, header));
    EXPECT_EQ(header.tickNs, 25u);

    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        bool accepted;
    };
    const Case cases[] = {
        {"zero revolutions", 5, 0, false},  {"cell width 8", 9, 8, false},     {"cell width 16", 9, 16, true},
        {"last below first", 6, 10, false}, {"last track 168", 7, 168, false}, {"bad signature", 0, 'X', false},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        bytes[c.offset] = c.value;
        if (c.offset == 6) {
            bytes[7] = 9;
        }
        EXPECT_EQ(ScpConverter::ConvertToBuffer(bytes, nullptr).has_value(), c.accepted) << c.name;
    }
    auto last = good;
    last[6] = 167;
    last[7] = 167;
    std::vector<IpfTrackInfo> tracks;
    EXPECT_TRUE(ScpConverter::ConvertToBuffer(last, &tracks));
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].cylinder, 83u);
    EXPECT_EQ(tracks[0].format, "Missing");

    const std::vector<uint8_t> shortFile(good.begin(), good.begin() + 687);
    EXPECT_TRUE(ScpConverter::IsScp(shortFile));
    EXPECT_FALSE(ScpConverter::ConvertToBuffer(shortFile, nullptr));
}

TEST_F(ScpConverterTest, TruncatedTrackDataIsUnreadableNotACrash)
{
    ScpOptions options;
    options.lastTrack = 3;
    auto scp = test::MakeScp(*s_cells, options);
    for (size_t cut : {scp.size() - 1, scp.size() - 30000, size_t(700), size_t(690)}) {
        std::vector<uint8_t> bytes(scp.begin(), scp.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<IpfTrackInfo> tracks;
        ASSERT_TRUE(ScpConverter::ConvertToBuffer(bytes, &tracks));
        EXPECT_EQ(tracks.back().format, "Missing") << cut;
    }
}

// A 1 MB file in which every track's revolutions point at one shared block of flux that is nothing
// but sync words: without bounds each of 168 tracks decoded millions of cells and a sector per 16 cells.
std::vector<uint8_t> HostileScp(uint8_t revolutions, bool shareFlux)
{
    constexpr size_t kTracks = 168;
    constexpr size_t kFluxBytes = 1000000;
    std::vector<uint8_t> bytes(ScpConverter::kHeaderBytes, 0);
    bytes[0] = 'S';
    bytes[1] = 'C';
    bytes[2] = 'P';
    bytes[5] = revolutions;
    bytes[6] = 0;
    bytes[7] = kTracks - 1;
    auto put32 = [&bytes](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const size_t trkBytes = 4 + 12 * size_t{revolutions};
    const size_t fluxAt = ScpConverter::kHeaderBytes + kTracks * trkBytes;
    const size_t words = shareFlux ? kFluxBytes / 2 : kFluxBytes / 2 / kTracks / revolutions;
    for (size_t t = 0; t < kTracks; ++t) {
        const size_t at = ScpConverter::kHeaderBytes + t * trkBytes;
        put32(16 + 4 * t, static_cast<uint32_t>(at));
        bytes.resize(at + trkBytes, 0);
        bytes[at] = 'T';
        bytes[at + 1] = 'R';
        bytes[at + 2] = 'K';
        bytes[at + 3] = static_cast<uint8_t>(t);
        for (size_t r = 0; r < revolutions; ++r) {
            const size_t slot = shareFlux ? 0 : t * revolutions + r;
            put32(at + 8 + 12 * r, static_cast<uint32_t>(words));
            put32(at + 12 + 12 * r, static_cast<uint32_t>(fluxAt + slot * words * 2 - at));
        }
    }
    // Flux intervals of 4, 3, 4, 3 and 2 cells (80 ticks of 25 ns each) spell 0x4489 over and over.
    const uint16_t pattern[] = {320, 240, 320, 240, 160};
    bytes.resize(fluxAt + kFluxBytes, 0);
    for (size_t i = 0; i < kFluxBytes / 2; ++i) {
        bytes[fluxAt + 2 * i] = static_cast<uint8_t>(pattern[i % 5] >> 8);
        bytes[fluxAt + 2 * i + 1] = static_cast<uint8_t>(pattern[i % 5]);
    }
    return bytes;
}

TEST(ScpConverter, CraftedFluxConvertsInBoundedTime)
{
    for (bool share : {true, false}) {
        for (uint8_t revolutions : {uint8_t(2), uint8_t(5)}) {
            SCOPED_TRACE(testing::Message() << "shared " << share << ", revolutions " << int(revolutions));
            const std::vector<uint8_t> scp = HostileScp(revolutions, share);
            std::vector<IpfTrackInfo> tracks;
            const auto start = std::chrono::steady_clock::now();
            const auto image = ScpConverter::ConvertToBuffer(scp, &tracks);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // A wide margin over the fraction of a second it takes, far under the minute it took unbounded.
            EXPECT_LT(seconds, 5.0);
            ASSERT_TRUE(image);
            EXPECT_EQ(tracks.size(), 168u);
            if (share) {
                // Only the first track may decode the shared block (here too long a track even for it).
                EXPECT_GE(std::count_if(tracks.begin(), tracks.end(),
                                        [](const IpfTrackInfo& t) { return t.format == "Missing"; }),
                          167);
            }
        }
    }
}

}  // namespace
}  // namespace vsl::core
