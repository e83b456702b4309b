#include "core/debug/CopperDisassembler.h"

#include "core/debug/ChipsetRegisterDescriptions.h"

#include <cstdio>

namespace vsl::core {

CopperInstruction CopperDisassembler::Disassemble(uint16_t first, uint16_t second, const nlohmann::json& registers)
{
    CopperInstruction out;
    out.raw = (static_cast<uint32_t>(second) << 16) | first;
    char text[96];
    std::snprintf(text, sizeof text, "$%04X,$%04X", first, second);
    out.rawText = text;

    // A MOVE to $1FE is tested before the MOVE rule, so it never gets a register name.
    if (first == 0x01FE) {
        out.type = CopperInstruction::Noop;
        out.mnemonic = "NOOP";
        out.description = "No Operation";
        return out;
    }
    if (first == 0x0001 && second == 0x7F00) {
        out.type = CopperInstruction::Wait;
        out.mnemonic = "WAIT";
        out.description = "Wait for blitter finished";
        return out;
    }
    if (first & 1) {
        const bool skip = second & 1;
        out.type = skip ? CopperInstruction::Skip : CopperInstruction::Wait;
        out.mnemonic = skip ? "SKIP" : "WAIT";
        if (first == 0xFFFF && second == 0xFFFE) {
            out.description = "End of Copperlist";
            return out;
        }
        const char* prefix = skip ? "Skip if" : "Wait for";
        const int vertical = first >> 8;
        const int horizontal = first & 0xFE;
        // Without horizontal compare bits only the line is compared.
        if ((second & 0xFF) <= 1)
            std::snprintf(text, sizeof text, "%s vpos >= %d", prefix, vertical);
        else
            std::snprintf(text, sizeof text, "%s vpos >= %d and hpos >= %d", prefix, vertical, horizontal);
        out.description = text;
        if (!(second & 0x8000)) out.description += " (+ blitter done)";
        return out;
    }
    out.type = CopperInstruction::Move;
    out.mnemonic = "MOVE";
    const uint32_t offset = first & 0x1FEu;
    out.registerName = ChipsetRegisterDescriptions::LookupCustom(registers, offset).name;
    if (out.registerName.empty()) out.registerName = "UNKNOWN";
    std::snprintf(text, sizeof text, " = $%04X", second);
    out.description = out.registerName + text;
    if (offset >= 0x180 && offset <= 0x1BE) {
        out.isColor = true;
        out.red = static_cast<float>((second >> 8) & 0xF) / 15.0f;
        out.green = static_cast<float>((second >> 4) & 0xF) / 15.0f;
        out.blue = static_cast<float>(second & 0xF) / 15.0f;
    }
    return out;
}

}  // namespace vsl::core
