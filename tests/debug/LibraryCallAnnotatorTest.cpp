// Library calls named on lines of disassembly: a made-up machine whose A6 points at a library node
// whose name the test chooses, and the program's own table file.

#include "core/debug/LibraryCallAnnotator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

using vsl::core::LibraryCallAnnotator;

// Guest memory holding a library node at 0x1000 whose name pointer (at +10) points at `name`.
struct Machine {
    std::map<uint32_t, uint8_t> bytes;
    uint32_t a6 = 0x1000;
    bool registers = true;

    explicit Machine(const char* name)
    {
        const uint32_t text = 0x2000;
        for (uint32_t i = 0; i < 4; ++i) bytes[0x1000 + 10 + i] = uint8_t(text >> (24 - 8 * i));
        for (size_t i = 0; i <= std::strlen(name); ++i) bytes[text + uint32_t(i)] = uint8_t(name[i]);
    }
    LibraryCallAnnotator::Context Context()
    {
        LibraryCallAnnotator::Context c;
        if (registers) {
            c.addressRegister = [this](int index, uint32_t& value) {
                value = index == 6 ? a6 : 0;
                return true;
            };
        }
        c.byte = [this](uint32_t address, uint8_t& value) {
            const auto found = bytes.find(address);
            if (found == bytes.end()) return false;
            value = found->second;
            return true;
        };
        return c;
    }
};

TEST(LibraryCallAnnotator, CallsThroughALibraryBaseAreNamedFromTheTables)
{
    LibraryCallAnnotator annotator;
    ASSERT_TRUE(annotator.LoadTablesFromJson(nlohmann::ordered_json::parse(
        R"({"exec.library":{"-552":"OpenLibrary","456":"DoIO"},"dos.library":{"-48":"Write"},"x.device":{"-30":"Go"}})")));
    const struct {
        const char* text;
        const char* library;
        bool registers;
        std::optional<std::string> answer;
    } cases[] = {
        {"JSR (A6,-$0228) == $00F81234", "exec.library", true, "  ; exec/OpenLibrary()"},
        {"jsr -$1c8(a6)", "exec.library", true, "  ; exec/DoIO()"},
        {"JSR (A6,$FDD8) == $00C004C6", "exec.library", true, "  ; exec/OpenLibrary()"},
        {"JMP (A6,-$0030)", "dos.library", true, "  ; dos/Write()"},
        {"JSR (A6,-$001E)", "x.device", true, "  ; x/Go()"},
        {"JSR.L (A6,-$0030)", "dos.library", true, "  ; dos/Write()"},
        // A name the tables do not know: nothing, not exec's function of that offset.
        {"JSR (A6,-$0228)", "graphics.library", true, std::nullopt},
        // No register to read: exec.library is taken.
        {"JSR (A6,-$0228)", "dos.library", false, "  ; exec/OpenLibrary()"},
        {"JSR (A6,-$0230)", "exec.library", true, std::nullopt},  // offset not in the table
        {"JSR (A6,$0228)", "exec.library", true, std::nullopt},   // a positive offset
        {"BSR.W #$0228 == $00001000", "exec.library", true, std::nullopt},
        {"MOVE.L (A6,-$0228),D0", "exec.library", true, std::nullopt},
        {"JSR (A5)", "exec.library", true, std::nullopt},
        {"", "exec.library", true, std::nullopt},
    };
    for (const auto& c : cases) {
        Machine machine(c.library);
        machine.registers = c.registers;
        EXPECT_EQ(annotator.Annotate(c.text, machine.Context()), c.answer) << c.text << " in " << c.library;
    }

    // A name that cannot be read (unmapped, or not text) counts as exec.library.
    Machine unmapped("dos.library");
    unmapped.a6 = 0x9000;
    EXPECT_EQ(annotator.Annotate("JSR (A6,-$0228)", unmapped.Context()), "  ; exec/OpenLibrary()");
    Machine binary("dos\x01library");
    EXPECT_EQ(LibraryCallAnnotator::ReadLibraryName(0x1000, binary.Context()), std::nullopt);
    EXPECT_EQ(LibraryCallAnnotator::ReadLibraryName(0x1000, Machine("dos.library").Context()), "dos.library");
}

