// CPU registers in the console: the register block of R, R with a name and a value, the extended
// listings RC, RF and RM, and the write-back of a register row the user typed over.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <cctype>

namespace vsl::core {

namespace {

// Prints the CPU, FPU and MMU registers and writes back those the user changed. Plain registers
// come from ArCpuState, the extended ones from CpuExtendedState, where ReadCpuRegister tells
// whether the model has a given register. Writes to extended registers pass through
// SetExtRegister; the others go to the host's SetRegister under a lower-case name. SetExtRegister
// leaves StateChanged to its callers, which call it once per command or edited row.
// HandleRegisterEdit parses the printed rows again and tells the two kinds apart with
// LooksLikeExtRegLine.
std::string FlagText(uint16_t sr)
{
    // Shows the letter for a set bit and a dash for a clear one, so the text keeps its width. An
    // SR of 0x2704 has bits 13 and 2 set and a mask of 7, which gives "-S- I=7 --Z--".
    const auto flag = [sr](int bit, char letter) { return (sr >> bit) & 1 ? letter : '-'; };
    std::string text;
    text += flag(15, 'T');
    text += flag(13, 'S');
    text += flag(12, 'M');
    text += fmt::format(" I={} ", (sr >> 8) & 7);
    text += flag(4, 'X');
    text += flag(3, 'N');
    text += flag(2, 'Z');
    text += flag(1, 'V');
    text += flag(0, 'C');
    return text;
}

// The interrupt stack pointer is labelled by CPU model; the other registers keep their table name.
std::string DisplayName(const CpuRegDef& def, int cpuModel)
{
    return def.id == kRegIsp ? IspName(cpuModel) : std::string(def.name);
}

}  // namespace

// Judges a row by its first name alone: that name must start the line, contain no blank, be known
// to FindCpuRegister outside group 3, and have a hex digit right after its equals sign. Other rows
// go to the D, A, PC and SR scan in HandleRegisterEdit.
bool ArCommandInterpreter::LooksLikeExtRegLine(const std::string& line)
{
    if (line.empty()) return false;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 >= line.size()) return false;
    // The cast matters because isxdigit is undefined for negative char values.
    if (!std::isxdigit(static_cast<unsigned char>(line[eq + 1]))) return false;
    const std::string name = line.substr(0, eq);
    if (name.find(' ') != std::string::npos) return false;
    const CpuRegDef* def = FindCpuRegister(name);
    return def != nullptr && def->group != 3;
}

void ArCommandInterpreter::EmitRegisters(const ArCpuState& cpu)
{
    for (int row = 0; row < 4; ++row) {
        const bool address = row >= 2;
        ArLine line;
        for (int i = 0; i < 4; ++i) {
            // Rows 0 and 1 hold D0 to D7, rows 2 and 3 hold A0 to A7. Row 3 with i = 2 gives 1 * 4
            // + 2 = 6, so A6.
            const int index = (row % 2) * 4 + i;
            if (i > 0) line.text += ' ';
            line.text += fmt::format("{}{}=", address ? 'A' : 'D', index);
            // Recorded before the digits are appended, while the text length still equals the
            // column where they begin.
            if (address) line.spans.push_back({uint32_t(line.text.size()), 8, ArColor::Address, 0});
            line.text += fmt::format("{:08X}", address ? cpu.a[size_t(index)] : cpu.d[size_t(index)]);
        }
        Emit(line);
    }
    ArLine pc;
    pc.text = fmt::format("PC={:08X} SR={:04X} [{}]", cpu.pc, cpu.sr, FlagText(cpu.sr));
    pc.spans = {{0, 3, ArColor::Heading, 0}, {3, 8, ArColor::Address, 0}};
    Emit(pc);

    CpuExtendedState state;
    // A starting value in case the host does not fill in the model.
    state.cpuModel = 68000;
    // Without extended state the block simply ends after the PC row, and no error is shown.
    if (!m_host.GetCpuExtendedState || !m_host.GetCpuExtendedState(state)) return;
    ArLine extra;
    for (CpuRegId id : {kRegUsp, kRegIsp, kRegMsp, kRegVbr}) {
        const CpuRegDef& def = GetCpuRegister(id);
        const CpuRegReading reading = ReadCpuRegister(state, def);
        // Registers the model lacks are left out silently here, unlike in EmitExtRegisterPairs,
        // which lists them.
        if (!reading.valid) continue;
        if (!extra.text.empty()) extra.text += ' ';
        extra.text += DisplayName(def, state.cpuModel) + "=";
        extra.spans.push_back({uint32_t(extra.text.size()), 8, ArColor::Address, 0});
        extra.text += FormatCpuRegister(reading);
    }
    extra.text += "  A7=" + ActiveStackName(state);
    Emit(extra);
}

