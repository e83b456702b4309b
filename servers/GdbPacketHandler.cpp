#include "servers/GdbPacketHandler.h"

#include "app/services/WholeNumber.h"
#include "servers/GdbPacketFramer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace vsl::core {

namespace {

using Response = GdbPacketHandler::Response;

constexpr const char* kStopped = "T05thread:1;";

Response Error(int code)
{
    char text[8];
    std::snprintf(text, sizeof text, "E%02X", code & 0xFF);
    return Response{text};
}
constexpr int kFailed = 0x01;
constexpr int kMalformed = 0x16;
constexpr int kRefused = 0x22;

Response Reply(std::string text)
{
    return Response{std::move(text)};
}

// Hexadecimal digits from `at` to the first other character. False when there is no digit or the value
// needs more than 32 bits; `at` is left after the digits.
bool ReadHex(std::string_view text, size_t& at, uint32_t& value)
{
    size_t end = at;
    while (end < text.size() && GdbPacketFramer::HexDigit(text[end]) >= 0) ++end;
    const std::optional<uint64_t> number = WholeNumber::UnsignedText(text.substr(at, end - at), 0, UINT32_MAX, 16);
    if (!number) return false;
    value = uint32_t(*number);
    at = end;
    return true;
}

// True when the last number of a packet ended it, or one of the characters that may follow it does.
bool EndsAt(std::string_view text, size_t at, std::string_view followers = {})
{
    return at == text.size() || followers.find(text[at]) != std::string_view::npos;
}

// The machine's one thread, as qfThreadInfo names it.
constexpr std::string_view kThreadList = R"(<?xml version="1.0"?>
<threads><thread id="1"/></threads>
)";

// The piece of a qXfer document that "offset,length" asks for: "m" and the piece while more follows,
// "l" and the last of it.
Response XferPiece(std::string_view document, std::string_view range)
{
    size_t at = 0;
    uint32_t offset = 0, length = 0;
    if (!ReadHex(range, at, offset) || at >= range.size() || range[at] != ',') return Error(kMalformed);
    ++at;
    if (!ReadHex(range, at, length) || !EndsAt(range, at)) return Error(kMalformed);
    if (offset >= document.size()) return Reply("l");
    const std::string_view piece = document.substr(offset, std::min<size_t>(length, GdbPacketHandler::kMaxReadBytes));
    const bool last = offset + piece.size() >= document.size();
    return Reply((last ? "l" : "m") + std::string(piece));
}

// What may follow an action of a "vCont" packet: nothing, the next action, or ":" and a thread id.
// The machine has one thread, so the id is -1 (every thread), 0 (any thread) or 1, read in hexadecimal
// as every other number is; an action for a thread that does not exist refuses the whole packet.
bool ThreadSuffixEndsAt(std::string_view text, size_t at)
{
    if (EndsAt(text, at, ";")) return true;
    if (text[at] != ':') return false;
    ++at;
    if (text.substr(at, 2) == "-1") return EndsAt(text, at + 2, ";");
    uint32_t thread = 0;
    return ReadHex(text, at, thread) && thread <= 1 && EndsAt(text, at, ";");
}

// Every action of a "vCont" packet from `at` (just after its first ";"): a letter, the two-digit
// signal of C and S, and a thread suffix. The range of an "r" action is read by the range step.
bool ActionsWellFormed(std::string_view text, size_t at)
{
    while (at < text.size()) {
        const char action = text[at++];
        if (action == 'C' || action == 'S') {
            uint32_t signal = 0;
            const size_t start = at;
            if (!ReadHex(text, at, signal) || at - start != 2) return false;
        } else if (action == 'r') {
            at = text.find_first_of(":;", at);
            if (at == std::string_view::npos) return true;
        }
        if (!ThreadSuffixEndsAt(text, at)) return false;
        at = text.find(';', at);
        if (at == std::string_view::npos) return true;
        ++at;
    }
    return false;
}

void AppendHex8(std::string& out, uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08x", value);
    out += text;
}

}  // namespace

// --- Encodings -------------------------------------------------------------------------------------

std::string GdbPacketHandler::ToHex(const uint8_t* data, uint64_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size_t(length) * 2);
    for (uint64_t i = 0; i < length; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
    return out;
}

bool GdbPacketHandler::FromHex(std::string_view text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = GdbPacketFramer::HexDigit(text[i]), low = GdbPacketFramer::HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return true;
}

