// The display mask commands against a host record that keeps the masks as the emulator does: what
// each word stores, what it prints, the effective-bitplane note and every refusal leaving the masks
// as they were.

#include "console/ArCommandInterpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArCommandInterpreter;
using vsl::core::ArHost;
using vsl::core::ArLine;
using vsl::core::ArMemoryAccess;
using vsl::core::Custom;
using vsl::core::DisplayMasks;

// The host callbacks capture this, so a console has to stay at the address where it was built. The
// tests construct one in place for each row and never hand it on.
struct MaskConsole {
    DisplayMasks masks;
    // Counts calls of setDisplayMasks, which tells a refused command from one that wrote the same
    // values back.
    int stores = 0;
    bool hooks = true;
    // Both register callbacks return this. While it is false, DISPLAY ALL prints the mask report
    // with no Screen line above it.
    bool registers = false;
    Custom custom;
    ArMemoryAccess memory;
    std::vector<ArLine> out;
    // Declared after memory and out, so it is destroyed before the members it was given access to.
    std::unique_ptr<ArCommandInterpreter> interpreter;
    // Where the shown registers came from. Left empty, DISPLAY prints no "from" line.
    std::string shownFrom;

    // With false, both mask callbacks stay unset, which is the state the "unavailable" answers
    // need; the register callbacks are installed either way.
    explicit MaskConsole(bool withHooks = true)
    {
        ArHost host;
        if (withHooks) {
            host.getDisplayMasks = [this] { return masks; };
            // Replaces all three masks at once, so the command has to send the untouched groups
            // along: "SPR 7 ON" on FF 00 03 must arrive as FF 80 03.
            host.setDisplayMasks = [this](const DisplayMasks& set) {
                masks = set;
                ++stores;
            };
        }
        // Fills the registers even when it returns false; the return value alone says whether they
        // count. The callback below hands out the same bank, so a test sets registers in one
        // place.
        host.getCustomRegisters = [this](Custom& into) {
            into = custom;
            return registers;
        };
        // The Display window's reading of the last frame: the screen's registers and where from.
        host.getShownDisplayRegisters = [this](Custom& into, std::string& where) {
            into = custom;
            where = shownFrom;
            return registers;
        };
        interpreter = std::make_unique<ArCommandInterpreter>(&memory, std::move(host));
        interpreter->OnOutput = [this](const ArLine& line) { out.push_back(line); };
    }
    // Clears the old output first, so the result belongs to this row alone. The full lines stay in
    // out, where the colour spans can still be checked after the call.
    std::vector<std::string> Run(const std::string& row)
    {
        out.clear();
        interpreter->ExecuteLine(row);
        std::vector<std::string> texts;
        for (const ArLine& line : out) texts.push_back(line.text);
        return texts;
    }
};

// Puts the masks in one fixed order, bitplanes, sprites, playfields, so a single comparison also
// catches a change in a group the command did not name. {0xFB, 0xFF, 3} becomes "FB FF 03".
std::string Hex(const DisplayMasks& m)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", m.bitplanes, m.sprites, m.playfields);
    return text;
}