// Prints the registers that exist, four to a row, then one line naming those that do not. Returns
// how many were shown.
int ArCommandInterpreter::EmitExtRegisterPairs(const CpuExtendedState& state, std::initializer_list<CpuRegId> ids)
{
    ArLine row;
    int inRow = 0;
    int shown = 0;
    std::string absent;
    for (CpuRegId id : ids) {
        const CpuRegDef& def = GetCpuRegister(id);
        const CpuRegReading reading = ReadCpuRegister(state, def);
        if (!reading.valid) {
            absent += " " + std::string(def.name);
            continue;
        }
        // The full row is flushed only when a further register arrives. Five present registers
        // give rows of four and one, and exactly four leave no empty row behind.
        if (inRow == 4) {
            Emit(row);
            row = ArLine();
            inRow = 0;
        }
        if (inRow > 0) row.text += ' ';
        row.text += DisplayName(def, state.cpuModel) + "=";
        const std::string value = FormatCpuRegister(reading);
        if (def.group != 3 && (id == kRegUsp || id == kRegIsp || id == kRegMsp || id == kRegVbr || id == kRegCaar ||
                               id == kRegCrp || id == kRegSrp || id == kRegUrp || id == kRegFpiar))
            row.spans.push_back({uint32_t(row.text.size() + (reading.width == 16 ? 9 : 0)), 8, ArColor::Address, 0});
        row.text += value;
        ++inRow;
        ++shown;
    }
    if (!row.text.empty()) Emit(row);
    if (!absent.empty()) Info(fmt::format("Not on this {}:{}", state.cpuModel, absent));
    return shown;
}

// Tries three checks in turn, each with its own message: the model has the register, the register
// can be set, and the host accepts the value. The error text is complete with its prefix, so
// callers print it as it is.
bool ArCommandInterpreter::SetExtRegister(const CpuExtendedState& state, const CpuRegDef& def, uint32_t value,
                                          std::string& error)
{
    if (!ReadCpuRegister(state, def).valid) {
        error = "Error: " + NotOnCpuText(def, state.cpuModel);
        return false;
    }
    const char* name = UaeSettableName(state, def);
    if (name == nullptr) {
        error = fmt::format("Error: {} is read-only here", def.name);
        return false;
    }
    if (!m_host.SetRegister || !m_host.SetRegister(name, value)) {
        error = "Error: cannot set register";
        return false;
    }
    return true;
}