bool GdbPacketHandler::DecodeBinary(std::string_view text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 >= text.size()) return false;
            bytes.push_back(uint8_t(text[++i] ^ 0x20));
        } else if (c == '*') {
            if (bytes.empty() || i + 1 >= text.size()) return false;
            const int count = int(uint8_t(text[++i])) - 29;
            if (count < 0) return false;
            bytes.insert(bytes.end(), size_t(count), bytes.back());
        } else {
            bytes.push_back(uint8_t(c));
        }
    }
    return true;
}

std::string GdbPacketHandler::RunLengthEncode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        size_t run = 1;
        while (i + run < text.size() && text[i + run] == c) ++run;
        out += c;
        size_t repeats = run - 1;
        while (repeats > 3) {
            size_t n = std::min<size_t>(repeats, 97);
            // The count characters 6 and 7 would be '#' and '$': encode five instead.
            if (n == 6 || n == 7) n = 5;
            out += '*';
            out += char(n + 29);
            repeats -= n;
        }
        out.append(repeats, c);
        i += run;
    }
    return out.size() < text.size() ? out : text;
}

std::string GdbPacketHandler::FormatGPacket(const GdbRegs& regs, bool cpu020)
{
    std::string out;
    out.reserve(360);
    for (uint32_t value : regs.values) AppendHex8(out, value);
    if (cpu020) {
        for (uint32_t value : regs.control) AppendHex8(out, value);
        return out;
    }
    out.append(216, 'x');
    return out;
}

namespace {

// The register block of the machine's processor, as its target description numbers it: the core's
// eighteen; on a 68030 or 68040 the FPU's eleven (18-28); then the control registers.
struct RegisterLayout {
    int model = 68000;
    bool described = false;  // a target description lists it (every processor but the 68000)
    bool fpu = false;
    size_t control = 0;
    size_t FirstControl() const { return fpu ? 29 : 18; }
    size_t Count() const { return FirstControl() + control; }
    // Characters of the 'g' text: the 68000's is the 360 of GDB's default m68k block.
    size_t Length() const { return described ? Count() * 8 + (fpu ? 8 * 16 : 0) : 360; }
};

RegisterLayout LayoutOf(const GdbTargetOps& ops)
{
    const int model = ops.cpuModel ? ops.cpuModel() : 68000;
    if (model == 68020) return {model, true, false, 7};
    if (model == 68030) return {model, true, true, 7};
    if (model == 68040) return {model, true, true, 6};
    return {};
}

// The control register at index `i` of a layout, as GdbRegs::control holds it (the 68040 has no CAAR).
size_t ControlSlot(const RegisterLayout& layout, size_t i)
{
    return layout.model == 68040 && i >= 2 ? i + 1 : i;
}

void AppendFpRegister(std::string& out, const std::array<uint8_t, 12>& bytes)
{
    out += GdbPacketHandler::ToHex(bytes.data(), bytes.size());
}

// The 'g' text of a described processor.
std::string FormatDescribedBlock(const GdbRegs& regs, const RegisterLayout& layout)
{
    std::string out;
    out.reserve(layout.Length());
    for (uint32_t value : regs.values) AppendHex8(out, value);
    if (layout.fpu) {
        for (const auto& fp : regs.fp) AppendFpRegister(out, fp);
        for (uint32_t value : regs.fpControl) AppendHex8(out, value);
    }
    for (size_t i = 0; i < layout.control; ++i) AppendHex8(out, regs.control[ControlSlot(layout, i)]);
    return out;
}

// The 68020's register set: GDB's m68k core feature (no FPU on the 68EC020) and the control registers
// in a feature of their own, numbered after the core's eighteen. No OS ABI of GDB's, as on the 68000.
constexpr std::string_view kTarget68020 = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>m68k:68020</architecture>
  <osabi>none</osabi>
  <feature name="org.gnu.gdb.m68k.core">
    <reg name="d0" bitsize="32" regnum="0"/>
    <reg name="d1" bitsize="32"/>
    <reg name="d2" bitsize="32"/>
    <reg name="d3" bitsize="32"/>
    <reg name="d4" bitsize="32"/>
    <reg name="d5" bitsize="32"/>
    <reg name="d6" bitsize="32"/>
    <reg name="d7" bitsize="32"/>
    <reg name="a0" bitsize="32" type="data_ptr"/>
    <reg name="a1" bitsize="32" type="data_ptr"/>
    <reg name="a2" bitsize="32" type="data_ptr"/>
    <reg name="a3" bitsize="32" type="data_ptr"/>
    <reg name="a4" bitsize="32" type="data_ptr"/>
    <reg name="a5" bitsize="32" type="data_ptr"/>
    <reg name="fp" bitsize="32" type="data_ptr"/>
    <reg name="sp" bitsize="32" type="data_ptr"/>
    <reg name="ps" bitsize="32"/>
    <reg name="pc" bitsize="32" type="code_ptr"/>
  </feature>
  <feature name="org.vislanto.m68k.control">
    <reg name="vbr" bitsize="32" type="data_ptr" regnum="18" group="system"/>
    <reg name="cacr" bitsize="32" group="system"/>
    <reg name="caar" bitsize="32" type="data_ptr" group="system"/>
    <reg name="msp" bitsize="32" type="data_ptr" group="system"/>
    <reg name="isp" bitsize="32" type="data_ptr" group="system"/>
    <reg name="sfc" bitsize="32" group="system"/>
    <reg name="dfc" bitsize="32" group="system"/>
  </feature>
</target>
)";