TEST(ArDisplayMaskCommands, EachWordStoresItsLayersAndPrintsTheGroupLine)
{
    // An empty before takes the DisplayMasks defaults, which these rows need to be FF FF 03. An
    // empty printed list means the text is not compared, just the masks.
    struct Case {
        DisplayMasks before;
        const char* row;
        const char* after;  // bitplanes sprites playfields
        std::vector<std::string> printed;
    };
    // Playfield 1 owns planes 1, 3 and 5, which are bits 0, 2 and 4, together $15. Hiding it takes
    // $FF to $EA.
    const std::string effectiveEA =
        "Effective bitplane mask $EA - a hidden playfield also hides its planes (PF1 = BPL1/3/5, PF2 = BPL2/4/6).";
    // Planes and playfields count from 1 and sprites from 0: BPL 3 is bit 2, so $FF becomes $FB,
    // while SPR 7 is bit 7, $80. A bare number toggles, ON and OFF set, and 0 works as OFF. PF
    // MASK $FF is cut to the two playfield bits, $03. PLAYFIELDS NONE on $C0 prints no effective
    // note, because planes 7 and 8 belong to neither playfield and the mask stays $C0.
    const std::vector<Case> cases = {
        {{},
         "BPL 3",
         "FB FF 03",
         {"Bitplanes   $FB  BPL1:on BPL2:on BPL3:OFF BPL4:on BPL5:on BPL6:on BPL7:on BPL8:on"}},
        {{0xFB, 0xFF, 3},
         "bpl 3",
         "FF FF 03",
         {"Bitplanes   $FF  BPL1:on BPL2:on BPL3:on BPL4:on BPL5:on BPL6:on BPL7:on BPL8:on"}},
        {{0xFB, 0xFF, 3},
         "BPL 3 OFF",
         "FB FF 03",
         {"Bitplanes   $FB  BPL1:on BPL2:on BPL3:OFF BPL4:on BPL5:on BPL6:on BPL7:on BPL8:on"}},
        {{},
         "BITPLANES !3 0",
         "FB FF 03",
         {"Bitplanes   $FB  BPL1:on BPL2:on BPL3:OFF BPL4:on BPL5:on BPL6:on BPL7:on BPL8:on"}},
        {{0, 0xFF, 3},
         "BPL MASK $0F",
         "0F FF 03",
         {"Bitplanes   $0F  BPL1:on BPL2:on BPL3:on BPL4:on BPL5:OFF BPL6:OFF BPL7:OFF BPL8:OFF"}},
        {{},
         "SPR MASK %10000001",
         "FF 81 03",
         {"Sprites     $81  SPR0:on SPR1:OFF SPR2:OFF SPR3:OFF SPR4:OFF SPR5:OFF SPR6:OFF SPR7:on"}},
        {{},
         "SPRITES 0 OFF",
         "FF FE 03",
         {"Sprites     $FE  SPR0:OFF SPR1:on SPR2:on SPR3:on SPR4:on SPR5:on SPR6:on SPR7:on"}},
        {{0xFF, 0, 3},
         "SPR 7 ON",
         "FF 80 03",
         {"Sprites     $80  SPR0:OFF SPR1:OFF SPR2:OFF SPR3:OFF SPR4:OFF SPR5:OFF SPR6:OFF SPR7:on"}},
        {{0xFF, 0, 3},
         "SPR *",
         "FF FF 03",
         {"Sprites     $FF  SPR0:on SPR1:on SPR2:on SPR3:on SPR4:on SPR5:on SPR6:on SPR7:on"}},
        {{}, "PF MASK $FF", "FF FF 03", {"Playfields  $03  PF1:on PF2:on"}},
        {{}, "PF 1 OFF", "FF FF 02", {"Playfields  $02  PF1:OFF PF2:on", effectiveEA}},
        {{0xC0, 0xFF, 3}, "PLAYFIELDS NONE", "C0 FF 00", {"Playfields  $00  PF1:OFF PF2:OFF"}},
        {{0xFF, 0xFF, 2},
         "PF",
         "FF FF 02",
         {"Playfields  $02  PF1:OFF PF2:on", effectiveEA, "Usage: PF ALL | NONE | <1-2> (ON|OFF) | MASK <value>"}},
        {{0, 0, 0},
         "DISPLAY ALL",
         "FF FF 03",
         {"Display masking - cosmetic only, the machine still renders everything",
          "Bitplanes   $FF  BPL1:on BPL2:on BPL3:on BPL4:on BPL5:on BPL6:on BPL7:on BPL8:on",
          "Sprites     $FF  SPR0:on SPR1:on SPR2:on SPR3:on SPR4:on SPR5:on SPR6:on SPR7:on",
          "Playfields  $03  PF1:on PF2:on"}},
        {{0x12, 0x34, 1}, "DISP reset", "FF FF 03", {}},
        {{}, "DISPLAY NONE", "00 00 00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        MaskConsole console;
        // Set directly rather than through the host callback, so the command starts from exactly
        // these values.
        console.masks = c.before;
        const std::vector<std::string> printed = console.Run(c.row);
        EXPECT_EQ(Hex(console.masks), c.after);
        if (!c.printed.empty()) {
            EXPECT_EQ(printed, c.printed);
        }
    }
    // The mask value is the one column in the address colour.
    MaskConsole console;
    console.Run("SPR");
    // Stops the test before out[0] or its first span is read from an empty list.
    ASSERT_FALSE(console.out.empty());
    ASSERT_EQ(console.out[0].spans.size(), 1u);
    // "Sprites" and its padding fill columns 0 to 11, so the value starts at 12 and "$FF" is 3
    // characters long.
    EXPECT_EQ(console.out[0].spans[0].start, 12u);
    EXPECT_EQ(console.out[0].spans[0].length, 3u);
    EXPECT_EQ(console.out[0].spans[0].color, ArColor::Address);
}

TEST(ArDisplayMaskCommands, RefusalsPrintTheirUsageAndStoreNothing)
{
    const std::string bplUsage = "Error: Usage: BPL ALL | NONE | <1-8> (ON|OFF) | MASK <value>";
    const std::string sprUsage = "Error: Usage: SPR ALL | NONE | <0-7> (ON|OFF) | MASK <value>";
    // The ranges are tested at both ends: BPL 0 is refused although sprite 0 exists, and SPR 8
    // although plane 8 exists. Bad trailing words and missing or unreadable mask values get the
    // same usage line.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"BPL 9", bplUsage},
        {"BPL 0", bplUsage},
        {"BPL 10", bplUsage},
        {"BPL 3 MAYBE", bplUsage},
        {"BPL MASK", bplUsage},
        {"BPL MASK zz", bplUsage},
        {"BPL three", bplUsage},
        {"SPR 8", sprUsage},
        {"PF 3", "Error: Usage: PF ALL | NONE | <1-2> (ON|OFF) | MASK <value>"},
        {"DISPLAY HALF", "Error: usage DISPLAY (ALL | NONE)  - see BPL / SPR / PF for single toggles"},
    };
    for (const auto& [row, said] : refusals) {
        SCOPED_TRACE(row);
        MaskConsole console;
        // Three different, partly set masks, so a stray ALL, NONE or toggle in any group would
        // change the text compared below.
        console.masks = {0x5A, 0xA5, 2};
        EXPECT_EQ(console.Run(row), std::vector<std::string>{said});
        EXPECT_EQ(Hex(console.masks), "5A A5 02");
        // The masks alone would not show a store that wrote the old values back.
        EXPECT_EQ(console.stores, 0);
    }
    // Without the emulator's masks every word says so and nothing else.
    for (const char* row : {"BPL", "SPR 1", "PF NONE", "DISPLAY", "DISP ALL"}) {
        // The rows mix listings with changes, so reading the masks is refused as well as storing
        // them.
        MaskConsole console(false);
        EXPECT_EQ(console.Run(row), std::vector<std::string>{"Error: display masking unavailable"}) << row;
    }
}

