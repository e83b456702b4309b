#include "core/debug/LineCoverage.h"

#include <fmt/format.h>

namespace vsl::core {

LineCoverage::Result LineCoverage::Query(const Inputs& inputs, const std::string& path, uint32_t line, uint64_t frame)
{
    Result result;
    result.requestedLine = result.resolvedLine = line;
    if (inputs.lines == nullptr || inputs.lines->rows().empty()) {
        result.hint = "no debug line table is loaded; build with -g and launch through Vislanto's VS Code target";
        return result;
    }
    const LineLookup lookup = inputs.lines->ResolveLineToAddresses(path, line, false, 25);
    result.status = lookup.status;
    result.resolvedLine = lookup.resolvedLine;
    if (lookup.sites.empty()) {
        result.available = true;
        return result;
    }
    result.relocated = inputs.hunkMap != nullptr && inputs.hunkMap->relocated;
    for (size_t i = 0; i < lookup.sites.size(); ++i) {
        const LineSite& stretch = lookup.sites[i];
        // Two rows of one stretch (a view or discriminator row at the same address) would count
        // its instructions twice.
        if (i > 0 && lookup.sites[i - 1].lo == stretch.lo && lookup.sites[i - 1].hi == stretch.hi) continue;
        Site site;
        site.lo = stretch.lo;
        site.hi = stretch.hi;
        site.isStmt = stretch.isStmt;
        if (result.relocated) {
            site.runtimeLo = inputs.hunkMap->ToRuntime(stretch.lo).value_or(0);
            const std::optional<uint32_t> last =
                stretch.hi > stretch.lo ? inputs.hunkMap->ToRuntime(stretch.hi - 1) : std::nullopt;
            site.runtimeHi = last ? *last + 1 : 0;
        }
        if (inputs.inlines != nullptr) {
            site.inlineStack = inputs.inlines->ResolveInlineStack(stretch.lo);
            if (site.inlineStack.size() < 2) site.inlineStack.clear();
        }
        result.sites.push_back(std::move(site));
    }
    result.available = true;
    if (inputs.history == nullptr) {
        result.hint = "addresses only: no CPU trace history, so hit counts are unavailable";
        return result;
    }
    if (!result.relocated) {
        result.hint = "addresses only: the program is not relocated, so trace PCs cannot be matched to these link-time "
                      "ranges";
        return result;
    }
    bool anyQuery = false;
    for (Site& site : result.sites) {
        if (site.runtimeLo == 0 || site.runtimeHi == 0 || site.runtimeHi <= site.runtimeLo) continue;
        CpuTraceQuery query;
        query.hasPcRange = true;
        query.pcLo = site.runtimeLo;
        query.pcHi = site.runtimeHi;
        query.hasFrame = frame != 0;
        query.frame = frame;
        query.limit = 0;
        const CpuTraceSnapshot snapshot = inputs.history->Query(query);
        if (!snapshot.available) {
            result.hint =
                snapshot.note.empty() ? "CPU trace history is unavailable; enable it to get hit counts" : snapshot.note;
            continue;
        }
        anyQuery = true;
        site.hits = snapshot.totalMatches;
        result.totalHits += site.hits;
        if (site.hits > 0) ++result.executedSites;
        if (snapshot.matches.empty()) continue;
        const CpuTraceRecord& first = snapshot.matches.front().record;
        site.hasFirstHit = true;
        site.firstSeq = first.seq;
        site.firstFrame = first.frame;
        site.firstLRef = first.lRef;
        site.sr = first.sr;
        site.d = first.d;
        site.a = first.a;
        site.lastSeq = snapshot.matches.back().record.seq;
    }
    if (anyQuery && result.totalHits == 0 && result.hint.empty())
        result.hint = "no hits in the recorded window; the trace may not reach back to when this line last ran";
    return result;
}

nlohmann::json LineCoverage::ToJson(const Result& result)
{
    nlohmann::json sites = nlohmann::json::array();
    for (const Site& site : result.sites) {
        nlohmann::json entry{{"lo", fmt::format("{:08X}", site.lo)},
                             {"hi", fmt::format("{:08X}", site.hi)},
                             {"isStmt", site.isStmt},
                             {"hits", site.hits}};
        if (site.runtimeLo != 0) entry["runtimeLo"] = fmt::format("{:08X}", site.runtimeLo);
        if (site.runtimeHi != 0) entry["runtimeHi"] = fmt::format("{:08X}", site.runtimeHi);
        if (!site.inlineStack.empty()) entry["inlineStack"] = site.inlineStack;
        if (site.hasFirstHit) {
            entry["firstSeq"] = site.firstSeq;
            entry["lastSeq"] = site.lastSeq;
            entry["firstFrame"] = site.firstFrame;
            entry["firstLRef"] = site.firstLRef;
            nlohmann::json registers;
            for (size_t i = 0; i < 8; ++i) {
                registers["d" + std::to_string(i)] = fmt::format("{:08X}", site.d[i]);
                registers["a" + std::to_string(i)] = fmt::format("{:08X}", site.a[i]);
            }
            registers["sr"] = fmt::format("{:04X}", site.sr);
            entry["registersAtFirstHit"] = std::move(registers);
        }
        sites.push_back(std::move(entry));
    }
    nlohmann::json out{{"available", result.available},
                       {"status", LineLookupStatusName(result.status)},
                       {"requestedLine", result.requestedLine},
                       {"resolvedLine", result.resolvedLine},
                       {"relocated", result.relocated},
                       {"totalHits", result.totalHits},
                       {"executedSites", result.executedSites},
                       {"siteCount", result.sites.size()},
                       {"sites", std::move(sites)}};
    if (!result.hint.empty()) out["hint"] = result.hint;
    return out;
}

std::string LineCoverage::Describe(const nlohmann::json& coverage, const std::string& path)
{
    if (coverage.contains("error")) return coverage.value("error", std::string()) + "\n";
    std::string text;
    const std::string hint = coverage.value("hint", std::string());
    if (!coverage.value("available", false)) return (hint.empty() ? "line coverage is unavailable" : hint) + "\n";
    const uint32_t resolved = coverage.value("resolvedLine", 0u);
    const uint32_t requested = coverage.value("requestedLine", 0u);
    const std::string status = coverage.value("status", std::string("none"));
    if (status != "exact" && status != "moved") return fmt::format("{}:{}: no code ({})\n", path, requested, status);
    if (resolved != requested)
        text += fmt::format("{}:{} generated no code; nearest is {}\n", path, requested, resolved);
    text += fmt::format("{}:{} ran {} times ({} of {} sites executed)\n", path, resolved,
                        coverage.value("totalHits", uint64_t(0)), coverage.value("executedSites", uint64_t(0)),
                        coverage.value("siteCount", uint64_t(0)));
    for (const nlohmann::json& site : coverage.value("sites", nlohmann::json::array())) {
        text += fmt::format("  {}-{}", site.value("lo", std::string()), site.value("hi", std::string()));
        if (site.contains("runtimeLo"))
            text += fmt::format(" at ${}-${}", site.value("runtimeLo", std::string()),
                                site.value("runtimeHi", std::string()));
        text += fmt::format(": {} hits", site.value("hits", uint64_t(0)));
        if (site.contains("inlineStack")) {
            std::string stack;
            for (const nlohmann::json& name : site["inlineStack"])
                stack += (stack.empty() ? "" : " > ") + name.get<std::string>();
            text += " (inlined: " + stack + ")";
        }
        text += "\n";
    }
    if (!hint.empty()) text += hint + "\n";
    return text;
}

}  // namespace vsl::core