// A 68030's or 68040's register set: the core feature, GDB's floating-point feature (its name says
// ColdFire, but GDB reads any m68k FPU through it: 96-bit registers for the m68k flavour, the long
// double of m68k:68030 and m68k:68040), then the control registers numbered after FPIAR.
std::string FpuTargetDescription(const RegisterLayout& layout)
{
    const std::string_view full = kTarget68020;
    const size_t coreStart = full.find("  <feature name=\"org.gnu.gdb.m68k.core\">");
    const size_t coreEnd = full.find("  </feature>\n", coreStart) + std::string_view("  </feature>\n").size();
    std::string out =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n<target version=\"1.0\">\n";
    out += "  <architecture>m68k:" + std::to_string(layout.model) + "</architecture>\n";
    out += "  <osabi>none</osabi>\n";
    out += full.substr(coreStart, coreEnd - coreStart);
    out += "  <feature name=\"org.gnu.gdb.coldfire.fp\">\n";
    for (int i = 0; i < 8; ++i)
        out += "    <reg name=\"fp" + std::to_string(i) + "\" bitsize=\"96\" type=\"float\" group=\"float\"" +
               (i == 0 ? " regnum=\"18\"" : "") + "/>\n";
    out += "    <reg name=\"fpcontrol\" bitsize=\"32\" group=\"float\"/>\n"
           "    <reg name=\"fpstatus\" bitsize=\"32\" group=\"float\"/>\n"
           "    <reg name=\"fpiaddr\" bitsize=\"32\" type=\"code_ptr\" group=\"float\"/>\n"
           "  </feature>\n"
           "  <feature name=\"org.vislanto.m68k.control\">\n";
    static constexpr const char* kControl[kGdbControlRegisters] = {R"(name="vbr" bitsize="32" type="data_ptr")",
                                                                   R"(name="cacr" bitsize="32")",
                                                                   R"(name="caar" bitsize="32" type="data_ptr")",
                                                                   R"(name="msp" bitsize="32" type="data_ptr")",
                                                                   R"(name="isp" bitsize="32" type="data_ptr")",
                                                                   R"(name="sfc" bitsize="32")",
                                                                   R"(name="dfc" bitsize="32")"};
    for (size_t i = 0; i < layout.control; ++i)
        out += std::string("    <reg ") + kControl[ControlSlot(layout, i)] + (i == 0 ? " regnum=\"29\"" : "") +
               " group=\"system\"/>\n";
    out += "  </feature>\n</target>\n";
    return out;
}

// The 68000's description names no register, so that GDB keeps its own m68k set and the types it shows
// them with (the flags of SR among them). The machine runs no Linux: with its own default OS ABI GDB
// would look for Linux's signal trampoline in the code around every frame's PC, a read and a round
// trip after every stop. No architecture either, so that the one the user set stays.
constexpr std::string_view kTarget68000 = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <osabi>none</osabi>
</target>
)";

std::string TargetDescription(const RegisterLayout& layout)
{
    if (!layout.described) return std::string(kTarget68000);
    return layout.fpu ? FpuTargetDescription(layout) : std::string(kTarget68020);
}