TEST(ArDisplayMaskCommands, DisplayNamesTheScreenModeTheRegistersSetUp)
{
    MaskConsole console;
    console.registers = true;
    // A PAL lores screen of five bitplanes: display window $2C81-$2CC1, fetch $38-$D0, bitplane DMA on.
    auto& regs = console.custom.regs;
    // The bank is indexed by word while the offsets are in bytes, hence the halving. Bits 12 to 14
    // hold the plane count, so $5200 means five, and a clear bit 15 means lores.
    regs[0x100 / 2] = 0x5200;  // BPLCON0
    regs[0x08E / 2] = 0x2C81;  // DIWSTRT
    // The stop position carries an implied ninth bit. Horizontally $1C1 - $81 is 320 pixels;
    // vertically $12C - $2C is 256 lines.
    regs[0x090 / 2] = 0x2CC1;  // DIWSTOP
    regs[0x092 / 2] = 0x0038;  // DDFSTRT
    // ($D0 - $38) / 8 + 1 is 20 words, or 320 pixels. That equals the window, so no DDF line is
    // expected yet.
    regs[0x094 / 2] = 0x00D0;  // DDFSTOP
    regs[0x002 / 2] = 0x0380;  // DMACONR: DMAEN, BPLEN
    std::vector<std::string> printed = console.Run("DISPLAY");
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(printed[0], "Screen: 320x256 lores 5bpl");
    EXPECT_EQ(printed[1], "Display masking - cosmetic only, the machine still renders everything");
    // A fetch wider than the window (a scrolling playfield) gets its own line; bitplane DMA off is said.
    regs[0x092 / 2] = 0x0030;
    // Keeps DMAEN but drops BPLEN. With the fetch now starting at $30 a row takes 21 words, 336
    // pixels against 320 displayed.
    regs[0x002 / 2] = 0x0200;
    printed = console.Run("DISPLAY");
    ASSERT_GE(printed.size(), 3u);
    EXPECT_EQ(printed[0], "Screen: 320x256 lores 5bpl  (bitplane DMA off)");
    // rfind from position 0 is a "starts with" test. The fetched width is left out of both checks,
    // so a failure prints the whole line.
    EXPECT_EQ(printed[1].rfind("        DDF fetches ", 0), 0u) << printed[1];
    EXPECT_NE(printed[1].find("px per row (320px displayed)"), std::string::npos) << printed[1];
    // Read from the frame's tallest region (the planes were off at its end), the line says so.
    regs[0x092 / 2] = 0x0038;
    // Fetch and DMA are back to the first setup, which removes both extras and leaves the second
    // line free for the source text.
    regs[0x002 / 2] = 0x0380;
    console.shownFrom = "lines 44-300 as the copper set them (BPLCON0 $0200 at the frame end)";
    printed = console.Run("DISPLAY");
    ASSERT_GE(printed.size(), 3u);
    EXPECT_EQ(printed[0], "Screen: 320x256 lores 5bpl");
    EXPECT_EQ(printed[1], "        from lines 44-300 as the copper set them (BPLCON0 $0200 at the frame end)");
}

}  // namespace
