// The console interpreter without a machine: guest memory is a 64 KiB region of its own plus a custom
// chip reader, the host record records what the commands ask of it. The texts are the ones a user
// reads in the console.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "console/CustomRegisterTables.h"
#include "core/settings/PrivateFeaturesFlag.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using vsl::core::ArColor;
using vsl::core::ArCommandInterpreter;
using vsl::core::ArCpuState;
using vsl::core::ArHost;
using vsl::core::ArLine;
using vsl::core::ArMemoryAccess;

// A console over fake memory: $0000-$FFFF RAM, $F80000-$F8FFFF ROM (read-only), bytes $0004-$0007
// unmapped (a hole), custom registers from a map.
struct Console {
    // Indexes into this vector are guest addresses, so a test can prepare or check memory
    // directly. Bytes 4 to 7 exist here too, although the regions leave them out, which lets a
    // test prove that nothing was written behind the hole.
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    // Its region is registered as not writable. The fill value is what a refused write must leave
    // in place.
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000, 0x4E);
    // Keyed by the even offset within the custom space, such as 0x96, not by the full address. An
    // offset without an entry stands for a register that cannot be read.
    std::map<uint32_t, uint16_t> custom;
    // Holds raw pointers into ram and rom, so tests may change the bytes but must not resize or
    // replace either vector.
    ArMemoryAccess memory;
    std::vector<ArLine> out;
    std::vector<ArLine> rewritten;
    // Records the call before the answer is known, so a refused register leaves an entry here as
    // well.
    std::vector<std::pair<std::string, uint32_t>> setCalls;
    ArCpuState cpu;
    // Counts the notices that memory or registers were changed. Tests use it to tell a row that
    // wrote something from one that was merely redrawn.
    int changes = 0;
    bool running = true;
    std::unique_ptr<ArCommandInterpreter> interpreter;

    // The callbacks below capture this, and the memory regions point into the members, so a
    // Console has to stay where it was built and must not be copied or moved. The adjust function
    // sees the host with its defaults already filled in and may replace, add or clear callbacks.
    explicit Console(std::function<void(ArHost&)> adjust = {})
    {
        // A pattern with known values makes misplaced reads visible: byte 0 is 0x01, byte 1 is
        // 0x08, byte 3 is 0x16 and the hidden byte 4 is 0x1D. The cast wraps the value at 256.
        for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i * 7 + 1);
        // The hole at $0004-$0007 splits the RAM into two regions.
        memory.SetBufferRegions({{ram.data(), 0, 4, "chip", true},
                                 {ram.data() + 8, 8, uint32_t(ram.size() - 8), "chip", true},
                                 {rom.data(), 0xF80000, uint32_t(rom.size()), "rom", false}});
        memory.SetRegisterReaders(
            [this](uint32_t offset) -> std::optional<uint16_t> {
                // Uses find and not the index operator, which would insert a zero and turn an
                // unreadable register into a readable one.
                const auto it = custom.find(offset);
                if (it == custom.end()) return std::nullopt;
                return it->second;
            },
            {});
        ArHost host;
        // Reads the member at call time, so a test can switch the machine off after the
        // interpreter has been built.
        host.isRunning = [this] { return running; };
        host.GetCpuState = [this](ArCpuState& state) {
            state = cpu;
            return true;
        };
        // The name "refused" is the one the fake host rejects, which gives tests a way to reach
        // the error path. The call does not update cpu, so later comparisons still see the old
        // register values.
        host.SetRegister = [this](const std::string& name, uint32_t value) {
            setCalls.emplace_back(name, value);
            return name != "refused";
        };
        host.NotifyDebuggerChanged = [this] { ++changes; };
        // The mask accepts a full address or a bare offset and drops the odd bit: 0xDFF180 and
        // 0x181 both become 0x180. An empty string means that the register has no name.
        host.CustomRegisterName = [](uint32_t address) -> std::string {
            switch (address & 0x1FE) {
            case 0x096: return "DMACON";
            case 0x180: return "COLOR00";
            case 0x1FE: return "NO-OP";
            default: return "";
            }
        };
        // Has to come after the defaults, or they would overwrite what the test sets, and before
        // the host is moved into the interpreter on the next line.
        if (adjust) adjust(host);
        interpreter = std::make_unique<ArCommandInterpreter>(&memory, std::move(host));
        interpreter->OnOutput = [this](const ArLine& line) { out.push_back(line); };
    }
    // Runs a row as the window does (with the rewrite sink set) and answers the texts printed.
    std::vector<std::string> Run(const std::string& row)
    {
        // Output is kept for one row at a time. Afterwards out[i] and the returned text i describe
        // the same line, so tests can look up the colours and spans of a text by its index.
        out.clear();
        rewritten.clear();
        // Redrawn rows go to a list of their own, so the returned texts hold just the lines
        // printed after the row. The sink is taken away again below, so Tick and CancelInteractive
        // run without it.
        interpreter->OnRewriteCurrent = [this](const ArLine& line) { rewritten.push_back(line); };
        interpreter->ExecuteLine(row);
        interpreter->OnRewriteCurrent = nullptr;
        std::vector<std::string> texts;
        for (const ArLine& line : out) texts.push_back(line.text);
        return texts;
    }
    std::string First(const std::string& row)
    {
        // Gives a marker text when nothing was printed, as front() on an empty vector is
        // undefined. A comparison then fails with a readable value.
        const std::vector<std::string> texts = Run(row);
        return texts.empty() ? std::string("<nothing>") : texts.front();
    }
};

// Checks the static parsing helpers on their own, without a console. The command tests further
// down rely on the same rules.
TEST(ArCommandInterpreter, NumbersTokensAndAddressesParseAsTheConsoleReadsThem)
{
    // An empty optional means refused. The limit is the value and not the digit count:
    // "0000000012345678" has sixteen digits and is taken, while "100000000" is 2^32 and is
    // refused. Blanks around a number are dropped, but one between the prefix and the digits
    // spoils it. A letter that is no digit of the chosen base refuses the whole text, so "!12abc"
    // does not become 12.
    const std::vector<std::pair<std::string, std::optional<uint32_t>>> numbers = {
        {"10", 16},
        {"!10", 10},
        {"%101", 5},
        {"$FF", 255},
        {"0xFF", 255},
        {"0XFF", 255},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"!", std::nullopt},
        {"%", std::nullopt},
        {"100000000", std::nullopt},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"-1", std::nullopt},
        {"$-1", std::nullopt},
        {"!-5", std::nullopt},
        {"+5", std::nullopt},
        {"$+5", std::nullopt},
        {"$ 12", std::nullopt},
        {"! 12", std::nullopt},
        {"0x 12", std::nullopt},
        {"1234567890123456789012345678901234567890", std::nullopt},
        {"!1234567890123456789012345678901234567890", std::nullopt},
        {"!4294967295", 0xFFFFFFFF},
        {"%" + std::string(32, '1'), 0xFFFFFFFF},
        {"%1" + std::string(32, '0'), std::nullopt},
        {"0000000012345678", 0x12345678},
        {"12abc", 0x12ABC},
        {"!12abc", std::nullopt},
        {"!1e3", std::nullopt},
        {"!1.5", std::nullopt},
        {"12 34", std::nullopt},
        {"  1F  ", 31},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"%102", std::nullopt},
        {"!4294967296", std::nullopt},
        {"$0x10", std::nullopt},
    };
    for (const auto& [text, want] : numbers) EXPECT_EQ(ArCommandInterpreter::ParseNumber(text), want) << text;

    using Tokens = std::vector<std::string>;
    // Quotes keep the blank inside one token and are themselves removed; a run of blanks between
    // tokens makes no empty token.
    EXPECT_EQ(ArCommandInterpreter::Tokenize("a  \"b c\"  d"), (Tokens{"a", "b c", "d"}));
    // An empty pair of quotes still makes a token, unlike a row of blanks, which gives none. This
    // lets a command tell an empty argument from a missing one.
    EXPECT_EQ(ArCommandInterpreter::Tokenize("\"\""), (Tokens{""}));
    EXPECT_EQ(ArCommandInterpreter::Tokenize("\"a\\\"b\""), (Tokens{"a\"b"}));
    // A backslash is special before a quote, as in the row above, and otherwise stays in the text.
    EXPECT_EQ(ArCommandInterpreter::Tokenize("a\\b"), (Tokens{"a\\b"}));
    // Quotes that open in the middle of a word do not split it: the quoted part is joined to what
    // stands on both sides.
    EXPECT_EQ(ArCommandInterpreter::Tokenize("ab\"c d\"e"), (Tokens{"abc de"}));
    // An unclosed quote runs to the end of the row and is no error.
    EXPECT_EQ(ArCommandInterpreter::Tokenize("\"open"), (Tokens{"open"}));
    EXPECT_EQ(ArCommandInterpreter::Tokenize("   "), (Tokens{}));

    // The preset text shows that a failed split leaves both outputs as they were, so a caller can
    // keep its earlier values.
    std::string left = "untouched", right = "untouched";
    // The sole comma stands inside quotes and therefore does not count as a separator.
    EXPECT_FALSE(ArCommandInterpreter::SplitAtLastComma("\"a,b\" c", left, right));
    EXPECT_EQ(left, "untouched");
    EXPECT_FALSE(ArCommandInterpreter::SplitAtLastComma("abc", left, right));
    EXPECT_FALSE(ArCommandInterpreter::SplitAtLastComma("", left, right));
    // Quotes stay in the left part, as it still has to be tokenized later, while the blanks around
    // the comma are trimmed.
    ASSERT_TRUE(ArCommandInterpreter::SplitAtLastComma("\"a,b\" , c", left, right));
    EXPECT_EQ(left, "\"a,b\"");
    EXPECT_EQ(right, "c");
    // The last comma decides, so the left part may contain commas itself.
    ASSERT_TRUE(ArCommandInterpreter::SplitAtLastComma("a,b,c", left, right));
    EXPECT_EQ(left, "a,b");
    EXPECT_EQ(right, "c");

    // This parser reads hex alone, with an optional "$" or "0x" in either case. The decimal form
    // "!10", which ParseNumber takes, is refused here, and nine digits no longer fit in 32 bits.
    const std::vector<std::pair<std::string, std::optional<uint32_t>>> addresses = {
        {" $1000 ", 0x1000},   {"0x", std::nullopt},  {"123456789", std::nullopt},
        {"12G", std::nullopt}, {"$", std::nullopt},   {"   ", std::nullopt},
        {"0X1f", 0x1F},        {"!10", std::nullopt},
    };
    for (const auto& [text, want] : addresses) EXPECT_EQ(vsl::core::ParseHexAddress(text), want) << text;

    // The unit is chosen from the byte count before rounding. 1048575 is one byte short of a
    // megabyte, so it stays in KB and rounds up to 1024.0.
    EXPECT_EQ(vsl::core::ar::HumanBytes(1023), "1023 B");
    EXPECT_EQ(vsl::core::ar::HumanBytes(1024), "1.0 KB");
    EXPECT_EQ(vsl::core::ar::HumanBytes(1048575), "1024.0 KB");
    EXPECT_EQ(vsl::core::ar::HumanBytes(1048576), "1.0 MB");
}

