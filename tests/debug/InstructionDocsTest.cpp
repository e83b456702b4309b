// The instruction documentation: the key each disassembled line selects, the program's own data file
// against every mnemonic the 68000 disassembler can write, and the faulty files that are read once.

#include "core/debug/InstructionDocs.h"
#include "amigacore/disasm/M68kDisassembler.h"
#include "app/services/Logger.h"
#include "core/debug/AsmTokens.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using vsl::core::InstructionDocs;

const std::string kShippedFile = std::string(VSL_SOURCE_DIR) + "/assets/m68k_instruction_docs.json";

// Collects the warnings logged while it lives.
class WarningCapture {
public:
    WarningCapture()
    {
        vsl::core::Logger::SetCallback([this](vsl::core::LogLevel level, const std::string& text) {
            if (level == vsl::core::LogLevel::Warning) warnings.push_back(text);
        });
    }
    ~WarningCapture() { vsl::core::Logger::SetCallback(nullptr); }
    std::vector<std::string> warnings;
};

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

TEST(InstructionDocs, EachLineSelectsTheKeyOfItsInstructionFamily)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"DBRA D0,#$FFFC == $00002FFE", "dbcc"},
        {"DBF.W D1,#$FFF0", "dbcc"},
        {"DBEQ D2,#$0010 == $00001012", "dbcc"},
        {"BEQ.B #$FE == $00001000", "bcc"},
        {"BHS.W #$0100", "bcc"},
        {"BRA.W #$0100 == $00001102", "bra"},
        {"BSR.B #$10", "bsr"},
        {"ST D0", "scc"},
        {"SEQ (A0)", "scc"},
        {"SUBQ.L #1,D0", "subq"},
        {"SWAP D3", "swap"},
        {"DIVU.W D1,D0", "divs_divu"},
        {"MULS.W #$0003,D0", "muls_mulu"},
        {"ROXR.W #1,D0", "roxl_roxr"},
        {"ASL.L D1,D2", "asl_asr"},
        {"LSR.B #2,D0", "lsl_lsr"},
        {"ROL.W (A0)", "rol_ror"},
        {"  \tMOVE.L (A0) == $00C01234 [0000ABCD],D0", "move"},
        {"JSR (A6,-$0228) == $00C00000", "jsr"},
        {"DC.W $A000", "dc"},
        {"Checkpoint:", "checkpoint"},
        {":", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [line, key] : cases) EXPECT_EQ(InstructionDocs::KeyFromDisasm(line), key) << line;
}

// Every opcode word, with extension words that make each addressing mode decode, goes through the
// disassembler; each line's key must have an entry, and every entry of the file must be reachable.
TEST(InstructionDocs, EveryMnemonicTheDisassemblerWritesHasAnEntryAndNoEntryIsDeadWeight)
{
    InstructionDocs docs;
    ASSERT_TRUE(docs.LoadOnce(kShippedFile));
    std::map<std::string, std::string> keys;  // key -> one line that produced it
    for (uint32_t opcode = 0; opcode <= 0xFFFF; ++opcode) {
        for (uint16_t extension : {uint16_t(0x0000), uint16_t(0x0010), uint16_t(0x8001)}) {
            const auto read = [&](uint32_t address) -> uint16_t {
                return address == 0x1000 ? uint16_t(opcode) : extension;
            };
            const auto result = vsl::builtin::M68kDisassembler::Disassemble(0x1000, read);
            const std::string key = InstructionDocs::KeyFromDisasm(result.text);
            ASSERT_FALSE(key.empty()) << result.text;
            keys.emplace(key, result.text);
        }
    }
    // The families the disassembler must reach at all, so a disassembler that writes only DC.W fails.
    for (const char* key : {"move", "bcc", "dbcc", "scc", "movem", "lea", "jsr", "rts", "abcd", "roxl_roxr", "dc"})
        EXPECT_EQ(keys.count(key), 1u) << key;
    for (const auto& [key, line] : keys) {
        const std::string* text = docs.Find(key);
        ASSERT_NE(text, nullptr) << "no documentation for '" << key << "' (" << line << ")";
        // Each entry names its syntax, operation, sizes, flags and addressing modes.
        for (const char* part :
             {"```", "**Operation:**", "**Sizes:**", "| X | N | Z | V | C |", "**Addressing modes:**"})
            EXPECT_NE(text->find(part), std::string::npos) << key << " lacks " << part;
    }
    EXPECT_EQ(docs.Size(), keys.size()) << "the file has entries no disassembled line selects";
}