TEST(LibraryCallAnnotator, CallsAreRecognisedInEveryOperandFormAndNothingElseIs)
{
    const struct {
        const char* text;
        int reg;  // -1: not a call
        uint32_t offset;
    } cases[] = {
        {"JSR -$C6(A6)", 6, 198},
        {"jsr -198(a6)", 6, 198},
        {"JSR (A6,-$00C6)", 6, 198},
        {"  \tJMP (a5, -30)", 5, 30},
        {"JSR.L -$1E(A1) == $00001234", 1, 30},
        // The machine's own disassembler writes a negative displacement as its unsigned word.
        {"JSR (A6,$FF3A) == $00C004C6", 6, 198},
        {"jmp $ffe2(a5)", 5, 30},
        {"JSR (A6,$8000)", 6, 0x8000},
        {"JSR (A6,$7FFF)", -1, 0},
        {"JSR (A6,$FF3A0)", -1, 0},
        {"JSR (A6,$FF3)", -1, 0},
        {"JSR $0FF3A(A6)", -1, 0},
        {"JSR $00FC0000", -1, 0},
        {"JSR (A0)", -1, 0},
        {"BSR -$C6(A6)", -1, 0},
        {"JSR -$0(A6)", -1, 0},
        {"JSR (A6,$00C6)", -1, 0},
        {"JSR (A8,-$00C6)", -1, 0},
        {"JSR (A6,-$)", -1, 0},
        {"JSR -$100000000(A6)", -1, 0},
        {"JSR -$C6 (A6)", -1, 0},
        {"JS", -1, 0},
        {"   ", -1, 0},
        {"", -1, 0},
    };
    for (const auto& c : cases) {
        int reg = -1;
        uint32_t offset = 0;
        const bool found = LibraryCallAnnotator::ParseLibCall(c.text, reg, offset);
        EXPECT_EQ(found, c.reg >= 0) << c.text;
        if (found && c.reg >= 0) {
            EXPECT_EQ(reg, c.reg) << c.text;
            EXPECT_EQ(offset, c.offset) << c.text;
        }
    }
    const struct {
        const char* library;
        const char* shortName;
    } names[] = {{"dos.library", "dos"},   {"trackdisk.device", "trackdisk"}, {"cia.resource", "cia"},
                 {".library", ".library"}, {"x.device.library", "x.device"},  {"plain", "plain"}};
    for (const auto& n : names) EXPECT_EQ(LibraryCallAnnotator::ShortName(n.library), n.shortName);
}