// The class comes from the text alone, without a console or its mode. It decides what Return does
// with a row, so a near miss must fall through to a command and not be taken for an edit.
TEST(ArCommandInterpreter, RowsAreClassifiedByTheLayoutTheyWerePrintedIn)
{
    // The layout is 8 address digits, a colon and a blank, 39 columns of data, 2 blanks and 16
    // characters, 67 columns in all. Cutting it at 49 removes the character column but keeps the
    // data whole, so it still counts as a hex row.
    const std::string hex = "00001000: 0102 0304 0506 0708 090A 0B0C 0D0E 0F10  ................";
    const std::string ascii = "00001000: \"Hello, world....\"";
    // The neighbouring pairs mark the borders. A single word after the address is an address row,
    // but eight binary digits make a binary row. Leading blanks turn an address row into a
    // command. A custom register row needs six address digits and a name, and a register row needs
    // a known register followed by "=" and at least one hex digit.
    const std::vector<std::pair<std::string, int>> rows = {
        {"", ArCommandInterpreter::kNothing},
        {"      ", ArCommandInterpreter::kNothing},
        {"   ; a note", ArCommandInterpreter::kNothing},
        {";", ArCommandInterpreter::kNothing},
        {hex, ArCommandInterpreter::kHexRow},
        {hex.substr(0, 49), ArCommandInterpreter::kHexRow},
        {ascii, ArCommandInterpreter::kAsciiRow},
        {"00001000: 01000001 11111111", ArCommandInterpreter::kBinRow},
        {"00001000: 01000001", ArCommandInterpreter::kBinRow},
        {"00001000: 4E75", ArCommandInterpreter::kAddressRow},
        {"00FC0000: 4E75                        RTS", ArCommandInterpreter::kAddressRow},
        {"  00001000: 4E75", ArCommandInterpreter::kCommand},
        {"DFF180 COLOR00      = 0FFF", ArCommandInterpreter::kCustomRegRow},
        {"dff180 color00      = 0fff", ArCommandInterpreter::kCustomRegRow},
        {"DFF18 = 1", ArCommandInterpreter::kCommand},
        {"DFF180=1", ArCommandInterpreter::kCommand},
        {"D0=00000000 D1=0000FFFF D2=00000000 D3=00000001", ArCommandInterpreter::kRegisterRow},
        {"x a7=0", ArCommandInterpreter::kRegisterRow},
        {"D8=1", ArCommandInterpreter::kCommand},
        {"foo PC=", ArCommandInterpreter::kCommand},
        {"D0=G", ArCommandInterpreter::kCommand},
        {"VBR=00000000", ArCommandInterpreter::kRegisterRow},
        {"FPCR=0", ArCommandInterpreter::kCommand},
        {"M", ArCommandInterpreter::kCommand},
        {"m 100", ArCommandInterpreter::kCommand},
    };
    for (const auto& [row, want] : rows) EXPECT_EQ(ArCommandInterpreter::ClassifyLine(row), want) << '"' << row << '"';
}

TEST(ArCommandInterpreter, ANumberThatIsNotWholeOrIn32BitsIsRefusedByEveryCommandAndChangesNothing)
{
    // Each was taken as some other number before: cut to its low digits, read up to a stray character,
    // read as two's complement, or read past a blank or a second prefix.
    const std::vector<std::string> hostile = {
        "1234567890123456789012345678901234567890",
        "!1234567890123456789012345678901234567890",
        "100000000",
        "!4294967296",
        "!18446744073709551616",
        "-1",
        "$-1",
        "!-1",
        "+5",
        "12abcg",
        "!12abc",
        "!1e3",
        "!1.5",
        "0x",
        "$",
        "$0x10",
        "%2",
        "\"$ 10\"",
        "\"\"",
    };
    // Every road that takes a number: an address, a range's end, a value to write, a register value, a
    // custom register offset, a count, an offset and the calculator's operands.
    const std::vector<std::string> commands = {
        "M {}",
        "M 100 {}",
        "D {}",
        "Y {}",
        "R D0 {}",
        "E {}",
        "? 1+{}",
        "YS {}",
        "NO {}",
        "O 100 10F {}",
        "O {} 10F 0",
        "WS {} \"ab\"",
        "TRANS 100 10F {}",
        "COMP 100 10F {}",
        "A {}",
        "C {}",
        "BS {}",
        "MS {}",
        "BC {}",
        "TS {}",
        "T {}",
    };
    // The checks below accept texts starting with "Error" or "Usage", so a command that gave up
    // for want of a callback would pass without its number being tested. These callbacks give the
    // break and watch commands something to call.
    Console console([](ArHost& host) {
        host.addBreakpoint = [](uint32_t) { return true; };
        host.removeBreakpoint = [](uint32_t) { return false; };
        host.addWriteWatchpoint = [](uint32_t) { return true; };
        host.toggleCopperBreakpoint = [](uint32_t) {};
    });
    // A full copy of the 64 KiB is compared after each row, so a write to an unexpected address is
    // found as well.
    const std::vector<uint8_t> ram = console.ram;
    for (const std::string& command : commands) {
        // With 21 commands and 19 numbers this gives 399 pairs, less the two that are skipped: 397
        // rows through one console.
        for (const std::string& number : hostile) {
            // An ASCII offset is the one number that may be negative; NO reads its own sign.
            if (command == "NO {}" && (number == "-1" || number == "!-1")) continue;
            // The pattern is known at run time only, so it has to be wrapped in fmt::runtime; fmt
            // otherwise checks format strings while compiling.
            const std::string row = fmt::format(fmt::runtime(command), number);
            const int changes = console.changes;
            const std::vector<std::string> printed = console.Run(row);
            // Stops the test here when nothing was printed, because the next lines index the first
            // entry.
            ASSERT_FALSE(printed.empty()) << row;
            EXPECT_EQ(console.out[0].spans.at(0).color, ArColor::Error) << row << " -> " << printed[0];
            EXPECT_TRUE(printed[0].rfind("Error", 0) == 0 || printed[0].rfind("Usage", 0) == 0)
                << row << " -> " << printed[0];
            EXPECT_EQ(console.ram, ram) << row;
            EXPECT_TRUE(console.setCalls.empty()) << row;
            EXPECT_EQ(console.changes, changes) << row;
            // The console is shared by all rows. A mode left behind by one of them would change
            // how the next is read; in assemble mode, for instance, a command word goes to the
            // assembler. The notice this may print is cleared by the next Run.
            console.interpreter->CancelInteractive();
        }
    }
    // The forms typed today still read: hex with and without "$" or "0x", "!" decimal, "%" binary.
    EXPECT_EQ(console.First("? $10+0x10+10+!16+%10000"), "= $50 = !80 = %1010000");
    // The largest value that fits. The signed reading is added to the answer here, where the top
    // bit is set, and is missing from the small results above.
    EXPECT_EQ(console.First("? FFFFFFFF"), "= $FFFFFFFF = !4294967295 = %" + std::string(32, '1') + " (signed !-1)");
    EXPECT_EQ(console.First("? !4294967295"), "= $FFFFFFFF = !4294967295 = %" + std::string(32, '1') + " (signed !-1)");
    // The operands are valid and the result wraps modulo 2^32. Writing -1 directly is refused, as
    // the list above shows.
    EXPECT_EQ(console.First("? 0-1"), "= $FFFFFFFF = !4294967295 = %" + std::string(32, '1') + " (signed !-1)");
}

