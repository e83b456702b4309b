// STACK (longwords from A7 with the region each points into), CALL (the call chain guessed from
// return addresses on the stack, without debug information) and TRACE (the CPU instruction trace the
// profiler reads).

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

// The count typed first, when it is a number from 1 to `most`; otherwise the default.
uint32_t CountOr(const std::vector<std::string>& words, uint32_t most, uint32_t fallback)
{
    if (words.empty()) return fallback;
    const std::optional<uint32_t> count = ArCommandInterpreter::ParseNumber(words[0]);
    // A count outside the limits is not clamped but replaced by the default: 300 against a most of
    // 256 gives 16 for CmdStack.
    return count && *count >= 1 && *count <= most ? *count : fallback;
}

}  // namespace

void ArCommandInterpreter::CmdStack(const std::string& args)
{
    if (!RequireRunning()) return;
    ArCpuState cpu;
    if (!m_host.GetCpuState || !m_host.GetCpuState(cpu)) {
        Error("Error: cannot read CPU state");
        return;
    }
    const uint32_t count = CountOr(Tokenize(args), 256, 16);
    const uint32_t sp = cpu.a[7];
    Emit(fmt::format("Stack at A7=${:08X}", sp), ArColor::Heading);
    EmitTableHead("Offset  Address    Value      Points to");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t address = sp + 4 * i;
        bool readable = false;
        const uint32_t value = m_memory->ReadLong(address, &readable);
        // The listing ends at the first longword that cannot be read, so fewer rows than asked for
        // may appear.
        if (!readable) break;
        const ArMemoryAccess::Region* region = m_memory->FindRegion(value);
        ArLine line;
        line.text = fmt::format("A7+{:03X}  ${:08X}  ${:08X}  {}", 4 * i, address, value,
                                region != nullptr ? region->name : std::string());
        // The spans are fixed columns: "A7+000" and two spaces take 8 characters, the address 9,
        // and two more spaces put the value at 19. With at most 256 rows the largest offset is
        // 3FC, so three digits are enough and the columns hold.
        line.spans.push_back({8, 9, ArColor::Address, 0});
        line.spans.push_back({19, 9, ArColor::Data, 0});
        Emit(line);
    }
}

// Takes each longword above A7 as a possible return address and accepts it when a BSR or JSR ends
// right before it. Old values left on the stack can pass the same test, which is why the heading
// calls the chain heuristic.
void ArCommandInterpreter::CmdCall(const std::string& args)
{
    if (!RequireRunning()) return;
    if (!m_host.DisassembleOne) {
        Error("Error: disassembler unavailable");
        return;
    }
    ArCpuState cpu;
    if (!m_host.GetCpuState || !m_host.GetCpuState(cpu)) {
        Error("Error: cannot read CPU state");
        return;
    }
    // This counts stack slots examined, not calls found; the calls have their own limit of 32.
    const uint32_t count = CountOr(Tokenize(args), 4096, 1024);
    Emit(fmt::format("Call chain (heuristic) from A7=${:08X}", cpu.a[7]), ArColor::Heading);
    EmitTableHead("Frame  Return     Call site  Instruction");
    constexpr int kMaxFrames = 32;
    int frames = 0;
    for (uint32_t slot = 0; slot < count && frames < kMaxFrames; ++slot) {
        const uint32_t value = m_memory->ReadLong(cpu.a[7] + 4 * slot, nullptr);
        // Code lies on even addresses, so an odd value cannot be a return address. Dropping these
        // and unmapped values early saves up to four decodes a slot.
        if ((value & 1) != 0 || m_memory->FindRegion(value) == nullptr) continue;
        // The nearest call that ends exactly at the value is the one that pushed it.
        for (const uint32_t back : {2u, 4u, 6u, 8u}) {
            // For the value $C01006 the sites tried are $C01004, $C01002, $C01000 and $C00FFE; a
            // six-byte JSR at $C01000 is found at the third.
            const uint32_t site = value - back;
            Disassembler::Line line;
            if (!m_host.DisassembleOne(site, line) || line.next != value) continue;
            const std::string text = ar::Trim(line.text);
            const std::string upper = ar::ToUpper(text);
            // rfind with position 0 tests the start of the text alone, so forms with a size suffix
            // such as BSR.S pass as well.
            if (upper.size() <= 2 || (upper.rfind("BSR", 0) != 0 && upper.rfind("JSR", 0) != 0)) continue;
            ArLine row;
            row.text = fmt::format("#{:<2}    ${:08X}  ${:08X}  {}", frames, value, site, text);
            row.spans.push_back({7, 9, ArColor::Address, 0});
            row.spans.push_back({18, 9, ArColor::Address, 0});
            Emit(row);
            ++frames;
            // One row per slot: once a call fits, longer distances are not tried for the same
            // value.
            break;
        }
    }
    if (frames == 0) Info("No probable return addresses found.");
}

// Does not ask for a running machine, so the trace can be switched beforehand. Without a word it
// just reports the present state, and an unknown word leaves the setting as it is.
void ArCommandInterpreter::CmdTrace(const std::string& args)
{
    if (!m_host.setCpuTraceEnabled || !m_host.isCpuTraceEnabled) {
        Error("Error: CPU trace unavailable");
        return;
    }
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        Info(fmt::format("CPU trace is {}", m_host.isCpuTraceEnabled() ? "ON" : "OFF"));
        Info("Usage: TRACE ON | OFF  (records every instruction; feeds PROFILE / CALLSTACK)");
        return;
    }
    const std::string word = ar::ToUpper(words[0]);
    if (word == "ON" || word == "1" || word == "ENABLE") {
        m_host.setCpuTraceEnabled(true);
        Info("CPU trace enabled - run a frame, then PROFILE / CALLSTACK.");
    } else if (word == "OFF" || word == "0" || word == "DISABLE") {
        m_host.setCpuTraceEnabled(false);
        Info("CPU trace disabled.");
    } else {
        Error("Error: TRACE ON | OFF");
    }
}

}  // namespace vsl::core
