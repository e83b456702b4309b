#include "amigacore/debug/DebugMonitor.h"

#include "amigacore/Machine.h"
#include "amigacore/disasm/M68kDisassembler.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vsl::builtin {

namespace {

constexpr uint32_t kCustomBase = 0xDFF000;
// Longer texts are refused unread: no command of ours needs more.
constexpr size_t kLongestCommand = 256;
constexpr int kLongestDump = 256;

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string Upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Hexadecimal, with an optional "$" or "0x"; at most eight digits, nothing else.
bool ParseHex(const std::string& text, uint32_t& value)
{
    size_t at = 0;
    if (!text.empty() && text[0] == '$')
        at = 1;
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        at = 2;
    if (at >= text.size() || text.size() - at > 8) return false;
    uint32_t result = 0;
    for (; at < text.size(); ++at) {
        const int c = static_cast<unsigned char>(text[at]);
        if (!std::isxdigit(c)) return false;
        result = (result << 4) | static_cast<uint32_t>(std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    value = result;
    return true;
}

bool ParseAddress(const std::string& text, uint32_t& value, uint32_t limit)
{
    return ParseHex(text, value) && value <= limit;
}

bool ParseDecimal(const std::string& text, uint32_t& value, uint32_t limit)
{
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > limit) return false;
    value = static_cast<uint32_t>(result);
    return true;
}

bool ParseSlot(const std::string& text, int& slot)
{
    uint32_t value = 0;
    if (!ParseDecimal(text, value, DebugMonitor::kSlots - 1)) return false;
    slot = static_cast<int>(value);
    return true;
}

// Register names: D0-D7, A0-A7 (0-15), PC 16, SR 17, USP 18, SSP/ISP 19.
int RegisterIndex(const std::string& name)
{
    const std::string n = Upper(name);
    if (n.size() == 2 && (n[0] == 'D' || n[0] == 'A') && n[1] >= '0' && n[1] <= '7')
        return (n[0] == 'A' ? 8 : 0) + (n[1] - '0');
    if (n == "SP") return 15;
    if (n == "PC") return 16;
    if (n == "SR") return 17;
    if (n == "USP") return 18;
    if (n == "SSP" || n == "ISP") return 19;
    return -1;
}

const char* const kRegisterNames[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0",  "A1",
                                      "A2", "A3", "A4", "A5", "A6", "A7", "PC", "SR", "USP", "SSP"};

uint32_t RegisterValue(const M68000Registers& regs, int index)
{
    if (index < 8) return regs.d[static_cast<size_t>(index)];
    if (index < 16) return regs.a[static_cast<size_t>(index - 8)];
    switch (index) {
    case 16: return regs.pc;
    case 17: return regs.sr;
    case 18: return regs.usp;
    default: return regs.ssp;
    }
}

const char* const kOperators[] = {"==", "!=", "<", ">", "<=", ">="};

int OperatorIndex(const std::string& text)
{
    for (int i = 0; i < 6; ++i) {
        if (text == kOperators[i]) return i;
    }
    return -1;
}

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// The address of the instruction that made an access, found back from the prefetch address and its
// first word: the nearest start whose word is that opcode and whose length reaches the prefetch.
uint32_t InstructionStart(Machine& machine, const M68000MemoryAccess& access)
{
    if (access.pcExact) return access.pc;
    const M68kDisassembler::WordReader read = [&machine](uint32_t at) { return machine.PeekWord(at); };
    // A 68000 instruction is at most 10 bytes long, a 68020 one 22.
    const uint32_t longest = machine.Cpu().Model() == M68000Model::MC68000 ? 12 : 24;
    for (uint32_t back = 4; back <= longest; back += 2) {
        const uint32_t start = (access.pc - back) & machine.AddressMask();
        if (machine.PeekWord(start) != access.opcode) continue;
        const M68kDisassembler::Cpu cpu = M68kDisassembler::CpuOf(machine.Cpu().Model());
        if (M68kDisassembler::Disassemble(start, read, nullptr, cpu).length + 2 >= back) return start;
    }
    return (access.pc - 4) & machine.AddressMask();
}

}  // namespace

// --- Commands ---------------------------------------------------------------------------------------

bool DebugMonitor::Command(Machine& machine, const std::string& text, std::string& out)
{
    out.clear();
    if (text.size() > kLongestCommand) {
        out = "Command too long.\n";
        return false;
    }
    const std::vector<std::string> words = Words(text);
    if (words.empty()) {
        out = "Empty command.\n";
        return false;
    }
    const std::string& verb = words[0];
    if (verb == "fo" || verb == "fr" || verb == "fd" || verb == "fl" || verb == "f") {
        const bool done = CommandBreakpoint(words, out);
        UpdateCodeStops();
        return done;
    }
    if (verb == "w") {
        const bool done = CommandWatch(words, out);
        UpdateCodeStops();
        return done;
    }
    if (verb == "r") return CommandRegisters(machine, words, out);
    if (verb == "t" || verb == "z" || verb == "g" || verb == "ti" || verb == "tq" || verb == "tz" || verb == "tr") {
        const bool keeping = keepingPlaces_;
        const bool done = CommandStep(machine, words, out);
        // Another step command done ends the keeping of tr's places, and its count of steps.
        if (done && keeping && verb != "tq" && verb != "tr") {
            keepingPlaces_ = false;
            if (verb != "ti") rawSteps_ = 0;
        }
        return done;
    }
    if (verb == "c" && words.size() == 1) {
        const CiaState cia = machine.CiaSnapshot();
        const CiaRegisters* chips[2] = {&cia.ciaa, &cia.ciab};
        for (int i = 0; i < 2; ++i) {
            const CiaRegisters& r = *chips[i];
            Append(out, "%c: CRA %02X CRB %02X ICR %02X IMASK %02X SDR %02X\n", i ? 'B' : 'A', r.cra, r.crb, r.icr,
                   r.imask, r.sdr);
            Append(out, "PRA %02X PRB %02X DDRA %02X DDRB %02X TA %04X TB %04X\n", r.pra, r.prb, r.dra, r.drb,
                   (r.tahi << 8) | r.talo, (r.tbhi << 8) | r.tblo);
            Append(out, "TOD %06X\n", (r.todhi << 16) | (r.todmid << 8) | r.todlo);
        }
        return true;
    }
    if ((verb == "d" || verb == "m") && words.size() >= 2 && words.size() <= 3) {
        uint32_t address = 0, lines = 16;
        if (!ParseAddress(words[1], address, addressLimit_) ||
            (words.size() == 3 && !ParseDecimal(words[2], lines, kLongestDump))) {
            out = "Bad address or count.\n";
            return false;
        }
        Dump(machine, verb, address, static_cast<int>(lines), out);
        return true;
    }
    out = "Unknown command.\n";
    return false;
}

bool DebugMonitor::CommandBreakpoint(const std::vector<std::string>& words, std::string& out)
{
    const std::string& verb = words[0];
    if (verb == "fl" && words.size() == 1) {
        ListBreakpoints(out);
        return true;
    }
    if (verb == "fd" && words.size() == 1) {
        breakpoints_ = {};
        out = "All breakpoints removed.\n";
        return true;
    }
    int slot = -1;
    if (verb == "fr" && words.size() == 2 && ParseSlot(words[1], slot)) {
        breakpoints_[static_cast<size_t>(slot)] = {};
        Append(out, "Breakpoint %d removed.\n", slot);
        return true;
    }
    if (verb == "f" && (words.size() == 2 || words.size() == 3)) {
        uint32_t low = 0, high = 0;
        if (!ParseAddress(words[1], low, addressLimit_) ||
            (words.size() == 3 && !ParseAddress(words[2], high, addressLimit_))) {
            out = "Bad address.\n";
            return false;
        }
        if (words.size() == 2) high = low;
        if (high < low) std::swap(low, high);
        rangeArmed_ = true;
        rangeLow_ = low;
        rangeHigh_ = high;
        Append(out, "Running until the PC is in %06X-%06X.\n", low, high);
        return true;
    }
    if (verb != "fo" || words.size() < 6 || !ParseSlot(words[1], slot)) {
        out = "Bad breakpoint command.\n";
        return false;
    }
    Breakpoint entry;
    entry.used = true;
    const int reg = RegisterIndex(words[2]);
    const int op = OperatorIndex(words[3]);
    uint32_t value = 0, mask = 0;
    if (reg < 0 || op < 0 || !ParseHex(words[4], value) || !ParseHex(words[5], mask)) {
        out = "Bad breakpoint command.\n";
        return false;
    }
    if (reg == 16 && op == 0 && words.size() >= 7 && words[6] == "0") {
        // A PC breakpoint, with its options.
        if (value > addressLimit_) {
            out = "Address out of range.\n";
            return false;
        }
        entry.address = value;
        for (size_t i = 7; i < words.size(); ++i) {
            const std::string& option = words[i];
            uint32_t number = 0;
            if (option.size() > 1 && option[0] == 'N' && ParseDecimal(option.substr(1), number, 0xFFFFFFFF)) {
                entry.ignore = number;
            } else if (option.size() > 1 && option[0] == 'H' && ParseDecimal(option.substr(1), number, kSlots - 1)) {
                entry.conditionSlot = static_cast<int>(number);
            } else {
                out = "Bad breakpoint option.\n";
                return false;
            }
        }
        breakpoints_[static_cast<size_t>(slot)] = entry;
        Append(out, "Breakpoint %d at %08X.\n", slot, value);
        return true;
    }
    if (words.size() != 6) {
        out = "Bad breakpoint command.\n";
        return false;
    }
    entry.isCondition = true;
    entry.reg = reg;
    entry.op = op;
    entry.value = value;
    entry.mask = mask;
    breakpoints_[static_cast<size_t>(slot)] = entry;
    Append(out, "Condition %d: %s %s %X (mask %X).\n", slot, kRegisterNames[reg], kOperators[op], value, mask);
    return true;
}

bool DebugMonitor::CommandWatch(const std::vector<std::string>& words, std::string& out)
{
    if (words.size() == 1) {
        ListWatches(out);
        return true;
    }
    int slot = -1;
    if (!ParseSlot(words[1], slot)) {
        out = "Bad watch slot.\n";
        return false;
    }
    if (words.size() == 2) {
        watches_[static_cast<size_t>(slot)] = {};
        UpdateCopperWatches();
        Append(out, "Watch %d removed.\n", slot);
        return true;
    }
    Watch watch;
    watch.used = true;
    uint32_t size = 0;
    if ((words.size() != 6 && words.size() != 8) || !ParseAddress(words[2], watch.address, addressLimit_) ||
        !ParseHex(words[3], size) || size == 0 || size > 0x1000000 ||
        uint64_t{watch.address} + size - 1 > addressLimit_) {
        out = "Bad watch command.\n";
        return false;
    }
    watch.size = size;
    const std::string source = Upper(words[4]);
    static const char* const kSources[] = {"CPU", "COP", "BLT", "DSK", "AUD", "BPL", "SPR", "ALL"};
    if (std::find_if(std::begin(kSources), std::end(kSources), [&](const char* s) { return source == s; }) ==
        std::end(kSources)) {
        out = "Bad watch source.\n";
        return false;
    }
    watch.source = source;
    watch.cpu = source == "CPU" || source == "ALL";
    for (char c : Upper(words[5])) {
        if (c == 'R')
            watch.access |= 1;
        else if (c == 'W')
            watch.access |= 2;
        else if (c == 'I' || c == 'X')
            watch.access |= 4;
        else
            watch.access = 0x80;
    }
    if (watch.access == 0 || (watch.access & 0x80)) {
        out = "Bad watch access.\n";
        return false;
    }
    if (words.size() == 8) {
        if (words[6] != "V" || !ParseHex(words[7], watch.value)) {
            out = "Bad watch value.\n";
            return false;
        }
        watch.hasValue = true;
    }
    watches_[static_cast<size_t>(slot)] = watch;
    UpdateCopperWatches();
    Append(out, "Watch %d: %08X %X %s %s\n", slot, watch.address, watch.size, source.c_str(), words[5].c_str());
    return true;
}

bool DebugMonitor::CommandRegisters(Machine& machine, const std::vector<std::string>& words, std::string& out)
{
    M68000Registers regs = machine.Cpu().Registers();
    const bool cpu020 = machine.Cpu().Model() != M68000Model::MC68000;
    if (words.size() == 1) {
        for (int i = 0; i < 16; ++i)
            Append(out, "%s %08X%s", kRegisterNames[i], RegisterValue(regs, i), i % 4 == 3 ? "\n" : " ");
        Append(out, "PC %08X SR %04X USP %08X SSP %08X\n", regs.pc, regs.sr, regs.usp, regs.ssp);
        if (cpu020) Append(out, "VBR %08X CACR %08X CAAR %08X MSP %08X\n", regs.vbr, regs.cacr, regs.caar, regs.msp);
        return true;
    }
    // The function codes are three bits wide: a larger value is refused rather than cut short.
    if (cpu020 && words.size() == 3 && (Upper(words[1]) == "SFC" || Upper(words[1]) == "DFC")) {
        const std::string name = Upper(words[1]);
        uint32_t value = 0;
        if (!ParseHex(words[2], value) || value > 7) {
            out = name + " holds a function code of 0-7.\n";
            return false;
        }
        (name == "SFC" ? regs.sfc : regs.dfc) = static_cast<uint8_t>(value);
        machine.Cpu().SetRegisters(regs);
        Append(out, "%s = %08X\n", name.c_str(), value);
        return true;
    }
    // The floating-point unit's registers, where there is one.
    if (words.size() == 3 && machine.Cpu().FloatingPoint().Model() != FpuModel::None) {
        const int fpu = FpuRegisterIndex(words[1]);
        if (fpu >= 0) return CommandFpuRegister(machine.Cpu().FloatingPoint(), fpu, words[2], out);
    }
    // The 68020's control registers; MSP is A7 while SR.M and SR.S are both set.
    if (cpu020 && words.size() == 3) {
        const std::string name = Upper(words[1]);
        uint32_t* control = name == "VBR"    ? &regs.vbr
                            : name == "CACR" ? &regs.cacr
                            : name == "CAAR" ? &regs.caar
                            : name == "MSP"  ? &regs.msp
                                             : nullptr;
        if (control) {
            uint32_t value = 0;
            if (!ParseHex(words[2], value)) {
                out = "Bad register command.\n";
                return false;
            }
            *control = value;
            if (control == &regs.msp && (regs.sr & 0x3000) == 0x3000) regs.a[7] = value;
            machine.Cpu().SetRegisters(regs);
            Append(out, "%s = %08X\n", name.c_str(), value);
            return true;
        }
    }
    const int index = words.size() == 3 ? RegisterIndex(words[1]) : -1;
    uint32_t value = 0;
    if (index < 0 || !ParseHex(words[2], value) || (index == 16 && value > addressLimit_) ||
        (index == 17 && value > 0xFFFF)) {
        out = "Bad register command.\n";
        return false;
    }
    const bool supervisor = regs.sr & 0x2000;
    if (index < 8) {
        regs.d[static_cast<size_t>(index)] = value;
    } else if (index < 16) {
        regs.a[static_cast<size_t>(index - 8)] = value;
        if (index == 15 && supervisor && cpu020 && (regs.sr & 0x1000)) {
            regs.msp = value;
        } else if (index == 15) {
            (supervisor ? regs.ssp : regs.usp) = value;
        }
    } else if (index == 16) {
        regs.pc = value;
    } else if (index == 17) {
        regs.sr = static_cast<uint16_t>(value);
    } else {
        (index == 18 ? regs.usp : regs.ssp) = value;
        // On a 68020 with SR.M set the supervisor's A7 is the MSP, not the ISP.
        const bool masterActive = cpu020 && (regs.sr & 0x1000);
        if ((index == 18) != supervisor && !(index == 19 && masterActive)) regs.a[7] = value;
    }
    machine.Cpu().SetRegisters(regs);
    Append(out, "%s = %08X\n", kRegisterNames[index], value);
    return true;
}

int DebugMonitor::FpuRegisterIndex(const std::string& name)
{
    const std::string n = Upper(name);
    if (n.size() == 3 && n[0] == 'F' && n[1] == 'P' && n[2] >= '0' && n[2] <= '7') return n[2] - '0';
    return n == "FPCR" ? 8 : n == "FPSR" ? 9 : n == "FPIAR" ? 10 : -1;
}

bool DebugMonitor::CommandFpuRegister(Fpu& fpu, int index, const std::string& text, std::string& out)
{
    static const char* const kControl[3] = {"FPCR", "FPSR", "FPIAR"};
    if (index >= 8) {
        uint32_t value = 0;
        if (!ParseHex(text, value)) {
            out = "Bad register command.\n";
            return false;
        }
        if (index == 8) fpu.SetFpcr(value);
        if (index == 9) fpu.SetFpsr(value);
        if (index == 10) fpu.SetFpiar(value);
        const FpuRegisters& regs = fpu.Registers();
        Append(out, "%s = %08X\n", kControl[index - 8], index == 8 ? regs.fpcr : index == 9 ? regs.fpsr : regs.fpiar);
        fpu.MarkUsed();
        return true;
    }
    // An extended value in the 68881's memory format: the sign and exponent word, a zero word and the
    // 64-bit mantissa (24 digits), or the same without the zero word (20 digits).
    std::string digits = text;
    if (digits.size() > 1 && digits[0] == '$') digits.erase(0, 1);
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    const bool padded = digits.size() == 24;
    if ((!padded && digits.size() != 20) ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) ||
        (padded && digits.compare(4, 4, "0000") != 0)) {
        out = "An FPU data register takes 24 hexadecimal digits: sign and exponent, 0000, the mantissa.\n";
        return false;
    }
    const std::string mantissa = digits.substr(padded ? 8 : 4);
    FpuExtended value;
    value.signExponent = static_cast<uint16_t>(std::stoul(digits.substr(0, 4), nullptr, 16));
    value.mantissa = std::stoull(mantissa, nullptr, 16);
    fpu.Reg(index) = value;
    fpu.MarkUsed();
    Append(out, "FP%d = %04X %016llX\n", index, value.signExponent, static_cast<unsigned long long>(value.mantissa));
    return true;
}

