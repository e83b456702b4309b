#pragma once
// Text traps on the machine's serial debug output: each completed line is compared with the rules in
// the order they were added (contains, exact, prefix or a regular expression; with or without case),
// and the first rule that matches reports a hit, which stops the machine at the end of that line.
//
// Threading: the UI thread, with the emulator's frame loop.

#include "emulator/DebugRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core {

// A regular-expression rule's compiled pattern (kept out of this header: <regex> is costly to parse, and
// the emulator's header brings this one into most of the program).
struct KprintfPattern;

struct KprintfBreakpoint {
    int32_t id = 0;
    std::string text;
    KprintfMatch match = KprintfMatch::Contains;
    bool caseSensitive = false;
    bool enabled = true;
    bool oneShot = false;
    uint64_t hits = 0;
    std::string lastLine;
    std::shared_ptr<const KprintfPattern> pattern;  // compiled once, for regex rules only
};

class KprintfBreakpoints {
public:
    static const char* MatchName(KprintfMatch mode);
    static std::optional<KprintfMatch> ParseMatch(std::string_view name);

    // The new rule's id, or 0 for an empty text, a duplicate (same text, mode and case) or a regular
    // expression that does not compile.
    int32_t Add(const std::string& text, KprintfMatch match, bool caseSensitive, bool oneShot);
    bool Remove(int32_t id);
    bool RemoveByText(const std::string& text);
    void Clear() { rules_.clear(); }
    bool SetEnabled(int32_t id, bool enabled);
    void ResetHits(int32_t id);
    const KprintfBreakpoint* Find(int32_t id) const;
    const std::vector<KprintfBreakpoint>& Rules() const { return rules_; }
    // The first enabled rule that matches the line; a one-shot rule is removed by its hit.
    std::optional<KprintfHit> MatchLine(const std::string& line);
    // The rules as the breakpoint list saves them: [{"text", "match", "caseSensitive", "enabled",
    // "oneShot" (only when set)}], without ids, hits or last lines.
    nlohmann::json Export() const;
    // Replaces the rules with those of such an array (new ids); elements Add refuses are dropped.
    void Import(const nlohmann::json& value);

private:
    std::vector<KprintfBreakpoint> rules_;
    int32_t nextId_ = 1;
};

}  // namespace vsl::core
