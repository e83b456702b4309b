/*
 * Holds the rule list and decides, for a stop at a given address, which rule it belongs to and
 * whether it counts. Add vets a rule and gives it an id; OnBreak collects the rules on that
 * address, decodes the argument of those with a pattern and tests it with Matches. OnBreak also
 * changes the list: it updates the rules' counters and removes a one-shot rule once it has
 * counted.
 */
#include "core/debug/DosBreakpoints.h"

#include <algorithm>

namespace vsl::core {

bool DosBreakpoints::ParseMatchMode(const std::string& text, DosNameMatch& mode)
{
    // No mode given means Contains; an unknown word returns false and leaves `mode` untouched.
    if (text.empty()) {
        mode = DosNameMatch::Contains;
        return true;
    }
    static const std::pair<const char*, DosNameMatch> kNames[] = {
        {"contains", DosNameMatch::Contains}, {"equals", DosNameMatch::Equals},     {"exact", DosNameMatch::Equals},
        {"prefix", DosNameMatch::Prefix},     {"startswith", DosNameMatch::Prefix}, {"suffix", DosNameMatch::Suffix},
        {"endswith", DosNameMatch::Suffix}};
    const std::string lower = LibraryCallTracer::LowerAscii(text);
    for (const auto& [name, value] : kNames) {
        if (lower == name) {
            mode = value;
            return true;
        }
    }
    return false;
}

bool DosBreakpoints::Matches(const std::string& value, const std::string& pattern, DosNameMatch mode,
                             bool caseSensitive)
{
    if (pattern.empty()) return true;
    const std::string v = caseSensitive ? value : LibraryCallTracer::LowerAscii(value);
    const std::string p = caseSensitive ? pattern : LibraryCallTracer::LowerAscii(pattern);
    switch (mode) {
    case DosNameMatch::Equals: return v == p;
    case DosNameMatch::Prefix: return v.size() >= p.size() && v.compare(0, p.size(), p) == 0;
    // The size test must come first: with a value shorter than the pattern the subtraction would
    // wrap, and compare throws when its start lies past the end.
    case DosNameMatch::Suffix: return v.size() >= p.size() && v.compare(v.size() - p.size(), p.size(), p) == 0;
    default: return v.find(p) != std::string::npos;
    }
}

int32_t DosBreakpoints::Add(DosBreakRule rule, std::string& error)
{
    if (rule.entryPc == 0) {
        error = "no entry address resolved for that function";
        return 0;
    }
    if (!rule.nameMatch.empty() && rule.argReg.empty()) {
        error = "nameMatch needs a string argument to test, but " + rule.function + " has no known string parameter";
        return 0;
    }
    for (const DosBreakRule& existing : m_rules) {
        // Entry and pattern alone make a duplicate, so a second rule that differs just in match
        // mode or case is refused.
        if (existing.entryPc == rule.entryPc && existing.nameMatch == rule.nameMatch) {
            error = "an identical rule is already set on " + existing.library + "/" + existing.function;
            return 0;
        }
    }
    rule.id = m_nextId++;
    m_rules.push_back(std::move(rule));
    // `rule` has been moved from, so the id is read from the stored element.
    return m_rules.back().id;
}

bool DosBreakpoints::Remove(int32_t id)
{
    const auto it = std::find_if(m_rules.begin(), m_rules.end(), [id](const DosBreakRule& r) { return r.id == id; });
    if (it == m_rules.end()) return false;
    m_rules.erase(it);
    return true;
}

DosBreakResult DosBreakpoints::OnBreak(uint32_t pc, const RegisterReader& readRegister, const exec::Readers& readers)
{
    DosBreakResult result;
    std::vector<size_t> candidates;
    for (size_t i = 0; i < m_rules.size(); ++i)
        if (m_rules[i].entryPc == pc) candidates.push_back(i);
    if (candidates.empty()) return result;
    result.matched = true;

    // Settles the stop on one rule and clears a rejection left by an earlier one. The erase shifts
    // later indexes and invalidates references into m_rules, so callers must return straight away,
    // as both do.
    const auto counts = [&](size_t index) {
        DosBreakRule& rule = m_rules[index];
        ++rule.breaks;
        result.ruleId = rule.id;
        result.filteredOut = false;
        if (rule.oneShot) m_rules.erase(m_rules.begin() + long(index));
        return result;
    };
    for (const size_t index : candidates) {
        DosBreakRule& rule = m_rules[index];
        ++rule.hits;
        // Ids start at 1, so 0 means no rule is named yet; the first candidate stays named if all
        // of them reject.
        if (result.ruleId == 0) result.ruleId = rule.id;
        if (rule.nameMatch.empty()) return counts(index);
        uint32_t value = 0;
        if (!readRegister || !readRegister(rule.argReg, value)) {
            // The stop stands without a value; a one-shot rule is kept for a call it can judge.
            ++rule.breaks;
            result.ruleId = rule.id;
            return result;
        }
        const LibraryCallValue decoded =
            LibraryCallTracer::DecodeValue({rule.argReg, "name", rule.argKind}, value, readers);
        result.value = decoded.text;
        rule.lastValue = decoded.text;
        if (Matches(decoded.text, rule.nameMatch, rule.match, rule.caseSensitive)) return counts(index);
        // Provisional until a later candidate accepts. With patterns "disk" and then "load" on one
        // entry, "df0:loader" fails the first and sets this, then passes the second, which clears
        // it and puts its own id in the result.
        result.filteredOut = true;
    }
    return result;
}

}  // namespace vsl::core
