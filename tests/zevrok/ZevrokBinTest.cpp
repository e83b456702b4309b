// The key table file: a table written by zevrok_fixtures.py reads into what the script put in it,
// and every check of the reader refuses with its own message and leaves no earlier table behind.

#include "zevrok/ZevrokBin.h"
#include "tests/zevrok/ZevrokFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace vsl::core;

// Stores the high byte first, the order in which the reader takes its numbers. Nothing is range
// checked, so at + 1 must lie inside the vector.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
// Writes the high half at the lower address through Put16, so the four bytes come out big endian
// as well.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, uint16_t(v >> 16));
    Put16(b, at + 2, uint16_t(v));
}

// A header for the given counts and table offsets, with room for `size` bytes in all.
std::vector<uint8_t> Header(size_t size, uint16_t tracks, uint16_t keys, uint16_t spans, uint32_t trackAt,
                            uint32_t keyAt, uint32_t spanAt)
{
    // The vector starts out zeroed, so each field not set below reads as 0, track records
    // included. The last write covers bytes 32 to 35, so size must be at least 36; the tests pass
    // 40 or more, the length of the whole header.
    std::vector<uint8_t> b(size);
    std::memcpy(b.data(), "ZEV1", 4);
    Put16(b, 4, 3);
    Put16(b, 6, tracks);
    Put16(b, 18, keys);
    Put16(b, 20, spans);
    Put32(b, 24, trackAt);
    Put32(b, 28, keyAt);
    Put32(b, 32, spanAt);
    return b;
}

TEST(ZevrokBinTest, ReadsWhatTheFixtureWrote)
{
    vsl::test::TempFolder folder;
    // An empty string means that the script succeeded. It has to run first, as it writes both
    // files read below into the folder.
    ASSERT_EQ(vsl::testing::RunFixture("zevrok_fixtures.py", "keytable " + folder.Path().string()), "");
    const std::vector<uint8_t> bytes = vsl::testing::FileBytes(folder / "table.bin");
    const nlohmann::json expected = vsl::testing::JsonFile(folder / "expected.json");
    ZevrokBin bin;
    ASSERT_TRUE(bin.Parse(bytes.data(), bytes.size(), nullptr));
    EXPECT_EQ(bin.manifest, expected["manifest"].get<uint32_t>());
    EXPECT_EQ(bin.songDigest, expected["songDigest"].get<uint32_t>());
    EXPECT_EQ(bin.mainDigest, expected["mainDigest"].get<uint32_t>());
    EXPECT_EQ(bin.rows, expected["rows"].get<uint16_t>());
    EXPECT_EQ(bin.frames, expected["frames"].get<uint16_t>());
    // This has to stop the test on a mismatch, because the loop uses t as an index into both
    // lists.
    ASSERT_EQ(bin.tracks.size(), expected["tracks"].size());
    for (size_t t = 0; t < bin.tracks.size(); ++t) {
        const nlohmann::json& want = expected["tracks"][t];
        EXPECT_EQ(bin.tracks[t].type, want["type"].get<uint8_t>());
        EXPECT_EQ(bin.tracks[t].group, want["group"].get<uint8_t>());
        EXPECT_EQ(bin.tracks[t].fallback, want["fallback"].get<uint32_t>());
        ASSERT_EQ(bin.tracks[t].keys.size(), want["keys"].size()) << "track " << t;
        for (size_t k = 0; k < want["keys"].size(); ++k) {
            const nlohmann::json& key = want["keys"][k];
            // The JSON gives a key's last two numbers in the opposite order to ZevrokKey's
            // members, hence key[3] before key[2].
            EXPECT_EQ(bin.tracks[t].keys[k], (ZevrokKey{key[0], key[1], key[3], key[2]})) << t << "/" << k;
        }
    }
    ASSERT_EQ(bin.spans.size(), expected["spans"].size());
    for (size_t s = 0; s < bin.spans.size(); ++s) {
        EXPECT_EQ(bin.spans[s].row, expected["spans"][s][0].get<uint16_t>());
        EXPECT_EQ(bin.spans[s].frame, expected["spans"][s][1].get<uint16_t>());
        EXPECT_EQ(bin.spans[s].framesPerRow, expected["spans"][s][2].get<uint16_t>());
    }
}

TEST(ZevrokBinTest, KeyBytesReadBigEndian)
{
    std::vector<uint8_t> b = Header(40 + 12 + 8, 1, 1, 0, 40, 52, 60);
    // A track record is 12 bytes, with its first key's index at +0 and its key count at +2. The
    // index stays 0, so this track owns the only key, at 40 + 12 = 52.
    Put16(b, 40 + 2, 1);
    const uint8_t key[8] = {0x00, 0x05, 0x01, 0x80, 0x00, 0x01, 0x00, 0x00};
    std::memcpy(b.data() + 52, key, 8);
    ZevrokBin bin;
    ASSERT_TRUE(bin.Parse(b.data(), b.size(), nullptr));
    ASSERT_EQ(bin.tracks.at(0).keys.size(), 1u);
    // The bytes 00 05 give 5, 01 gives 1, and 00 01 00 00 gives 65536. The single byte 0x80 stands
    // before the value in the file but is the last member here, as 128.
    EXPECT_EQ(bin.tracks[0].keys[0], (ZevrokKey{5, 1, 65536, 128}));
}

