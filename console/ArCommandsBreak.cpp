// PC breakpoints (BS, BD, B, BDA) and write watchpoints (MS, MD, MW, MDA) from the console. They keep
// no list: every entry lives in the debugger's one breakpoint registry, reached through the host
// record, so the Breakpoints window, the tools and the GDB server see the same entries.

#include "console/ArCommandInterpreter.h"

#include "app/services/WholeNumber.h"
#include "console/ArText.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>

namespace vsl::core {

namespace {

constexpr const char* kBreakUsage = "Usage: BS <addr> [IF <reg> <op> <val> [mask]] [N <count>] [ONESHOT]";

// Builds the condition wording shared by the confirmation of BS and the rows of B, so both read
// alike. A full mask changes nothing and is left out: D0, ==, 5 gives "if D0 == $5", while the
// same with mask $FF gives "if (D0 & $FF) == $5".
std::string ConditionText(const std::string& reg, const std::string& op, uint32_t value, uint32_t mask)
{
    if (mask == 0xFFFFFFFF) return fmt::format("if {} {} ${:X}", reg, op, value);
    return fmt::format("if ({} & ${:X}) {} ${:X}", reg, mask, op, value);
}

// A listing row whose first nine characters ("$" and eight digits) are an address.
ArLine AddressRow(const std::string& text)
{
    ArLine line;
    line.text = text;
    line.spans.push_back({0, 9, ArColor::Address, 0});
    return line;
}

// An empty command line and an unreadable first word both come back as nullopt, so callers need
// one test before they print their usage line. Words after the first are not looked at here.
std::optional<uint32_t> FirstAddress(const std::vector<std::string>& tokens)
{
    return tokens.empty() ? std::nullopt : ArCommandInterpreter::ParseNumber(tokens[0]);
}

}  // namespace

// Parses the whole line before touching the registry, so a syntax error leaves an existing
// breakpoint as it was. The options may come in any order after the address, and when one is
// repeated the last one wins.
void ArCommandInterpreter::CmdBreakSet(const std::string& args)
{
    const std::vector<std::string> tokens = Tokenize(args);
    // CLEAR counts only as the sole word, and it is tested before the first word is read as an
    // address.
    if (tokens.size() == 1 && (tokens[0] == "CLEAR" || tokens[0] == "clear")) {
        CmdBreakDeleteAll(std::string());
        return;
    }
    const std::optional<uint32_t> address = FirstAddress(tokens);
    if (!address) {
        Error(kBreakUsage);
        return;
    }
    if (!m_host.addBreakpoint) {
        Error("Error: breakpoints unavailable");
        return;
    }
    bool hasCondition = false, oneShot = false;
    std::string reg, op;
    uint32_t value = 0, mask = 0xFFFFFFFF;
    int32_t ignore = 0;
    // Word 0 is the address, so options start at 1. Each branch moves i past its own operands, and
    // the loop's ++i then steps to the next option word.
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string word = ar::ToUpper(tokens[i]);
        if (word == "IF") {
            // IF needs three more words, so i + 3 must still be a valid index. In "BS $1000 IF D0
            // == 5" there are five words and IF is word 1: 1 + 3 = 4 is the last index and passes.
            // Without the value there are four words and the usage line is printed.
            if (i + 3 >= tokens.size()) {
                Error(kBreakUsage);
                return;
            }
            // The register is upper-cased and the operator kept as typed. Neither is checked here;
            // both go to the host as text.
            reg = ar::ToUpper(tokens[i + 1]);
            op = tokens[i + 2];
            const std::optional<uint32_t> number = ParseNumber(tokens[i + 3]);
            if (!number) {
                Error("Error: bad condition value");
                return;
            }
            value = *number;
            // Resets the mask for this condition, since a second IF on the same line would
            // otherwise keep the mask of the first.
            mask = 0xFFFFFFFF;
            i += 3;
            if (i + 1 < tokens.size()) {
                const std::string next = ar::ToUpper(tokens[i + 1]);
                // The mask is optional, so the word after the value may already be the next
                // option. The option words are ruled out before the number parse, and a word that
                // is no number is not consumed: the loop meets it next and judges it as an option.
                if (next != "N" && next != "ONCE" && next != "ONESHOT") {
                    if (const std::optional<uint32_t> masked = ParseNumber(tokens[i + 1])) {
                        mask = *masked;
                        ++i;
                    }
                }
            }
            hasCondition = true;
        } else if (word == "N") {
            if (i + 1 >= tokens.size()) {
                Error("Error: N needs a count");
                return;
            }
            // A plain decimal count, all digits and within the registry's count.
            const std::optional<uint64_t> count = WholeNumber::UnsignedText(tokens[++i], 0, INT32_MAX);
            if (!count) {
                Error(fmt::format("Error: bad ignore count (0-{} decimal)", INT32_MAX));
                return;
            }
            // The range check above caps the count at INT32_MAX, so the cast cannot change it.
            ignore = int32_t(*count);
        } else if (word == "ONCE" || word == "ONESHOT") {
            oneShot = true;
        } else {
            Error(kBreakUsage);
            return;
        }
    }
    // A count of 0 is accepted but is no option: "BS $1000 N 0" takes the plain addBreakpoint
    // path.
    const bool options = hasCondition || oneShot || ignore > 0;
    // Has to come before the removal below, so that a host without conditional breakpoints does
    // not cost the user the entry already at this address.
    if (options && !m_host.addSmartBreakpoint) {
        Error("Error: conditional breakpoints unavailable");
        return;
    }
    // Removing first makes BS on an occupied address a replacement: the old condition and ignore
    // count are not merged into the new entry. The result also picks the wording "replaced" or
    // "set"; without a remove callback it counts as "set".
    const bool replaced = m_host.removeBreakpoint && m_host.removeBreakpoint(*address);
    const bool added = options
                           ? m_host.addSmartBreakpoint(*address, hasCondition, reg, op, value, mask, ignore, oneShot)
                           : m_host.addBreakpoint(*address);
    if (!added) {
        Error(fmt::format("Error: could not set a breakpoint at ${:08X}", *address));
        // The old entry is already gone although the command failed, so the state did change and
        // has to be announced.
        if (replaced) StateChanged();
        return;
    }
    std::string text = fmt::format("Breakpoint {} at ${:08X}", replaced ? "replaced" : "set", *address);
    if (hasCondition) text += " " + ConditionText(reg, op, value, mask);
    if (options && ignore > 0) text += fmt::format(", ignore {}", ignore);
    if (oneShot) text += ", one-shot";
    Info(text);
    StateChanged();
}