bool DebugMonitor::CommandStep(Machine& machine, const std::vector<std::string>& words, std::string& out)
{
    const std::string& verb = words[0];
    M68000& cpu = machine.Cpu();
    if (verb == "t" && words.size() <= 2) {
        uint32_t count = 1;
        if (words.size() == 2 && (!ParseDecimal(words[1], count, 0x7FFFFFFF) || count == 0)) {
            out = "Bad step count.\n";
            return false;
        }
        stepping_ = true;
        stepUntil_ = cpu.Instructions() + count;
        stepInHandler_ = false;
        stepPassedOver_ = 0;
        Append(out, "Stepping %u instruction(s).\n", count);
        return true;
    }
    if (verb == "ti" && words.size() == 2) {
        uint32_t count = 0;
        if (!ParseDecimal(words[1], count, 0x7FFFFFFF) || count == 0) {
            out = "Bad step count.\n";
            return false;
        }
        rawSteps_ = count;
        keepingPlaces_ = false;
        Append(out, "Stepping %u instruction(s) and interrupt entries.\n", count);
        return true;
    }
    if (verb == "tr" && words.size() == 2) {
        uint32_t clocks = 0;
        if (!ParseHex(words[1], clocks)) {
            out = "Bad clock count.\n";
            return false;
        }
        rawSteps_ = 0x7FFFFFFF;
        keepingPlaces_ = true;
        placesUntil_ = clocks;
        placesFrame_ = machine.FrameStartClock();
        places_.clear();
        placesTaken_ = 0;
        Append(out, "Stepping to %X clocks into the frame, keeping each step's place.\n", clocks);
        return true;
    }
    if (verb == "tq" && words.size() == 1) {
        Append(out, "depth %u resume %08X\n", static_cast<unsigned>(rawFlows_.size()),
               rawFlows_.empty() ? 0u : rawFlows_.back().returnPc);
        return true;
    }
    if (verb == "tz" && words.size() == 1) {
        rawFlows_.clear();
        out = "Interrupt depth cleared.\n";
        return true;
    }
    if (verb == "z" && words.size() == 1) {
        const uint32_t pc = cpu.Registers().pc;
        const M68kDisassembler::WordReader read = [&machine](uint32_t at) { return machine.PeekWord(at); };
        stepOver_ = true;
        const M68kDisassembler::Cpu model = M68kDisassembler::CpuOf(cpu.Model());
        stepOverTarget_ = (pc + M68kDisassembler::Disassemble(pc, read, nullptr, model).length) & addressLimit_;
        Append(out, "Running until %08X.\n", stepOverTarget_);
        return true;
    }
    if (verb == "g" && words.size() <= 2) {
        uint32_t address = 0;
        if (words.size() == 2 && !ParseAddress(words[1], address, addressLimit_)) {
            out = "Bad address.\n";
            return false;
        }
        if (words.size() == 2) {
            M68000Registers regs = cpu.Registers();
            regs.pc = address;
            cpu.SetRegisters(regs);
        }
        // A continue ends whatever was to stop the run before: a step, a step over, a run to a range.
        stepping_ = false;
        stepOver_ = false;
        rangeArmed_ = false;
        rawSteps_ = 0;
        keepingPlaces_ = false;
        out = "Continuing.\n";
        return true;
    }
    out = "Bad step command.\n";
    return false;
}

