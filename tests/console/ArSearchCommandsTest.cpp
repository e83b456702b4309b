// The memory search commands over made-up memory: two adjacent RAM regions ($0000-$FFFF and
// $10000-$1FFFF), a ROM at $F80000 and nothing between. Each search is checked for what it finds, in
// which order, with which lines and colours, and every search leaves memory exactly as it was.

#include "tests/console/RecordingConsole.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What a search without a range reads: both RAM regions and the ROM.
const std::string kAll = "Searched chip $000000-$00FFFF, slow $010000-$01FFFF, rom $F80000-$F80FFF.";

using vsl::core::ArColor;
using vsl::core::ArHost;
using vsl::core::ArMemoryAccess;

struct SearchConsole : vsl::test::RecordingConsole {
    std::vector<uint8_t> chip = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> slow = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x1000, 0);
    bool running = true;
    ArMemoryAccess memory;

    explicit SearchConsole(bool withRam = true, bool disassembler = true)
    {
        if (withRam)
            memory.SetRegions({{chip.data(), 0, 0x10000, "chip", true},
                               {slow.data(), 0x10000, 0x10000, "slow", true},
                               {rom.data(), 0xF80000, 0x1000, "rom", false}});
        else
            memory.SetRegions({{rom.data(), 0xF80000, 0x1000, "rom", false}});
        ArHost host;
        host.isRunning = [this] { return running; };
        if (disassembler) {
            // Four-byte instructions whose text names the address they sit at, shifted left by 4.
            host.DisassembleOne = [](uint32_t address, vsl::core::Disassembler::Line& line) {
                if (address >= 0x20000) return false;
                line.address = address;
                line.next = address + 4;
                line.bytes = "4EB9 0000";
                line.text = fmt::format("JSR ${:X}.L", address << 4);
                return true;
            };
        }
        Start(&memory, std::move(host));
    }
    void Put(std::vector<uint8_t>& region, size_t at, const std::string& bytes)
    {
        std::memcpy(region.data() + at, bytes.data(), bytes.size());
    }
    std::vector<uint8_t> All() const
    {
        std::vector<uint8_t> all = chip;
        all.insert(all.end(), slow.begin(), slow.end());
        all.insert(all.end(), rom.begin(), rom.end());
        return all;
    }
};