TEST(ArCommandInterpreter, TheCalculatorAnswersInHexDecimalAndBinary)
{
    Console console;
    // Bare digits are hex, so 10+10 is 16+16 = 32, and 10/3 is 16/3 = 5 with the remainder
    // dropped. Multiplication binds tighter: 2*3+4 is 10, while 2*(3+4) is 14. Overflow wraps to
    // 0. There is no leading minus. The last row is balanced, yet 5000 nested brackets must end in
    // the ordinary error instead of using up the stack.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10+10", "= $20 = !32 = %100000"},
        {"!10+!10", "= $14 = !20 = %10100"},
        {"2*(3+4)", "= $E = !14 = %1110"},
        {"2*3+4", "= $A = !10 = %1010"},
        {"10/3", "= $5 = !5 = %101"},
        {"%1010*$10", "= $A0 = !160 = %10100000"},
        {"0-1", "= $FFFFFFFF = !4294967295 = %" + std::string(32, '1') + " (signed !-1)"},
        {"FFFFFFFF+1", "= $0 = !0 = %0"},
        {"  1 + 2  ", "= $3 = !3 = %11"},
        {"1/0", "Error: bad expression"},
        {"-1", "Error: bad expression"},
        {"(1+2", "Error: bad expression"},
        {"1+2)", "Error: bad expression"},
        {"1 2", "Error: bad expression"},
        {"()", "Error: bad expression"},
        {"0x10 + ! 5", "Error: bad expression"},
        {std::string(5000, '(') + "1" + std::string(5000, ')'), "Error: bad expression"},
    };
    for (const auto& [expression, want] : cases) {
        // Compares the whole output, so an extra line after the answer would fail too.
        EXPECT_EQ(console.Run("? " + expression), std::vector<std::string>{want}) << expression;
        ASSERT_EQ(console.out.size(), 1u);
        // The colour is derived from the expected text: rows beginning with "Error" must be marked
        // as errors, the others as information.
        EXPECT_EQ(console.out[0].spans.at(0).color, want.rfind("Error", 0) == 0 ? ArColor::Error : ArColor::Info);
    }
    // The calculator needs no machine.
    console.running = false;
    EXPECT_EQ(console.First("? 1+2"), "= $3 = !3 = %11");
}

TEST(ArCommandInterpreter, EveryCommandSaysHowItIsUsedAndWhatWentWrong)
{
    // Without this callback the copper list pointers cannot be read, which is what the "C 1" row
    // expects to be told.
    Console console([](ArHost& host) { host.GetCopperListAddress = nullptr; });
    // Each row runs on the same console, and a refused one must leave nothing that upsets the
    // next. Borders worth keeping: an end below its start is refused ($50 after $100), the largest
    // register offset is $1FE, so 200 fails, and a custom register holds 16 bits, so 10000 is one
    // too many. "C 4" points into the hole in the fake memory.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"M", "Usage: M <addr> (<end>)"},
        {"MM", "Usage: M <addr> (<end>)"},
        {"NNN", "Usage: N <addr> (<end>)"},
        {"MQ", "Usage: MQ <addr> (<end>)"},
        {"NQ", "Usage: MQ <addr> (<end>)"},
        {"Y", "Usage: Y <addr> (<end>)"},
        {"M xyz", "Error: bad address"},
        {"M 100 50", "Error: bad end address"},
        {"M 100 zz", "Error: bad end address"},
        {"MQ 100 50", "Error: bad end address"},
        {"Y 100 50", "Error: bad end address"},
        {"YS 0", "Error: bad value"},
        {"YS zz", "Error: bad value"},
        {"NO 100", "Error: bad offset"},
        {"NO zz", "Error: bad offset"},
        {"D", "Error: disassembler unavailable"},
        {"D zz", "Error: bad address"},
        {"A 1000", "Error: assembler not installed"},
        {"C", "Usage: C <1|2|ADDR>"},
        {"C 1", "Error: cannot read copper pointers"},
        {"C zz", "Error: bad address"},
        {"C 4", "Error: unmapped address $00000004"},
        {"R d0 xyz", "Error: bad value"},
        {"R refused 1", "Error: cannot set register"},
        {"RC", "Error: extended registers unavailable (core 1.102.0 or later needed)"},
        {"E 200", "Error: bad offset (000-1FE)"},
        {"E zz", "Error: bad offset (000-1FE)"},
        {"DCHIP", "Usage: DCHIP <register>"},
        {"DCHIP NOSUCH", "Error: unknown register 'NOSUCH'"},
        {"W", "Error: CIA dump unavailable"},
        {"CLS", "Error: clear unavailable"},
        {"FROB", "Error: unknown command (type help)"},
        {"MMMM 0", "Error: unknown command (type help)"},
        {"DFF096 DMACON       = 10000", "Error: bad value"},
        {"DFF096 DMACON       = 12G", "Error: bad value"},
    };
    for (const auto& [row, want] : cases) EXPECT_EQ(console.First(row), want) << row;

    // A dump row spoilt by the user (a question mark beside a digit, a character more that moves the
    // closing quote) is no dump row any more: Return on it writes nothing, and says so.
    const std::vector<uint8_t> unspoilt = console.ram;
    const std::vector<std::string> nothing = {"Not a command, and no listing goes on from this row: nothing done."};
    // An unmapped byte is printed as two question marks. Here one byte mixes a mark with a digit,
    // so the text fits neither a value nor a hole.
    EXPECT_EQ(console.Run("00000000: 0102 0304 ??0? 0708 090A 0B0C 0D0E 0F10  ................"), nothing);
    // Seventeen characters stand between the quotes where a row holds sixteen.
    EXPECT_EQ(console.Run("00000000: \"0123456789ABCDEFG\""), nothing);
    EXPECT_EQ(console.ram, unspoilt);
    // The row "R refused 1" above has left an entry in the list. It must go, or the check for an
    // empty list at the end of the test would fail.
    console.setCalls.clear();

    // Without a machine every machine command refuses with one line, and changes nothing.
    console.running = false;
    const std::vector<uint8_t> before = console.ram;
    // The list mixes commands with edited rows. The edited ones carry values that differ from
    // memory and registers, so a missing check for the machine would show up as a write.
    for (const std::string row :
         {"M 0", "N 0", "Y 0", "MQ 0", "D", "R", "E", "C 1", "PAL", "CHIPREGS", "DCHIP 96",
          "00000000: FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF  ................", "D0=1", "DFF180 COLOR00      = 0FFF"})
        EXPECT_EQ(console.Run(row), std::vector<std::string>{"Error: emulator not running"}) << row;
    EXPECT_EQ(console.ram, before);
    // Compared with zero and not with an earlier count, so it also proves that none of the refused
    // rows above sent a notice.
    EXPECT_EQ(console.changes, 0);
    EXPECT_TRUE(console.setCalls.empty());
    // A refused command must not leave a listing or scroll mode open, as the next Return would
    // then act on it.
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::None);
}