void DebugMonitor::Dump(Machine& machine, const std::string& command, uint32_t address, int lines,
                        std::string& out) const
{
    // Chip registers and CIAs are looked at, never read: a dump changes nothing.
    const M68kDisassembler::WordReader read = [&machine](uint32_t at) -> uint16_t {
        at &= machine.AddressMask() & ~1u;
        if (at >= Machine::kCustomBase && at < Machine::kCustomBase + 0x1000) return machine.PeekCustom(at);
        if ((at & 0xFFFF0000) == 0xBF0000)
            return static_cast<uint16_t>((machine.PeekCia(at) << 8) | machine.PeekCia(at | 1));
        return machine.PeekWord(at);
    };
    for (int line = 0; line < lines; ++line) {
        if (command == "d") {
            const M68kDisassembler::Result result =
                M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::CpuOf(machine.Cpu().Model()));
            Append(out, "%08X %-24s %s\n", address, M68kDisassembler::HexWords(address, result.length, read).c_str(),
                   result.text.c_str());
            address = (address + result.length) & addressLimit_;
        } else {
            Append(out, "%08X", address);
            for (int i = 0; i < 8; ++i)
                Append(out, " %04X", read((address + 2u * static_cast<uint32_t>(i)) & addressLimit_));
            out += "\n";
            address = (address + 16) & addressLimit_;
        }
    }
}

