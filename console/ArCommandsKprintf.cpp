// Text traps on the machine's debug output: BKS adds a rule, BK lists them (or adds one), BKD removes
// one by its row or its text, BKDA removes all. The rules live in the emulator's store, which stops
// the machine on the first enabled rule a completed line matches. KPRINTF shows the newest lines
// whole, as the log may have summarised them.

#include "app/services/WholeNumber.h"
#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "emulator/KprintfStream.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace vsl::core {

namespace {

constexpr const char* kUnavailable = "Error: KPrintF breakpoints unavailable";
constexpr const char* kSetUsage = "Usage: BKS [/EXACT|/PREFIX|/REGEX] [/CASE] [/ONCE] <text>";

}  // namespace

void ArCommandInterpreter::CmdKprintfSet(const std::string& args)
{
    if (!m_host.addKprintfBreakpoint) {
        Error(kUnavailable);
        return;
    }
    KprintfMatch match = KprintfMatch::Contains;
    bool caseSensitive = false, oneShot = false;
    size_t at = args.find_first_not_of(" \t");
    while (at != std::string::npos && args[at] == '/') {
        const size_t end = args.find_first_of(" \t", at);
        const std::string flag = ar::ToUpper(args.substr(at + 1, end == std::string::npos ? end : end - at - 1));
        if (flag == "CONTAINS") {
            match = KprintfMatch::Contains;
        } else if (flag == "EXACT") {
            match = KprintfMatch::Exact;
        } else if (flag == "PREFIX" || flag == "STARTS") {
            match = KprintfMatch::Prefix;
        } else if (flag == "REGEX" || flag == "RE") {
            match = KprintfMatch::Regex;
        } else if (flag == "CASE") {
            caseSensitive = true;
        } else if (flag == "ONCE" || flag == "ONESHOT") {
            oneShot = true;
        } else {
            Error(fmt::format("Error: unknown flag /{}", flag));
            Error(kSetUsage);
            return;
        }
        at = end == std::string::npos ? end : args.find_first_not_of(" \t", end);
    }
    std::string text = at == std::string::npos ? std::string() : ar::Trim(args.substr(at));
    if (text.size() > 1 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.empty()) {
        Error(kSetUsage);
        return;
    }
    const int32_t id = m_host.addKprintfBreakpoint(text, match, caseSensitive, oneShot);
    if (id == 0) {
        Error(match == KprintfMatch::Regex ? "Error: duplicate rule or invalid regular expression"
                                           : "Error: that KPrintF breakpoint already exists");
        return;
    }
    Info(fmt::format("KPrintF breakpoint {} set: {} \"{}\"{}{}", id, KprintfBreakpoints::MatchName(match), text,
                     caseSensitive ? ", case-sensitive" : "", oneShot ? ", one-shot" : ""));
    StateChanged();
}

void ArCommandInterpreter::CmdKprintfList(const std::string& args)
{
    if (!ar::Trim(args).empty()) {
        CmdKprintfSet(args);
        return;
    }
    if (!m_host.listKprintfBreakpoints) {
        Error(kUnavailable);
        return;
    }
    const std::vector<KprintfBreakpoint> rules = m_host.listKprintfBreakpoints();
    if (rules.empty()) {
        Info("No KPrintF breakpoints set.");
        return;
    }
    EmitTableHead("  # State    Match     Case One Hits  Text");
    for (size_t i = 0; i < rules.size(); ++i) {
        const KprintfBreakpoint& rule = rules[i];
        ArLine line;
        line.text = fmt::format("{:>3} {:<8} {:<9} {:<4} {:<3} {:<5} {}", i + 1, rule.enabled ? "Enabled" : "Disabled",
                                KprintfBreakpoints::MatchName(rule.match), rule.caseSensitive ? "yes" : "no",
                                rule.oneShot ? "yes" : "no", rule.hits, rule.text);
        if (rule.enabled)
            line.spans.push_back({0, 3, ArColor::Address, 0});
        else
            line.spans.push_back({0, uint32_t(line.text.size()), ArColor::AsmComment, 0});
        Emit(line);
        if (!rule.lastLine.empty()) Emit("    last: " + rule.lastLine, ArColor::Default);
    }
}

void ArCommandInterpreter::CmdKprintfDelete(const std::string& args)
{
    if (!m_host.removeKprintfBreakpoint || !m_host.listKprintfBreakpoints) {
        Error(kUnavailable);
        return;
    }
    const std::string wanted = ar::Trim(args);
    if (wanted.empty()) {
        Error("Usage: BKD <n|text>   (n = the number shown by BK)");
        return;
    }
    const std::vector<KprintfBreakpoint> rules = m_host.listKprintfBreakpoints();
    int32_t id = 0;
    if (std::all_of(wanted.begin(), wanted.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        const std::optional<uint64_t> row = WholeNumber::UnsignedText(wanted, 0, UINT32_MAX);
        if (!row || *row < 1 || *row > rules.size()) {
            Error(fmt::format("Error: no KPrintF breakpoint #{}", row ? std::to_string(*row) : wanted));
            return;
        }
        id = rules[*row - 1].id;
    } else {
        const auto found = std::find_if(rules.begin(), rules.end(),
                                        [&](const KprintfBreakpoint& rule) { return rule.text == wanted; });
        if (found == rules.end()) {
            Error(fmt::format("Error: no KPrintF breakpoint matching \"{}\"", wanted));
            return;
        }
        id = found->id;
    }
    if (!m_host.removeKprintfBreakpoint(id)) {
        Error("Error: KPrintF breakpoint not found");
        return;
    }
    Info("KPrintF breakpoint removed.");
    StateChanged();
}

void ArCommandInterpreter::CmdKprintfLines(const std::string& args)
{
    if (!m_host.kprintfLines) {
        Error("Error: KPrintF lines unavailable");
        return;
    }
    const std::string text = ar::Trim(args);
    size_t count = 0x20;
    if (!text.empty()) {
        const std::optional<uint32_t> number = ParseNumber(text);
        if (!number || *number == 0 || *number > KprintfStream::kKeptLines) {
            Error(fmt::format("Usage: KPRINTF [count]   (count hexadecimal; !200 for decimal; 1 to !{})",
                              KprintfStream::kKeptLines));
            return;
        }
        count = *number;
    }
    std::vector<std::string> lines;
    uint64_t total = 0;
    if (!m_host.kprintfLines(count, lines, total)) {
        Error("Error: no emulator");
        return;
    }
    if (lines.empty()) {
        Info("No KPrintF lines yet.");
        return;
    }
    EmitTableHead(fmt::format("KPrintF: the last {} of {} lines", lines.size(), total));
    for (const std::string& line : lines) Emit(line, ArColor::Default);
}

void ArCommandInterpreter::CmdKprintfDeleteAll(const std::string&)
{
    if (!m_host.clearKprintfBreakpoints) {
        Error(kUnavailable);
        return;
    }
    m_host.clearKprintfBreakpoints();
    Info("All KPrintF breakpoints removed.");
    StateChanged();
}

}  // namespace vsl::core