std::string PlainStopReply(int reason, uint32_t address)
{
    char text[48];
    switch (reason) {
    case GdbPacketHandler::SoftwareBreakpoint: return "T05thread:1;swbreak:;";
    case GdbPacketHandler::WriteWatchpoint:
        std::snprintf(text, sizeof text, "T05thread:1;watch:%x;", address);
        return text;
    case GdbPacketHandler::ReadWatchpoint:
        std::snprintf(text, sizeof text, "T05thread:1;rwatch:%x;", address);
        return text;
    case GdbPacketHandler::AccessWatchpoint:
        std::snprintf(text, sizeof text, "T05thread:1;awatch:%x;", address);
        return text;
    case GdbPacketHandler::Interrupted: return "T02thread:1;";
    case GdbPacketHandler::HistoryStart: return "T05thread:1;replaylog:begin;";
    default: return kStopped;
    }
}

}  // namespace

std::string GdbPacketHandler::FormatStopReply(int reason, uint32_t address, const GdbRegs* regs)
{
    std::string reply = PlainStopReply(reason, address);
    if (regs == nullptr) return reply;
    // "T" and the signal, then "nn:value;" for each register, in the byte order of the "g" packet.
    std::string expedited;
    expedited.reserve(regs->values.size() * 12);
    for (size_t i = 0; i < regs->values.size(); ++i) {
        char number[4];
        std::snprintf(number, sizeof number, "%02zx:", i);
        expedited += number;
        AppendHex8(expedited, regs->values[i]);
        expedited += ';';
    }
    return reply.insert(3, expedited);
}

std::string GdbPacketHandler::FormatErrorMessage(std::string_view why)
{
    // Printable characters only, none of those that frame a packet or repeat a character in it ("*"):
    // GDB takes such a reply as text, without unescaping, so a "}" goes as it is.
    std::string reply = "E.";
    for (const char c : why) reply += c >= ' ' && c <= '~' && c != '$' && c != '#' && c != '*' ? c : ' ';
    return reply;
}

// --- Dispatch --------------------------------------------------------------------------------------

void GdbPacketHandler::Reset()
{
    m_noAckMode = false;
    m_watchpoints.clear();
    m_breakpoints.clear();
}

void GdbPacketHandler::RemoveClientPoints(const GdbTargetOps& ops)
{
    if (ops.removeWatchpoint)
        for (const auto& entry : m_watchpoints) ops.removeWatchpoint(entry.second);
    if (ops.removeBreakpoint)
        for (const uint32_t address : m_breakpoints) ops.removeBreakpoint(address);
    m_watchpoints.clear();
    m_breakpoints.clear();
}

GdbPacketHandler::Response GdbPacketHandler::Handle(std::string_view payload, const GdbTargetOps& ops)
{
    if (payload.empty()) return {};
    const std::string_view rest = payload.substr(1);
    switch (payload[0]) {
    case '?':
        if (ops.isPaused && !ops.isPaused() && ops.interrupt) ops.interrupt();
        return Reply(kStopped);
    case '!':
    case 'H': return Reply("OK");
    case 'c':
    case 'C': return Resume(ops);
    case 's':
    case 'S': return StepOne(ops);
    case 'g': {
        if (!ops.readRegisters) return Error(kFailed);
        GdbRegs regs;
        if (!ops.readRegisters(regs)) return Error(kFailed);
        const RegisterLayout layout = LayoutOf(ops);
        return Reply(layout.fpu ? FormatDescribedBlock(regs, layout) : FormatGPacket(regs, layout.described));
    }
    case 'G': return HandleWriteRegisters(rest, ops);
    case 'p': return HandleReadRegister(rest, ops);
    case 'P': return HandleWriteRegister(rest, ops);
    case 'm': return HandleReadMemory(rest, ops);
    case 'M': return HandleWriteMemory(rest, ops, false);
    case 'X': return HandleWriteMemory(rest, ops, true);
    case 'Z': return HandleBreakpoint(payload, ops, true);
    case 'z': return HandleBreakpoint(payload, ops, false);
    case 'q': return HandleQuery(payload, ops);
    case 'Q':
        if (payload == "QStartNoAckMode") {
            m_noAckMode = true;
            return Reply("OK");
        }
        return {};
    case 'v':
        if (payload.size() < 5) return {};
        if (payload.substr(0, 5) == "vKill") {
            Response response = Reply("OK");
            response.closeConnection = true;
            return response;
        }
        if (payload.substr(0, 5) == "vCont") return HandleVCont(payload, ops);
        return {};
    case 'b': {
        if (payload != "bs" && payload != "bc") return {};
        const auto& call = payload == "bs" ? ops.reverseStep : ops.reverseContinue;
        if (!call) return {};
        std::string error;
        if (!call(error)) {
            // GDB shows the error reply as a warning; its console also says why, as its own
            // recording prints the reasons it cannot go back.
            Response refused = Reply(FormatErrorMessage(error));
            refused.output = "No reverse move: " + error + "\n";
            return refused;
        }
        if (ops.reversePending && ops.reversePending()) {
            Response response;
            response.resumed = true;
            response.sendReply = false;
            return response;
        }
        return Reply(kStopped);
    }
    case 'D':
        // A detached program runs on, as GDB promises its user.
        if (ops.resume && ops.isPaused && ops.isPaused()) ops.resume();
        [[fallthrough]];
    case 'k': {
        Response response = Reply("OK");
        response.closeConnection = true;
        return response;
    }
    default: return {};
    }
}