void DebugMonitor::ListBreakpoints(std::string& out) const
{
    bool any = false;
    for (int slot = 0; slot < kSlots; ++slot) {
        const Breakpoint& b = breakpoints_[static_cast<size_t>(slot)];
        if (!b.used) continue;
        any = true;
        if (b.isCondition) {
            Append(out, "%d: %s %s %X (mask %X) condition\n", slot, kRegisterNames[b.reg], kOperators[b.op], b.value,
                   b.mask);
        } else {
            Append(out, "%d: PC == %08X", slot, b.address);
            if (b.ignore) Append(out, " N%u", b.ignore);
            if (b.conditionSlot >= 0) Append(out, " H%d", b.conditionSlot);
            out += "\n";
        }
    }
    if (!any) out += "No breakpoints.\n";
}

void DebugMonitor::ListWatches(std::string& out) const
{
    bool any = false;
    for (int slot = 0; slot < kSlots; ++slot) {
        const Watch& w = watches_[static_cast<size_t>(slot)];
        if (!w.used) continue;
        any = true;
        Append(out, "%d: %08X - %08X %s %s%s%s\n", slot, w.address, w.address + w.size - 1, w.source.c_str(),
               (w.access & 1) ? "R" : "", (w.access & 2) ? "W" : "", (w.access & 4) ? "I" : "");
    }
    if (!any) out += "No watches.\n";
}