TEST(ArSearchCommands, FindListsEveryPlaceInRegionOrderAndNothingStraddlesTwoRegions)
{
    SearchConsole c;
    c.Put(c.chip, 0x100, "abc");
    c.Put(c.chip, 0x200, "ABC");
    c.Put(c.chip, 0x300, "aBc");
    c.Put(c.slow, 0x40, "abc");
    c.Put(c.chip, 0xFFFF, "X");
    c.Put(c.slow, 0, "Y");
    c.Put(c.rom, 0x10, "\x4E\x75");
    c.Put(c.chip, 0x3000, "\x4E\x75\x12\x34\x56\x78");
    c.Put(c.chip, 0x3100, std::string("\x4E\x75\x00\xC8\x00\x00\x00\xC0\x00\x00", 10));
    const std::vector<uint8_t> before = c.All();

    struct Case {
        const char* line;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        // An unclosed quote takes the rest of the text; case matters for F only.
        {"F \"abc", {kAll, "$00000100  $00010040", "2 matches."}},
        {"FS \"abc\"", {kAll, "$00000100  $00000200  $00000300  $00010040", "4 matches."}},
        {"FS 41 42", {kAll, "$00000100  $00000200  $00000300  $00010040", "4 matches."}},
        {"F \"ABC\",200 200", {"Searched chip $000200-$000200.", "Not found."}},
        {"F \"ABC\",200 202", {"Searched chip $000200-$000202.", "$00000200", "1 match."}},
        {"F \"XY\"", {kAll, "Not found."}},
        // A range from the ROM on searches it; without a range RAM and ROM are searched.
        {"F 4E75,F80000", {"Searched rom $F80000-$F80FFF.", "$00F80010", "1 match."}},
        {"F 4E75", {kAll, "$00003000  $00003100  $00F80010", "3 matches."}},
        {"F 4E75,FF0000", {"Searched nothing: the range lies in no mapped memory.", "Not found."}},
        // A comma inside quotes does not split.
        {"F \"a,b\"", {kAll, "Not found."}},
        // The range hints search nothing.
        {"F \"abc\" 0 1000",
         {"Error: text after the closing quote. A range goes after a comma: F \"text\",<start> <end>"}},
        {"F 4E75 00C00000 00C80000",
         {"Error: \"00C00000 00C80000\" reads as a range, and a range goes after a comma: F <bytes>,00C00000 "
          "00C80000. To search for those bytes, group them differently."}},
        {"F 4E75 $10000 $20000",
         {"Error: \"$10000 $20000\" reads as a range, and a range goes after a comma: F <bytes>,$10000 $20000. To "
          "search for those bytes, group them differently."}},
        // Four-digit tokens are bytes; a falling pair is bytes too.
        {"F 4E75 1234 5678", {kAll, "$00003000", "1 match."}},
        {"F 4E75 00C80000 00C00000", {kAll, "$00003100", "1 match."}},
        // Patterns and ranges that do not read.
        {"F 123", {"Usage: F (-L) <string|bytes>(,<start> <end>)"}},
        {"F GG", {"Usage: F (-L) <string|bytes>(,<start> <end>)"}},
        {"F -L", {"Usage: F (-L) <string|bytes>(,<start> <end>)"}},
        {"F -Lx 41", {"Usage: F (-L) <string|bytes>(,<start> <end>)"}},
        {"FS \"\"", {"Usage: F (-L) <string|bytes>(,<start> <end>)"}},
        {"F 41,5000 4000", {"Error: bad range"}},
        {"F 41,nowhere", {"Error: bad range"}},
    };
    for (const Case& test : cases) EXPECT_EQ(c.Run(test.line), test.out) << test.line;

    // Colours: address rows wholly in the address colour, what was searched and the count line in the
    // info colour.
    c.Run("F \"abc\"");
    ASSERT_EQ(c.out.size(), 3u);
    EXPECT_EQ(c.out[0].spans.at(0).color, ArColor::Info);
    EXPECT_EQ(c.out[1].spans.at(0).color, ArColor::Address);
    EXPECT_EQ(c.out[2].spans.at(0).color, ArColor::Info);
    c.Run("F GG");
    EXPECT_EQ(c.out.at(0).spans.at(0).color, ArColor::Error);

    // The list flag dumps 32 bytes from each match with the match highlighted.
    std::vector<std::string> rows = c.Run("F -l \"abc\"");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], kAll);
    EXPECT_EQ(rows[1].substr(0, 10), "00000100: ");
    EXPECT_EQ(rows[2].substr(0, 10), "00000110: ");
    EXPECT_EQ(rows[3].substr(0, 10), "00010040: ");
    EXPECT_EQ(rows[5], "2 matches.");
    size_t highlighted = 0;
    for (const vsl::core::ArSpan& span : c.out[1].spans) highlighted += span.color == ArColor::Heading ? 1 : 0;
    EXPECT_EQ(highlighted, 6u) << "three hex pairs and three characters";

    // Typed with -L and nothing found.
    EXPECT_EQ(c.Run("F -L \"zzz\""), (std::vector<std::string>{kAll, "Not found."}));
    c.Put(c.chip, 0x100, "xxx");
    c.Put(c.chip, 0x300, "xxx");
    c.Put(c.slow, 0x40, "xxx");
    EXPECT_EQ(c.Run("F -L \"ABC\"").size(), 4u);
    EXPECT_EQ(c.Run("F -L \"ABC\"").back(), "1 match.");

    c.Put(c.chip, 0x100, "abc");
    c.Put(c.chip, 0x300, "aBc");
    c.Put(c.slow, 0x40, "abc");
    EXPECT_EQ(c.All(), before) << "a search wrote to memory";

    c.running = false;
    for (const char* line : {"F 41", "FS 41", "FR \"AB\"", "FA 4", "FAQ 4"})
        EXPECT_EQ(c.Run(line), (std::vector<std::string>{"Error: emulator not running"})) << line;
}