TEST(ArCommandInterpreter, DumpRowsAreEditedInPlaceAndWrittenBackByteByByte)
{
    Console console;
    // Puts the letters A to P at $1000, so the character column is fully printable and can be
    // edited in the steps below.
    for (size_t i = 0; i < 16; ++i) console.ram[0x1000 + i] = uint8_t(0x41 + i);
    std::vector<std::string> rows = console.Run("M 1000");
    ASSERT_EQ(rows.size(), 1u);
    const std::string row = "00001000: 4142 4344 4546 4748 494A 4B4C 4D4E 4F50  ABCDEFGHIJKLMNOP";
    EXPECT_EQ(rows[0], row);
    EXPECT_EQ(rows[0].size(), 67u);
    const std::vector<vsl::core::ArSpan>& spans = console.out[0].spans;
    ASSERT_EQ(spans.size(), 3u);
    // The three spans cover columns 0 to 7, 10 to 48 and 51 to 66. The colon and the blanks
    // between them belong to no span.
    EXPECT_EQ(std::make_tuple(spans[0].start, spans[0].length, spans[0].color),
              std::make_tuple(0u, 8u, ArColor::Address));
    EXPECT_EQ(std::make_tuple(spans[1].start, spans[1].length, spans[1].color),
              std::make_tuple(10u, 39u, ArColor::Data));
    EXPECT_EQ(std::make_tuple(spans[2].start, spans[2].length, spans[2].color),
              std::make_tuple(51u, 16u, ArColor::Ascii));
    // Column 10 is the first hex digit after the address, where the user starts typing.
    EXPECT_EQ(console.interpreter->PreferredCursorColumn(), 10);

    // Byte 0 changed in hex, byte 2 in the character column, byte 3 in both (hex wins), byte 4 "." (never
    // written): the row is redrawn in place and the next one follows.
    std::string edited = row;
    // The hex digits of byte n stand at column 10 + 2n + n/2 and its character at 51 + n. Byte 3
    // is therefore at 17 and 54, and byte 4 has its character at 55.
    edited.replace(10, 2, "99");
    edited[53] = 'z';
    edited.replace(17, 2, "77");
    edited[54] = 'q';
    edited[55] = '.';
    rows = console.Run(edited);
    EXPECT_EQ(console.ram[0x1000], 0x99);
    EXPECT_EQ(console.ram[0x1002], uint8_t('z'));
    // The character typed for this byte was "q", which is 0x71; the hex digits 77 take precedence.
    EXPECT_EQ(console.ram[0x1003], 0x77);
    // A dot is also what the dump shows for unprintable bytes, so it cannot be told from a typed
    // one and counts as no change.
    EXPECT_EQ(console.ram[0x1004], 0x45);
    // Three bytes were written, but the row sends a single notice.
    EXPECT_EQ(console.changes, 1);
    ASSERT_EQ(console.rewritten.size(), 1u);
    // The new row shows memory after the write, not the text typed: 99 has no printable form and
    // becomes a dot, and 77 shows as "w" although "q" was typed.
    EXPECT_EQ(console.rewritten[0].text, "00001000: 9942 7A77 4546 4748 494A 4B4C 4D4E 4F50  .BzwEFGHIJKLMNOP");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 10), "00001010: ");

    // Unchanged row: nothing written, no notice, still redrawn and continued.
    const std::string redrawn = console.rewritten[0].text;
    console.Run(redrawn);
    EXPECT_EQ(console.changes, 1);
    EXPECT_EQ(console.rewritten.size(), 1u);

    // The hole at 4-7 shows question marks and dots; typing over them writes nothing there.
    rows = console.Run("M 0");
    EXPECT_EQ(rows[0], "00000000: 0108 0F16 ???? ???? 3940 474E 555C 636A  ........9@GNU\\cj");
    std::string overHole = rows[0];
    // Columns 20 to 28 hold the two groups for bytes 4 to 7, including the blank between them.
    overHole.replace(20, 9, "1111 2222");
    // A change to a mapped byte in the same row shows that the hole is skipped and does not stop
    // the rest of the edit.
    overHole.replace(10, 2, "AA");
    console.Run(overHole);
    EXPECT_EQ(console.ram[0], 0xAA);
    // 4 * 7 + 1 = 0x1D is the value from the fill pattern, still there behind the hole.
    EXPECT_EQ(console.ram[4], 0x1D);

    // A refused write stops at that byte: the bytes before it stay written, no redraw, no continuation.
    rows = console.Run("M F80000");
    std::string romRow = rows[0];
    romRow.replace(10, 2, "00");
    // The error is the whole output. A next row would suggest that the edit had been accepted.
    EXPECT_EQ(console.Run(romRow), std::vector<std::string>{"Error: WRITE PROTECTED (rom) AT 00F80000"});
    EXPECT_TRUE(console.rewritten.empty());
    EXPECT_EQ(console.rom[0], 0x4E);

    // ASCII rows with an offset; binary rows with a width.
    for (size_t i = 0; i < 16; ++i) console.ram[0x2000 + i] = uint8_t(0x41 + i);
    // The argument is hex as elsewhere, while the answer prints it in decimal: $20 is 32.
    EXPECT_EQ(console.First("NO 20"), "ASCII offset: 32.");
    rows = console.Run("N 2000");
    // Memory holds upper-case letters. The offset of 32 is added for display, so "A" (0x41)
    // appears as "a" (0x61).
    EXPECT_EQ(rows[0], "00002000: \"abcdefghijklmnop\"");
    std::string asciiRow = rows[0];
    // The opening quote is at column 10, so character n stands at 11 + n and column 12 is byte 1.
    // On the way back the offset is subtracted: "z" is stored as 0x5A.
    asciiRow[12] = 'z';
    console.Run(asciiRow);
    EXPECT_EQ(console.ram[0x2001], uint8_t('z' - 0x20));
    // This command takes a sign of its own, also after the decimal prefix, although the number
    // parser refuses negative values.
    EXPECT_EQ(console.First("NO -1"), "ASCII offset: -1.");
    EXPECT_EQ(console.First("NO !-10"), "ASCII offset: -10.");

    // The expected widths fit a rule in which values up to 8 count bytes and larger ones count
    // bits: 9 / 8 = 1, $10 / 8 = 2, $40 / 8 = 8, and $FF / 8 = 31 is held at 8. The last entry
    // leaves the width at 4, which the row lengths below depend on.
    const std::vector<std::pair<std::string, std::string>> widths = {
        {"YS", "Binary width: 2 bytes/line."},    {"YS 9", "Binary width: 1 bytes/line."},
        {"YS 10", "Binary width: 2 bytes/line."}, {"YS 40", "Binary width: 8 bytes/line."},
        {"YS FF", "Binary width: 8 bytes/line."}, {"YS 4", "Binary width: 4 bytes/line."},
    };
    for (const auto& [command, want] : widths) EXPECT_EQ(console.First(command), want) << command;
    console.ram[0x3000] = 0x41;
    rows = console.Run("Y 3000");
    EXPECT_EQ(rows[0].substr(0, 19), "00003000: 01000001 ");
    // Four groups of 8 digits with 3 blanks between them take 35 columns, and the address part
    // takes 10, which makes 45.
    EXPECT_EQ(rows[0].size(), 9u * 4 + 9);
    // The row carries one byte although the width is 4. It writes and redraws that byte alone, and
    // the listing goes on at $3001, right behind it, with a row of full width again.
    rows = console.Run("00003000: 01000010");
    EXPECT_EQ(console.ram[0x3000], 0x42);
    ASSERT_EQ(console.rewritten.size(), 1u);
    EXPECT_EQ(console.rewritten[0].text, "00003000: 01000010");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 10), "00003001: ");
    EXPECT_EQ(rows[0].size(), 9u * 4 + 9);
}

TEST(ArCommandInterpreter, LongDumpsStreamAFixedNumberOfRowsAFrame)
{
    Console console;
    // With an end address the dump prints nothing at once. It sets the scroll mode, and the rows
    // come from later calls of Tick, so a long range does not block the caller.
    EXPECT_TRUE(console.Run("M 0 3F").empty());
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::HexScroll);
    // A column of -1 says there is no place to edit while rows are still being printed.
    EXPECT_EQ(console.interpreter->PreferredCursorColumn(), -1);
    console.out.clear();
    console.interpreter->Tick();
    // $00 to $3F is 64 bytes, or four rows of 16. The end is inclusive, and reaching it inside the
    // tick closes the mode.
    ASSERT_EQ(console.out.size(), 4u);
    EXPECT_EQ(console.out[3].text.substr(0, 8), "00000030");
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::None);

    // Without an end address the dump has no natural stop, hence the hint. Each tick below prints
    // 32 rows until the mode is cancelled.
    EXPECT_EQ(console.Run("MQ 0"), std::vector<std::string>{"Scrolling - press ESC to stop."});
    for (int frame = 0; frame < 3; ++frame) {
        console.out.clear();
        console.interpreter->Tick();
        EXPECT_EQ(console.out.size(), 32u);
    }
    console.out.clear();
    console.interpreter->CancelInteractive();
    ASSERT_EQ(console.out.size(), 1u);
    EXPECT_EQ(console.out[0].text, "Cancelled.");
    console.out.clear();
    // A second cancel has nothing to end and must stay silent.
    console.interpreter->CancelInteractive();
    EXPECT_TRUE(console.out.empty());

    // A hex dump at the top of memory stops instead of wrapping; the initial rows of MM do wrap.
    const std::string top = console.Run("M FFFFFFF0").at(0);
    // The row after $FFFFFFF0 would start at 0 again, so Return on it ends the mode without
    // printing another row.
    EXPECT_TRUE(console.Run(top).empty());
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::None);
    std::vector<std::string> rows = console.Run("MM FFFFFFF0");
    // Eight rows are expected even though the second one already starts at 0.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[1].substr(0, 8), "00000000");

    // The ranged binary listing prints at once and stops at 2000 rows.
    console.Run("YS 8");
    // The bytes 0 to 19999 at 8 per row would need 2500 rows, so the cap takes effect. Row 1999
    // starts at 1999 * 8 = 15992, which is $3E78, and the notice is the extra entry.
    rows = console.Run("Y 0 !19999");
    ASSERT_EQ(rows.size(), 2001u);
    EXPECT_EQ(rows[1999].substr(0, 8), "00003E78");
    EXPECT_EQ(rows[2000], "Output capped.");
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::None);
}

