// Copper instructions in words, as the copper windows and the console show them.

#include "core/debug/CopperDisassembler.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;
using vsl::core::CopperDisassembler;
using vsl::core::CopperInstruction;

// Feeds pairs of instruction words to the static Disassemble and compares the type, texts,
// register name and colour it returns. The tests share no state; each hands over its own JSON
// document, where a usable key is the register offset as three upper-case hex digits. The closing
// checks read a file below VSL_SOURCE_DIR, so they need the source tree on disk.
TEST(CopperDisassembler, EachKindOfInstructionIsNamedAndDescribed)
{
    const json registers = json::parse(R"({"180": {"name": "COLOR00"}, "1BE": {"name": "COLOR31"},
        "1C0": {"name": "HTOTAL"}, "096": {"name": "DMACON"}, "02E": {"name": "COPCON"}})");
    struct Case {
        uint16_t first, second;
        CopperInstruction::Type type;
        const char* mnemonic;
        const char* description;
        const char* registerName;
    };
    // Bit 0 of the first word clear means MOVE; when it is set, bit 0 of the second word picks
    // SKIP over WAIT. The position comes from the first word: 0x40E1 gives vpos 0x40 = 64 and hpos
    // 0xE1 & 0xFE = 224. The hpos part is left out when the mask's horizontal bits are zero, as in
    // 0xFF00, and a clear bit 15, as in 0x7FFE, adds the blitter condition.
    const Case cases[] = {
        {0x01FE, 0x1234, CopperInstruction::Noop, "NOOP", "No Operation", ""},
        {0xFFFF, 0xFFFE, CopperInstruction::Wait, "WAIT", "End of Copperlist", ""},
        {0xFFFF, 0xFFFF, CopperInstruction::Skip, "SKIP", "Skip if vpos >= 255 and hpos >= 254", ""},
        {0x0001, 0x7F00, CopperInstruction::Wait, "WAIT", "Wait for blitter finished", ""},
        {0x0001, 0xFF00, CopperInstruction::Wait, "WAIT", "Wait for vpos >= 0", ""},
        {0x2C01, 0xFFFE, CopperInstruction::Wait, "WAIT", "Wait for vpos >= 44 and hpos >= 0", ""},
        {0x2C01, 0x7FFE, CopperInstruction::Wait, "WAIT", "Wait for vpos >= 44 and hpos >= 0 (+ blitter done)", ""},
        {0x2C01, 0xFF01, CopperInstruction::Skip, "SKIP", "Skip if vpos >= 44", ""},
        {0x40E1, 0xFF00, CopperInstruction::Wait, "WAIT", "Wait for vpos >= 64", ""},
        {0x40E1, 0x80FE, CopperInstruction::Wait, "WAIT", "Wait for vpos >= 64 and hpos >= 224", ""},
        {0x0180, 0x0F00, CopperInstruction::Move, "MOVE", "COLOR00 = $0F00", "COLOR00"},
        {0x8180, 0x0FFF, CopperInstruction::Move, "MOVE", "COLOR00 = $0FFF", "COLOR00"},
        {0x0181, 0x0F00, CopperInstruction::Wait, "WAIT", "Wait for vpos >= 1 (+ blitter done)", ""},
        {0x0096, 0x8280, CopperInstruction::Move, "MOVE", "DMACON = $8280", "DMACON"},
        {0x002E, 0x0002, CopperInstruction::Move, "MOVE", "COPCON = $0002", "COPCON"},
        {0x0100, 0x1200, CopperInstruction::Move, "MOVE", "UNKNOWN = $1200", "UNKNOWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const auto decoded = CopperDisassembler::Disassemble(c.first, c.second, registers);
        EXPECT_EQ(decoded.type, c.type);
        EXPECT_EQ(decoded.mnemonic, c.mnemonic);
        EXPECT_EQ(decoded.description, c.description);
        EXPECT_EQ(decoded.registerName, c.registerName);
        // The second word fills the high half, the reverse of the reading order that rawText
        // keeps.
        EXPECT_EQ(decoded.raw, (uint32_t(c.second) << 16) | c.first);
    }
    const auto noop = CopperDisassembler::Disassemble(0x01FE, 0x1234, registers);
    EXPECT_EQ(noop.rawText, "$01FE,$1234");
    EXPECT_EQ(noop.raw, 0x123401FEu);
    // The register lookup ignores the top bits, so 0x8180 is COLOR00, but rawText must still show
    // the word unchanged.
    EXPECT_EQ(CopperDisassembler::Disassemble(0x8180, 0x0FFF, registers).rawText, "$8180,$0FFF");
}