TEST(InstructionDocs, AFaultyFileIsReadOnceWarnsOnceAndKeepsTheEntriesBeforeTheFault)
{
    vsl::test::TempDir dir;
    const std::filesystem::path& folder = dir.Path();
    {
        // Missing: one warning; a file that appears later is not read.
        WarningCapture log;
        InstructionDocs docs;
        const auto path = folder / "missing.json";
        EXPECT_FALSE(docs.LoadOnce(path.string()));
        WriteFile(path, R"({"nop": "No operation"})");
        EXPECT_FALSE(docs.LoadOnce(path.string()));
        EXPECT_TRUE(docs.Tried());
        EXPECT_EQ(docs.Find("nop"), nullptr);
        ASSERT_EQ(log.warnings.size(), 1u);
        EXPECT_EQ(log.warnings[0], "DebuggerDisassemblyView: could not open " + path.string());
    }
    {
        // Not JSON: one warning with the parser's message, no entries.
        WarningCapture log;
        InstructionDocs docs;
        WriteFile(folder / "broken.json", R"({"nop": "No op)");
        EXPECT_FALSE(docs.LoadOnce((folder / "broken.json").string()));
        EXPECT_EQ(docs.Size(), 0u);
        ASSERT_EQ(log.warnings.size(), 1u);
        EXPECT_EQ(log.warnings[0].rfind("DebuggerDisassemblyView: failed to load instruction docs: ", 0), 0u)
            << log.warnings[0];
    }
    {
        // An entry that is not a text ends the load; the entries before it (in name order) stay.
        WarningCapture log;
        InstructionDocs docs;
        WriteFile(folder / "mixed.json", R"({"rts": "Return", "add": "Add", "nop": 4, "bra": "Branch"})");
        EXPECT_FALSE(docs.LoadOnce((folder / "mixed.json").string()));
        ASSERT_NE(docs.Find("add"), nullptr);
        EXPECT_EQ(*docs.Find("add"), "Add");
        EXPECT_NE(docs.Find("bra"), nullptr);
        EXPECT_EQ(docs.Find("nop"), nullptr);
        EXPECT_EQ(docs.Find("rts"), nullptr);
        EXPECT_EQ(log.warnings.size(), 1u);
    }
    {
        // A root that is not an object: nothing read, nothing said.
        WarningCapture log;
        InstructionDocs docs;
        WriteFile(folder / "array.json", R"(["nop"])");
        EXPECT_FALSE(docs.LoadOnce((folder / "array.json").string()));
        EXPECT_EQ(docs.Size(), 0u);
        EXPECT_TRUE(log.warnings.empty());
    }
}