// --- Run control -----------------------------------------------------------------------------------

GdbPacketHandler::Response GdbPacketHandler::Resume(const GdbTargetOps& ops)
{
    if (!ops.resume) return Error(kFailed);
    ops.resume();
    Response response;
    response.resumed = true;
    response.sendReply = false;
    return response;
}

GdbPacketHandler::Response GdbPacketHandler::StepOne(const GdbTargetOps& ops)
{
    if (!ops.stepInstruction) return Error(kFailed);
    ops.stepInstruction();
    return StepStopped(ops);
}

GdbPacketHandler::Response GdbPacketHandler::StepStopped(const GdbTargetOps& ops)
{
    int reason = Stopped;
    uint32_t address = 0;
    if (ops.stepWatchHit && !ops.stepWatchHit(reason, address)) reason = Stopped;
    // The registers go with the step's stop, as with a continue's and a reverse move's: GDB then need not
    // read them back with a packet of its own.
    GdbRegs regs;
    const bool read = ops.readRegisters && ops.readRegisters(regs);
    return Reply(FormatStopReply(reason, reason == Stopped ? 0 : address, read ? &regs : nullptr));
}

GdbPacketHandler::Response GdbPacketHandler::HandleVCont(std::string_view payload, const GdbTargetOps& ops)
{
    if (payload == "vCont?") return Reply("vCont;c;C;s;S;t;r");
    if (payload == "vCont;") return Error(kMalformed);
    if (payload.size() <= 6 || payload.substr(0, 6) != "vCont;") return {};
    if (std::string_view("cCsStr").find(payload[6]) == std::string_view::npos) return {};
    if (!ActionsWellFormed(payload, 6)) return Error(kMalformed);
    switch (payload[6]) {
    case 'c':
    case 'C': return Resume(ops);
    case 's':
    case 'S': return StepOne(ops);
    case 't':
        if (ops.interrupt) ops.interrupt();
        return Reply(kStopped);
    case 'r': break;
    default: return {};
    }
    std::string_view range = payload.substr(7);
    if (range.empty()) return Error(kMalformed);
    size_t at = range.find_first_not_of(' ');
    if (at == std::string_view::npos) return Error(kMalformed);
    uint32_t start = 0, end = 0;
    if (!ReadHex(range, at, start) || at >= range.size() || range[at] != ',') return Error(kMalformed);
    ++at;
    if (at >= range.size() || !ReadHex(range, at, end) || !EndsAt(range, at, ":;")) return Error(kMalformed);
    if (ops.stepRange && ops.stepRange(start, end)) return StepStopped(ops);
    return StepOne(ops);
}

// --- Breakpoints and watchpoints -------------------------------------------------------------------

GdbPacketHandler::Response GdbPacketHandler::HandleBreakpoint(std::string_view payload, const GdbTargetOps& ops,
                                                              bool insert)
{
    if (payload.size() < 4 || payload[2] != ',') return Error(kMalformed);
    size_t at = 3;
    uint32_t address = 0;
    if (!ReadHex(payload, at, address) || !EndsAt(payload, at, ",;")) return Error(kMalformed);
    uint32_t kind = 2;
    if (at < payload.size() && payload[at] == ',') {
        ++at;
        if (!ReadHex(payload, at, kind) || !EndsAt(payload, at, ";")) return Error(kMalformed);
    }
    switch (payload[1]) {
    case '0':
    case '1': {
        const auto& call = insert ? ops.insertBreakpoint : ops.removeBreakpoint;
        if (!call) return {};
        const bool done = call(address);
        const auto held = std::find(m_breakpoints.begin(), m_breakpoints.end(), address);
        if (insert && done && held == m_breakpoints.end()) m_breakpoints.push_back(address);
        if (!insert && held != m_breakpoints.end()) m_breakpoints.erase(held);
        return done ? Reply("OK") : Error(kRefused);
    }
    case '2':
    case '3':
    case '4': {
        if (!ops.insertWatchpoint || !ops.removeWatchpoint) return {};
        if (insert) {
            WatchpointSpec spec;
            spec.address = address;
            spec.length = kind == 0 ? 2 : kind;
            spec.read = payload[1] != '2';
            spec.write = payload[1] != '3';
            spec.exec = false;
            spec.source = "CPU";
            std::string error;
            const int slot = ops.insertWatchpoint(spec, error);
            if (slot < 0) return Error(kRefused);
            m_watchpoints.emplace_back(address, slot);
            return Reply("OK");
        }
        const auto found = std::find_if(m_watchpoints.begin(), m_watchpoints.end(),
                                        [address](const auto& entry) { return entry.first == address; });
        if (found == m_watchpoints.end()) return Reply("OK");
        const int slot = found->second;
        m_watchpoints.erase(found);
        return ops.removeWatchpoint(slot) ? Reply("OK") : Error(kRefused);
    }
    default: return {};
    }
}

