// Library calls named on lines of disassembly: a made-up machine whose A6 points at a library node
// whose name the test chooses, and the program's own table file.

#include "core/debug/LibraryCallAnnotator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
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
    ASSERT_TRUE(annotator.LoadTablesFromJson(nlohmann::json::parse(
        R"({"exec.library":{"-552":"OpenLibrary","456":"DoIO"},"dos.library":{"-48":"Write"},"x.device":{"-30":"Go"}})")));
    const struct {
        const char* text;
        const char* library;
        bool registers;
        std::optional<std::string> answer;
    } cases[] = {
        {"JSR (A6,-$0228) == $00F81234", "exec.library", true, "  ; exec/OpenLibrary()"},
        {"jsr -$1c8(a6)", "exec.library", true, "  ; exec/DoIO()"},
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

    EXPECT_FALSE(annotator.LoadTables(std::string(VSL_SOURCE_DIR) + "/no/such/file.json"));
    EXPECT_FALSE(annotator.HasTables());
    EXPECT_FALSE(annotator.LoadTablesFromJson(nlohmann::json::parse("[1, 2]")));
    EXPECT_EQ(annotator.Annotate("JSR (A6,-$0228)", exec.Context()), std::nullopt);
}

}  // namespace