TEST(ArCommandInterpreter, RegistersPrintAsRowsAndAnEditedRowSetsOnlyWhatChanged)
{
    Console console;
    console.cpu.d = {0, 0xFFFF, 0, 1, 0, 0, 0, 0};
    console.cpu.a[7] = 0x00C7FFF0;
    console.cpu.pc = 0x00FC00D2;
    console.cpu.sr = 0x2700;
    const std::vector<std::string> rows = console.Run("R");
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0], "D0=00000000 D1=0000FFFF D2=00000000 D3=00000001");
    EXPECT_EQ(rows[3], "A4=00000000 A5=00000000 A6=00000000 A7=00C7FFF0");
    EXPECT_EQ(rows[4], "PC=00FC00D2 SR=2700 [-S- I=7 -----]");
    // The register display ends with the instruction at the current address. This console has no
    // disassembler, so an error line takes its place while the register rows still print.
    EXPECT_EQ(rows[5], "Error: disassembler unavailable");
    // A register name without a value sets nothing and prints the same display as the bare
    // command.
    EXPECT_EQ(console.Run("R D0"), rows);

    EXPECT_EQ(console.First("R d0 2a"), "Set D0=$0000002A");
    // The host receives the name as it was typed, while the answer shows it in upper case.
    EXPECT_EQ(console.setCalls.back(), std::make_pair(std::string("d0"), 0x2Au));
    console.setCalls.clear();
    console.changes = 0;

    // Retyping the row unchanged makes no call; overtyping D3 sets D3 alone.
    console.Run(rows[0]);
    EXPECT_TRUE(console.setCalls.empty());
    EXPECT_EQ(console.changes, 0);
    console.Run("D0=00000000 D1=0000FFFF D2=00000000 D3=12345678");
    ASSERT_EQ(console.setCalls.size(), 1u);
    // Names taken from an edited row reach the host in lower case.
    EXPECT_EQ(console.setCalls[0], std::make_pair(std::string("d3"), 0x12345678u));
    EXPECT_EQ(console.changes, 1);
    // Ten digits keep the last eight; the flag text of the PC row is ignored.
    console.setCalls.clear();
    // Dropping the first two of the ten digits gives 00FC00D4, which differs from the current
    // value. SR is unchanged and makes no call, even though the flag letters beside it were
    // altered.
    console.Run("PC=0000FC00D4 SR=2700 [TSM I=7 XNZVC]");
    ASSERT_EQ(console.setCalls.size(), 1u);
    EXPECT_EQ(console.setCalls[0], std::make_pair(std::string("pc"), 0x00FC00D4u));
}

TEST(ArCommandInterpreter, CustomRegistersAreShownEditedAndDecoded)
{
    Console console([](ArHost& host) {
        // Answers for one register and gives an empty list for the others, so both forms of the
        // decoded display can be tested. Fields are given as high bit, low bit and name.
        host.GetRegisterBitFields = [](uint32_t offset) {
            std::vector<ArHost::RegBitField> fields;
            if ((offset & 0x1FE) == 0x096) fields = {{15, 15, "SETCLR"}, {9, 9, "DMAEN"}, {3, 0, "AUDxEN"}};
            return fields;
        };
    });
    console.custom = {{0x096, 0x83F0}, {0x180, 0x0F80}, {0x1FE, 0}};
    std::vector<std::string> rows = console.Run("E 96");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "DFF096 DMACON       = 83F0");
    EXPECT_EQ(console.out[0].spans[1].color, ArColor::RegisterName);
    // The span carries the register offset as its extra value, so the row can be linked to its
    // register without parsing the name.
    EXPECT_EQ(console.out[0].spans[1].extra, 0x96u);
    // Column 22 is the first digit of the value: the address, the padded name and the equals sign
    // come before it.
    EXPECT_EQ(console.interpreter->PreferredCursorColumn(), 22);
    // Registers are words at even offsets, so an odd one is rounded down: $1FF becomes $1FE.
    EXPECT_EQ(console.First("E 1FF"), "DFF1FE NO-OP        = 0000");
    // Neither a name nor a value is known for this offset. The row prints dashes and zero and is
    // coloured as plain information, not as a register name.
    EXPECT_EQ(console.First("E 98"), "DFF098 ---          = 0000");
    EXPECT_EQ(console.out[0].spans[1].color, ArColor::Info);

    // The same value again writes nothing but the row is redrawn and the next register follows; the
    // last register ends the mode.
    console.Run("E 96");
    rows = console.Run("DFF096 DMACON       = 83F0");
    EXPECT_EQ(console.changes, 0);
    ASSERT_EQ(console.rewritten.size(), 1u);
    // The next row is two bytes on, $96 + 2 = $98, whether or not the register has a name.
    EXPECT_EQ(rows, std::vector<std::string>{"DFF098 ---          = 0000"});
    console.Run("E 1FE");
    // The comparison is by value, so a single 0 equals the printed 0000 and nothing is written.
    // Offset $1FE has no successor.
    EXPECT_TRUE(console.Run("DFF1FE NO-OP        = 0").empty());
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::None);
    // A different value goes through the memory access, which refuses register writes it has no writer for.
    EXPECT_EQ(console.First("DFF180 COLOR00      = 0FFF"), "Error: CUSTOM REGISTER SPACE NOT WRITABLE");

    // The name is found regardless of case. $83F0 has bits 15 and 9 set and its lowest four bits
    // clear, which gives the values 1, 1 and 0 in the order of the host's fields.
    rows = console.Run("DCHIP dmacon");
    EXPECT_EQ(rows, (std::vector<std::string>{"DMACON ($DFF096) = $83F0", "Bits        Field            Value",
                                              "----------------------------------", "Bit 15    : SETCLR         = 1",
                                              "Bit 09    : DMAEN          = 1", "Bit 03-00 : AUDxEN         = 0"}));
    // The register may also be given by its hex offset. Without bit fields the value is still
    // printed, followed by a note.
    EXPECT_EQ(console.Run("DCHIP 180"),
              (std::vector<std::string>{"COLOR00 ($DFF180) = $0F80", "(no bit definition for this register)"}));

    rows = console.Run("PALETTE");
    // Two heading rows and 32 colours.
    ASSERT_EQ(rows.size(), 34u);
    EXPECT_EQ(rows[2], "COLOR00 $DFF180  $F80   #FF8800      ");
    EXPECT_EQ(console.out[2].spans.back().color, ArColor::Swatch);
    // Each 4-bit part of the colour is doubled to 8 bits: F, 8, 0 becomes FF, 88, 00.
    EXPECT_EQ(console.out[2].spans.back().extra, 0xFF8800u);
    // This colour has no entry in the map. It prints as zero with question marks and no swatch, so
    // an unread colour is not mistaken for black. The name does not come from the host, which
    // knows just COLOR00.
    EXPECT_EQ(rows[3], "COLOR01 $DFF182  $000   #000000       ??");
    EXPECT_EQ(console.out[3].spans.back().color, ArColor::Address);

    rows = console.Run("CHIPREGS");
    // Offsets the host has no name for are left out, so three rows remain. The descriptions are
    // empty because this host supplies none, but the padding before them stays.
    EXPECT_EQ(rows, (std::vector<std::string>{"REG      OFFSET  NAME      VALUE  DESCRIPTION",
                                              "---------------------------------------------",
                                              "$DFF096  $096  DMACON    $83F0  ", "$DFF180  $180  COLOR00   $0F80  ",
                                              "$DFF1FE  $1FE  NO-OP     $0000  "}));
}