// --- Registers and memory --------------------------------------------------------------------------

GdbPacketHandler::Response GdbPacketHandler::HandleReadRegister(std::string_view args, const GdbTargetOps& ops)
{
    size_t at = 0;
    uint32_t number = 0;
    if (!ReadHex(args, at, number) || !EndsAt(args, at)) return Error(kMalformed);
    if (const RegisterLayout layout = LayoutOf(ops); layout.described) {
        if (number >= layout.Count()) return Error(kMalformed);
        GdbRegs regs;
        if (!ops.readRegisters || !ops.readRegisters(regs)) return Error(kFailed);
        std::string out;
        if (number < 18) {
            AppendHex8(out, regs.values[number]);
        } else if (number >= layout.FirstControl()) {
            AppendHex8(out, regs.control[ControlSlot(layout, number - layout.FirstControl())]);
        } else if (number < 26) {
            AppendFpRegister(out, regs.fp[number - 18]);
        } else {
            AppendHex8(out, regs.fpControl[number - 26]);
        }
        return Reply(out);
    }
    if (number > 28) return Error(kMalformed);
    if (number >= 26) return Reply(std::string(8, 'x'));
    if (number >= 18) return Reply(std::string(24, 'x'));
    if (!ops.readRegisters) return Error(kFailed);
    GdbRegs regs;
    if (!ops.readRegisters(regs)) return Error(kFailed);
    std::string out;
    AppendHex8(out, regs.values[number]);
    return Reply(out);
}

GdbPacketHandler::Response GdbPacketHandler::HandleWriteRegister(std::string_view args, const GdbTargetOps& ops)
{
    size_t at = 0;
    uint32_t number = 0;
    if (!ReadHex(args, at, number) || at >= args.size() || args[at] != '=') return Error(kMalformed);
    std::vector<uint8_t> bytes;
    if (!FromHex(args.substr(at + 1), bytes)) return Error(kMalformed);
    const RegisterLayout layout = LayoutOf(ops);
    // The FPU's registers are 18-28 on a 68030 or 68040: fp0-fp7 of 12 bytes, then three longs.
    const bool fpRegister = layout.fpu && number >= 18 && number < layout.FirstControl();
    if (bytes.size() != (fpRegister && number < 26 ? 12u : 4u)) return Error(kMalformed);
    const uint32_t last = layout.described ? uint32_t(layout.Count() - 1) : 17;
    if (number > last) return Error(kFailed);
    if (fpRegister) {
        std::array<uint8_t, 12> value{};
        std::copy(bytes.begin(), bytes.end(), value.begin());
        return ops.writeFpuRegister && ops.writeFpuRegister(int(number - 18), value) ? Reply("OK") : Error(kFailed);
    }
    if (!ops.writeRegister) return Error(kFailed);
    const uint32_t value = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    const uint32_t target = number < 18 ? number : uint32_t(18 + ControlSlot(layout, number - layout.FirstControl()));
    return ops.writeRegister(int(target), value) ? Reply("OK") : Error(kFailed);
}