TEST(ArSearchCommands, TheMatchCapStopsCollectingAt256)
{
    SearchConsole c;
    for (size_t i = 0; i < 300; ++i) c.chip[0x1000 + i * 2] = 0xEE;
    std::vector<std::string> rows = c.Run("F EE");
    ASSERT_EQ(rows.size(), 67u);
    EXPECT_EQ(rows[1], "$00001000  $00001002  $00001004  $00001006");
    EXPECT_EQ(rows[64], "$000011F8  $000011FA  $000011FC  $000011FE");
    EXPECT_EQ(rows[65], "Output capped at 256 matches.");
    EXPECT_EQ(rows[66], "256 matches.");
    rows = c.Run("F -L EE");
    ASSERT_EQ(rows.size(), 42u);
    EXPECT_EQ(rows[41], "Showing first 20 of 256+ matches.");
    // Below the cap the list flag shows twenty and counts the rest without "+".
    rows = c.Run("F -L EE,1000 1030");
    ASSERT_EQ(rows.size(), 42u);
    EXPECT_EQ(rows[41], "Showing first 20 of 25 matches.");
}

TEST(ArSearchCommands, RelativeSearchFindsShiftedTextAndLongwordSearchOddAddresses)
{
    SearchConsole c;
    c.Put(c.chip, 0x500, "ABC");
    c.Put(c.slow, 0x600, "\x11\x12\x13");
    c.Put(c.chip, 0x701, std::string("\x00\x00\x00\x04", 4));
    std::vector<std::string> rows = c.Run("FR \"ABC\"");
    EXPECT_EQ(rows, (std::vector<std::string>{kAll, "$00000500 (offset +00)", "$00010600 (offset +D0)", "2 matches."}));
    EXPECT_EQ(c.out[1].spans.at(0).color, ArColor::Address);
    EXPECT_EQ(c.Run("FR \"ABC\",10000 1FFFF"),
              (std::vector<std::string>{"Searched slow $010000-$01FFFF.", "$00010600 (offset +D0)", "1 match."}));
    EXPECT_EQ(c.Run("FR \"A\""), (std::vector<std::string>{"Usage: FR <string>(,<start> <end>)"}));
    EXPECT_EQ(c.Run("FR \"AB\",9 1"), (std::vector<std::string>{"Error: bad range"}));
    EXPECT_EQ(c.Run("FR \"QZ\""), (std::vector<std::string>{kAll, "Not found."}));
    // Constant memory matches any pattern whose letters are equal: the line cap ends the output.
    rows = c.Run("FR \"AA\",2000 2FFF");
    ASSERT_EQ(rows.size(), 258u);
    EXPECT_EQ(rows[1], "$00002000 (offset +BF)");
    EXPECT_EQ(rows[257], "Output capped.");

    EXPECT_EQ(c.Run("FAQ 4"), (std::vector<std::string>{"$00000701", "1 match."}));
    EXPECT_EQ(c.Run("FAQ 4 FFFF 0"), (std::vector<std::string>{"Error: bad range"}));
    EXPECT_EQ(c.Run("FAQ 4 702 FFFF"), (std::vector<std::string>{"Not found."}));
    EXPECT_EQ(c.Run("FAQ"), (std::vector<std::string>{"Usage: FA <addr> (<start> <end>)"}));
    EXPECT_EQ(c.Run("FAQ G"), (std::vector<std::string>{"Error: bad address"}));
}