// --- What the machine asks ------------------------------------------------------------------------

bool DebugMonitor::EveryInstruction() const
{
    return stepping_ || rawSteps_ != 0 || rangeArmed_ || bootblockArmed_;
}

std::vector<uint32_t> DebugMonitor::CodeAddresses() const
{
    std::vector<uint32_t> addresses;
    for (const Breakpoint& b : breakpoints_) {
        if (b.used && !b.isCondition) addresses.push_back(b.address);
    }
    for (const Watch& w : watches_) {
        if (!w.used || !(w.access & 4) || !w.cpu) continue;
        for (uint32_t at = w.address & ~1u; at < w.address + w.size && addresses.size() < 4096; at += 2)
            addresses.push_back(at);
    }
    if (stepOver_) addresses.push_back(stepOverTarget_);
    return addresses;
}

std::vector<M68000::AddressRange> DebugMonitor::DataRanges() const
{
    std::vector<M68000::AddressRange> ranges;
    for (const Watch& w : watches_) {
        if (w.used && w.cpu && (w.access & 3)) ranges.push_back({w.address, w.size});
    }
    for (const ProtectRecord& p : protections_) ranges.push_back({p.start, p.length});
    return ranges;
}

bool DebugMonitor::ConditionHolds(const Breakpoint& c, const M68000Registers& regs) const
{
    const uint32_t left = RegisterValue(regs, c.reg) & c.mask;
    const uint32_t right = c.value & c.mask;
    switch (c.op) {
    case 0: return left == right;
    case 1: return left != right;
    case 2: return left < right;
    case 3: return left > right;
    case 4: return left <= right;
    default: return left >= right;
    }
}