GdbPacketHandler::Response GdbPacketHandler::HandleWriteRegisters(std::string_view args, const GdbTargetOps& ops)
{
    // The block is the 'g' text's layout and length: the core's eighteen, then the FPU's part on a 68000
    // (never written) or the control registers on a 68020; on a 68030 or 68040 the FPU's registers
    // (read only: they must stand as they are) and then the control registers. A register of eight "x"
    // is left as it is.
    const RegisterLayout layout = LayoutOf(ops);
    if (args.size() != layout.Length()) return Error(kMalformed);
    // Where the 32-bit registers stand in the text, by the numbers writeRegister takes.
    std::vector<std::pair<size_t, size_t>> places;
    for (size_t number = 0; number < 18; ++number) places.emplace_back(number, number * 8);
    const size_t controlAt = layout.fpu ? 144 + 216 : 144;
    for (size_t i = 0; i < (layout.described ? layout.control : 0); ++i)
        places.emplace_back(18 + ControlSlot(layout, i), controlAt + i * 8);
    std::array<std::optional<uint32_t>, 18 + kGdbControlRegisters> values;
    for (const auto& [number, at] : places) {
        const std::string_view digits = args.substr(at, 8);
        if (digits == "xxxxxxxx") continue;
        uint32_t value = 0;
        for (char c : digits) {
            const int digit = GdbPacketFramer::HexDigit(c);
            if (digit < 0) return Error(kMalformed);
            value = value << 4 | uint32_t(digit);
        }
        values[number] = value;
    }
    // The FPU's registers of a 68030 or 68040 (fp0-fp7, FPCR, FPSR, FPIAR), each given whole or all "x".
    const std::string_view rest = layout.fpu ? args.substr(144, 216) : args.substr(places.size() * 8);
    std::vector<std::pair<int, std::array<uint8_t, 12>>> fpGiven;
    if (layout.fpu) {
        for (int number = 0; number < 11; ++number) {
            const size_t width = number < 8 ? 24 : 8;
            const size_t at = number < 8 ? size_t(number) * 24 : 192 + size_t(number - 8) * 8;
            const std::string_view digits = rest.substr(at, width);
            if (digits == std::string(width, 'x')) continue;
            std::vector<uint8_t> bytes;
            if (digits.find('x') != std::string_view::npos || !FromHex(digits, bytes)) return Error(kMalformed);
            std::array<uint8_t, 12> value{};
            std::copy(bytes.begin(), bytes.end(), value.begin());
            fpGiven.emplace_back(number, value);
        }
    } else {
        for (char c : rest)
            if (c != 'x' && GdbPacketFramer::HexDigit(c) < 0) return Error(kMalformed);
    }
    if (!ops.writeRegister || !ops.readRegisters) return Error(kFailed);
    // The registers as they are, to put back when one write is refused: the block is written whole or
    // not at all.
    GdbRegs before;
    if (!ops.readRegisters(before)) return Error(kFailed);
    const auto fpBytes = [](const GdbRegs& regs, int number) {
        std::array<uint8_t, 12> bytes{};
        if (number < 8) return regs.fp[size_t(number)];
        for (size_t b = 0; b < 4; ++b) bytes[b] = uint8_t(regs.fpControl[size_t(number - 8)] >> (24 - 8 * b));
        return bytes;
    };
    // Only those the block changes are written.
    std::vector<std::pair<int, std::array<uint8_t, 12>>> fpWrites;
    for (const auto& [number, value] : fpGiven)
        if (value != fpBytes(before, number)) fpWrites.emplace_back(number, value);
    if (!fpWrites.empty() && !ops.writeFpuRegister) return Error(kFailed);
    const size_t count = layout.described ? 18 + kGdbControlRegisters : 18;
    const auto old = [&before](size_t number) {
        return number < 18 ? before.values[number] : before.control[number - 18];
    };
    // SR first, so that A7 is the stack pointer of the mode the block sets; then the control registers,
    // so that A7 is written after the stack register it stands for in that mode (MSP or ISP); the PC last.
    std::vector<size_t> order{16};
    for (size_t number = 18; number < count; ++number) order.push_back(number);
    for (size_t number = 0; number < 16; ++number) order.push_back(number);
    order.push_back(17);
    const auto undo = [&](size_t written, size_t fpWritten) {
        for (size_t i = 0; i < written; ++i)
            if (values[order[i]]) ops.writeRegister(int(order[i]), old(order[i]));
        for (size_t i = 0; i < fpWritten; ++i)
            ops.writeFpuRegister(fpWrites[i].first, fpBytes(before, fpWrites[i].first));
    };
    for (size_t i = 0; i < order.size(); ++i) {
        const size_t number = order[i];
        if (!values[number] || ops.writeRegister(int(number), *values[number])) continue;
        undo(i, 0);
        return Error(kFailed);
    }
    for (size_t i = 0; i < fpWrites.size(); ++i) {
        if (ops.writeFpuRegister(fpWrites[i].first, fpWrites[i].second)) continue;
        undo(order.size(), i);
        return Error(kFailed);
    }
    return Reply("OK");
}

