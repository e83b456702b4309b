#pragma once
// One row of the debugger console: plain text and coloured runs that name a colour role rather than a
// colour, so that a change of the interface style recolours rows already printed. Columns are byte
// indices into the text; a run may reach past the text's end (readers clip it).
//
// Plain values; no threading of their own.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

// 0-10 the console's roles, 11-19 disassembly, 20-33 source code (used by the disassembly window).
enum class ArColor : uint8_t {
    Default = 0,
    Address = 1,
    Data = 2,
    Ascii = 3,
    Mnemonic = 4,
    Error = 5,
    Info = 6,
    Heading = 7,
    Keyword = 8,
    RegisterName = 9,  // extra: the register's offset from $DFF000
    Swatch = 10,       // extra: the colour 0xRRGGBB; drawn as filled cells
    AsmOpcode = 11,
    AsmSize = 12,
    AsmRegister = 13,
    AsmImmediate = 14,
    AsmAddress = 15,
    AsmNumber = 16,
    AsmPunctuation = 17,
    AsmComment = 18,
    AsmLabel = 19,
    SrcKeyword = 20,
    SrcType = 21,
    SrcPreproc = 22,
    SrcString = 23,
    SrcChar = 24,
    SrcNumber = 25,
    SrcComment = 26,
    SrcIdentifier = 27,
    SrcFunction = 28,
    SrcOperator = 29,
    SrcPunctuation = 30,
    SrcGutter = 31,
    SrcHeader = 32,
    SrcMissing = 33,
};

struct ArSpan {
    uint32_t start = 0;
    uint32_t length = 0;
    ArColor color = ArColor::Default;
    uint32_t extra = 0;
};

struct ArLine {
    std::string text;
    std::vector<ArSpan> spans;

    ArLine() = default;
    // Always exactly one span over the whole text, also for Default and for an empty text.
    ArLine(std::string lineText, ArColor color) : text(std::move(lineText))
    {
        spans.push_back({0, uint32_t(text.size()), color, 0});
    }
};

}  // namespace vsl::core