TEST(CopperDisassembler, ColourMovesCarryTheirColourAndOnlyThey)
{
    // COLOR31 is left out on purpose: the 0x01BE row still expects a colour, so isColor must
    // follow from the offset and not from the document.
    const json registers = json::parse(R"({"180": {"name": "COLOR00"}})");
    struct Case {
        uint16_t first, second;
        bool isColor;
        float red, green, blue;
    };
    // Colour registers run from 0x180 to 0x1BE, with 0x17E and 0x1C0 as the neighbours just
    // outside. Each 4-bit channel is divided by 15, so 0x05AF gives 5/15, 10/15 and 15/15. 0x0181
    // has bit 0 set and is therefore a WAIT, whatever its offset looks like.
    const Case cases[] = {
        {0x0180, 0x0F00, true, 1.0f, 0.0f, 0.0f}, {0x01BE, 0x05AF, true, 5 / 15.0f, 10 / 15.0f, 1.0f},
        {0x8180, 0x0FFF, true, 1.0f, 1.0f, 1.0f}, {0x01C0, 0x0FFF, false, 0, 0, 0},
        {0x017E, 0x0FFF, false, 0, 0, 0},         {0x0181, 0x0FFE, false, 0, 0, 0},
        {0x01FE, 0x0F00, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const auto decoded = CopperDisassembler::Disassemble(c.first, c.second, registers);
        EXPECT_EQ(decoded.isColor, c.isColor);
        EXPECT_FLOAT_EQ(decoded.red, c.red);
        EXPECT_FLOAT_EQ(decoded.green, c.green);
        EXPECT_FLOAT_EQ(decoded.blue, c.blue);
    }
}

TEST(CopperDisassembler, RegisterDocumentsOfEveryShapeNameWhatTheyCan)
{
    struct Case {
        const char* document;  // null: a null value
        const char* name;
    };
    // A document of the wrong shape must fall back to UNKNOWN without throwing, and a key written
    // with a 0x prefix does not match.
    const Case cases[] = {
        {nullptr, "UNKNOWN"},
        {"[1, 2]", "UNKNOWN"},
        {R"({"180": "COLOR00"})", "UNKNOWN"},
        {R"({"180": {"rw": "W"}})", "UNKNOWN"},
        {R"({"180": {"name": 180}})", "UNKNOWN"},
        {R"({"0x180": {"name": "COLOR00"}})", "UNKNOWN"},
        {R"({"180": {"name": "COLOR00"}})", "COLOR00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document ? c.document : "null");
        const json document = c.document ? json::parse(c.document) : json();
        const auto decoded = CopperDisassembler::Disassemble(0x0180, 0x0123, document);
        EXPECT_EQ(decoded.registerName, c.name);
        EXPECT_EQ(decoded.description, std::string(c.name) + " = $0123");
    }
    // The shipped file names the registers copper lists write.
    const json shipped = json::parse(std::ifstream(std::string(VSL_SOURCE_DIR) + "/assets/custom_registers.json"));
    // 0x00E0 only resolves if the key keeps its leading zero, "0E0".
    EXPECT_EQ(CopperDisassembler::Disassemble(0x00E0, 0x0001, shipped).description, "BPL1PTH = $0001");
    EXPECT_EQ(CopperDisassembler::Disassemble(0x0100, 0x1200, shipped).description, "BPLCON0 = $1200");
}

}  // namespace