// Only the first word is used. StateChanged follows a real removal only; when nothing was removed
// the registry is as before and an error is printed instead.
void ArCommandInterpreter::CmdBreakDelete(const std::string& args)
{
    const std::optional<uint32_t> address = FirstAddress(Tokenize(args));
    if (!address) {
        Error("Usage: BD <addr>");
        return;
    }
    if (m_host.removeBreakpoint && m_host.removeBreakpoint(*address)) {
        Info(fmt::format("Breakpoint removed at ${:08X}", *address));
        StateChanged();
        return;
    }
    Error(fmt::format("Error: no breakpoint at ${:08X}", *address));
}

// Takes a fresh list from the host on each call, so entries set elsewhere and current hit counts
// appear without any bookkeeping here.
void ArCommandInterpreter::CmdBreakList(const std::string&)
{
    if (!m_host.listBreakpoints) {
        Error("Error: breakpoints unavailable");
        return;
    }
    const std::vector<PcBreakpointInfo> list = m_host.listBreakpoints();
    if (list.empty()) {
        Info("No breakpoints set.");
        return;
    }
    // The heading is spaced by hand to match the row format below: State starts at column 11 and
    // Hits at column 21. Change the two together.
    EmitTableHead("Address    State     Hits  Details");
    for (const PcBreakpointInfo& entry : list) {
        // Collects only the parts that apply, so the join puts commas between them and a plain
        // breakpoint ends with an empty Details column.
        std::vector<std::string> details;
        if (entry.hasCondition)
            details.push_back(ConditionText(entry.condReg, entry.condOper, entry.condValue, entry.condMask));
        if (entry.ignoreCount >= 1) details.push_back(fmt::format("ignore {}", entry.ignoreCount));
        if (entry.oneShot) details.push_back("one-shot");
        if (!entry.origin.empty()) details.push_back("set by " + entry.origin);
        Emit(AddressRow(fmt::format("${:08X}  {:<8}  {:>4}  {}", entry.address, entry.enabled ? "Enabled" : "Disabled",
                                    entry.hits, fmt::join(details, ", "))));
    }
}

// Also reached through "BS CLEAR". The argument is ignored, and StateChanged is called even if the
// list was empty before.
void ArCommandInterpreter::CmdBreakDeleteAll(const std::string&)
{
    if (m_host.clearBreakpoints) m_host.clearBreakpoints();
    Info("All breakpoints removed.");
    StateChanged();
}

// Unlike BS, this does not replace an entry: nothing is removed first, and a false from the host
// is reported as a watchpoint already set there.
void ArCommandInterpreter::CmdWatchSet(const std::string& args)
{
    const std::optional<uint32_t> address = FirstAddress(Tokenize(args));
    if (!address) {
        Error("Usage: MS <addr>");
        return;
    }
    if (!m_host.addWriteWatchpoint) {
        Error("Error: watchpoints unavailable");
        return;
    }
    if (!m_host.addWriteWatchpoint(*address)) {
        Error(fmt::format("Error: watchpoint already set at ${:08X}", *address));
        return;
    }
    Info(fmt::format("Watchpoint set at ${:08X}", *address));
    StateChanged();
}

// Mirrors BD for watchpoints: the removal's own result decides between the confirmation and the
// error, with no separate lookup beforehand.
void ArCommandInterpreter::CmdWatchDelete(const std::string& args)
{
    const std::optional<uint32_t> address = FirstAddress(Tokenize(args));
    if (!address) {
        Error("Usage: MD <addr>");
        return;
    }
    if (m_host.removeWriteWatchpoint && m_host.removeWriteWatchpoint(*address)) {
        Info(fmt::format("Watchpoint removed at ${:08X}", *address));
        StateChanged();
        return;
    }
    Error(fmt::format("Error: no watchpoint at ${:08X}", *address));
}

// The host hands over bare addresses, so there are no states, hits or details to show, and the
// type column is the fixed word "Write".
void ArCommandInterpreter::CmdWatchList(const std::string&)
{
    if (!m_host.listWatchpointAddresses) {
        Error("Error: watchpoints unavailable");
        return;
    }
    const std::vector<uint32_t> addresses = m_host.listWatchpointAddresses();
    if (addresses.empty()) {
        Info("No memory watchpoints set.");
        return;
    }
    EmitTableHead("Address    Type");
    for (const uint32_t address : addresses) Emit(AddressRow(fmt::format("${:08X}  Write", address)));
}

// Clears watchpoints only; breakpoints have their own callback and are left alone.
void ArCommandInterpreter::CmdWatchDeleteAll(const std::string&)
{
    if (m_host.ClearWatchpoints) m_host.ClearWatchpoints();
    Info("All memory watchpoints removed.");
    StateChanged();
}

}  // namespace vsl::core