void ArCommandInterpreter::CmdRegisters(const std::string& args)
{
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    // A name without a value does not select a register; it shows the whole block, just as R alone
    // does.
    if (tokens.size() < 2) {
        ArCpuState cpu;
        if (!m_host.GetCpuState || !m_host.GetCpuState(cpu)) {
            Error("Error: cannot read CPU state");
            return;
        }
        EmitRegisters(cpu);
        // Also moves the point where D resumes, so a plain D afterwards goes on below the PC row.
        // If the disassembler is missing, the registers have already been shown.
        EmitDisasmAtPc();
        return;
    }
    const std::optional<uint32_t> value = ParseNumber(tokens[1]);
    if (!value) {
        Error("Error: bad value");
        return;
    }
    const std::string shown = ar::ToUpper(tokens[0]);
    // The extended table is searched first. A name it does not know goes on to the host in lower
    // case, and the host decides whether it is valid.
    if (const CpuRegDef* def = FindCpuRegister(tokens[0])) {
        CpuExtendedState state;
        state.cpuModel = 68000;
        if (!m_host.GetCpuExtendedState || !m_host.GetCpuExtendedState(state)) {
            Error("Error: cannot read CPU state");
            return;
        }
        std::string error;
        if (!SetExtRegister(state, *def, *value, error)) {
            Error(error);
            return;
        }
        Info(fmt::format("Set {}=${:08X}", shown, *value));
        StateChanged();
        return;
    }
    std::string lower = tokens[0];
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!m_host.SetRegister || !m_host.SetRegister(lower, *value)) {
        Error("Error: cannot set register");
        return;
    }
    Info(fmt::format("Set {}=${:08X}", shown, *value));
    StateChanged();
}

// Writes only the registers whose value differs from the current one, so pressing Return on an
// untouched row changes nothing. A register that fails prints an error, and the rest of the row is
// still processed.
void ArCommandInterpreter::HandleRegisterEdit(const std::string& line)
{
    if (!RequireRunning()) return;
    if (!m_host.GetCpuState || !m_host.SetRegister) {
        Error("Error: register access unavailable");
        return;
    }
    ArCpuState cpu;
    if (!m_host.GetCpuState(cpu)) {
        Error("Error: cannot read CPU state");
        return;
    }
    int changed = 0;
    if (LooksLikeExtRegLine(line)) {
        CpuExtendedState state;
        state.cpuModel = 68000;
        if (!m_host.GetCpuExtendedState || !m_host.GetCpuExtendedState(state)) {
            Error("Error: cannot read CPU state");
            return;
        }
        for (const std::string& token : Tokenize(line)) {
            const size_t eq = token.find('=');
            if (eq == std::string::npos) continue;
            uint32_t value = 0;
            bool digits = true;
            for (size_t i = eq + 1; i < token.size(); ++i) {
                const int digit = ar::HexDigit(token[i]);
                if (digit < 0) {
                    digits = false;
                    break;
                }
                value = value << 4 | uint32_t(digit);
            }
            // Skips tokens whose value is not all hex digits. The row printed by EmitRegisters
            // ends with such a token, A7= followed by the name of a stack.
            if (!digits) continue;
            const CpuRegDef* def = FindCpuRegister(token.substr(0, eq));
            if (def == nullptr) continue;
            const CpuRegReading reading = ReadCpuRegister(state, *def);
            // A register the model lacks is not skipped here, so that SetExtRegister can report
            // it.
            if (reading.valid && reading.value == value) continue;
            std::string error;
            if (SetExtRegister(state, *def, value, error))
                ++changed;
            else
                Error(error);
        }
    } else {
        if (line.size() <= 3) return;
        size_t p = 0;
        // The bound keeps the reads up to p + 3 inside the line. Where no register starts, the
        // scan slides on by one character, so stray text between registers is tolerated.
        while (p + 3 < line.size()) {
            const char a = char(std::toupper(static_cast<unsigned char>(line[p])));
            const char b = char(std::toupper(static_cast<unsigned char>(line[p + 1])));
            const bool name =
                ((a == 'D' || a == 'A') && b >= '0' && b <= '7') || (a == 'P' && b == 'C') || (a == 'S' && b == 'R');
            if (!name || line[p + 2] != '=' || ar::HexDigit(line[p + 3]) < 0) {
                ++p;
                continue;
            }
            size_t q = p + 3;
            uint32_t value = 0;
            while (q < line.size() && ar::HexDigit(line[q]) >= 0)
                value = value << 4 | uint32_t(ar::HexDigit(line[q++]));
            uint32_t current = 0;
            if (a == 'P')
                current = cpu.pc;
            else if (a == 'S')
                current = cpu.sr;
            else
                current = (a == 'D' ? cpu.d : cpu.a)[size_t(b - '0')];
            if (value != current) {
                const std::string reg = {char(std::tolower(static_cast<unsigned char>(a))),
                                         char(std::tolower(static_cast<unsigned char>(b)))};
                if (m_host.SetRegister(reg, value))
                    ++changed;
                else
                    Error("Error: cannot set register");
            }
            // q stands on the character that ended the number, and the scan resumes after it. In
            // "D0=00000001 D1=..." the digits end at column 10, q is 11, and D1 is found at 12.
            p = q + 1;
        }
    }
    // One notification covers the whole row, even if some of its registers were refused.
    if (changed > 0) StateChanged();
}