TEST(ZevrokBinTest, RefusalsAndLimits)
{
    // Size, magic and version failures share this one message; the other two tell a table outside
    // the file from a key range outside its table.
    const std::string notTable = "not an zevrok.bin (ZEV1, version 3)";
    const std::string pastEnd = "zevrok.bin: a table runs past the end of the file";
    const std::string pastKeys = "zevrok.bin: a track's keys run past the key table";
    // Takes the bytes by value, so each case changes its own copy and the two base tables stay as
    // built.
    auto with = [](std::vector<uint8_t> b, const std::function<void(std::vector<uint8_t>&)>& change) {
        change(b);
        return b;
    };
    // All three offsets equal the file size of 40, which is allowed as long as the counts are 0.
    const std::vector<uint8_t> empty = Header(40, 0, 0, 0, 40, 40, 40);
    // one track of 2 keys ending exactly at the end of the file
    const std::vector<uint8_t> exact = with(Header(40 + 12 + 16, 1, 2, 0, 40, 52, 0), [](auto& b) { Put16(b, 42, 2); });
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;  // empty: accepted
    } cases[] = {
        {"39 bytes", std::vector<uint8_t>(empty.begin(), empty.end() - 1), notTable},
        {"magic's last byte", with(empty, [](auto& b) { b[3] = '2'; }), notTable},
        {"version 4", with(empty, [](auto& b) { Put16(b, 4, 4); }), notTable},
        {"empty tables anywhere up to the end", empty, ""},
        {"a table ending at the end", exact, ""},
        {"a table one byte past the end", std::vector<uint8_t>(exact.begin(), exact.end() - 1), pastEnd},
        {"offsets near 4 GiB",
         with(empty,
              [](auto& b) {
                  // 65535 keys of 8 bytes starting at 0xFFFFFFF8 end above 4 GiB, far beyond the
                  // 40 bytes present.
                  Put16(b, 18, 0xFFFF);
                  Put32(b, 28, 0xFFFFFFF8u);
              }),
         pastEnd},
        {"spans past the end", with(empty, [](auto& b) { Put16(b, 20, 1); }), pastEnd},
        {"keys past the key table", with(exact, [](auto& b) { Put16(b, 40, 1); }), pastKeys},
        {"range ending at the key count",
         with(exact,
              [](auto& b) {
                  // First key 1 plus count 1 gives 2, equal to the key count, so the range just
                  // fits. The case before keeps count 2 with first key 1, which gives 3 and is
                  // refused.
                  Put16(b, 40, 1);
                  Put16(b, 42, 1);
              }),
         ""},
    };
    for (const Case& c : cases) {
        ZevrokBin bin;
        const std::vector<uint8_t> good = exact;
        // Loads a valid table first, so that a refusal has something earlier to clear.
        ASSERT_TRUE(bin.Parse(good.data(), good.size(), nullptr));
        // A marker text: it must survive a successful Parse, which therefore may not write to the
        // error string.
        std::string error = "untouched";
        const bool ok = bin.Parse(c.bytes.data(), c.bytes.size(), &error);
        EXPECT_EQ(ok, c.error.empty()) << c.what;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error) << c.what;
        } else {
            EXPECT_EQ(error, "untouched") << c.what;
        }
        // The case is picked by its text, so a change to that text in the table must be made here
        // too, or this check no longer runs.
        if (std::string(c.what) == "keys past the key table") {
            EXPECT_TRUE(bin.tracks.empty()) << "an earlier table stayed";
        }
    }
    // two tracks naming one key range each get their copy; a track without keys gets none
    std::vector<uint8_t> shared = Header(40 + 36 + 8, 3, 1, 0, 40, 76, 0);
    // The counts of tracks 0 and 1 sit at 40 + 2 and 40 + 12 + 2, and both first keys stay 0, so
    // the two ranges are the same key at 76. Track 2 keeps count 0.
    Put16(shared, 42, 1);
    Put16(shared, 54, 1);
    Put16(shared, 76, 9);
    ZevrokBin bin;
    ASSERT_TRUE(bin.Parse(shared.data(), shared.size(), nullptr));
    ASSERT_EQ(bin.tracks.size(), 3u);
    EXPECT_EQ(bin.tracks[0].keys, bin.tracks[1].keys);
    EXPECT_EQ(bin.tracks[0].keys.at(0).row, 9);
    EXPECT_TRUE(bin.tracks[2].keys.empty());
}

}  // namespace
