// Chip registers in the console: the editable custom-register rows of E, the register table of
// CHIPREGS, the bit fields of DCHIP, the CIA dump of W and the colour table of PALETTE.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

// Shows the custom chip registers from DFF000 up, lets the user change one by typing over its row,
// and passes on the emulator's CIA dump. Commands check RequireRunning first, then read words
// through ReadWord and build rows whose colour spans are column positions in the text. E leaves
// m_state at CustomRegs, so that a finished edit brings up the following register; the other
// listings print and end. Register names and descriptions come from host callbacks that may be
// absent.
constexpr uint32_t kCustomBase = 0xDFF000;

}  // namespace

// HandleCustomRegEdit reads this row back, so the two must agree on the format: the offset digits
// stand in columns 3 to 5 and the value follows " = ". Offset 0x180 holding 0x0FFF gives DFF180,
// the name padded to twelve columns, then = 0FFF.
ArLine ArCommandInterpreter::MakeCustomRegArLine(uint32_t offset) const
{
    offset &= 0x1FE;
    std::string name = m_host.CustomRegisterName ? m_host.CustomRegisterName(offset) : std::string();
    if (name.empty()) name = "---";
    const uint16_t value = ReadWord(kCustomBase + offset, nullptr);
    ArLine line;
    line.text = fmt::format("DFF{:03X} {:<12} = {:04X}", offset, name, value);
    line.spans.push_back({0, 6, ArColor::Address, 0});
    if (name == "---")
        line.spans.push_back({7, 3, ArColor::Info, 0});
    else
        line.spans.push_back({7, uint32_t(name.size()), ArColor::RegisterName, offset});
    line.spans.push_back({uint32_t(line.text.size() - 4), 4, ArColor::Data, 0});
    return line;
}

void ArCommandInterpreter::EmitCustomRegLine(uint32_t offset)
{
    Emit(MakeCustomRegArLine(offset & 0x1FE));
    m_nextAddress = offset & 0x1FE;
}

void ArCommandInterpreter::CmdCustomRegs(const std::string& args)
{
    if (!RequireRunning()) return;
    uint32_t offset = 0;
    if (!args.empty()) {
        const std::vector<std::string> tokens = Tokenize(args);
        const std::optional<uint32_t> value = tokens.empty() ? std::nullopt : ParseNumber(tokens[0]);
        // Offsets from 512 up are refused, while an odd one is rounded down: 0x181 opens the row
        // of 0x180.
        if (!value || *value >= 512) {
            Error("Error: bad offset (000-1FE)");
            return;
        }
        offset = *value & 0x1FE;
    }
    m_state = CustomRegs;
    EmitCustomRegLine(offset);
}

void ArCommandInterpreter::HandleCustomRegEdit(const std::string& line)
{
    if (!RequireRunning()) return;
    const std::optional<uint32_t> parsed = line.size() >= 6 ? ar::ParseHexAt(line, 3, 3) : std::nullopt;
    const size_t equals = line.find(" = ");
    if (!parsed || equals == std::string::npos) {
        Error("Error: bad register line");
        return;
    }
    const uint32_t offset = *parsed & 0x1FE;
    const std::optional<uint32_t> value = ParseNumber(ar::Trim(line.substr(equals + 3)));
    if (!value || *value > 0xFFFF) {
        Error("Error: bad value");
        return;
    }
    bool readable = false;
    const uint16_t current = ReadWord(kCustomBase + offset, &readable);
    // A value that already reads back the same is not written again. A register that cannot be
    // read is written regardless, as there is nothing to compare with.
    if (!readable || current != *value) {
        // The 68000 family stores words high byte first, so 0x0FFF goes out as 0F, FF.
        const uint8_t bytes[2] = {uint8_t(*value >> 8), uint8_t(*value)};
        std::string error;
        if (!m_memory->Write(kCustomBase + offset, bytes, 2, error)) {
            Error("Error: " + error);
            return;
        }
        StateChanged();
    }
    // The row is built from a fresh read, so it shows what the register returns now, which need
    // not be the typed value.
    RewriteCurrent(MakeCustomRegArLine(offset));
    if (m_state != CustomRegs) return;
    // The mask wraps after the last register: 0x1FE + 2 = 0x200, and 0x200 & 0x1FE = 0, which ends
    // the listing instead of starting it over.
    const uint32_t next = (offset + 2) & 0x1FE;
    if (next == 0)
        m_state = None;
    else
        EmitCustomRegLine(next);
}

// Names are tried before numbers, so text that could be both resolves to the register of that
// name. Among equal names the lowest offset wins.
std::optional<uint32_t> ArCommandInterpreter::ResolveCustomReg(const std::string& text) const
{
    const std::string wanted = ar::ToUpper(ar::Trim(text));
    // Without the empty check, blank text would match the first offset that has no name.
    if (!wanted.empty() && m_host.CustomRegisterName) {
        for (uint32_t offset = 0; offset <= 0x1FE; offset += 2)
            if (ar::ToUpper(m_host.CustomRegisterName(offset)) == wanted) return offset;
    }
    const std::optional<uint32_t> value = ParseNumber(text);
    if (value && *value < 512) return *value & 0x1FE;
    return std::nullopt;
}

