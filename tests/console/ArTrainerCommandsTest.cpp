// The value trainer and the deep trainer over made-up memory (two writable regions, $0000-$FFFF and
// $C00000-$C0FFFF, and a ROM at $F80000): which addresses each step keeps, the decrement finder's
// instruction forms, the NOPs it writes, the glued T<value> forms and every refusal.

#include "tests/console/RecordingConsole.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArHost;
using vsl::core::ArMemoryAccess;

// Drives the value trainer and the deep trainer with typed command lines and compares the printed
// rows, the span colours and the bytes left in memory. A TrainerConsole maps three byte vectors as
// guest memory; a test pokes the vectors directly, as a running game would, and then sends the
// next line with Run. The interpreter keeps its candidate set and snapshot from one line to the
// next, so the order of lines within a test is part of what is checked. After a Run, out holds the
// coloured lines of that answer.
struct TrainerConsole : vsl::test::RecordingConsole {
    // The regions point straight into these vectors, so a test may write elements but must not
    // resize one: reallocation would leave a region pointing at freed storage.
    std::vector<uint8_t> chip = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> slow = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x1000, 0);
    // Read through the isRunning hook at each query, so a test can stop the machine between two
    // lines.
    bool running = true;
    int changes = 0;
    ArMemoryAccess memory;

    // The hooks capture this, so a console has to stay where it was built; a copy's hooks would
    // still read the first object.
    TrainerConsole()
    {
        // The last field of a region tells whether it is writable. It is false for the ROM, which
        // keeps the ROM out of the searches.
        memory.SetBufferRegions({{chip.data(), 0, 0x10000, "chip", true},
                                 {slow.data(), 0xC00000, 0x10000, "slow", true},
                                 {rom.data(), 0xF80000, 0x1000, "rom", false}});
        ArHost host;
        host.isRunning = [this] { return running; };
        host.NotifyDebuggerChanged = [this] { ++changes; };
        Start(&memory, std::move(host));
    }
    void Put(std::vector<uint8_t>& region, size_t at, std::initializer_list<uint8_t> bytes)
    {
        // There is no bounds check: at plus the number of bytes must not exceed the region. The
        // two bytes put at $FFFE end exactly at $10000.
        std::copy(bytes.begin(), bytes.end(), region.begin() + long(at));
    }
};

using Lines = std::vector<std::string>;