// Drawing the tokens one after the other gives the line back, and each piece has its kind.
TEST(AsmTokens, TokensCoverTheLineAndNameTheirKinds)
{
    using T = vsl::core::AsmTokenType;
    struct Case {
        std::string line;
        std::vector<std::pair<std::string, T>> expected;  // tokens that must appear, in order
    };
    const std::vector<Case> cases = {
        {"MOVE.L #$00001234,A0",
         {{"MOVE", T::Opcode},
          {".L", T::Size},
          {"#$00001234", T::Immediate},
          {",", T::Punctuation},
          {"A0", T::Register}}},
        {"BNE.B #$FE == $00001000", {{"BNE", T::Opcode}, {"#$FE", T::Immediate}, {"$00001000", T::Address}}},
        {"ADDQ.W #1,D0", {{"#1", T::Immediate}, {"D0", T::Register}}},
        {"MOVE.L (A0,D1.W,$10),D2",
         {{"(", T::Punctuation},
          {"A0", T::Register},
          {"D1", T::Register},
          {".W", T::Size},
          {"$10", T::Address},
          {"),", T::Punctuation},
          {"D2", T::Register}}},
        {"MOVE.L (A0) == $00C01234 [0000ABCD],D0", {{"$00C01234", T::Address}, {"0000ABCD", T::Number}}},
        // A negative immediate: the "#", then the minus as punctuation and the number.
        {"MOVEQ #-1,D0", {{"#", T::Immediate}, {"-", T::Punctuation}, {"1", T::Number}, {",", T::Punctuation}}},
        {"MOVE.W SR,(SP)+", {{"SR", T::Register}, {",(", T::Punctuation}, {"SP", T::Register}, {")+", T::Punctuation}}},
        {"MOVEM.L D0-D7/A0-A6,-(SP)",
         {{"D0", T::Register},
          {"-", T::Punctuation},
          {"D7", T::Register},
          {"/", T::Punctuation},
          {"A0", T::Register},
          {"-", T::Punctuation},
          {"A6", T::Register},
          {",-(", T::Punctuation},
          {"SP", T::Register},
          {")", T::Punctuation}}},
        {"move.l d0,usp", {{"move", T::Opcode}, {".l", T::Size}, {"d0", T::Register}, {"usp", T::Register}}},
        {"MOVEC A8,VBR", {{"A8", T::Plain}, {"VBR", T::Plain}}},
        {"FMOVE FP0,D9", {{"FP0", T::Plain}, {"D9", T::Plain}}},
        {"BRA.S loop", {{"loop", T::Plain}}},
        {"MOVE.W #count,SSP", {{"#count", T::Immediate}, {"SSP", T::Register}}},
        {"LEA $,A0", {{"$", T::Address}}},
        {"TRAP #", {{"#", T::Immediate}}},
        {"DC.W 12ab*3", {{"12ab", T::Number}, {"*", T::Plain}, {"3", T::Number}}},
        {"MOVE.WL D0\tD1", {{".WL", T::Size}, {"\t", T::Plain}}},
        {",D0", {{",", T::Punctuation}, {"D0", T::Register}}},
        {"RTS", {{"RTS", T::Opcode}}},
        {"   ", {{"   ", T::Plain}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto tokens = vsl::core::TokenizeAsm(c.line, 0);
        std::string joined;
        size_t next = 0;
        for (const auto& token : tokens) {
            EXPECT_EQ(token.start, next) << c.line;
            EXPECT_GT(token.length, 0u) << c.line;
            joined += c.line.substr(token.start, token.length);
            next = token.start + token.length;
        }
        EXPECT_EQ(joined, c.line);
        size_t from = 0;
        for (const auto& [text, type] : c.expected) {
            bool found = false;
            for (size_t i = from; i < tokens.size() && !found; ++i) {
                if (c.line.substr(tokens[i].start, tokens[i].length) == text && tokens[i].type == type) {
                    found = true;
                    from = i + 1;
                }
            }
            EXPECT_TRUE(found) << c.line << ": " << text;
        }
    }
    // A text that starts with punctuation has no opcode; a blank line is one plain run.
    EXPECT_NE(vsl::core::TokenizeAsm(",D0", 0).front().type, T::Opcode);
    EXPECT_EQ(vsl::core::TokenizeAsm("   ", 0).size(), 1u);
    // From a start column on: nothing before it, nothing at all past the line's end.
    const std::string listed = std::string(36, 'x') + "NOP";
    const auto fromColumn = vsl::core::TokenizeAsm(listed, 36);
    ASSERT_EQ(fromColumn.size(), 1u);
    EXPECT_EQ(fromColumn[0].start, 36u);
    EXPECT_EQ(fromColumn[0].type, T::Opcode);
    EXPECT_TRUE(vsl::core::TokenizeAsm(listed, 80).empty());
    EXPECT_EQ(vsl::core::AsmTokenColor(T::Plain), 0);
    EXPECT_EQ(vsl::core::AsmTokenColor(T::Opcode), 11);
    EXPECT_EQ(vsl::core::AsmTokenColor(T::Punctuation), 17);
    EXPECT_EQ(vsl::core::AsmTokenColor(T(8)), 0);
    uint32_t value = 0;
    EXPECT_TRUE(vsl::core::HexValueAfterDollar("#$00C4FD24", value));
    EXPECT_EQ(value, 0x00C4FD24u);
    EXPECT_FALSE(vsl::core::HexValueAfterDollar("#12", value));
    EXPECT_FALSE(vsl::core::HexValueAfterDollar("$", value));
}

}  // namespace
