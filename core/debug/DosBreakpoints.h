#pragma once
// Breakpoints on library calls, filtered by the call's string argument: "stop when anything opens a
// file called loader". Each rule names a function's jump-table entry (an ordinary PC breakpoint is set
// there by whoever adds the rule); when the machine stops at that entry, OnBreak decodes the string
// argument from the stopped registers and says whether the stop counts or is to be swallowed.
// Rules live in memory only; ids come from a counter that Clear does not reset.
//
// Threading: UI thread only; no lock.

#include "core/debug/ExecReaders.h"
#include "core/debug/LibraryCallTracer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

enum class DosNameMatch : uint32_t { Contains = 0, Equals = 1, Prefix = 2, Suffix = 3 };

struct DosBreakRule {
    int32_t id = 0;
    std::string library;
    std::string function;
    uint32_t lvo = 0;
    uint32_t entryPc = 0;   // 0: unresolved
    std::string nameMatch;  // empty: every call counts
    DosNameMatch match = DosNameMatch::Contains;
    bool caseSensitive = false;
    std::string argReg;
    LvoArgType argKind = LvoArgType::CStr;
    bool oneShot = false;
    uint64_t hits = 0;
    uint64_t breaks = 0;
    std::string lastValue;
};

struct DosBreakResult {
    bool matched = false;
    bool filteredOut = false;  // the stop is to be swallowed
    int32_t ruleId = 0;
    std::string value;
};

class DosBreakpoints {
public:
    using RegisterReader = std::function<bool(const std::string& name, uint32_t& value)>;

    static bool ParseMatchMode(const std::string& text, DosNameMatch& mode);
    static bool Matches(const std::string& value, const std::string& pattern, DosNameMatch mode, bool caseSensitive);

    // The new id, or 0 with the reason in `error`.
    int32_t Add(DosBreakRule rule, std::string& error);
    bool Remove(int32_t id);
    void Clear() { m_rules.clear(); }
    const std::vector<DosBreakRule>& Rules() const { return m_rules; }

    // On a shared entry the rules are tried in the order they were added: the first whose pattern
    // accepts the argument decides; when none does, the stop is swallowed and the first rule is named.
    DosBreakResult OnBreak(uint32_t pc, const RegisterReader& readRegister, const exec::Readers& readers);

private:
    std::vector<DosBreakRule> m_rules;
    int32_t m_nextId = 1;
};

}  // namespace vsl::core
