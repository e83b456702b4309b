/*
 * Judges a debug stop by giving the rules a view of the halted machine and turning their verdict
 * into a console line. The CPU state is read first, then memory access is set up, and OnBreak
 * pulls registers and text through both as it needs them.
 */
#include "core/debug/DosBreakStop.h"

#include "core/debug/CpuTraceHistory.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "emulator/AmigaEmulator.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

DosBreakStop DecideDosBreak(DosBreakpoints& rules, const AmigaEmulator& emulator)
{
    DosBreakStop stop;
    AmigaEmulator::CpuState cpu;
    if (rules.Rules().empty() || !emulator.GetCpuState(cpu)) return stop;
    // A one-shot rule leaves the list when its call counts: the banner names it from this copy.
    const std::vector<DosBreakRule> before = rules.Rules();
    ArMemoryAccess memory;
    BuildEmulatorMemoryAccess(memory, &emulator);
    stop.result = rules.OnBreak(
        cpu.pc,
        [&cpu](const std::string& name, uint32_t& value) {
            // The CPU state is copied into a trace record so that CpuTraceHistory can resolve the
            // register name.
            CpuTraceRecord record;
            record.pc = cpu.pc;
            record.sr = cpu.sr;
            record.d = cpu.d;
            record.a = cpu.a;
            return CpuTraceHistory::ReadRegister(record, name, value);
        },
        exec::ReadersOver(memory));
    stop.matched = stop.result.matched;
    stop.swallow = stop.result.matched && stop.result.filteredOut;
    if (!stop.matched || stop.swallow) return stop;
    // Looked up by id in the copy, since OnBreak may have erased the rule and shifted the others.
    const auto rule =
        std::find_if(before.begin(), before.end(), [&](const DosBreakRule& r) { return r.id == stop.result.ruleId; });
    const std::string library = rule == before.end() ? "?" : rule->library;
    const std::string function = rule == before.end() ? "?" : rule->function;
    // The value is empty when no argument was decoded or its text was empty; both give the short
    // form.
    stop.banner = stop.result.value.empty()
                      ? fmt::format("*** {}/{}() ***", library, function)
                      : fmt::format("*** {}/{}(\"{}\") ***", library, function, stop.result.value);
    return stop;
}

}  // namespace vsl::core