TEST(ArCommandInterpreter, HelpKeysVersionAndTheWordTable)
{
    Console console;
    // The function returns a reference, so the assignment changes the flag itself. It outlives a
    // Console, and for that reason tests that depend on it set it explicitly.
    vsl::core::PrivateFeaturesFlag() = false;
    const std::vector<std::string> help = console.Run("help");
    EXPECT_EQ(console.Run("Help"), help);
    EXPECT_EQ(console.Run("?"), help);
    EXPECT_EQ(help.front(), "MEMORY");
    EXPECT_EQ(help[1], "  M/MM/MMM <addr> (<end>)      Hex dump 1/8/16 lines \u2014 edit + Return writes back");
    EXPECT_EQ(help.back(), "Numbers are hex. $/0x = hex, ! = decimal, % = binary. ESC cancels modes.");
    EXPECT_EQ(std::count_if(help.begin(), help.end(), [](const std::string& t) { return t.rfind("ZEVROK", 0) == 0; }),
              0);
    const auto live =
        std::find_if(help.begin(), help.end(), [](const std::string& t) { return t.rfind("  LIVE", 0) == 0; });
    ASSERT_NE(live, help.end());
    EXPECT_EQ(*live,
              "  LIVE (<df> <type> <port> [mode] [cable] [cache] [smart] | <df> OFF) Back a drive slot with a real "
              "floppy via Greaseweazle/DrawBridge/SCP; LIVE alone lists");
    // The index found in help is valid for out because the last run, "?", printed the same texts.
    // The coloured syntax part keeps its length of 28 columns even where the syntax is longer, as
    // it is in this row.
    EXPECT_EQ(console.out[size_t(live - help.begin())].spans.at(0).start, 2u);
    EXPECT_EQ(console.out[size_t(live - help.begin())].spans.at(0).length, 28u);
    vsl::core::PrivateFeaturesFlag() = true;
    const std::vector<std::string> privateHelp = console.Run("H");
    EXPECT_EQ(std::count_if(privateHelp.begin(), privateHelp.end(),
                            [](const std::string& t) { return t.rfind("ZEVROK", 0) == 0; }),
              1);
    // HELP and a topic prints that topic as the whole help prints it, heading, rows and notes, and
    // nothing else; HELP and command words prints the rows whose syntax holds them, under their
    // topics' headings. The parts are taken from the whole help, heading to heading.
    const auto topic = [&](const std::string& heading) {
        const auto isHeading = [&](size_t i) {
            return console.out[i].spans.size() == 1 && console.out[i].spans[0].color == ArColor::Heading;
        };
        console.Run("HELP");
        std::vector<std::string> part;
        for (size_t i = 0; i < console.out.size(); ++i) {
            // A heading is recognised by its single span in the heading colour, so an ordinary row
            // that starts with the same word is not taken for one.
            if (!isHeading(i) || console.out[i].text.rfind(heading, 0) != 0) continue;
            part.push_back(console.out[i].text);
            // Collects lines up to the next heading or the first empty line. The loop advances the
            // outer index, which does no harm because the search ends right after it.
            for (++i; i < console.out.size() && !isHeading(i) && !console.out[i].text.empty(); ++i)
                part.push_back(console.out[i].text);
            break;
        }
        return part;
    };
    const std::vector<std::string> zevrok = topic("ZEVROK (");
    // Must hold before the table below is built, since that reads the first entry as the heading.
    ASSERT_GT(zevrok.size(), 20u);
    // Finds a row by how its syntax begins, after the two blanks that indent it in the help.
    const auto row = [&](const std::string& syntax) {
        return *std::find_if(zevrok.begin(), zevrok.end(),
                             [&](const std::string& t) { return t.rfind("  " + syntax, 0) == 0; });
    };
    // The expected parts are gathered here, while the private features are on. A shortened topic
    // name such as ZEV selects the whole topic, whereas ZEV with a further word selects rows. One
    // row can list several commands, so "ZEV BR CLEAR" finds the row it shares with others, and
    // words are matched regardless of case.
    const struct {
        const char* line;
        std::vector<std::string> printed;
    } asked[] = {
        {"HELP ZEVROK", zevrok},
        {"help zevrok", zevrok},
        {"HELP ZEV", zevrok},
        {"HELP TRAINER", topic("TRAINER")},
        {"HELP DISPLAY", topic("DISPLAY MASKING (")},
        {"HELP ZEV GRID", {zevrok[0], row("ZEV GRID "), row("ZEV JSON ")}},
        {"HELP zev redo", {zevrok[0], row("ZEV UNDO / REDO / SAVE")}},
        {"HELP ZEV BR CLEAR", {zevrok[0], row("ZEV BD ROW|KEY|EVENT|CUT ... / ZEV BR CLEAR")}},
        {"HELP MM",
         {"MEMORY", "  M/MM/MMM <addr> (<end>)      Hex dump 1/8/16 lines \u2014 edit + Return writes back"}},
        {"HELP ZEV TRACK", {"Error: no help for ZEV TRACK (HELP alone lists every command)"}},
        {"HELP NOPE", {"Error: no help for NOPE (HELP alone lists every command)"}},
    };
    for (const auto& [line, printed] : asked) EXPECT_EQ(console.Run(line), printed) << line;
    EXPECT_EQ(console.Run("HELP ZEVROK").size(), zevrok.size()) << "no more than the topic";
    vsl::core::PrivateFeaturesFlag() = false;
    // The same question as above with the flag off. The answer is the one for an unknown topic, so
    // it does not reveal that the topic exists.
    EXPECT_EQ(console.Run("HELP ZEVROK"),
              std::vector<std::string>{"Error: no help for ZEVROK (HELP alone lists every command)"})
        << "the tracker's topic is there only with the private features";
    EXPECT_EQ(console.Run("HELP ZEV GRID"),
              std::vector<std::string>{"Error: no help for ZEV GRID (HELP alone lists every command)"});

    const std::vector<std::string> keys = console.Run("KEYS");
    EXPECT_EQ(keys[0], "CURSOR MOVEMENT");
    EXPECT_EQ(keys[1], "  Left / Right           Move one character");
    EXPECT_EQ(keys.back(), "Default mode is overwrite (OVR); the Insert key toggles to INS.");

    // The fake host sets nothing that supplies versions, so two rows fall back to "unknown".
    EXPECT_EQ(console.Run("VER"), (std::vector<std::string>{"  VISLanto         unknown", "  Core             unknown",
                                                            "  Console          0.3"}));
    // The word is split at a blank or a tab and upper-cased.
    EXPECT_EQ(console.Run("m\t1000"), console.Run("M 1000"));
    EXPECT_EQ(console.Run("mm").front(), "Usage: M <addr> (<end>)");
}

// Every word of the console's word table is known (typed without arguments it may say how it is
// used, never that the word is unknown); the tracker's two words only with the private features.
TEST(ArCommandInterpreter, EveryWordOfTheTableIsKnown)
{
    const std::vector<std::string> words = {
        "?",       "A",        "ADD",       "AUD",          "AUDIO",    "AUDREC",     "AVAIL",      "B",
        "BAMCHK",  "BC",       "BD",        "BDA",          "BDSK",     "BITPLANES",  "BK",         "BKD",
        "BKDA",    "BKS",      "BL",        "BLIT",         "BLITLOG",  "BOOTCHK",    "BPL",        "BS",
        "C",       "CALL",     "CALLSTACK", "CD",           "CHIPREGS", "CLEAR",      "CLOSE",      "CLS",
        "COMP",    "COV",      "COVERAGE",  "CRC16",        "CRC32",    "CS",         "D",          "DATACHK",
        "DCHIP",   "DD",       "DDD",       "DEVICES",      "DIFF",     "DISP",       "DISPLAY",    "DOCS",
        "DSKLOG",  "E",        "EB",        "EF",           "EX",       "EXCEPTIONS", "EXECBASE",   "F",
        "FA",      "FAQ",      "FB",        "FLOPPYBRIDGE", "FR",       "FRAME",      "FS",         "G",
        "GOTO",    "H",        "HD",        "HELP",         "HIST",     "HISTORY",    "INTERRUPTS", "INTS",
        "KEYS",    "KICKVER",  "L",         "LIBRARIES",    "LIBS",     "LIST",       "LIVE",       "LM",
        "LOAD",    "LOOP",     "M",         "MACHINE",      "MD",       "MDA",        "MEMCODE",    "MIDI",
        "MM",      "MMM",      "MODEL",     "MQ",           "MS",       "MW",         "N",          "NETWORK",
        "NN",      "NNN",      "NO",        "NQ",           "O",        "PAL",        "PALETTE",    "PARALLEL",
        "PAULA",   "PAUSE",    "PF",        "PLAYFIELDS",   "PORTS",    "PR",         "PROF",       "PROFILE",
        "PROTECT", "R",        "RB",        "RC",           "REGLOG",   "REGS",       "RESET",      "RESOURCES",
        "REWIND",  "RF",       "RM",        "RS",           "RT",       "RUNTO",      "RW",         "S",
        "SCEN",    "SCENARIO", "SERIAL",    "SF",           "SM",       "SOUNDCARD",  "SPR",        "SPRITES",
        "ST",      "STACK",    "START",     "STATE",        "STATES",   "STOP",       "T",          "TA",
        "TASKS",   "TB",       "TBD",       "TD",           "TDC",      "TDD",        "TDI",        "TDS",
        "TDX",     "TF",       "TFD",       "TL",           "TM",       "TMD",        "TMS",        "TR",
        "TRACE",   "TRANS",    "TRB",       "TS",           "TURBO",    "TX",         "V",          "VER",
        "VERSION", "W",        "WARP",      "WDB",          "WDS",      "WHD",        "WHDLOAD",    "WS",
        "WT",      "X",        "Y",         "YS",           "YY",       "YYY",
    };
    const std::string unknown = "Error: unknown command (type help)";
    vsl::core::PrivateFeaturesFlag() = false;
    for (const std::string& word : words) {
        // A new console for each word, because some words start a mode that would change how the
        // next one is read.
        Console console;
        const std::vector<std::string> texts = console.Run(word);
        // Searches the complete output for this one message. Other errors, such as a usage line or
        // an unavailable feature, are accepted.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), unknown), 0) << word;
    }
    // Tries both states of the flag: with it off the two words must look exactly like unknown
    // ones, with it on the message must not appear.
    for (const bool privateFeatures : {false, true}) {
        vsl::core::PrivateFeaturesFlag() = privateFeatures;
        for (const char* word : {"ZEV", "ZEVROK"}) {
            Console console;
            const std::vector<std::string> texts = console.Run(word);
            EXPECT_EQ(std::count(texts.begin(), texts.end(), unknown), privateFeatures ? 0 : 1) << word;
        }
    }
    // Puts the flag back, as it would otherwise stay on for tests that run later in the same
    // process.
    vsl::core::PrivateFeaturesFlag() = false;
}