TEST(ArSearchCommands, AccessSearchMatchesTheInstructionTextAsASubstring)
{
    SearchConsole c;
    // The instruction at a names a << 4: $4 is a substring of $40, $400, $4000, $4004 ...
    std::vector<std::string> rows = c.Run("FA $4 0 100");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "00000004: 4EB9 0000                 JSR $40.L");
    EXPECT_EQ(rows[1].substr(0, 8), "00000040");
    EXPECT_EQ(rows[4].substr(0, 8), "0000004C");
    EXPECT_EQ(rows[5], "5 matches.");
    EXPECT_EQ(c.out[0].spans.at(0).color, ArColor::Address);
    EXPECT_EQ(c.out[0].spans.at(0).length, 8u);
    // The long form matches too; an odd start is rounded down.
    EXPECT_EQ(c.Run("FA 123440 12345 12346").at(0).substr(0, 8), "00012344");
    // Without a range, every writable region; the output stops at 100 lines.
    rows = c.Run("FA 1");
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows[100], "Output capped.");
    EXPECT_EQ(c.Run("FA 7777777 0 FF"), (std::vector<std::string>{"Not found."}));
    // A range over space the disassembler cannot read ends (the budget counts every attempt).
    EXPECT_EQ(c.Run("FA 7777777 20000"),
              (std::vector<std::string>{"Not found.", "Search stopped after 2000000 instructions, at $003F0900: "
                                                      "search from there for the rest."}));
    EXPECT_EQ(c.Run("FA"), (std::vector<std::string>{"Usage: FA <addr> (<start> <end>)"}));
    EXPECT_EQ(c.Run("FA 4 200 100"), (std::vector<std::string>{"Error: bad range"}));

    SearchConsole blind(true, false);
    EXPECT_EQ(blind.Run("FA 4"), (std::vector<std::string>{"Error: disassembler unavailable"}));
    SearchConsole romOnly(false);
    // With no RAM the byte searches still read the ROM; the access searches look at RAM only.
    for (const char* line : {"F 0", "FS 0", "FR 0 0"}) {
        const std::vector<std::string> found = romOnly.Run(line);
        ASSERT_GE(found.size(), 2u) << line;
        EXPECT_EQ(found[0], "Searched rom $F80000-$F80FFF.") << line;
        EXPECT_EQ(found[1].substr(0, 9), "$00F80000") << line;
    }
    for (const char* line : {"FAQ 0", "FA 0"})
        EXPECT_EQ(romOnly.Run(line), (std::vector<std::string>{"Not found."})) << line;
}

TEST(ArSearchCommands, AccessSearchDecodesNoMoreInstructionsThanItsLimit)
{
    SearchConsole c;
    EXPECT_EQ(c.interpreter->DecodeLimit(), 2000000u);
    // The instructions at $0 and $4 are all a limit of two decodes: $4's is the only match of the five.
    c.interpreter->SetDecodeLimit(2);
    // The search says it was cut short, and where to go on from.
    EXPECT_EQ(c.Run("FA $4 0 100"),
              (std::vector<std::string>{"00000004: 4EB9 0000                 JSR $40.L", "1 match.",
                                        "Search stopped after 2 instructions, at $00000008: search from there "
                                        "for the rest."}));
    // The limit is per search: the next one starts again from nothing.
    EXPECT_EQ(c.Run("FA 1FFFC0 1FFF8").at(0).substr(0, 8), "0001FFFC");
    // No limit below one instruction.
    c.interpreter->SetDecodeLimit(0);
    EXPECT_EQ(c.interpreter->DecodeLimit(), 1u);
    EXPECT_EQ(c.Run("FA $4 0 100"),
              (std::vector<std::string>{"Not found.", "Search stopped after 1 instructions, at $00000004: search "
                                                      "from there for the rest."}));
    c.interpreter->SetDecodeLimit(1000);
    EXPECT_EQ(c.Run("FA $4 0 100").size(), 6u);
}

}  // namespace