void ArCommandInterpreter::CmdChipRegs(const std::string&)
{
    if (!RequireRunning()) return;
    if (!m_host.CustomRegisterName) {
        Error("Error: register names unavailable");
        return;
    }
    EmitTableHead("REG      OFFSET  NAME      VALUE  DESCRIPTION");
    for (uint32_t offset = 0; offset <= 0x1FE; offset += 2) {
        const std::string name = m_host.CustomRegisterName(offset);
        if (name.empty()) continue;
        const std::string description =
            m_host.CustomRegisterDescription ? m_host.CustomRegisterDescription(offset) : std::string();
        ArLine line;
        line.text = fmt::format("$DFF{:03X}  ${:03X}  {:<9} ${:04X}  {}", offset, offset, name,
                                ReadWord(kCustomBase + offset, nullptr), description);
        // Column 15 is where the name starts: seven characters of address, two blanks, four of
        // offset, two blanks.
        line.spans = {{0, 7, ArColor::Address, 0}, {15, uint32_t(name.size()), ArColor::RegisterName, offset}};
        Emit(line);
    }
}

void ArCommandInterpreter::CmdDChip(const std::string& args)
{
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error("Usage: DCHIP <register>");
        return;
    }
    const std::optional<uint32_t> offset = ResolveCustomReg(tokens[0]);
    if (!offset) {
        Error(fmt::format("Error: unknown register '{}'", tokens[0]));
        return;
    }
    std::string name = m_host.CustomRegisterName ? m_host.CustomRegisterName(*offset) : std::string();
    // A register reached by number may have no name; the heading then repeats what the user typed.
    if (name.empty()) name = ar::ToUpper(tokens[0]);
    const uint16_t value = ReadWord(kCustomBase + *offset, nullptr);
    Emit(fmt::format("{} ($DFF{:03X}) = ${:04X}", name, *offset, value), ArColor::Heading);
    const std::vector<ArHost::RegBitField> fields =
        m_host.GetRegisterBitFields ? m_host.GetRegisterBitFields(*offset) : std::vector<ArHost::RegBitField>();
    if (fields.empty()) {
        Info("(no bit definition for this register)");
        return;
    }
    EmitTableHead("Bits        Field            Value");
    for (const ArHost::RegBitField& field : fields) {
        const int width = field.highBit - field.lowBit + 1;
        // A field of bits 14 to 12 is three wide, so the mask is (1 << 3) - 1 = 7, and a value of
        // 0x5200 shifted right by 12 gives 5. Sixteen bits or more take the whole word.
        const uint32_t mask = width >= 16 ? 0xFFFFu : (1u << width) - 1;
        const std::string bits = field.highBit == field.lowBit
                                     ? fmt::format("Bit {:02d}", field.highBit)
                                     : fmt::format("Bit {:02d}-{:02d}", field.highBit, field.lowBit);
        Emit(fmt::format("{:<10}: {:<14} = {}", bits, field.name, (uint32_t(value) >> field.lowBit) & mask),
             ArColor::Default);
    }
}

void ArCommandInterpreter::CmdCia(const std::string&)
{
    if (!RequireRunning()) return;
    if (!m_host.RunCoreDebugCommand) {
        Error("Error: CIA dump unavailable");
        return;
    }
    const std::vector<std::string> lines = CaptureUaeLines("c");
    // The line count stands for "not found", since no valid index can equal it. An empty capture
    // therefore ends in the same error.
    size_t first = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string trimmed = ar::Trim(lines[i]);
        if (trimmed.rfind("A: CRA", 0) == 0 || trimmed.rfind("A:CRA", 0) == 0) {
            first = i;
            break;
        }
    }
    if (first == lines.size()) {
        Error("Error: CIA state unavailable");
        return;
    }
    Emit("CIA REGISTERS (read-only)", ArColor::Heading);
    Emit(std::string(25, '-'), ArColor::Default);
    // Prints at most six lines from the first CRA line on and stops at the first one with an
    // unexpected start, so whatever follows the CIA block stays out.
    for (size_t i = first; i < lines.size() && i < first + 6; ++i) {
        const std::string t = ar::Trim(lines[i]);
        const bool keep = t.rfind("A:", 0) == 0 || t.rfind("B:", 0) == 0 || t.rfind("PRA", 0) == 0 ||
                          t.rfind("TOD", 0) == 0 || t.rfind("ALARM", 0) == 0;
        if (!keep) break;
        Emit(lines[i], ArColor::Default);
    }
}

void ArCommandInterpreter::CmdPalette(const std::string&)
{
    if (!RequireRunning()) return;
    EmitTableHead("Reg    Offset   RGB    24-bit   Swatch");
    for (uint32_t index = 0; index < 32; ++index) {
        const uint32_t offset = 0x180 + 2 * index;
        bool readable = false;
        const uint16_t word = ReadWord(kCustomBase + offset, &readable);
        const uint32_t rgb12 = word & 0xFFF;
        // Multiplying a 4-bit part by 0x11 repeats its digit, which spreads 0 to 15 over 0 to 255:
        // 0xF80 becomes FF, 88 and 00, so 0xFF8800.
        const uint32_t rgb24 =
            ((rgb12 >> 8) & 0xF) * 0x11 << 16 | ((rgb12 >> 4) & 0xF) * 0x11 << 8 | (rgb12 & 0xF) * 0x11;
        ArLine line;
        line.text = fmt::format("COLOR{:02d} $DFF{:03X}  ${:03X}   #{:06X}      ", index, offset, rgb12, rgb24);
        if (!readable) line.text += " ??";
        line.spans = {{0, 7, ArColor::RegisterName, offset}, {8, 7, ArColor::Address, 0}};
        // The swatch takes columns 33 to 36 of the six blanks that end the 37-character text, so
        // those blanks must stay.
        if (readable) line.spans.push_back({33, 4, ArColor::Swatch, rgb24});
        Emit(line);
    }
}

}  // namespace vsl::core
