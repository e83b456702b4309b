// The display-mask arguments in every accepted form with their refusal texts, and the answer that
// shows each item and the bitplanes that end up drawn.

#include "mcp_tools/McpDisplayMasks.h"

#include <gtest/gtest.h>

using Json = nlohmann::json;
using vsl::core::kMaskGroups;

// Each row goes through ParseMaskArg and pins three results: the return value, the byte written
// and the exact refusal text. Array entries are 1-based, so {1, 3, 8} sets bits 0, 2 and 7: 0x01 +
// 0x04 + 0x80 = 0x85. Strings are read as hex, integers as they stand, so "11" for the playfields
// is 17 and is over their limit of 3.
TEST(McpDisplayMasks, MaskArgumentsInEveryFormAndTheirRefusals)
{
    const auto& bitplanes = kMaskGroups[0];
    const auto& sprites = kMaskGroups[1];
    const auto& playfields = kMaskGroups[2];
    // `mask` is an int, wider than the parsed byte, so that -1 can mark a refusal without
    // colliding with a mask from 0 to 255. The rows with very large numbers guard against
    // narrowing: 2^32 + 255 cut to 32 bits would pass as 255, so the refusal has to quote
    // 4294967551 in full.
    const struct {
        const vsl::core::MaskGroupInfo& group;
        Json value;
        int mask;  // -1: refused with `error`
        const char* error;
    } cases[] = {
        {bitplanes, Json::array({1, 3, 8}), 0x85, ""},
        {bitplanes, Json::array(), 0, ""},
        {bitplanes, Json::array({0}), -1, "bitplanes: index 0 out of range (1-8)"},
        {bitplanes, Json::array({"1"}), -1, "bitplanes: array entries must be BPL indices (1-8)"},
        {sprites, 255, 0xFF, ""},
        {sprites, "ff", 0xFF, ""},
        {sprites, "$FF", 0xFF, ""},
        {sprites, " All ", 0xFF, ""},
        {sprites, "none", 0, ""},
        {sprites, 256, -1, "sprites: mask 256 out of range (0-255)"},
        {playfields, "11", -1, "playfields: mask 17 out of range (0-3)"},
        {playfields, 2, 0x02, ""},
        {bitplanes, true, -1,
         R"(bitplanes: expected a mask (integer or hex string), "all", "none", or an array of BPL indices (1-8))"},
        {bitplanes, 1.5, -1,
         R"(bitplanes: expected a mask (integer or hex string), "all", "none", or an array of BPL indices (1-8))"},
        {bitplanes, -1, -1, "bitplanes: mask -1 out of range (0-255)"},
        {bitplanes, (int64_t(1) << 32) + 255, -1, "bitplanes: mask 4294967551 out of range (0-255)"},
        {bitplanes, UINT64_MAX, -1, "bitplanes: mask 18446744073709551615 out of range (0-255)"},
        {bitplanes, "1FF", -1, "bitplanes: mask 511 out of range (0-255)"},
        {bitplanes, "1000000FF", -1,
         R"(bitplanes: expected a mask (integer or hex string), "all", "none", or an array of BPL indices (1-8))"},
        {bitplanes, "12abcg", -1,
         R"(bitplanes: expected a mask (integer or hex string), "all", "none", or an array of BPL indices (1-8))"},
        {bitplanes, Json::parse("1234567890123456789012345678901234567890"), -1,
         R"(bitplanes: expected a mask (integer or hex string), "all", "none", or an array of BPL indices (1-8))"},
    };
    for (const auto& c : cases) {
        // Prefilled with a value no accepted row expects, so the check below shows both that
        // success writes the mask and that a refusal leaves the caller's byte alone.
        uint8_t out = 0x5A;
        std::string error;
        const bool ok = vsl::core::ParseMaskArg(c.value, c.group, out, error);
        EXPECT_EQ(ok, c.mask >= 0) << c.group.name << " " << c.value;
        EXPECT_EQ(out, c.mask >= 0 ? c.mask : 0x5A) << c.group.name << " " << c.value;
        EXPECT_EQ(error, c.error) << c.group.name << " " << c.value;
    }
}

TEST(McpDisplayMasks, TheAnswerShowsEachItemAndWhatIsDrawn)
{
    vsl::AmigaEmulator::DisplayMasks masks;
    masks.playfields = 0x01;
    Json answer = vsl::core::DisplayMasksToJson(masks, nullptr);
    EXPECT_EQ(answer["playfields"]["hidden"], Json::array({2}));
    EXPECT_EQ(answer["playfields"]["items"], (Json{{"PF1", true}, {"PF2", false}}));
    EXPECT_EQ(answer["playfields"]["allVisible"], false);
    EXPECT_EQ(answer["allVisible"], false);
    // 0xD5 has bits 0, 2, 4, 6 and 7 set: hiding PF2 takes away bits 1, 3 and 5, the even
    // bitplanes 2, 4 and 6. Bitplanes 7 and 8 belong to neither playfield here, which is why 0xC0
    // is left further down when both playfields are off.
    EXPECT_EQ(answer["effectiveBitplaneMask"], 0xD5);
    EXPECT_EQ(answer["effectiveBitplaneMaskHex"], "D5");
    EXPECT_FALSE(answer.contains("hardware"));
    EXPECT_EQ(answer["sprites"]["items"].size(), 8u);
    EXPECT_EQ(answer["sprites"]["items"]["SPR0"], true);
    masks.playfields = 0;
    EXPECT_EQ(vsl::core::DisplayMasksToJson(masks, nullptr)["effectiveBitplaneMask"], 0xC0);

    vsl::core::Custom custom;
    // `regs` holds 16-bit words, so a register's byte offset is halved to index it. In 0xC204 bit
    // 15 is hires, bits 14-12 are 100 for four planes and bit 2 is interlace.
    custom.regs[0x100 / 2] = 0xC204;  // BPLCON0: hires, four planes, interlaced
    // Horizontally the window starts at 0x81 = 129 and stops at 0xC1 + 0x100 = 449, because the
    // stop register implies the ninth bit. That is 320 lores pixels, or 640 in hires.
    custom.regs[0x08E / 2] = 0x2C81;  // a 640-pixel window
    custom.regs[0x090 / 2] = 0x2CC1;
    const Json mode = vsl::core::ScreenModeToJson(custom);
    EXPECT_EQ(mode["resolution"], "hires");
    EXPECT_EQ(mode["pixelsPerLores"], 2);
    EXPECT_EQ(mode["interlaced"], true);
    EXPECT_EQ(mode["bitplanesInUse"], 4);
    // Only this part of the summary is pinned; the leading space lets other text stand before it.
    EXPECT_NE(mode["summary"].get<std::string>().find(" hires lace 4bpl"), std::string::npos) << mode;
}