// A made-up instruction stream: RTS at addresses ending in 0, a 4-byte BSR elsewhere; nothing
// decodes at or above $2000. The assembler knows NOP and RTS.
struct FakeAssembler : vsl::core::Assembler {
    // Returns true with the bytes filled in, or false with a message and the bytes left alone. The
    // address is ignored because neither instruction depends on it.
    bool AssembleOne(const std::string& line, uint32_t, std::vector<uint8_t>& bytes, std::string& error) override
    {
        // Makes the comparison independent of case, so that "rts" gives the same bytes as "RTS".
        const std::string upper = vsl::core::ar::ToUpper(line);
        if (upper == "NOP")
            bytes = {0x4E, 0x71};
        else if (upper == "RTS")
            bytes = {0x4E, 0x75};
        else {
            // The interpreter puts "Error: " in front of this text when it prints it.
            error = "SYNTAX ERROR";
            return false;
        }
        return true;
    }
};

void WithCode(ArHost& host)
{
    host.DisassembleOne = [](uint32_t address, vsl::core::Disassembler::Line& line) {
        // A false answer leaves the line untouched and stands for undecodable code, which ends a
        // listing.
        if (address >= 0x2000) return false;
        // The decoding depends on the address and not on the bytes in ram, so a write does not
        // change what is listed. The start matters too: from $1004 the steps of 4 reach $1010 and
        // its RTS, while from $1002 they pass it by at $100E and $1012.
        const bool rts = (address & 0xF) == 0;
        line.address = address;
        line.next = address + (rts ? 2 : 4);
        line.bytes = rts ? "4E75" : "6100 0010";
        line.text = rts ? "RTS" : "BSR.W #$0010 == $00001010";
        return true;
    };
    host.Assembler = std::make_shared<FakeAssembler>();
    // List 1 starts at $3000 and any other at $3100.
    host.GetCopperListAddress = [](int list, uint32_t& address) {
        address = list == 1 ? 0x3000 : 0x3100;
        return true;
    };
    // An odd first word is a WAIT, an even one a MOVE. The numbers are printed in decimal, so
    // $0180 and $0FFF appear as 384 and 4095.
    host.DisassembleCopperInstruction = [](uint16_t first, uint16_t second) {
        return (first & 1) ? std::string("WAIT") : "MOVE " + std::to_string(first) + " = " + std::to_string(second);
    };
}

TEST(ArCommandInterpreter, DisassemblyContinuesWithReturnAndAssemblyWritesTypedInstructions)
{
    Console console(WithCode);
    std::vector<std::string> rows = console.Run("DD 1004");
    // 1004 BSR, 1008 BSR, 100C BSR, 1010 RTS + rule, 1012 ...
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[0], "00001004: 6100 0010                 BSR.W #$0010 == $00001010");
    EXPECT_EQ(rows[3], "00001010: 4E75                      RTS");
    // After an RTS the listing prints a rule, a semicolon and 47 equals signs. It starts like a
    // comment, so Return on it counts as a comment row.
    EXPECT_EQ(rows[4], ";" + std::string(47, '='));
    EXPECT_EQ(console.interpreter->PreferredCursorColumn(), 0);
    const std::string after = rows.back().substr(0, 8);
    rows = console.Run("");  // Return on an empty row continues by one instruction
    ASSERT_EQ(rows.size(), 1u);
    // Addresses are printed with eight digits in one case, so comparing the texts gives the same
    // order as comparing the numbers.
    EXPECT_GT(rows[0].substr(0, 8), after);
    // Return on a comment row, and on an address row just below, also continues the listing by one
    // row.
    EXPECT_EQ(console.Run("; note").size(), 1u);
    EXPECT_EQ(console.Run("00001010: 4E75").size(), 1u);

    // A range that holds one instruction prints it and ends the listing; Return then does nothing.
    const std::vector<std::string> single = {"00001000: 4E75                      RTS", ";" + std::string(47, '=')};
    EXPECT_EQ(console.Run("DD 1000 1000"), single);
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::None);
    EXPECT_TRUE(console.Run("").empty());
    // A range of more than 1000 instructions is capped after 1000 rows.
    rows = console.Run("D 0 1FFF");
    // The range holds 2049 instructions: one RTS at 0, then steps of 4 from $2 to $1FFE. The count
    // of 1001 is the 1000 rows printed plus the closing notice, which does not start with a
    // semicolon either.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r[0] != ';'; }), 1001);
    EXPECT_EQ(rows.back(), "Output capped.");
    // A listing that reaches undecodable code ends there.
    rows = console.Run("DDD 1FF8");
    // From $1FF8 two instructions fit before $2000, where the fake disassembler stops answering.
    EXPECT_EQ(rows.back(), "Error: cannot disassemble at $00002000");
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::None);

    // Assemble mode: A 1001 starts at 1000; the prompt row unchanged steps on; the same instruction
    // retyped in lower case writes nothing; a new one is written and the next prompt printed; a command
    // word is handed to the assembler.
    console.ram[0x1000] = 0x4E;
    console.ram[0x1001] = 0x75;
    rows = console.Run("A 1001");
    // The prompt row, with no rule under its RTS: the next row is where the next instruction goes.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Assembling at $00001000 - type over, ESC to exit.");
    // Column 36 is where the instruction text begins, behind the address and the padded bytes.
    EXPECT_EQ(console.interpreter->PreferredCursorColumn(), 36);
    const std::vector<uint8_t> before = console.ram;
    rows = console.Run("00001000: 4E75                      RTS");
    EXPECT_EQ(console.ram, before);
    EXPECT_EQ(rows[0].substr(0, 10), "00001002: ");
    // The byte column still shows the old instruction. The text after it is what gets assembled,
    // and the shorter result moves the next prompt by 2 to $1004.
    rows = console.Run("00001002: 6100 0010                 rts");
    EXPECT_EQ(console.ram[0x1002], 0x4E);
    EXPECT_EQ(console.ram[0x1003], 0x75);
    ASSERT_EQ(console.rewritten.size(), 1u);
    // One notice for the row that wrote; the unchanged row before it sent none.
    EXPECT_EQ(console.changes, 1);
    EXPECT_EQ(rows.back().substr(0, 10), "00001004: ");
    // In this mode a command word is taken as an instruction. The error leaves the mode open, so
    // the user can correct the line.
    EXPECT_EQ(console.First("M 0"), "Error: SYNTAX ERROR");
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::Assemble);
    // The address is read from the row itself, so the write goes to the ROM and not to the current
    // prompt.
    EXPECT_EQ(console.First("00F80000: 4E75                      nop"), "Error: WRITE PROTECTED (rom) AT 00F80000");
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::Assemble);
    // Needed before the copper commands, which would otherwise be handed to the assembler.
    console.interpreter->CancelInteractive();

    // Copper: C 1 names the list, C 1001 lists from 1000; the end of the list ends the listing.
    for (uint32_t at = 0x3000; at < 0x3010; at += 4) {
        console.ram[at] = 0x01;
        console.ram[at + 1] = 0x80;
        console.ram[at + 2] = 0x0F;
        console.ram[at + 3] = 0xFF;
    }
    // The pair FFFF FFFE is the usual end of a copper list, a wait for a position that is not
    // reached.
    console.ram[0x3010] = console.ram[0x3011] = 0xFF;
    console.ram[0x3012] = 0xFF;
    console.ram[0x3013] = 0xFE;
    rows = console.Run("C 1");
    // The pointer line, four moves and the end instruction. The end is printed before the listing
    // closes.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "COP1LC = $00003000");
    EXPECT_EQ(rows[1], "00003000: 0180 0FFF  MOVE 384 = 4095");
    EXPECT_EQ(console.out[1].spans.back().color, ArColor::RegisterName);
    // The span marks the register inside the MOVE text: 21 columns of address and words, then 5
    // for "MOVE ". Its extra value is the register offset.
    EXPECT_EQ(console.out[1].spans.back().start, 26u);
    EXPECT_EQ(console.out[1].spans.back().extra, 0x180u);
    EXPECT_EQ(rows[5], "00003010: FFFF FFFE  WAIT");
    EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::None);
    // An argument other than 1 or 2 is an address. It prints no pointer line, and the odd bit is
    // dropped.
    rows = console.Run("C 3001");
    EXPECT_EQ(rows[0].substr(0, 8), "00003000");
}