TEST(ArTrainerCommands, ValueSearchNarrowsTheCandidatesStepByStep)
{
    TrainerConsole c;
    // The threes lie 16 bytes apart: 4000 in chip, the last at $F9F0, and 1000 in slow, the last
    // at $C03E70.
    for (size_t i = 0; i < 5000; ++i) (i < 4000 ? c.chip[i * 16] : c.slow[(i - 4000) * 16]) = 3;
    Lines rows = c.Run("TS 3");
    EXPECT_EQ(rows, (Lines{"Trainer started \u2014 5000 candidates holding $03.", "Searched up to: $C0FFFF",
                           "Change the value in-game, then run  T <newvalue>  to narrow."}));
    EXPECT_EQ(c.out[0].spans.at(0).color, ArColor::Heading);
    ASSERT_EQ(c.out[1].spans.size(), 1u);
    // "Searched up to: " is 16 characters long, so the span covers just the seven of $C0FFFF.
    EXPECT_EQ(c.out[1].spans[0].start, 16u);
    EXPECT_EQ(c.out[1].spans[0].length, 7u);
    EXPECT_EQ(c.out[1].spans[0].color, ArColor::Address);

    // Steps of 32 hit every second address of the 16-byte grid, so these 40 bytes were already
    // candidates from TS.
    for (size_t i = 0; i < 40; ++i) c.chip[i * 32] = 2;
    rows = c.Run("T 2");
    // A heading, eight rows of four addresses and a tail: 32 of the 40 are listed, which leaves "8
    // more".
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], "40 candidates still match $02:");
    EXPECT_EQ(rows[1], "$00000000  $00000020  $00000040  $00000060");
    EXPECT_EQ(rows[8], "$00000380  $000003A0  $000003C0  $000003E0");
    EXPECT_EQ(rows[9], "... and 8 more");
    EXPECT_EQ(c.out[1].spans.at(0).color, ArColor::Address);
    c.chip[0x20] = 9;
    EXPECT_EQ(c.Run("T 9"), (Lines{"1 candidate still match $09:", "$00000020"}));
    EXPECT_EQ(c.Run("T 5"), (Lines{"No candidates match $05."}));
    // $20 still holds 9 here, but T only filters the set it has, and T 5 has just emptied that.
    EXPECT_EQ(c.Run("T 9"), (Lines{"No candidates match $09."})) << "an emptied set stays empty until TS";
    EXPECT_EQ(c.Run("TX"), (Lines{"Trainer cleared."}));
    EXPECT_EQ(c.Run("TX"), (Lines{"Error: not in trainer mode"}));
    EXPECT_EQ(c.Run("T 3"), (Lines{"Error: not in trainer mode (use TS <value>)"}));

    // A start address skips the regions below it and begins inside the one it falls in.
    rows = c.Run("TS 3 C00008");
    // $C00000 holds a 3 but lies below the start, so 999 of slow's 1000 remain, and none of chip's
    // count.
    EXPECT_EQ(rows.at(0), "Trainer started \u2014 999 candidates holding $03.");
    EXPECT_EQ(rows.at(1), "Searched up to: $C0FFFF");
    // Both writable regions end below $F00000, so nothing is searched and the row repeats the
    // start address.
    EXPECT_EQ(c.Run("TS 3 F00000").at(1), "Searched up to: $F00000");

    const struct {
        const char* line;
        Lines out;
    } refusals[] = {
        {"TS", {"Usage: TS <value> (<start>)"}},
        {"TS 100", {"Usage: TS <value> (<start>)"}},
        {"TS x", {"Usage: TS <value> (<start>)"}},
        {"TS 3 G", {"Error: bad start address"}},
        {"T", {"Usage: T <value>"}},
        {"T !256", {"Usage: T <value>"}},
        {"TF", {"Usage: TF <addr> (<start> <end>)"}},
        {"TFD what", {"Usage: TFD <addr> (<start> <end>)"}},
        {"TF 1234 9 1", {"Error: bad range"}},
        {"TQ", {"Error: unknown command (type help)"}},
    };
    // Numbers are hex unless marked with !, so TS 100 means 256 and, like T !256, does not fit a
    // byte. "9 1" is refused because the end lies below the start.
    for (const auto& test : refusals) EXPECT_EQ(c.Run(test.line), test.out) << test.line;
    c.running = false;
    for (const char* line : {"TS 3", "T 3", "TF 1234", "TFD 1234", "T3", "TS3"})
        EXPECT_EQ(c.Run(line), (Lines{"Error: emulator not running"})) << line;
    // The trainer is still the one from TS 3 F00000: none of the refused lines in between ended
    // it.
    EXPECT_EQ(c.Run("TX"), (Lines{"Trainer cleared."})) << "TX needs no machine";
}

