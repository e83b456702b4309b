#include "core/disk/import/ExtAdfConverter.h"
#include "app/services/Logger.h"
#include "tests/disk_import/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vsl::core {
namespace {

using test::ExtTrack;

std::vector<ExtTrack> DiskTracks(const std::vector<uint8_t>& adf, bool rawOddTracks)
{
    std::vector<ExtTrack> tracks;
    for (unsigned t = 0; t < 160; ++t) {
        ExtTrack track;
        if (rawOddTracks && (t % 2) == 1) {
            track.raw = true;
            track.data = test::EncodeTrack(adf, t);
        } else {
            track.data.assign(adf.begin() + t * 5632, adf.begin() + (t + 1) * 5632);
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

TEST(ExtAdfConverter, PlainAndRawTracksConvertBackToTheSameImage)
{
    const auto adf = test::LoadTestAdf();
    for (bool raw : {false, true}) {
        const auto ext = test::MakeExtAdf(DiskTracks(adf, raw));
        ASSERT_TRUE(ExtAdfConverter::IsExtAdf(ext));
        std::vector<IpfTrackInfo> tracks;
        const auto image = ExtAdfConverter::ConvertToBuffer(ext, &tracks);
        ASSERT_TRUE(image);
        EXPECT_TRUE(*image == adf) << (raw ? "raw" : "plain");
        ASSERT_EQ(tracks.size(), 160u);
        EXPECT_EQ(tracks[1].format, "AmigaDOS");
        EXPECT_TRUE(tracks[1].standard);
        EXPECT_EQ(tracks[1].sectorsDecoded, 11u);
        EXPECT_EQ(tracks[1].bitLength, raw ? test::EncodeTrack(adf, 1).size() * 8 : 5632u * 8);
    }
}

TEST(ExtAdfConverter, DamagedRawTracksAndTruncatedDataAreRecorded)
{
    const auto adf = test::LoadTestAdf();
    auto list = DiskTracks(adf, true);
    list[3].data[700 + 2 * 1088 + 100] ^= 0x04;      // one bad sector
    list[5].data.assign(list[5].data.size(), 0xAA);  // no sector at all
    auto ext = test::MakeExtAdf(list);
    ext.resize(ext.size() - 10);  // last track cut short
    std::vector<IpfTrackInfo> tracks;
    const auto image = ExtAdfConverter::ConvertToBuffer(ext, &tracks);
    ASSERT_TRUE(image);
    EXPECT_EQ(tracks[3].format, "Partial AmigaDOS");
    EXPECT_FALSE(tracks[3].protection);
    EXPECT_EQ(tracks[5].format, "Protected / raw MFM");
    EXPECT_TRUE(tracks[5].protection);
    EXPECT_EQ(tracks[159].format, "Truncated");
    EXPECT_EQ(tracks[158].format, "AmigaDOS");
    const auto zeros = [&](size_t from, size_t count) {
        return std::all_of(image->begin() + from, image->begin() + from + count, [](uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(zeros((3 * 11 + 2) * 512, 512));
    EXPECT_TRUE(zeros(5 * 5632, 5632));
    EXPECT_TRUE(zeros(159 * 5632, 5632));
    EXPECT_TRUE(std::equal(image->begin(), image->begin() + 3 * 5632, adf.begin()));
}

TEST(ExtAdfConverter, HeaderRefusals)
{
    const std::vector<uint8_t> eleven = {'U', 'A', 'E', '-', '1', 'A', 'D', 'F', 0, 0, 0};
    EXPECT_TRUE(ExtAdfConverter::IsExtAdf(eleven));
    EXPECT_FALSE(ExtAdfConverter::ConvertToBuffer(eleven, nullptr));
    for (uint16_t count : {0, 167, 0xFFFF}) {
        auto bytes = eleven;
        bytes.push_back(0);
        bytes[10] = uint8_t(count >> 8);
        bytes[11] = uint8_t(count);
        bytes.resize(12 + 12 * size_t(count), 0);
        EXPECT_FALSE(ExtAdfConverter::ConvertToBuffer(bytes, nullptr)) << count;
    }
    std::vector<ExtTrack> many(166);
    auto ok = test::MakeExtAdf(many);
    std::vector<IpfTrackInfo> tracks;
    EXPECT_TRUE(ExtAdfConverter::ConvertToBuffer(ok, &tracks));
    EXPECT_EQ(tracks.size(), 166u);
    ok.resize(12 + 12 * 166 - 1);
    EXPECT_FALSE(ExtAdfConverter::ConvertToBuffer(ok, nullptr));
}

TEST(ExtAdfConverter, LongPlainTrackMakesHighDensityAndShortOneLeavesZeros)
{
    std::vector<ExtTrack> list(2);
    list[0].data.assign(20001, 0x11);
    list[1].data.assign(100, 0x22);
    std::vector<IpfTrackInfo> tracks;
    const auto image = ExtAdfConverter::ConvertToBuffer(test::MakeExtAdf(list), &tracks);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), 1802240u);
    EXPECT_EQ((*image)[11263], 0x11);
    EXPECT_EQ((*image)[11264], 0x22);
    EXPECT_EQ((*image)[11264 + 100], 0x00);
    EXPECT_TRUE(tracks[1].standard);
    EXPECT_EQ(tracks[1].sectorsDecoded, 22u);

    auto bytes = test::MakeExtAdf({list[1]});
    const auto dd = ExtAdfConverter::ConvertToBuffer(bytes, nullptr);
    ASSERT_TRUE(dd);
    EXPECT_EQ(dd->size(), 901120u);
    EXPECT_EQ((*dd)[99], 0x22);
}

TEST(ExtAdfConverter, LengthsAreWhole32BitValuesAndImplausibleOnesAreRefused)
{
    std::vector<ExtTrack> list(1);
    list[0].data.assign(100, 0x22);
    // A top byte set is part of the length, not noise to drop (nor a reason to call the image HD).
    struct Case {
        size_t offset;
        uint8_t value;
    };
    for (const Case& c : {Case{12 + 4, 0x7F}, Case{12 + 5, 0x01}, Case{12 + 8, 0x80}, Case{12 + 9, 0x10}}) {
        SCOPED_TRACE(c.offset);
        auto bytes = test::MakeExtAdf(list);
        bytes[c.offset] = c.value;
        std::vector<std::string> lines;
        Logger::SetCallback([&lines](LogLevel, const std::string& text) { lines.push_back(text); });
        EXPECT_FALSE(ExtAdfConverter::ConvertToBuffer(bytes, nullptr));
        Logger::SetCallback({});
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("more than any floppy track holds") != std::string::npos;
        }));
    }
}

}  // namespace
}  // namespace vsl::core
