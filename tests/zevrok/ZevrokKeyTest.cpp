// Key values and interpolation: the worked values of the format, and every track of a key table
// written by zevrok_fixtures.py, whose own integer arithmetic gives the values at 400 play positions.

#include "zevrok/ZevrokKey.h"
#include "tests/zevrok/ZevrokFixtures.h"
#include "zevrok/ZevrokBin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace vsl::core;

ZevrokKey Key(uint16_t row, uint8_t interp, uint32_t value, uint8_t frac = 0)
{
    return ZevrokKey{row, interp, value, frac};
}

TEST(ZevrokKeyTest, NamesReadExactly)
{
    EXPECT_EQ(ZevrokTypeFromName("fix"), ZevrokType::Fix);
    EXPECT_EQ(ZevrokTypeFromName("color"), ZevrokType::Color);
    EXPECT_EQ(ZevrokTypeFromName("event"), ZevrokType::Event);
    EXPECT_EQ(ZevrokTypeFromName("colour"), ZevrokType::Unknown);
    EXPECT_EQ(ZevrokTypeFromName("Fix"), ZevrokType::Unknown);
    EXPECT_EQ(ZevrokInterpFromName("ramp"), 3);
    EXPECT_EQ(ZevrokInterpFromName("Linear"), -1);
    EXPECT_EQ(ZevrokInterpName(7), "step");
    EXPECT_EQ(ZevrokInterpName(0), "step");
    EXPECT_EQ(ZevrokInterpName(2), "smooth");
}

TEST(ZevrokKeyTest, BinaryFormsOfNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ZevrokType type;
        double number;
        uint32_t bits;
    } cases[] = {
        {ZevrokType::Fix, 0.5, 32768},
        {ZevrokType::Fix, 1.5 / 65536, 2},  // halfway between 1 and 2 65536ths: to the even one
        {ZevrokType::Fix, 2.5 / 65536, 2},
        {ZevrokType::Fix, -1.0, 0xFFFF0000u},
        {ZevrokType::Int, -2.7, 0xFFFFFFFEu},
        {ZevrokType::Int, 2.7, 2},
        {ZevrokType::Color, -1, 0},
        {ZevrokType::Color, 5e9, 0xFFFFFFFFu},
        {ZevrokType::Color, 4286578943.9, 4286578943u},
        // out of range and NaN saturate
        {ZevrokType::Int, 1e12, 0x7FFFFFFFu},
        {ZevrokType::Ptr, -1e12, 0x80000000u},
        {ZevrokType::Fix, 40000.0, 0x7FFFFFFFu},
        {ZevrokType::Event, nan, 0},
        {ZevrokType::Color, nan, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevrokToBin(c.type, c.number), c.bits) << int(c.type) << " " << c.number;
    EXPECT_EQ(ZevrokFromBin(ZevrokType::Fix, 65536), 1.0);
    EXPECT_EQ(ZevrokFromBin(ZevrokType::Fix, 0xFFFF8000u), -0.5);
    EXPECT_EQ(ZevrokFromBin(ZevrokType::Color, 0xFFFFFFFFu), 4294967295.0);
    EXPECT_EQ(ZevrokFromBin(ZevrokType::Int, 0xFFFFFFFFu), -1.0);
}

TEST(ZevrokKeyTest, WorkedValues)
{
    const std::vector<ZevrokKey> up = {Key(0, 1, 0), Key(1, 0, 100)};
    const std::vector<ZevrokKey> down = {Key(0, 1, 100), Key(1, 0, 0)};
    const std::vector<ZevrokKey> smooth = {Key(0, 2, 0), Key(1, 0, 1000)};
    const std::vector<ZevrokKey> ramp = {Key(0, 3, 0), Key(1, 0, 1000)};
    const std::vector<ZevrokKey> colour = {Key(0, 1, 0x000000FF), Key(2, 0, 0xFF0000FF)};
    const std::vector<ZevrokKey> step = {Key(2, 0, 5, 128), Key(4, 0, 9)};
    const std::vector<ZevrokKey> same = {Key(3, 0, 1), Key(3, 0, 2)};
    struct Case {
        const char* what;
        const std::vector<ZevrokKey>& keys;
        uint32_t row;
        uint16_t fraction;
        ZevrokType type;
        uint32_t value;
    } cases[] = {
        {"linear half", up, 0, 32768, ZevrokType::Int, 50},
        {"linear quarter", up, 0, 16384, ZevrokType::Int, 25},
        {"linear down half", down, 0, 32768, ZevrokType::Int, 50},
        {"linear down quarter", down, 0, 16384, ZevrokType::Int, 75},
        {"smooth half", smooth, 0, 32768, ZevrokType::Int, 500},
        {"ramp half", ramp, 0, 32768, ZevrokType::Int, 250},
        {"colour half", colour, 1, 0, ZevrokType::Color, 0x800000FF},
        {"before the first key", step, 2, 0, ZevrokType::Int, 77},
        {"on a key", step, 2, 32768, ZevrokType::Int, 5},
        {"step just before the next", step, 3, 65535, ZevrokType::Int, 5},
        {"on the next key", step, 4, 0, ZevrokType::Int, 9},
        {"after the last key", step, 9000, 0, ZevrokType::Int, 9},
        {"two on one place: the later", same, 3, 0, ZevrokType::Int, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(ZevrokValueAt(c.keys, 77, c.row, c.fraction, c.type), c.value) << c.what;
    EXPECT_EQ(ZevrokValueAt({}, 0xFFFFFFF0u, 5, 0, ZevrokType::Int), 0xFFFFFFF0u);
    EXPECT_EQ(ZevrokShape(2, 65536), 65536u);
    EXPECT_EQ(ZevrokShape(3, 65536), 65536u);
    EXPECT_EQ(ZevrokShape(0, 0), 0u);
    EXPECT_EQ(ZevrokBlend(0x00FF00FF, 0xFF00FF00, 65536), 0xFF00FF00u);
    // spans of 256 rows and more halve before dividing
    EXPECT_EQ(ZevrokSpanFraction(300u << 16 | 0x80, 600u << 16 | 0x100), 32768u);
    EXPECT_EQ(ZevrokSpanFraction(3u << 16, 6u << 16), 32768u);
}

TEST(ZevrokKeyTest, TracksOfAKeyTableTakeThePlayersValues)
{
    vsl::test::TempFolder folder;
    ASSERT_EQ(vsl::testing::RunFixture("zevrok_fixtures.py", "keytable " + folder.Path().string()), "");
    const std::vector<uint8_t> bytes = vsl::testing::FileBytes(folder / "table.bin");
    const nlohmann::json expected = vsl::testing::JsonFile(folder / "expected.json");
    ZevrokBin bin;
    std::string error;
    ASSERT_TRUE(bin.Parse(bytes.data(), bytes.size(), &error)) << error;
    int checked = 0;
    for (const nlohmann::json& v : expected["values"]) {
        const ZevrokBinTrack& track = bin.tracks.at(v[0].get<size_t>());
        EXPECT_EQ(ZevrokValueAt(track.keys, track.fallback, v[1], v[2], static_cast<ZevrokType>(track.type)),
                  v[3].get<uint32_t>())
            << "track " << v[0] << " at row " << v[1] << " fraction " << v[2];
        ++checked;
    }
    EXPECT_GT(checked, 2000);
}

}  // namespace