GdbPacketHandler::Response GdbPacketHandler::HandleReadMemory(std::string_view args, const GdbTargetOps& ops)
{
    size_t at = 0;
    uint32_t address = 0, length = 0;
    if (!ReadHex(args, at, address) || at >= args.size() || args[at] != ',') return Error(kMalformed);
    ++at;
    if (!ReadHex(args, at, length) || !EndsAt(args, at)) return Error(kMalformed);
    if (length == 0) return {};
    if (!ops.readMemory) return Error(kFailed);
    const uint32_t count = std::min(length, kMaxReadBytes);
    std::vector<uint8_t> buffer(count, 0);
    std::vector<bool> readable;
    ops.readMemory(address, buffer.data(), count, &readable);
    for (size_t i = 0; i < readable.size() && i < count; ++i)
        if (!readable[i]) return Error(kFailed);
    return Reply(RunLengthEncode(ToHex(buffer.data(), count)));
}

GdbPacketHandler::Response GdbPacketHandler::HandleWriteMemory(std::string_view args, const GdbTargetOps& ops,
                                                               bool binary)
{
    size_t at = 0;
    uint32_t address = 0, length = 0;
    if (!ReadHex(args, at, address) || at >= args.size() || args[at] != ',') return Error(kMalformed);
    ++at;
    if (!ReadHex(args, at, length) || at >= args.size() || args[at] != ':') return Error(kMalformed);
    std::vector<uint8_t> data;
    const std::string_view encoded = args.substr(at + 1);
    if (!(binary ? DecodeBinary(encoded, data) : FromHex(encoded, data))) return Error(kMalformed);
    if (length == 0) return data.empty() ? Reply("OK") : Error(kMalformed);
    if (data.size() != length) return Error(kMalformed);
    if (!ops.writeMemory) return Error(kFailed);
    std::string error;
    return ops.writeMemory(address, data.data(), length, error) ? Reply("OK") : Error(kFailed);
}

// --- Queries ---------------------------------------------------------------------------------------

GdbPacketHandler::Response GdbPacketHandler::HandleQuery(std::string_view payload, const GdbTargetOps& ops)
{
    if (payload == "qC") return Reply("QC1");
    if (payload == "qAttached") return Reply("1");
    if (payload.substr(0, 10) == "qSupported") {
        std::string features =
            "PacketSize=4000;QStartNoAckMode+;swbreak+;vContSupported+;qXfer:threads:read+;qXfer:features:read+";
        if (ops.reverseSupported && ops.reverseSupported()) features += ";ReverseStep+;ReverseContinue+";
        return Reply(features);
    }
    // "qXfer:features:read:target.xml:offset,length": the processor's target description, in pieces.
    if (constexpr std::string_view kXfer = "qXfer:features:read:"; payload.substr(0, kXfer.size()) == kXfer) {
        const RegisterLayout layout = LayoutOf(ops);
        const std::string_view rest = payload.substr(kXfer.size());
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return Error(kMalformed);
        if (rest.substr(0, colon) != "target.xml") return Error(kFailed);
        return XferPiece(TargetDescription(layout), rest.substr(colon + 1));
    }
    // "qXfer:threads:read::offset,length": the thread list GDB takes at every stop, in one packet where
    // qfThreadInfo and qsThreadInfo are two.
    if (constexpr std::string_view kThreads = "qXfer:threads:read::"; payload.substr(0, kThreads.size()) == kThreads)
        return XferPiece(kThreadList, payload.substr(kThreads.size()));
    if (payload == "qfThreadInfo") return Reply("m1");
    if (payload == "qsThreadInfo") return Reply("l");
    if (payload.size() >= 7 && payload.substr(0, 7) == "qSymbol") return Reply("OK");
    if (payload.size() >= 6 && payload.substr(0, 6) == "qRcmd," && ops.monitorCommand) {
        std::vector<uint8_t> bytes;
        if (!FromHex(payload.substr(6), bytes)) return Error(kMalformed);
        const std::string output = ops.monitorCommand(std::string(bytes.begin(), bytes.end()));
        if (output.empty()) return Reply("OK");
        return Reply(ToHex(reinterpret_cast<const uint8_t*>(output.data()), output.size()));
    }
    return {};
}

}  // namespace vsl::core