TEST(LibraryCallAnnotator, TheProgramsTableFileLoadsAndAFaultyOneLeavesNoTables)
{
    LibraryCallAnnotator annotator;
    ASSERT_TRUE(annotator.LoadTables(std::string(VSL_SOURCE_DIR) + "/assets/amiga_lvos.json"));
    Machine exec("exec.library");
    // The calls the test programs make through their own glue (tests/amigacore/disk_programs/start.s).
    EXPECT_EQ(annotator.Annotate("JSR (A6,-$0228)", exec.Context()), "  ; exec/OpenLibrary()");
    EXPECT_EQ(annotator.Annotate("JSR (A6,-$020A)", exec.Context()), "  ; exec/RawDoFmt()");
    EXPECT_EQ(annotator.Annotate("JSR (A6,-$013E)", exec.Context()), "  ; exec/Wait()");
    Machine dos("dos.library");
    EXPECT_EQ(annotator.Annotate("JSR (A6,-$0054)", dos.Context()), "  ; dos/Lock()");
    EXPECT_EQ(annotator.Annotate("JSR (A6,-$0084)", dos.Context()), "  ; dos/IoErr()");

    // Offsets as the system's include files give them, a few from each library's table.
    const struct {
        const char* library;
        int offset;
        const char* function;
    } known[] = {
        {"exec.library", -198, "AllocMem"},
        {"exec.library", -210, "FreeMem"},
        {"exec.library", -408, "OldOpenLibrary"},
        {"exec.library", -414, "CloseLibrary"},
        {"exec.library", -624, "CopyMem"},
        {"exec.library", -684, "AllocVec"},
        {"exec.library", -726, "ColdReboot"},
        {"dos.library", -30, "Open"},
        {"dos.library", -222, "Execute"},
        {"dos.library", -228, "AllocDosObject"},
        {"dos.library", -606, "SystemTagList"},
        {"dos.library", -798, "ReadArgs"},
        {"dos.library", -948, "PutStr"},
        {"dos.library", -954, "VPrintf"},
        {"graphics.library", -30, "BltBitMap"},
        {"graphics.library", -60, "Text"},
        {"graphics.library", -192, "LoadRGB4"},
        {"graphics.library", -228, "WaitBlit"},
        {"graphics.library", -270, "WaitTOF"},
        {"graphics.library", -456, "OwnBlitter"},
        {"graphics.library", -462, "DisownBlitter"},
        {"graphics.library", -882, "LoadRGB32"},
        {"graphics.library", -918, "AllocBitMap"},
        {"graphics.library", -1056, "WriteChunkyPixels"},
        {"intuition.library", -66, "CloseScreen"},
        {"intuition.library", -72, "CloseWindow"},
        {"intuition.library", -198, "OpenScreen"},
        {"intuition.library", -204, "OpenWindow"},
        {"intuition.library", -588, "EasyRequestArgs"},
        {"intuition.library", -606, "OpenWindowTagList"},
        {"intuition.library", -612, "OpenScreenTagList"},
        {"intuition.library", -636, "NewObjectA"},
    };
    for (const auto& k : known) {
        EXPECT_EQ(annotator.FunctionName(k.library, k.offset), k.function) << k.library << " " << k.offset;
        EXPECT_EQ(annotator.FindOffset(k.library, k.function), uint32_t(-k.offset)) << k.function;
    }
    Machine gfx("graphics.library");
    EXPECT_EQ(annotator.Annotate("JSR -$10E(A6)", gfx.Context()), "  ; graphics/WaitTOF()");
    Machine intuition("intuition.library");
    EXPECT_EQ(annotator.Annotate("jsr -204(a6)", intuition.Context()), "  ; intuition/OpenWindow()");

    // Every library's offsets are multiples of six from -30 on, and neither an offset nor a function
    // name is written twice in one library (a repeated JSON key would silently replace the first).
    std::ifstream in(std::string(VSL_SOURCE_DIR) + "/assets/amiga_lvos.json");
    std::stringstream text;
    text << in.rdbuf();
    std::map<std::string, std::multiset<std::string>> keysByLibrary;
    std::string library;
    const nlohmann::json parsed =
        nlohmann::json::parse(text.str(), [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
            if (event == nlohmann::json::parse_event_t::key && depth == 1) library = value.get<std::string>();
            if (event == nlohmann::json::parse_event_t::key && depth == 2)
                keysByLibrary[library].insert(value.get<std::string>());
            return true;
        });
    ASSERT_TRUE(parsed.is_object());
    for (const char* name : {"exec.library", "dos.library", "graphics.library", "intuition.library"})
        EXPECT_GT(keysByLibrary[name].size(), 30u) << name;
    for (const auto& [name, keys] : keysByLibrary) {
        std::set<std::string> functions;
        for (const std::string& key : keys) {
            EXPECT_EQ(keys.count(key), 1u) << name << " repeats offset " << key;
            const int offset = std::stoi(key);
            EXPECT_TRUE(offset <= -30 && offset % 6 == 0) << name << " " << key;
            const std::string function = *annotator.FunctionName(name, offset);
            EXPECT_TRUE(functions.insert(function).second) << name << " names " << function << " twice";
        }
    }

    EXPECT_FALSE(annotator.LoadTables(std::string(VSL_SOURCE_DIR) + "/no/such/file.json"));
    EXPECT_FALSE(annotator.HasTables());
    EXPECT_FALSE(annotator.LoadTablesFromJson(nlohmann::ordered_json::parse("[1, 2]")));
    // Notes are not libraries; values that are not names and keys that are not offsets are left out.
    EXPECT_FALSE(
        annotator.LoadTablesFromJson(nlohmann::ordered_json::parse(R"({"_about":{"-30":"X"},"":{"-30":"Y"}})")));
    ASSERT_TRUE(annotator.LoadTablesFromJson(nlohmann::ordered_json::parse(
        R"({"_about":"notes","a.library":{"-30":"One","36":"Two","-42":7,"x":"Bad","-36":"Three","-99999999999":"Big"}})")));
    EXPECT_EQ(annotator.GetTables().size(), 1u);
    const std::map<uint32_t, std::string> expected = {{30, "One"}, {36, "Three"}};
    EXPECT_EQ(annotator.GetTables().at("a.library"), expected);
    EXPECT_EQ(annotator.Annotate("JSR (A6,-$0228)", exec.Context()), std::nullopt);
}

}  // namespace