bool DebugMonitor::OnInstruction(Machine& machine, uint32_t pc)
{
    M68000& cpu = machine.Cpu();
    if (!rawFlows_.empty()) {
        // Back in a flow an interrupt took the CPU from: its handler's RTE has taken the frame off.
        const M68000Registers regs = cpu.Registers();
        while (!rawFlows_.empty()) {
            const RawFlow& flow = rawFlows_.back();
            const bool back =
                regs.ssp == flow.returnSsp && (!flow.fromUser || ((regs.sr & 0x2000) == 0 && regs.usp == flow.usp));
            if (!back) break;
            rawFlows_.pop_back();
        }
    }
    if (keepingPlaces_) {
        // Each step is where a stop would have been; the places wait for the frontend.
        if (machine.FrameStartClock() != placesFrame_) {
            // The frame the steps kept ended (the run that ended it has returned): nothing of a later one.
            keepingPlaces_ = false;
            rawSteps_ = 0;
        } else {
            const uint32_t clocks = machine.ClocksIntoFrame();
            places_.push_back({clocks, pc, static_cast<uint32_t>(rawFlows_.size())});
            if (clocks >= placesUntil_ || places_.size() - placesTaken_ >= kMostStepPlaces) {
                if (clocks >= placesUntil_) keepingPlaces_ = false, rawSteps_ = 0;
                Stop(StopCause::Step);
                return true;
            }
        }
    } else if (rawSteps_ != 0 && --rawSteps_ == 0) {
        Stop(StopCause::Step);
        return true;
    }
    if (stepping_ && stepInHandler_) {
        const M68000Registers regs = cpu.Registers();
        // A handler that never comes back (the flow was switched away) ends the step where it is.
        constexpr uint64_t kMostPassedOver = 2000000;
        // Back in the interrupted flow: the handler's RTE has taken its frame off the supervisor stack,
        // and, for a flow in user mode, the user stack is that flow's again (a handler whose exit
        // switched to another task comes back to this one later). Or the instruction the RTE returned
        // to has run already, passed over by the CPU as the one its hook had stopped before (it may
        // have moved the stack); the instruction count then says so.
        const bool sameFlow =
            regs.ssp == stepReturnSsp_ && (!stepReturnUser_ || ((regs.sr & 0x2000) == 0 && regs.usp == stepReturnUsp_));
        const bool ranReturnInstruction = cpu.JustPassedOverStop() && cpu.PassedOverPc() == stepReturnPc_;
        if (sameFlow || ranReturnInstruction) {
            stepInHandler_ = false;
        } else if (++stepPassedOver_ > kMostPassedOver) {
            stepping_ = stepInHandler_ = false;
            Stop(StopCause::Step);
            return true;
        }
    }
    if (stepping_ && !stepInHandler_ && cpu.Instructions() - stepPassedOver_ >= stepUntil_) {
        stepping_ = false;
        Stop(StopCause::Step);
        return true;
    }
    if (stepOver_ && pc == stepOverTarget_) {
        stepOver_ = false;
        Stop(StopCause::Step);
        return true;
    }
    if (rangeArmed_ && pc >= rangeLow_ && pc <= rangeHigh_) {
        rangeArmed_ = false;
        Stop(StopCause::Step);
        return true;
    }
    if (bootblockArmed_ && !bootblockHit_ && pc >= 12 && (pc & 1) == 0) {
        // A boot block is entered 12 bytes past its "DOS" signature, from outside it.
        const uint32_t base = pc - 12;
        if (machine.PeekWord(base) == 0x444F && (machine.PeekWord(base + 2) & 0xFF00) == 0x5300 &&
            (machine.PeekWord(base + 2) & 0xFF) < 8) {
            bootblockHit_ = true;
            bootblockArmed_ = false;
            bootblockEntry_ = pc;
            Stop(StopCause::Bootblock);
            return true;
        }
    }
    // Without breakpoints and execute watches nothing else stops here (the CPU asks before every
    // instruction while a step or a trace runs).
    if (!codeStops_) return false;
    bool stop = false;
    M68000Registers regs{};
    bool haveRegs = false;
    for (Breakpoint& b : breakpoints_) {
        if (!b.used || b.isCondition || b.address != pc) continue;
        if (b.conditionSlot >= 0) {
            const Breakpoint& c = breakpoints_[static_cast<size_t>(b.conditionSlot)];
            if (!haveRegs) regs = cpu.Registers(), haveRegs = true;
            if (c.used && c.isCondition && !ConditionHolds(c, regs)) continue;
        }
        if (b.ignore > 0) {
            --b.ignore;
            continue;
        }
        stop = true;
    }
    for (const Watch& w : watches_) {
        if (w.used && w.cpu && (w.access & 4) && pc >= w.address && pc - w.address < w.size) {
            watchHit_ = {pc, pc, 0, 4, 2, 1, 0};
            Stop(StopCause::Watch);
            watchHitValid_ = true;
            return true;
        }
    }
    if (stop) Stop(StopCause::Breakpoint);
    return stop;
}