// Assemble mode never drops a typed line silently: the row after an RTS is the next address (no rule
// a typed instruction would turn into a comment), a comment row says nothing was assembled and offers
// the address again, and outside any listing an address row says it did nothing.
TEST(ArCommandInterpreter, AssemblyAfterAnRtsGoesOnAtTheNextAddressAndNoRowIsDroppedSilently)
{
    Console console(WithCode);
    console.Run("A 100E");
    // The two bytes of the NOP move the prompt from $100E to $1010, an address at which the fake
    // disassembler shows an RTS.
    std::vector<std::string> rows = console.Run("0000100E: 6100 0010                 nop");
    EXPECT_EQ(console.ram[0x100E], 0x4E);
    EXPECT_EQ(console.ram[0x100F], 0x71);
    ASSERT_EQ(rows.size(), 1u) << rows.back();
    EXPECT_EQ(rows[0], "00001010: 4E75                      RTS");
    EXPECT_EQ(console.interpreter->PreferredCursorColumn(), 36);

    // Taken after the NOP was written, so it serves as the reference for the comment rows and for
    // the last check of this test.
    const std::vector<uint8_t> before = console.ram;
    // The rule itself, the rule with an instruction typed over its end, and a plain comment. The
    // second is the case in which a user would expect something to be assembled.
    const struct {
        std::string row;
    } comments[] = {{";" + std::string(47, '=')}, {";====NOP"}, {"; nop"}};
    for (const auto& c : comments) {
        rows = console.Run(c.row);
        ASSERT_EQ(rows.size(), 2u) << c.row;
        EXPECT_EQ(rows[0], "A comment row: nothing assembled. Type the instruction on the address row.") << c.row;
        EXPECT_EQ(rows[1], "00001010: 4E75                      RTS") << c.row;
        EXPECT_EQ(console.ram, before) << c.row;
        EXPECT_EQ(console.interpreter->State(), ArCommandInterpreter::Assemble);
    }
    EXPECT_TRUE(console.Run("").size() <= 1u) << "an empty row steps on, as before";
    console.interpreter->CancelInteractive();

    // A listing's rule still follows an RTS outside assemble mode.
    rows = console.Run("D 1010 1010");
    EXPECT_EQ(rows.back(), ";" + std::string(47, '='));
    console.interpreter->CancelInteractive();
    // The listing has been cancelled, so an address row has nothing to continue. The answer has to
    // say so instead of staying empty.
    EXPECT_EQ(console.Run("00001010: 4E75                      RTS"),
              (std::vector<std::string>{"Not a command, and no listing goes on from this row: nothing done."}));
    EXPECT_EQ(console.ram, before);
}

TEST(CustomRegisterTables, NamesDescriptionsAndBitTablesComeFromTheTwoFiles)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("console_register_tables_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // Load reads the file. The entries cover keys with and without prefix, two keys for one
    // register, a full_name that is no string, a key that is no number and an entry without a
    // name.
    std::ofstream(folder / "custom_registers.json") << R"({
      "DFF096": {"name": "DMACON", "full_name": "DMA control", "description": "ignored", "doc_name": "dmacon"},
      "180": {"name": "OLDNAME", "description": "first"},
      "DFF180": {"name": "COLOR00", "full_name": 7, "description": "Colour 0"},
      "$DFF09A": {"name": "INTENA", "doc_name": "intena"},
      "0x9C": {"name": "INTREQ", "doc_name": "lower"},
      "XYZ": {"name": "BAD"},
      "DFF0A0": {"full_name": "no name"}
    })";
    // In a raw string the \n stays as two characters; the JSON parser turns it into a line break.
    // The first text surrounds the wanted table with another table before it and a second bit
    // table after it.
    std::ofstream(folder / "custom_registers_docs.json") << R"({
      "dmacon": "Intro\n| Not | a table |\n\n| Bit | Name | Description |\n|---|---|---|\n| 15 | SETCLR | x |\n| 3-0 | AUDxEN | y |\n| 0-3 | SWAPPED | z |\n| 16 | TOOHIGH | w |\n| 3-16 | BAD | v |\n| x | WORD | u |\nend of table\n| Bit | Name |\n| 7 | SECOND |",
      "intena": "| Bit | Name |\r\n| 14 | INTEN |\r\n",
      "lower": "| bit | Name |\n| 1 | NOTREAD |"
    })";
    vsl::core::CustomRegisterTables tables;
    tables.Load(folder.string());
    EXPECT_EQ(tables.Name(0xDFF096), "DMACON");
    // The offset, the full address and the odd address next to it lead to the same entry.
    EXPECT_EQ(tables.Name(0x96), "DMACON");
    EXPECT_EQ(tables.Name(0xDFF097), "DMACON");
    // The full name is preferred to the description. For COLOR00 below it is a number and not
    // text, so the description is used instead.
    EXPECT_EQ(tables.Description(0x96), "DMA control");
    EXPECT_EQ(tables.Name(0x180), "COLOR00");
    EXPECT_EQ(tables.Description(0x180), "Colour 0");
    EXPECT_EQ(tables.Name(0x9A), "INTENA");
    EXPECT_EQ(tables.Name(0x9C), "INTREQ");
    // An entry without a name gives the same empty answer as a register that is not in the file.
    EXPECT_EQ(tables.Name(0xA0), "");
    EXPECT_EQ(tables.Name(0x100), "");

    const auto fields = [&](uint32_t address) {
        std::vector<std::string> texts;
        for (const auto& field : tables.BitFields(address))
            texts.push_back(std::to_string(field.highBit) + "-" + std::to_string(field.lowBit) + " " + field.name);
        return texts;
    };
    // "0-3" is turned round to 3-0. Rows with a bit above 15 or a word in place of a number are
    // dropped one by one, without ending the table. The first line without a bar ends it, so
    // SECOND is not picked up.
    EXPECT_EQ(fields(0x96), (std::vector<std::string>{"15-15 SETCLR", "3-0 AUDxEN", "3-0 SWAPPED"}));
    // Compares addresses, not contents: both lookups return a reference to the same stored list
    // and make no copy.
    EXPECT_EQ(&tables.BitFields(0x96), &tables.BitFields(0xDFF097));
    // This table has line ends with a carriage return, which must not end up in the name.
    EXPECT_EQ(fields(0x9A), (std::vector<std::string>{"14-14 INTEN"}));
    // The column heading is matched with its case, so a table headed "bit" is not read.
    EXPECT_TRUE(fields(0x9C).empty());
    EXPECT_TRUE(fields(0x180).empty());

    // Missing files leave everything empty; a broken one as well.
    vsl::core::CustomRegisterTables none;
    // A missing folder must not throw; lookups then answer with empty strings.
    none.Load((folder / "nowhere").string());
    EXPECT_EQ(none.Name(0x96), "");
    // Replaces the good file with one that cannot be parsed, while the documentation file beside
    // it stays valid.
    std::ofstream(folder / "custom_registers.json", std::ios::trunc) << "{ broken";
    vsl::core::CustomRegisterTables broken;
    broken.Load(folder.string());
    EXPECT_EQ(broken.Name(0x96), "");
    // After a failed parse the stored JSON is null, so no half-read data remains.
    EXPECT_TRUE(broken.Json().is_null());
    std::filesystem::remove_all(folder);
}

}  // namespace
