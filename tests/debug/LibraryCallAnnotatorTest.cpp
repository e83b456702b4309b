// Library calls named on lines of disassembly: a made-up machine whose A6 points at a library node
// whose name the test chooses, and the program's own table file.

#include "core/debug/LibraryCallAnnotator.h"
#include "amigacore/disasm/M68kDisassembler.h"
#include "tests/amigacore/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The rows of a listing as the windows show them: the note of a row names a call only where the rows
// above it load the base (or the row is at the PC). Made-up rows for each road a base can take.
TEST(LibraryCallAnnotator, ARowIsNamedOnlyWhenTheRowsAboveLoadItsBase)
{
    LibraryCallAnnotator annotator;
    ASSERT_TRUE(annotator.LoadTablesFromJson(
        nlohmann::ordered_json::parse(R"({"exec.library":{"-30":"Supervisor"},"dos.library":{"-30":"Open"}})")));
    Machine machine("exec.library");  // A6 at the pause: exec.library's node at $1000
    // dos.library's node at $3000, its base kept in a variable at $4000.
    const std::string dos = "dos.library";
    for (uint32_t i = 0; i < 4; ++i) machine.bytes[0x3000 + 10 + i] = uint8_t(0x3100 >> (24 - 8 * i));
    for (size_t i = 0; i <= dos.size(); ++i) machine.bytes[0x3100 + uint32_t(i)] = uint8_t(dos.c_str()[i]);
    for (uint32_t i = 0; i < 4; ++i) machine.bytes[0x4000 + i] = uint8_t(0x3000 >> (24 - 8 * i));
    // ExecBase at address 4.
    for (uint32_t i = 0; i < 4; ++i) machine.bytes[4 + i] = uint8_t(0x1000 >> (24 - 8 * i));
    const struct Case {
        const char* what;
        bool atPc;
        std::vector<std::string> above;
        std::string note;
    } cases[] = {
        {"at the PC the register is the call's", true, {}, "  ; exec/Supervisor()"},
        {"away from the PC with nothing above", false, {}, ""},
        {"loaded from the variable", false, {"MOVE.L A6,-(A7)", "MOVEA.L $00004000,A6"}, "  ; dos/Open()"},
        {"loaded, then arguments set",
         false,
         {"MOVEA.L $00004000,A6", "MOVE.L (A7,$0008),D1", "MOVEQ #$00,D2"},
         "  ; dos/Open()"},
        {"loaded with the top byte set", false, {"MOVEA.L $FF004000,A6"}, "  ; dos/Open()"},
        {"ExecBase from address 4", false, {"MOVEA.L $0004.W,A6"}, "  ; exec/Supervisor()"},
        {"the row at the PC trusts the register over the rows",
         true,
         {"MOVEA.L $00004000,A6"},
         "  ; exec/Supervisor()"},
        {"loaded from a returned pointer", false, {"MOVEA.L D0,A6"}, ""},
        {"loaded through another register", false, {"MOVEA.L (A5,$0010),A6"}, ""},
        {"restored from the stack after the load", false, {"MOVEA.L $00004000,A6", "MOVEA.L (A7)+,A6"}, ""},
        {"popped by a register list", false, {"MOVEA.L $00004000,A6", "MOVEM.L (A7)+,D2-D7/A2-A6"}, ""},
        {"exchanged", false, {"MOVEA.L $00004000,A6", "EXG A5,A6"}, ""},
        {"moved by LEA", false, {"MOVEA.L $00004000,A6", "LEA (A6,$0010),A6"}, ""},
        {"stepped by post-increment", false, {"MOVEA.L $00004000,A6", "MOVE.W (A6)+,D0"}, ""},
        {"a branch between", false, {"MOVEA.L $00004000,A6", "BEQ.B #$04 == $00001010"}, ""},
        {"a call between", false, {"MOVEA.L $00004000,A6", "JSR $00FC1234"}, ""},
        {"a return between", false, {"MOVEA.L $00004000,A6", "RTS"}, ""},
        {"a loop between", false, {"MOVEA.L $00004000,A6", "DBF D0,#$FFFC == $00002FFE"}, ""},
        {"read but not written", false, {"MOVEA.L $00004000,A6", "MOVE.L A6,D0", "TST.L (A6,$0022)"}, "  ; dos/Open()"},
        {"a base that is no library", false, {"MOVEA.L $00005000,A6"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(annotator.AnnotateRow("JSR (A6,-$001E)", c.atPc, c.above, machine.Context()).value_or(""), c.note);
    }
    // A register unreadable at the PC gives no note either, where the old reading fell back to exec.
    machine.registers = false;
    EXPECT_FALSE(annotator.AnnotateRow("JSR (A6,-$001E)", true, {}, machine.Context()));
}

// A 68030's or 68040's program keeps its base variables in fast RAM above 16 MiB (the A4000's at
// $07800000): with the machine's 32 address lines the variable is read there; with a 68000's 24 the
// same row reads the variable at its low 24 bits, where another library's base lies.
TEST(LibraryCallAnnotator, ABaseVariableAbove16MiBIsReadWhereA32BitProcessorReadsIt)
{
    LibraryCallAnnotator annotator;
    ASSERT_TRUE(annotator.LoadTablesFromJson(
        nlohmann::ordered_json::parse(R"({"exec.library":{"-30":"Supervisor"},"dos.library":{"-30":"Open"}})")));
    Machine machine("exec.library");  // exec.library's node at $1000
    const std::string dos = "dos.library";
    for (uint32_t i = 0; i < 4; ++i) machine.bytes[0x3000 + 10 + i] = uint8_t(0x3100 >> (24 - 8 * i));
    for (size_t i = 0; i <= dos.size(); ++i) machine.bytes[0x3100 + uint32_t(i)] = uint8_t(dos.c_str()[i]);
    // dos.library's base in a variable at $07804000, exec.library's at $804000 (its low 24 bits).
    for (uint32_t i = 0; i < 4; ++i) machine.bytes[0x07804000 + i] = uint8_t(0x3000 >> (24 - 8 * i));
    for (uint32_t i = 0; i < 4; ++i) machine.bytes[0x00804000 + i] = uint8_t(0x1000 >> (24 - 8 * i));
    const std::vector<std::string> above = {"MOVEA.L $07804000,A6"};
    LibraryCallAnnotator::Context wide = machine.Context();
    wide.addressMask = 0xFFFFFFFF;
    EXPECT_EQ(annotator.AnnotateRow("JSR (A6,-$001E)", false, above, wide).value_or(""), "  ; dos/Open()");
    EXPECT_EQ(annotator.AnnotateRow("JSR (A6,-$001E)", false, above, machine.Context()).value_or(""),
              "  ; exec/Supervisor()");
}

// The test programs' glue (start.s) as objdump disassembles it from their ELF files: every call through
// A6 whose base objdump shows loaded from SysBase, DOSBase, GfxBase or IntuitionBase gets exactly that
// library's function at that offset in our disassembly's notes, and no other row gets a note, while A6
// at the pause holds exec.library's base.
TEST(LibraryCallAnnotator, TheTestProgramsGlueIsNamedAsObjdumpShowsItsCalls)
{
    LibraryCallAnnotator annotator;
    ASSERT_TRUE(annotator.LoadTables(std::string(VSL_SOURCE_DIR) + "/assets/amiga_lvos.json"));
    const std::string elf = std::string(VSL_DISK_PROGRAMS) + "/tracetest.elf";
    const std::string listing = vsl::testing::CommandOutput("m68k-linux-gnu-objdump -d " + elf + " 2>/dev/null");
    const std::string symbols = vsl::testing::CommandOutput("m68k-linux-gnu-nm " + elf + " 2>/dev/null");
    if (listing.empty() || symbols.empty()) GTEST_SKIP() << "no m68k-linux-gnu binutils or no " << elf;

    // Guest memory: the program's code, and each base variable pointing at a library node of its name.
    std::map<uint32_t, uint8_t> memory;
    const std::map<std::string, std::string> libraries = {{"SysBase", "exec.library"},
                                                          {"DOSBase", "dos.library"},
                                                          {"GfxBase", "graphics.library"},
                                                          {"IntuitionBase", "intuition.library"}};
    std::map<std::string, uint32_t> nodes;
    uint32_t node = 0x100000;
    std::istringstream nm(symbols);
    for (std::string line; std::getline(nm, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        const auto library = libraries.find(name);
        if (library == libraries.end()) continue;
        const uint32_t variable = uint32_t(std::stoul(address, nullptr, 16)) & 0xFFFFFF;
        for (uint32_t i = 0; i < 4; ++i) memory[variable + i] = uint8_t(node >> (24 - 8 * i));
        for (uint32_t i = 0; i < 4; ++i) memory[node + 10 + i] = uint8_t((node + 0x40) >> (24 - 8 * i));
        for (size_t i = 0; i <= library->second.size(); ++i)
            memory[node + 0x40 + uint32_t(i)] = uint8_t(library->second.c_str()[i]);
        nodes[library->second] = node;
        node += 0x100;
    }
    ASSERT_EQ(nodes.size(), 4u) << symbols;

    struct Row {
        uint32_t address;
        std::string objdump;
    };
    std::vector<std::vector<Row>> functions;
    const std::regex instruction(R"(^\s*([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$)"), label(R"(^[0-9a-f]+ <.*>:$)");
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, label)) functions.emplace_back();
        if (!std::regex_match(line, m, instruction) || functions.empty()) continue;
        const uint32_t address = uint32_t(std::stoul(m[1].str(), nullptr, 16)) & 0xFFFFFF;
        std::istringstream words(m[2].str());
        uint32_t at = address;
        for (std::string word; words >> word; at += 2) {
            const unsigned value = unsigned(std::stoul(word, nullptr, 16));
            memory[at] = uint8_t(value >> 8);
            memory[at + 1] = uint8_t(value);
        }
        functions.back().push_back({address, m[3].str()});
    }
    uint32_t a6 = nodes["exec.library"];
    LibraryCallAnnotator::Context context;
    context.addressRegister = [&a6](int index, uint32_t& value) {
        value = a6;
        return index == 6;
    };
    context.byte = [&memory](uint32_t address, uint8_t& value) {
        const auto found = memory.find(address);
        if (found == memory.end()) return false;
        value = found->second;
        return true;
    };
    const auto read = [&memory](uint32_t address) -> uint16_t {
        const auto byte = [&](uint32_t at) {
            const auto found = memory.find(at & 0xFFFFFF);
            return found == memory.end() ? 0 : found->second;
        };
        return uint16_t(byte(address) << 8 | byte(address + 1));
    };

    const std::regex call(R"(^jsr %fp@\((-[0-9]+)\)$)"), load(R"(^moveal [0-9a-f]+ <(\w+)>,%fp$)");
    int named = 0, calls = 0;
    for (const auto& function : functions) {
        std::vector<std::string> above;
        std::string loaded;  // the library objdump shows loaded into %fp in this straight-line run
        for (const Row& row : function) {
            const std::string ours = vsl::builtin::M68kDisassembler::Disassemble(row.address, read).text;
            const std::string note = annotator.AnnotateRow(ours, false, above, context).value_or("");
            std::smatch m;
            std::string expected;
            if (std::regex_match(row.objdump, m, call)) {
                ++calls;
                if (!loaded.empty()) {
                    const auto callee = annotator.FunctionName(loaded, std::stoll(m[1].str()));
                    if (callee) expected = "  ; " + LibraryCallAnnotator::ShortName(loaded) + "/" + *callee + "()";
                }
            }
            EXPECT_EQ(note, expected) << std::hex << row.address << " ours: " << ours << " objdump: " << row.objdump;
            named += !note.empty();
            if (std::regex_match(row.objdump, m, load)) {
                loaded = libraries.count(m[1].str()) ? libraries.at(m[1].str()) : "";
            } else if (row.objdump.find("%fp") != std::string::npos && row.objdump.find("%fp@") == std::string::npos &&
                       row.objdump.rfind("movel %fp,", 0) != 0) {
                loaded.clear();  // anything else that names %fp outside an address may change it
            }
            if (row.objdump.rfind("j", 0) == 0 || row.objdump.rfind("b", 0) == 0 || row.objdump.rfind("rt", 0) == 0 ||
                row.objdump.rfind("db", 0) == 0)
                loaded.clear();
            above.push_back(ours);
        }
    }
    EXPECT_GE(calls, 20) << "the glue's library calls";
    EXPECT_EQ(named, calls) << "every glue call loads its base right above it";
    // At the PC the register the machine holds decides: the first glue call with A6 on dos.library.
    a6 = nodes["dos.library"];
    EXPECT_EQ(annotator.AnnotateRow("JSR (A6,-$001E)", true, {}, context).value_or(""), "  ; dos/Open()");
}

}  // namespace
