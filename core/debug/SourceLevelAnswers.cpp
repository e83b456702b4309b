/*
 * Answers questions about symbols and source lines as JSON. AttachSymbols loads an ELF's debug
 * information and reports where its sections were placed; ResolveSourceLine and LineCoverage work
 * on debug information the caller passes in, together with the program's section map. Failures
 * come back as an object with an "error" key, and keys that depend on a placement or a lookup are
 * left out when there is no value.
 */
#include "core/debug/SourceLevelAnswers.h"

#include "core/debug/LineCoverage.h"

#include "emulator/AmigaEmulator.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

// Eight digits padded with zeros, so 0x1F40 gives 00001F40; Dollar puts a $ in front.
std::string Plain(uint32_t value)
{
    return fmt::format("{:08X}", value);
}

std::string Dollar(uint32_t value)
{
    return fmt::format("${:08X}", value);
}

}  // namespace

Json SourceLevelAnswers::AttachSymbols(CompiledProgram& program, const std::string& elfPath,
                                       const std::map<std::string, uint32_t>& addresses)
{
    std::vector<MemorySpan> spans;
    // Without a running emulator the list of spans stays empty, and placement has only the given
    // addresses to go by.
    if (const AmigaEmulator* emulator = program.Emulator(); emulator != nullptr && emulator->IsRunning()) {
        for (const AmigaEmulator::MemoryRegion& region : emulator->GetMemoryRegions()) {
            // RAM only: a copy of the code in ROM is never the program.
            if (region.host == nullptr || !region.writable) continue;
            spans.push_back({region.base, region.host, region.size});
        }
    }
    std::vector<CompiledProgram::AttachedSection> sections;
    std::string error;
    if (!program.AttachSymbols(elfPath, addresses, spans, sections, error)) return Json{{"error", error}};
    Json list = Json::array();
    int placed = 0;
    for (const CompiledProgram::AttachedSection& section : sections) {
        Json entry{{"name", section.name},
                   {"linkAddr", Dollar(section.linkAddress)},
                   {"size", section.size},
                   {"how", section.how}};
        if (section.placed) {
            entry["runtimeBase"] = Dollar(section.runtimeAddress);
            ++placed;
        }
        list.push_back(std::move(entry));
    }
    // Asked after attaching, so the counts and flags below describe the information now in force.
    const ActiveDebugInfo info = program.Resolve({});
    // "ok" needs at least one placed section. Symbols that loaded but were not placed give false
    // with a hint, not an error.
    Json answer{{"ok", placed > 0},
                {"elf", elfPath},
                {"functions", info.symbols != nullptr ? info.symbols->symbols().size() : 0},
                {"lineTable", info.lines != nullptr},
                {"callFrames", info.frames != nullptr},
                {"placed", placed},
                {"sections", std::move(list)}};
    if (placed == 0)
        answer["hint"] =
            "no section was placed: pass text (and data/bss) addresses, or run the program first so its bytes are "
            "in memory";
    return answer;
}

Json SourceLevelAnswers::ResolveSourceLine(CompiledProgram& program, const ActiveDebugInfo& info,
                                           const std::string& path, uint32_t line, bool stmtOnly)
{
    if (info.lines == nullptr || info.lines->rows().empty()) return Json{{"error", "no debug line table is loaded"}};
    // A reference to the program's own map, so the checks of relocated further down see the result
    // of the attempt below.
    const ElfHunkMap& map = program.HunkMap();
    if (!map.relocated || program.WaitingForLoad()) {
        std::string ignored;
        // The error text is dropped on purpose: without a placement the answer still holds
        // link-time addresses, and "relocated" tells the reader so.
        program.RelocateHunkMap(ignored);
    }
    const LineLookup lookup = info.lines->ResolveLineToAddresses(path, line, stmtOnly, kLineWindow);
    Json sites = Json::array();
    for (const LineSite& site : lookup.sites) {
        Json entry{{"lo", Plain(site.lo)}, {"hi", Plain(site.hi)}, {"line", site.line}, {"isStmt", site.isStmt}};
        if (map.relocated) {
            if (const std::optional<uint32_t> lo = map.ToRuntime(site.lo)) entry["runtimeLo"] = Plain(*lo);
            // The end is exclusive and may lie just outside the section, so the last byte is
            // translated and 1 added: for 0x100 to 0x108 that is 0x107. An empty range is left
            // out, as it has no last byte.
            if (site.hi > site.lo)
                if (const std::optional<uint32_t> last = map.ToRuntime(site.hi - 1))
                    entry["runtimeHi"] = Plain(*last + 1);
        }
        if (info.symbols != nullptr)
            if (const FunctionSymbol* function = info.symbols->ResolvePc(site.lo)) entry["function"] = function->name;
        if (info.inlines != nullptr) {
            const std::vector<std::string> stack = info.inlines->ResolveInlineStack(site.lo);
            // A stack with a single name is left out, so the key appears only with two or more
            // levels.
            if (stack.size() >= 2) entry["inlineStack"] = stack;
        }
        sites.push_back(std::move(entry));
    }
    Json answer{{"status", LineLookupStatusName(lookup.status)},
                {"requestedLine", lookup.requestedLine},
                {"resolvedLine", lookup.resolvedLine},
                {"sites", std::move(sites)},
                {"relocated", map.relocated}};
    // Nearby lines are offered only when the requested line had no match of its own; readers must
    // treat the key as optional.
    const bool nearby = lookup.status == LineLookup::Status::Moved || lookup.status == LineLookup::Status::None;
    if (nearby && !lookup.nearbyLines.empty()) answer["nearbyLines"] = lookup.nearbyLines;
    return answer;
}

Json SourceLevelAnswers::LineCoverage(const CompiledProgram& program, const ActiveDebugInfo& info,
                                      const CpuTraceHistory* history, const std::string& path, uint32_t line,
                                      uint64_t frame)
{
    // Before "::" name lookup passes over functions, so LineCoverage here is the one from
    // LineCoverage.h and not this method. The inputs only borrow their pointers. Unlike
    // ResolveSourceLine, this takes the section map as it stands and does not try to relocate it.
    LineCoverage::Inputs inputs;
    inputs.lines = info.lines;
    inputs.inlines = info.inlines;
    inputs.hunkMap = &program.HunkMap();
    inputs.history = history;
    return LineCoverage::ToJson(LineCoverage::Query(inputs, path, line, frame));
}

}  // namespace vsl::core