uint32_t DebugMonitor::OnMemory(Machine& machine, const M68000MemoryAccess& access)
{
    uint32_t result = 0;
    const uint32_t first = access.address;
    const uint32_t last = access.address + access.size - 1;
    bool heldRegister = false;
    for (const ProtectRecord& p : protections_) {
        if (!access.write || last < p.start || first > p.start + p.length - 1) continue;
        result |= M68000::kHookDropWrite;
        heldRegister |= p.replace && first <= kCustomBase + 0x1FF && last >= kCustomBase;
        if (p.replace) {
            // The range keeps its forced value, whatever was written.
            for (uint32_t at = p.start; at < p.start + p.length; ++at) {
                const uint32_t shift = 8 * (p.width - 1 - (at - p.start) % p.width);
                if (uint8_t* host = machine.HostByte(at)) *host = static_cast<uint8_t>(p.value >> shift);
            }
        }
    }
    if (heldRegister) {
        // A register has no host byte to hold: the held value is written to it in place of the CPU's.
        for (uint32_t at = std::max(first, kCustomBase) & ~1u; at <= std::min(last, kCustomBase + 0x1FF); at += 2) {
            const uint32_t shift = access.size == 4 ? (at - first < 2 ? 16 : 0) : 0;
            auto value = static_cast<uint16_t>(access.value >> shift);
            if (FilterRegisterWrite(at - kCustomBase, value)) machine.WriteCustom(at, value);
        }
    }
    for (const Watch& w : watches_) {
        if (!w.used || !w.cpu) continue;
        const unsigned kind = access.write ? 2u : 1u;
        if (!(w.access & kind) || last < w.address || first > w.address + w.size - 1) continue;
        if (w.hasValue) {
            const uint32_t mask = access.size == 1 ? 0xFF : access.size == 2 ? 0xFFFF : 0xFFFFFFFF;
            if ((access.value & mask) != (w.value & mask)) continue;
        }
        watchHit_ = {InstructionStart(machine, access),
                     access.address,
                     access.value,
                     kind,
                     access.size,
                     access.write ? 4u : 2u,
                     0};
        Stop(StopCause::Watch);
        watchHitValid_ = true;
        result |= M68000::kHookStop;
        break;
    }
    return result;
}

bool DebugMonitor::OnException(int vector, uint32_t returnPc, uint32_t returnSsp, bool fromUser, uint32_t usp)
{
    constexpr int kSpuriousInterrupt = 24, kLastAutovector = 31;
    if (rawSteps_ != 0 && vector >= kSpuriousInterrupt && vector <= kLastAutovector && rawFlows_.size() < kMostFlows)
        rawFlows_.push_back({returnPc, returnSsp, fromUser, usp});
    if (stepping_ && !stepInHandler_ && vector >= kSpuriousInterrupt && vector <= kLastAutovector) {
        stepInHandler_ = true;
        stepReturnPc_ = returnPc;
        stepReturnSsp_ = returnSsp;
        stepReturnUser_ = fromUser;
        stepReturnUsp_ = usp;
    }
    if (vector < 0 || vector > 63 || !((exceptionMask_ >> vector) & 1)) return false;
    exceptionHit_ = vector;
    Stop(StopCause::Exception);
    return true;
}

bool DebugMonitor::OnDiskDma(const DiskDmaRecord& transfer)
{
    if (diskAccess_ < 0 || chipBreaksHeld_) return false;
    const bool write = transfer.direction == 3;
    if ((diskAccess_ == 1 && write) || (diskAccess_ == 2 && !write)) return false;
    if (diskCylinder_ >= 0 && transfer.cylinder != diskCylinder_) return false;
    if (diskSide_ >= 0 && transfer.side != diskSide_) return false;
    if ((diskLow_ || diskHigh_) && (transfer.startPointer > diskHigh_ || transfer.endPointer <= diskLow_)) return false;
    diskTransfer_ = transfer;
    diskHit_ = true;
    Stop(StopCause::Disk);
    return true;
}

// --- What the frontend asks -----------------------------------------------------------------------

bool DebugMonitor::HoldsFrameEnd()
{
    if (!keepingPlaces_) return false;
    keepingPlaces_ = false;
    rawSteps_ = 0;
    places_.push_back({kFrameEndPlace, 0, 0});
    Stop(StopCause::Step);
    return true;
}