TEST(ArTrainerCommands, GluedValuesRunTOrTs)
{
    TrainerConsole c;
    c.chip[0x1000] = 5;
    c.chip[0x2000] = 3;
    c.chip[0x3000] = 0xAB;
    c.Run("TS 0");
    for (const char* line : {"T5", "T05", "T!5"}) {
        // Each T below empties the set, so every spelling needs a new search first.
        c.Run("TS 0");
        c.chip[0x1000] = 5;
        // $1000 holds 5, yet it was not 0 at TS 0 and so is no candidate. An answer of one match
        // would mean the line had started a new search instead of narrowing.
        EXPECT_EQ(c.Run(line).at(0), "No candidates match $05.") << line;
    }
    for (const char* line : {"TS3", "TS!3", "ts3"})
        EXPECT_EQ(c.Run(line).at(0), "Trainer started \u2014 1 candidates holding $03.") << line;
    // The start address is inclusive: 2001 just misses the 3 at $2000, and 2000 finds it.
    EXPECT_EQ(c.Run("TS3 2001").at(0), "Trainer started \u2014 0 candidates holding $03.");
    EXPECT_EQ(c.Run("TS3 2000").at(0), "Trainer started \u2014 1 candidates holding $03.");
    c.Run("TS AB");
    // The letters after T are read as the hex value $AB, not as part of a longer command name.
    EXPECT_EQ(c.Run("TAB"), (Lines{"1 candidate still match $AB:", "$00003000"}));
}

TEST(ArTrainerCommands, DecrementsOfTheTargetAreFoundInEveryFormAndReplacedWithNops)
{
    TrainerConsole c;
    c.Put(c.chip, 0x100, {0x53, 0x38, 0x12, 0x34});                                      // SUBQ.B #1,$1234.W
    c.Put(c.chip, 0x200, {0x53, 0x79, 0x00, 0xC0, 0x12, 0x34});                          // SUBQ.W #1,$C01234.L
    c.Put(c.chip, 0x300, {0x53, 0xB8, 0x80, 0x00});                                      // SUBQ.L #1,$8000.W
    c.Put(c.chip, 0x400, {0x04, 0x78, 0x00, 0x01, 0x12, 0x34});                          // SUBI.W #1,$1234.W
    c.Put(c.slow, 0x500, {0x04, 0xB9, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x12, 0x34});  // SUBI.L #1,$1234.L
    c.Put(c.chip, 0x600, {0x55, 0x38, 0x12, 0x34});              // SUBQ.B #2: not a decrement by 1
    c.Put(c.chip, 0x700, {0x04, 0x38, 0x01, 0x01, 0x12, 0x34});  // SUBI.B #$101
    c.Put(c.chip, 0x801, {0x53, 0x38, 0x12, 0x34});              // odd: never an instruction
    c.Put(c.chip, 0xFFFE, {0x53, 0x38});                         // runs off the region
    // These are the address bytes the cut-off instruction at $FFFE lacks. A search that read on
    // from chip into the next region's buffer would take them for $1234 and report it.
    c.Put(c.slow, 0, {0x12, 0x34});
    c.Put(c.rom, 0x10, {0x53, 0x38, 0x12, 0x34});  // ROM is never searched

    // Hits come in ascending address order, chip before slow. The word and long forms count as
    // well as the byte form, since it is the operand address that has to match.
    EXPECT_EQ(c.Run("TF 1234"),
              (Lines{"Decrement found at $00000100", "Decrement found at $00000400", "Decrement found at $00C00500"}));
    EXPECT_EQ(c.Run("TF C01234"), (Lines{"Decrement found at $00000200"}));
    // The 68000 sign-extends a short absolute address, so $8000.W means $FFFF8000, and the plain
    // 8000 below finds nothing.
    EXPECT_EQ(c.Run("TF FFFF8000"), (Lines{"Decrement found at $00000300"}));
    EXPECT_EQ(c.Run("TF 8000"), (Lines{"No decrement instructions found."}));
    EXPECT_EQ(c.Run("TF 1234 F80000 F80FFF"), (Lines{"No decrement instructions found."}));
    // Starting at 101 drops the hit at $100, and ending at C00000 stops before the one at $C00500.
    EXPECT_EQ(c.Run("TF 1234 101 C00000"), (Lines{"Decrement found at $00000400"}));

    const std::vector<uint8_t> chip = c.chip;
    EXPECT_EQ(c.Run("TFD 1234").back(), "3 decrement instructions NOP'd.");
    // One notice covers the three replaced instructions, and the TF searches before it sent none.
    EXPECT_EQ(c.changes, 1);
    const std::vector<uint8_t> nop2 = {0x4E, 0x71, 0x4E, 0x71};
    EXPECT_EQ(std::vector<uint8_t>(c.chip.begin() + 0x100, c.chip.begin() + 0x104), nop2);
    EXPECT_EQ(std::vector<uint8_t>(c.chip.begin() + 0x400, c.chip.begin() + 0x406),
              (std::vector<uint8_t>{0x4E, 0x71, 0x4E, 0x71, 0x4E, 0x71}));
    // SUBI.L with a long address takes ten bytes, hence five NOP words of $4E71.
    for (size_t i = 0; i < 10; i += 2) EXPECT_EQ(c.slow[0x500 + i] << 8 | c.slow[0x501 + i], 0x4E71) << i;
    size_t changed = 0;
    for (size_t i = 0; i < chip.size(); ++i) changed += chip[i] != c.chip[i] ? 1 : 0;
    // Four bytes at $100 plus six at $400. The near misses and the decrement of $C01234 keep their
    // bytes.
    EXPECT_EQ(changed, 10u) << "only the two instructions in chip RAM";
    EXPECT_EQ(c.Run("TFD 1234"), (Lines{"No decrement instructions found."}));
    EXPECT_EQ(c.Run("TFD C01234").back(), "1 decrement instruction NOP'd.");
}

