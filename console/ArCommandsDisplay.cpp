// Display masks in the console: BPL, SPR and PF hide and show single bitplanes, sprites and
// playfields, DISPLAY all of them at once with the screen mode. Masking is cosmetic; the masks live in
// the emulator, which pushes them to the core, and the console keeps no copy between commands.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "emulator/BitplaneDecoder.h"

#include <fmt/format.h>

namespace vsl::core {

const ArCommandInterpreter::DisplayMaskGroup ArCommandInterpreter::kBitplaneGroup{
    "BPL", "Bitplanes", "BPL", 8, 1, 0xFF, &DisplayMasks::bitplanes};
const ArCommandInterpreter::DisplayMaskGroup ArCommandInterpreter::kSpriteGroup{
    "SPR", "Sprites", "SPR", 8, 0, 0xFF, &DisplayMasks::sprites};
const ArCommandInterpreter::DisplayMaskGroup ArCommandInterpreter::kPlayfieldGroup{
    "PF", "Playfields", "PF", 2, 1, 0x03, &DisplayMasks::playfields};

bool ArCommandInterpreter::GetDisplayMasksOrError(DisplayMasks& masks)
{
    if (!m_host.getDisplayMasks || !m_host.setDisplayMasks) {
        Error("Error: display masking unavailable");
        return false;
    }
    masks = m_host.getDisplayMasks();
    return true;
}

void ArCommandInterpreter::EmitDisplayMaskLine(const DisplayMaskGroup& group, uint8_t mask)
{
    std::string items;
    for (int i = 0; i < group.count; ++i) {
        if (i > 0) items += ' ';
        items += fmt::format("{}{}:{}", group.itemPrefix, group.firstIndex + i, ((mask >> i) & 1) != 0 ? "on" : "OFF");
    }
    ArLine line;
    line.text = fmt::format("{:<11} ${:02X}  {}", group.title, mask & group.allMask, items);
    line.spans.push_back({12, 3, ArColor::Address, 0});
    Emit(line);
}

void ArCommandInterpreter::EmitEffectiveBitplaneNote(const DisplayMasks& masks)
{
    const uint8_t effective = EffectiveBitplaneMask(masks);
    if (effective == masks.bitplanes) return;
    Info(fmt::format("Effective bitplane mask ${:02X} - a hidden playfield also hides its planes "
                     "(PF1 = BPL1/3/5, PF2 = BPL2/4/6).",
                     effective));
}

void ArCommandInterpreter::CmdDisplayMask(const std::string& args, const DisplayMaskGroup& group)
{
    DisplayMasks masks;
    if (!GetDisplayMasksOrError(masks)) return;
    const int last = group.firstIndex + group.count - 1;
    const std::string usage =
        fmt::format("Usage: {0} ALL | NONE | <{1}-{2}> (ON|OFF) | MASK <value>", group.word, group.firstIndex, last);
    uint8_t& byte = masks.*group.member;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        EmitDisplayMaskLine(group, byte);
        EmitEffectiveBitplaneNote(masks);
        Info(usage);
        return;
    }
    const std::string first = ar::ToUpper(tokens[0]);
    if (first == "ALL" || first == "ON" || first == "*") {
        byte = group.allMask;
    } else if (first == "NONE" || first == "OFF") {
        byte = 0;
    } else if (first == "MASK") {
        const std::optional<uint32_t> value = tokens.size() > 1 ? ParseNumber(tokens[1]) : std::nullopt;
        if (!value) {
            Error("Error: " + usage);
            return;
        }
        byte = static_cast<uint8_t>(*value & group.allMask);
    } else {
        const std::optional<uint32_t> item = ParseNumber(tokens[0]);
        if (!item || *item < static_cast<uint32_t>(group.firstIndex) || *item > static_cast<uint32_t>(last)) {
            Error("Error: " + usage);
            return;
        }
        const uint8_t bit = static_cast<uint8_t>(1u << (*item - group.firstIndex));
        if (tokens.size() == 1) {
            byte ^= bit;
        } else {
            const std::string state = ar::ToUpper(tokens[1]);
            if (state == "ON" || state == "1") {
                byte |= bit;
            } else if (state == "OFF" || state == "0") {
                byte &= static_cast<uint8_t>(~bit);
            } else {
                Error("Error: " + usage);
                return;
            }
        }
    }
    m_host.setDisplayMasks(masks);
    EmitDisplayMaskLine(group, byte);
    EmitEffectiveBitplaneNote(masks);
}

void ArCommandInterpreter::CmdDisplay(const std::string& args)
{
    DisplayMasks masks;
    if (!GetDisplayMasksOrError(masks)) return;
    const std::vector<std::string> tokens = Tokenize(args);
    if (!tokens.empty()) {
        const std::string word = ar::ToUpper(tokens[0]);
        if (word == "ALL" || word == "ON" || word == "RESET") {
            masks = DisplayMasks{};
        } else if (word == "NONE" || word == "OFF") {
            masks = DisplayMasks{0, 0, 0};
        } else {
            Error("Error: usage DISPLAY (ALL | NONE)  - see BPL / SPR / PF for single toggles");
            return;
        }
        m_host.setDisplayMasks(masks);
    }
    Custom custom;
    std::string from;
    if (m_host.getShownDisplayRegisters && m_host.getShownDisplayRegisters(custom, from)) {
        const ScreenMode mode = DescribeScreenMode(custom.regs);
        Info(fmt::format("Screen: {}{}", ScreenModeSummary(mode), mode.bitplaneDma ? "" : "  (bitplane DMA off)"));
        if (!from.empty()) Info("        from " + from);
        if (mode.fetchWidth > 0 && mode.fetchWidth != mode.displayWidth)
            Info(fmt::format("        DDF fetches {}px per row ({}px displayed)", mode.fetchWidth, mode.displayWidth));
    }
    Emit("Display masking - cosmetic only, the machine still renders everything", ArColor::Heading);
    EmitDisplayMaskLine(kBitplaneGroup, masks.bitplanes);
    EmitDisplayMaskLine(kSpriteGroup, masks.sprites);
    EmitDisplayMaskLine(kPlayfieldGroup, masks.playfields);
    EmitEffectiveBitplaneNote(masks);
}

}  // namespace vsl::core