// C lists the control registers and F the FPU; any other kind falls through to the MMU listing at
// the end.
void ArCommandInterpreter::CmdCpuExtRegs(char kind)
{
    if (!RequireRunning()) return;
    CpuExtendedState state;
    state.cpuModel = 68000;
    if (!m_host.GetCpuExtendedState || !m_host.GetCpuExtendedState(state)) {
        Error("Error: extended registers unavailable (core 1.102.0 or later needed)");
        return;
    }
    const std::string dashes(25, '-');
    if (kind == 'C') {
        Emit(fmt::format("CPU {} CONTROL REGISTERS", state.cpuModel), ArColor::Heading);
        Emit(dashes, ArColor::Default);
        // Two calls rather than one keep the stack pointers on a row of their own. Each call also
        // reports its own missing registers.
        EmitExtRegisterPairs(state, {kRegUsp, kRegIsp, kRegMsp});
        EmitExtRegisterPairs(state, {kRegVbr, kRegSfc, kRegDfc, kRegCacr, kRegCaar, kRegBuscr, kRegPcr});
        Emit(
            fmt::format("A7={} IPL={}{}", ActiveStackName(state), state.interruptMask, state.stopped ? " STOPPED" : ""),
            ArColor::Default);
        return;
    }
    if (kind == 'F') {
        // Model 0 means there is no FPU, and the message borrows the wording for FPCR.
        if (state.fpuModel == 0) {
            Info(NotOnCpuText(GetCpuRegister(kRegFpcr), state.cpuModel));
            return;
        }
        Emit(fmt::format("FPU {} REGISTERS", FpuName(state.fpuModel, state.cpuModel)), ArColor::Heading);
        Emit(dashes, ArColor::Default);
        for (size_t i = 0; i < state.fp.size(); ++i)
            Emit(fmt::format("FP{} {}  {}", i, FormatFpRaw(state.fp[i]), FormatFpValue(state.fp[i])), ArColor::Default);
        Emit(fmt::format("FPCR  {:08X}  {}", state.fpcr, DecodeFpcr(state.fpcr)), ArColor::Default);
        Emit(fmt::format("FPSR  {:08X}  {}", state.fpsr, DecodeFpsr(state.fpsr)), ArColor::Default);
        ArLine fpiar;
        fpiar.text = fmt::format("FPIAR {:08X}", state.fpiar);
        fpiar.spans.push_back({6, 8, ArColor::Address, 0});
        Emit(fpiar);
        return;
    }
    // The translation control register stands in for the whole MMU: a model without it gets a
    // single line instead of a table of missing registers.
    if (!ReadCpuRegister(state, GetCpuRegister(kRegTc)).valid) {
        Info(fmt::format("No MMU registers on a {} (68030, 68040, 68060)", state.cpuModel));
        return;
    }
    // The registers are still listed when mmuModel is 0; only the title changes.
    std::string title = state.mmuModel == 0 ? std::string("translation off") : CpuMmuName(state);
    Emit(fmt::format("MMU REGISTERS ({})", title), ArColor::Heading);
    Emit(dashes, ArColor::Default);
    EmitExtRegisterPairs(state, {kRegTc, kRegCrp, kRegSrp, kRegUrp});
    EmitExtRegisterPairs(state, {kRegTt0, kRegTt1, kRegItt0, kRegItt1, kRegDtt0, kRegDtt1, kRegMmusr});
}

}  // namespace vsl::core
