#include "emulator/KprintfBreakpoints.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>

namespace vsl::core {

struct KprintfPattern {
    std::regex regex;
};

namespace {

std::string LowerCaseText(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

const char* KprintfBreakpoints::MatchName(KprintfMatch mode)
{
    switch (mode) {
    case KprintfMatch::Exact: return "exact";
    case KprintfMatch::Prefix: return "prefix";
    case KprintfMatch::Regex: return "regex";
    default: return "contains";
    }
}

std::optional<KprintfMatch> KprintfBreakpoints::ParseMatch(std::string_view name)
{
    const std::string n = LowerCaseText(std::string(name));
    if (n == "contains") return KprintfMatch::Contains;
    if (n == "exact") return KprintfMatch::Exact;
    if (n == "prefix" || n == "starts" || n == "startswith") return KprintfMatch::Prefix;
    if (n == "regex" || n == "re") return KprintfMatch::Regex;
    return std::nullopt;
}

int32_t KprintfBreakpoints::Add(const std::string& text, KprintfMatch match, bool caseSensitive, bool oneShot)
{
    if (text.empty()) return 0;
    for (const KprintfBreakpoint& rule : rules_) {
        if (rule.text == text && rule.match == match && rule.caseSensitive == caseSensitive) return 0;
    }
    KprintfBreakpoint rule;
    if (match == KprintfMatch::Regex) {
        auto flags = std::regex::ECMAScript | std::regex::optimize;
        if (!caseSensitive) flags |= std::regex::icase;
        try {
            rule.pattern = std::make_shared<const KprintfPattern>(KprintfPattern{std::regex(text, flags)});
        } catch (const std::regex_error&) {
            return 0;
        }
    }
    rule.id = nextId_++;
    rule.text = text;
    rule.match = match;
    rule.caseSensitive = caseSensitive;
    rule.oneShot = oneShot;
    rules_.push_back(std::move(rule));
    return rules_.back().id;
}

bool KprintfBreakpoints::Remove(int32_t id)
{
    const auto it = std::find_if(rules_.begin(), rules_.end(), [id](const auto& r) { return r.id == id; });
    if (it == rules_.end()) return false;
    rules_.erase(it);
    return true;
}

bool KprintfBreakpoints::RemoveByText(const std::string& text)
{
    const auto it = std::find_if(rules_.begin(), rules_.end(), [&](const auto& r) { return r.text == text; });
    if (it == rules_.end()) return false;
    rules_.erase(it);
    return true;
}

bool KprintfBreakpoints::SetEnabled(int32_t id, bool enabled)
{
    for (KprintfBreakpoint& rule : rules_) {
        if (rule.id != id) continue;
        rule.enabled = enabled;
        return true;
    }
    return false;
}

void KprintfBreakpoints::ResetHits(int32_t id)
{
    for (KprintfBreakpoint& rule : rules_) {
        if (id != 0 && rule.id != id) continue;
        rule.hits = 0;
        rule.lastLine.clear();
    }
}

const KprintfBreakpoint* KprintfBreakpoints::Find(int32_t id) const
{
    for (const KprintfBreakpoint& rule : rules_) {
        if (rule.id == id) return &rule;
    }
    return nullptr;
}

std::optional<KprintfHit> KprintfBreakpoints::MatchLine(const std::string& line)
{
    if (rules_.empty() || line.empty()) return std::nullopt;
    for (size_t i = 0; i < rules_.size(); ++i) {
        KprintfBreakpoint& rule = rules_[i];
        if (!rule.enabled) continue;
        bool hit = false;
        if (rule.match == KprintfMatch::Regex) {
            try {
                hit = rule.pattern && std::regex_search(line, rule.pattern->regex);
            } catch (const std::regex_error&) {
                hit = false;
            }
        } else {
            const std::string l = rule.caseSensitive ? line : LowerCaseText(line);
            const std::string t = rule.caseSensitive ? rule.text : LowerCaseText(rule.text);
            if (rule.match == KprintfMatch::Exact)
                hit = l == t;
            else if (rule.match == KprintfMatch::Prefix)
                hit = l.size() >= t.size() && l.compare(0, t.size(), t) == 0;
            else
                hit = l.find(t) != std::string::npos;
        }
        if (!hit) continue;
        ++rule.hits;
        rule.lastLine = line;
        KprintfHit result{static_cast<uint32_t>(rule.id), rule.text, line, static_cast<uint32_t>(rule.match)};
        if (rule.oneShot) rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(i));
        return result;
    }
    return std::nullopt;
}

nlohmann::json KprintfBreakpoints::Export() const
{
    nlohmann::json rules = nlohmann::json::array();
    for (const KprintfBreakpoint& rule : rules_) {
        nlohmann::json entry = {{"text", rule.text},
                                {"match", MatchName(rule.match)},
                                {"caseSensitive", rule.caseSensitive},
                                {"enabled", rule.enabled}};
        if (rule.oneShot) entry["oneShot"] = true;
        rules.push_back(std::move(entry));
    }
    return rules;
}

void KprintfBreakpoints::Import(const nlohmann::json& value)
{
    rules_.clear();
    if (!value.is_array()) return;
    const auto member = [](const nlohmann::json& object, const char* key, auto fallback) {
        const auto it = object.find(key);
        using T = decltype(fallback);
        if (it == object.end()) return fallback;
        if constexpr (std::is_same_v<T, bool>) {
            return it->is_boolean() ? it->template get<bool>() : fallback;
        } else {
            return it->is_string() ? it->template get<std::string>() : fallback;
        }
    };
    for (const nlohmann::json& element : value) {
        if (!element.is_object()) continue;
        const std::optional<KprintfMatch> match = ParseMatch(member(element, "match", std::string("contains")));
        const int32_t id = Add(member(element, "text", std::string()), match.value_or(KprintfMatch::Contains),
                               member(element, "caseSensitive", false), member(element, "oneShot", false));
        if (id != 0 && !member(element, "enabled", true)) SetEnabled(id, false);
    }
}

}  // namespace vsl::core