TEST(ArTrainerCommands, DeepTrainerKeepsWhatChangedAgain)
{
    TrainerConsole c;
    // Words after a command that takes none are refused, and the trainer is not armed by them.
    EXPECT_EQ(c.Run("TDS garbage"), (Lines{"Error: TDS takes no arguments"}));
    EXPECT_EQ(c.Run("TDC"), (Lines{"Error: deep trainer not active (use TDS)"}));
    EXPECT_EQ(c.Run("TDS"), (Lines{"Deep trainer armed \u2014 snapshotted writable RAM.",
                                   "Change the value in-game, then run TDC to find what changed."}));
    // Before the first TDC there is no candidate set at all, which is answered differently from
    // the empty set further down.
    EXPECT_EQ(c.Run("TD"), (Lines{"Run TDC first to narrow the candidate set."}));
    EXPECT_EQ(c.Run("TDI"), (Lines{"Run TDC first to narrow the candidate set."}));
    EXPECT_EQ(c.Run("TDC"), (Lines{"No addresses changed since last snapshot."}));
    c.chip[0x10] = 1;
    // The first TDC made an empty set, and a later TDC can only shrink a set, so the new byte at
    // $10 is not picked up.
    EXPECT_EQ(c.Run("TDC"), (Lines{"No addresses changed since last snapshot."})) << "the set stays empty";
    EXPECT_EQ(c.Run("TD"), (Lines{"No candidates remain."}));

    c.Run("TDS");
    c.chip[0x10] = 7;
    EXPECT_EQ(c.Run("TDC 10"), (Lines{"Error: TDC takes no arguments"}));
    // The refused "TDC 10" did not use up the snapshot: the change from 1 to 7 is still found.
    EXPECT_EQ(c.Run("TDC"), (Lines{"1 address changed since last snapshot:", "$00000010"}));
    c.Run("TDS");
    // Values start at 1 because the memory is zero; a 0 written at $100 would not count as a
    // change.
    for (size_t i = 0; i < 30; ++i) c.chip[0x100 + i] = uint8_t(i + 1);
    for (size_t i = 0; i < 10; ++i) c.slow[0x200 + i] = 0x55;
    // With 40 changes only the count is printed, while the single address above was listed too.
    EXPECT_EQ(c.Run("TDC"), (Lines{"40 addresses changed since last snapshot:"}));
    Lines rows = c.Run("TDI");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], "40 candidates:");
    EXPECT_EQ(rows[9], "... and 8 more");
    rows = c.Run("TD");
    // TD prints one address per row with its current value, 32 rows and a tail. Row 31 is the
    // second byte in slow, after chip's 30.
    ASSERT_EQ(rows.size(), 33u);
    EXPECT_EQ(rows[0], "$00000100 = 01");
    EXPECT_EQ(rows[31], "$00C00201 = 55");
    EXPECT_EQ(rows[32], "... and 8 more");
    EXPECT_EQ(c.out[32].spans.at(0).color, ArColor::Info);
    ASSERT_EQ(c.out[0].spans.size(), 2u);
    EXPECT_EQ(c.out[0].spans[0].length, 9u);
    EXPECT_EQ(c.out[0].spans[1].start, 12u);
    EXPECT_EQ(c.out[0].spans[1].color, ArColor::Data);

    // Only candidates that changed again stay; other changed bytes are not added.
    c.chip[0x100] = 0x99;
    c.slow[0x209] = 0x66;
    c.chip[0x5000] = 1;
    // The other 38 still differ from the TDS snapshot but not from the previous TDC, so each TDC
    // compares with memory as the one before it left it.
    EXPECT_EQ(c.Run("TDC"), (Lines{"2 addresses changed since last snapshot:", "$00000100  $00C00209"}));
    EXPECT_EQ(c.Run("TDD 2000 1000"), (Lines{"Usage: TDD <start> <end>"}));
    EXPECT_EQ(c.Run("TDD 100"), (Lines{"Usage: TDD <start> <end>"}));
    // TDD removes the candidates inside the range: $100 goes and $C00209 stays.
    EXPECT_EQ(c.Run("TDD 0 FFFF"), (Lines{"1 candidate remain."}));
    c.running = false;
    for (const char* line : {"TDS", "TDC", "TD", "TDI"})
        EXPECT_EQ(c.Run(line), (Lines{"Error: emulator not running"})) << line;
    // TDD and TDX work on the stored set alone, so they still answer with the machine stopped.
    EXPECT_EQ(c.Run("TDD 0 FFFFFFFF"), (Lines{"0 candidates remain."}));
    EXPECT_EQ(c.Run("TDX"), (Lines{"Deep trainer cleared."}));
    c.running = true;
    for (const char* line : {"TDC", "TD", "TDI", "TDD 0 1"})
        EXPECT_EQ(c.Run(line), (Lines{"Error: deep trainer not active (use TDS)"})) << line;
    EXPECT_EQ(c.Run("TDX"), (Lines{"Error: deep trainer not active"}));

    // A region that moved or changed size since the snapshot ends the deep trainer.
    c.Run("TDS");
    c.memory.SetBufferRegions(
        {{c.chip.data(), 0, 0x8000, "chip", true}, {c.slow.data(), 0xC00000, 0x10000, "slow", true}});
    EXPECT_EQ(c.Run("TDC"), (Lines{"Error: memory layout changed - deep trainer cleared"}));
    EXPECT_EQ(c.Run("TD"), (Lines{"Error: deep trainer not active (use TDS)"}));
    // A region added after the snapshot is simply not compared.
    c.Run("TDS");
    c.memory.SetBufferRegions({{c.chip.data(), 0, 0x8000, "chip", true},
                               {c.slow.data(), 0xC00000, 0x10000, "slow", true},
                               {c.rom.data(), 0x200000, 0x1000, "fast", true}});
    c.rom[0] = 0x42;
    EXPECT_EQ(c.Run("TDC"), (Lines{"No addresses changed since last snapshot."}));
    c.memory.SetRegions({});
    EXPECT_EQ(c.Run("TDS"), (Lines{"Error: no RAM to inspect"}));
    // The TDS that found no RAM also ended the trainer armed before it.
    EXPECT_EQ(c.Run("TDX"), (Lines{"Error: deep trainer not active"}));
}

}  // namespace