size_t DebugMonitor::TakeStepPlaces(uint32_t* out, size_t max)
{
    const size_t count = std::min(max, places_.size() - placesTaken_);
    for (size_t i = 0; i < count; ++i) {
        const StepPlace& place = places_[placesTaken_ + i];
        out[3 * i] = place.clocks;
        out[3 * i + 1] = place.pc;
        out[3 * i + 2] = place.depth;
    }
    placesTaken_ += count;
    if (placesTaken_ == places_.size()) {
        places_.clear();
        placesTaken_ = 0;
    }
    return count;
}

bool DebugMonitor::TakeBreakPending()
{
    const bool pending = breakPending_;
    breakPending_ = false;
    return pending;
}

bool DebugMonitor::LastWatchHit(MemwatchHitRecord& hit) const
{
    if (!watchHitValid_) return false;
    hit = watchHit_;
    return true;
}

bool DebugMonitor::TakeExceptionHit(int& vector)
{
    if (exceptionHit_ < 0) return false;
    vector = exceptionHit_;
    exceptionHit_ = -1;
    return true;
}

void DebugMonitor::ArmBeam(int line, int cycle)
{
    // A clock of -1 breaks anywhere on the line: where the beam enters it.
    if (cycle == -1) cycle = 0;
    const bool valid = line >= 0 && line < Machine::kLinesPerFrame && cycle >= 0 && cycle < Machine::kClocksPerLine;
    beamLine_ = valid ? line : -1;
    beamCycle_ = valid ? cycle : -1;
    beamHit_ = false;
}

bool DebugMonitor::TakeBeamHit()
{
    const bool hit = beamHit_;
    beamHit_ = false;
    return hit;
}

bool DebugMonitor::TakeBootblockHit()
{
    const bool hit = bootblockHit_;
    bootblockHit_ = false;
    return hit;
}

void DebugMonitor::ArmDisk(int access, int cylinder, int side, int sector, uint32_t low, uint32_t high)
{
    diskAccess_ = access >= 0 && access <= 2 ? access : -1;
    diskCylinder_ = cylinder;
    diskSide_ = side;
    diskSector_ = sector;
    diskLow_ = low;
    diskHigh_ = high;
    diskHit_ = false;
}

bool DebugMonitor::TakeDiskHit(DiskDmaRecord& transfer)
{
    if (!diskHit_) return false;
    transfer = diskTransfer_;
    diskHit_ = false;
    return true;
}

bool DebugMonitor::SetProtections(const ProtectRecord* entries, int count)
{
    if (count < 0 || (count > 0 && !entries) || count > 4096) return false;
    std::vector<ProtectRecord> list(entries, entries + count);
    for (const ProtectRecord& p : list) {
        if (p.length == 0 || p.start > addressLimit_ || p.length - 1 > addressLimit_ - p.start) return false;
        if (p.replace > 1 || (p.width != 1 && p.width != 2 && p.width != 4)) return false;
    }
    protections_ = std::move(list);
    protectsRegisters_ = false;
    for (const ProtectRecord& p : protections_)
        protectsRegisters_ |= p.start <= kCustomBase + 0x1FF && p.start + p.length - 1 >= kCustomBase;
    return true;
}

void DebugMonitor::UpdateCodeStops()
{
    codeStops_ =
        std::any_of(breakpoints_.begin(), breakpoints_.end(),
                    [](const Breakpoint& b) { return b.used && !b.isCondition; }) ||
        std::any_of(watches_.begin(), watches_.end(), [](const Watch& w) { return w.used && w.cpu && (w.access & 4); });
}

void DebugMonitor::UpdateCopperWatches()
{
    copperWatches_ = std::any_of(watches_.begin(), watches_.end(), [](const Watch& w) {
        return w.used && (w.source == "COP" || w.source == "ALL") && (w.access & 5);
    });
}

bool DebugMonitor::OnCopperFetch(uint32_t address)
{
    if (!copperWatches_ || chipBreaksHeld_) return false;
    for (const Watch& w : watches_) {
        if (!w.used || (w.source != "COP" && w.source != "ALL") || !(w.access & 5)) continue;
        if (address < w.address || address - w.address >= w.size) continue;
        // Source bit 9 is the copper in the frontend's agent mask.
        watchHit_ = {address, address, 0, 1, 4, 0x200, 0};
        Stop(StopCause::Watch);
        watchHitValid_ = true;
        return true;
    }
    return false;
}

bool DebugMonitor::FilterRegisterWrite(uint32_t offset, uint16_t& value) const
{
    if (!protectsRegisters_) return true;
    bool write = true;
    for (int i = 0; i < 2; ++i) {
        const uint32_t at = kCustomBase + (offset & 0x1FE) + static_cast<uint32_t>(i);
        for (const ProtectRecord& p : protections_) {
            if (at < p.start || at - p.start >= p.length) continue;
            if (!p.replace) {
                write = false;
                continue;
            }
            const uint32_t shift = 8 * (p.width - 1 - (at - p.start) % p.width);
            const auto byte = static_cast<uint16_t>((p.value >> shift) & 0xFF);
            value = i == 0 ? static_cast<uint16_t>((value & 0x00FF) | (byte << 8))
                           : static_cast<uint16_t>((value & 0xFF00) | byte);
        }
    }
    return write;
}

}  // namespace vsl::builtin
