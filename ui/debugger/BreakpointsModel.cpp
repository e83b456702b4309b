/*
 * Turns the text and indexes of the add dialog's form into registry entries, and registry entries
 * and hits back into display text. The form is parsed afresh on each query: FormAddress and
 * FormSize resolve either a named register or typed hex, and FormValid, RangeText and
 * AddToRegistry build on them, so what the dialog shows and what gets added agree. The static
 * functions hold no state and work on the registry or entry they are given. Import tries a
 * document on a scratch registry before the real one sees it.
 */
#include "ui/debugger/BreakpointsModel.h"

#include "app/services/JsonText.h"
#include "core/settings/AtomicFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace vsl::ui {

namespace {

// 16 MiB, handed to ReadWholeFile as the limit for an import.
constexpr size_t kMaxFileBytes = 16u << 20;

// The form's type is an index into kTypes and kTypeNames, where 0 is the PC breakpoint and the
// rest are watchpoints.
bool IsPcType(int type)
{
    return type == 0;
}

// Reads leading digits and stops at the first other character, so "12x" gives 12 and an empty
// field 0. Clamping after each digit keeps the 64-bit product from overflowing however long the
// text is; too large a number ends as 0xFFFFFFFF.
uint32_t Decimal(const std::string& text)
{
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = std::min<uint64_t>(value * 10 + uint64_t(c - '0'), 0xFFFFFFFFu);
    }
    return uint32_t(value);
}

}  // namespace

// Trims blanks, skips one optional prefix and requires one to eight hex digits up to the end. For
// " $C00" the value runs 12, 192, 3072, which is 0xC00.
std::optional<uint32_t> BreakpointsModel::ParseHex(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    size_t end = text.find_last_not_of(" \t") + 1;
    if (text[i] == '$') {
        ++i;
    } else if (end - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
    }
    // A prefix alone has no digits and is refused. The limit of eight counts leading zeros as
    // well, and keeps the value within 32 bits.
    if (i >= end || end - i > 8) return std::nullopt;
    uint32_t value = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        // Setting bit 0x20 makes a letter lower case, so 'C' and 'c' both give 12.
        value = value * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

const WatchRegister* BreakpointsModel::FormRegister() const
{
    if (IsPcType(form.type) || !form.namedRegister) return nullptr;
    const std::vector<WatchRegisterGroup>& groups = WatchRegisterGroups();
    if (groups.empty()) return nullptr;
    // A negative index becomes a huge size_t in the cast, so it falls back to the first group just
    // like one past the end; the register index below works the same way.
    const WatchRegisterGroup& group = groups[size_t(form.group) < groups.size() ? size_t(form.group) : 0];
    if (group.registers.empty()) return nullptr;
    return &group.registers[size_t(form.reg) < group.registers.size() ? size_t(form.reg) : 0];
}

uint32_t BreakpointsModel::FormSize() const
{
    if (IsPcType(form.type)) return 2;
    // A named register brings its own width, so the size and length fields count only for a typed
    // address.
    if (const WatchRegister* named = FormRegister()) return uint32_t(named->size);
    if (form.size == 0) return 1;
    if (form.size == 2) return 4;
    if (form.size == 3) {
        const std::optional<uint32_t> length = ParseHex(form.length);
        return length && *length != 0 ? *length : 2;
    }
    return 2;
}

// A named register wins over the address field, whose text is then ignored. Typed text is
// normalized, so "$c00" and "0xC00" both become "00000C00" and reach the registry in one spelling.
std::string BreakpointsModel::FormAddress() const
{
    if (const WatchRegister* named = FormRegister()) return fmt::format("{:08X}", named->address);
    const std::optional<uint32_t> address = ParseHex(form.address);
    return address ? fmt::format("{:08X}", *address) : std::string();
}

bool BreakpointsModel::FormValid() const
{
    if (FormAddress().empty()) return false;
    if (IsPcType(form.type)) {
        // Condition fields are checked only while the condition is switched on. An empty mask
        // passes because AddToRegistry then uses all 32 bits.
        if (!form.condition) return true;
        return ParseHex(form.condValue).has_value() && (form.mask.empty() || ParseHex(form.mask).has_value());
    }
    return !form.valueFilter || ParseHex(form.value).has_value();
}

std::string BreakpointsModel::FormMessage() const
{
    // An empty address gets no message although FormValid refuses it, so a freshly opened dialog
    // shows no error.
    if (FormRegister() == nullptr && !form.address.empty() && !ParseHex(form.address)) return "Invalid hex address";
    if (!IsPcType(form.type) && form.valueFilter && !ParseHex(form.value)) return "Invalid hex value";
    return {};
}

std::string BreakpointsModel::RangeText() const
{
    const std::optional<uint32_t> address = ParseHex(FormAddress());
    if (IsPcType(form.type) || !address) return {};
    // The end is exclusive and computed in 64 bits, so a byte at $FFFFFFFF ends at $100000000
    // rather than wrapping to 0. A word at $00DFF180 reads [$00DFF180, $00DFF182).
    return fmt::format("Breaks on access to [${:08X}, ${:08X})", *address, uint64_t(*address) + FormSize());
}

bool BreakpointsModel::AddToRegistry(core::BreakpointRegistry& registry, std::string& error) const
{
    if (!FormValid()) {
        // FormMessage is empty for some invalid forms, such as one without an address, so those
        // get a general sentence.
        error = FormMessage().empty() ? "The form is not complete." : FormMessage() + ".";
        return false;
    }
    const std::string address = FormAddress();
    const uint32_t value = ParseHex(address).value_or(0);
    const WatchRegister* named = FormRegister();
    if (IsPcType(form.type)) {
        const uint32_t ignore = Decimal(form.ignoreCount);
        // One of the three options is enough to need a smart breakpoint; with none set, the plain
        // ExecuteAdd below takes the entry. The ignore count is capped at 0x7FFFFFFF because it is
        // passed as a signed 32-bit number.
        if (form.condition || ignore > 0 || form.oneShot) {
            const bool added = registry.AddSmartBreakpointAt(
                value, form.condition, kCondRegs[form.condReg], kCondOpers[form.condOper],
                ParseHex(form.condValue).value_or(0), form.mask.empty() ? 0xFFFFFFFFu : *ParseHex(form.mask),
                int32_t(std::min<uint32_t>(ignore, 0x7FFFFFFF)), form.oneShot);
            if (!added) error = "A breakpoint is already set at $" + address + ".";
            return added;
        }
        const bool added = registry.ExecuteAdd(address, "PC", 2, "CPU", false, 0, "");
        if (!added) error = "A breakpoint is already set at $" + address + ".";
        return added;
    }
    const char* type = kTypeNames[form.type];
    const uint32_t filter = form.valueFilter ? ParseHex(form.value).value_or(0) : 0;
    // Logging goes through a WatchpointSpec, which carries the log flag and the hit limit that the
    // ExecuteAdd call below has no arguments for. AddWatchpoint gets the error string itself, and
    // a negative result means refusal.
    if (form.logHits) {
        core::WatchpointSpec spec;
        spec.address = value;
        spec.length = FormSize();
        core::BreakpointRegistry::TypeToAccess(type, spec.read, spec.write, spec.exec);
        spec.source = kSourceTokens[form.source];
        spec.hasValue = form.valueFilter;
        spec.value = filter;
        spec.logOnly = true;
        spec.maxHits = Decimal(form.maxHits);
        return registry.AddWatchpoint(spec, error) >= 0;
    }
    // The register's name goes along with the entry; a typed address passes an empty one.
    const bool added = registry.ExecuteAdd(address, type, int32_t(FormSize()), kSourceTokens[form.source],
                                           form.valueFilter, filter, named != nullptr ? named->name : "");
    if (!added) error = fmt::format("A {} watchpoint is already set at ${}, or no watch slot is free.", type, address);
    return added;
}

// Builds the short type code from flags. A two-byte write watchpoint for the Copper with a value
// filter and logging becomes "Write.w*=~"; a 16-byte range shows its size as "$10". The star marks
// a source other than the CPU, and an empty source counts as the CPU.
std::string BreakpointsModel::TypeText(const core::BreakpointEntry& entry)
{
    if (entry.IsPc()) {
        std::string options;
        if (entry.condEnabled) options += '?';
        if (entry.ignoreCount > 0) options += 'N';
        if (entry.oneShot) options += '1';
        return options.empty() ? std::string("PC") : "PC " + options;
    }
    const std::string size = entry.size == 1   ? "b"
                             : entry.size == 2 ? "w"
                             : entry.size == 4 ? "l"
                                               : fmt::format("${:X}", entry.size);
    return fmt::format("{}.{}{}{}{}", entry.type, size, !entry.source.empty() && entry.source != "CPU" ? "*" : "",
                       entry.valueEnabled ? "=" : "", entry.logOnly ? "~" : "");
}

std::vector<std::string> BreakpointsModel::TypeTooltip(const core::BreakpointEntry& entry)
{
    std::vector<std::string> lines;
    if (entry.IsPc()) {
        if (entry.condEnabled)
            lines.push_back(fmt::format("Condition: ({} & ${:X}) {} ${:X}", entry.condReg, entry.condMask,
                                        entry.condOper, entry.condValue));
        if (entry.ignoreCount > 0)
            lines.push_back(fmt::format("Ignore first {} hit{}", entry.ignoreCount, entry.ignoreCount == 1 ? "" : "s"));
        if (entry.oneShot) lines.push_back("One-shot (removed after first hit)");
        return lines;
    }
    lines.push_back(fmt::format("{} watchpoint, {} byte{}, source {}", entry.type, entry.size,
                                entry.size == 1 ? "" : "s", entry.source.empty() ? "CPU" : entry.source));
    // The entry stores its address as text, so the range line is left out when that does not
    // parse. The end is 64-bit for the same reason as in RangeText.
    if (const std::optional<uint32_t> start = ParseHex(entry.address))
        lines.push_back(fmt::format("Range:   [${:08X}, ${:08X})", *start, uint64_t(*start) + uint64_t(entry.size)));
    if (entry.valueEnabled) lines.push_back(fmt::format("Only when value = ${:X}", entry.value));
    if (entry.logOnly) {
        lines.push_back("");  // drawn as a separator
        lines.push_back("Log mode: records hits and keeps running.");
        if (entry.maxHits != 0) lines.push_back(fmt::format("Disarms after {} hits.", entry.maxHits));
    }
    return lines;
}

std::vector<std::string> BreakpointsModel::LastHitTooltip(const core::BreakpointHitInfo& hit,
                                                          const std::string& registerName)
{
    if (hit.isPcBreak) return {fmt::format("Last hit: stopped at PC ${:08X}", hit.pc)};
    // Bit 1 of access marks a write and bit 0 a read. The write is tested first, so an access with
    // both bits set is described as a write and gets the value line.
    const char* access = (hit.access & 2) ? "write" : (hit.access & 1) ? "read" : "access";
    std::vector<std::string> lines{
        fmt::format("Last hit: {} of ${:08X}{}", access, hit.address, registerName.empty() ? "" : " " + registerName)};
    if (hit.access & 2) lines.push_back(fmt::format("Value:   ${:X} ({}-byte)", hit.value, hit.size));
    if (!hit.source.empty()) lines.push_back("Source:  " + hit.source);
    lines.push_back(fmt::format("By PC:   ${:08X}", hit.pc));
    return lines;
}

std::string BreakpointsModel::StatusText(const core::BreakpointRegistry& registry, const SourceLineAt& lineAt)
{
    const auto& entries = registry.Entries();
    const auto hit = registry.LastHits().find(registry.LastHitKey());
    // A key without a recorded hit is treated like no hit at all, and the line falls back to
    // counting the entries.
    if (registry.LastHitKey().empty() || hit == registry.LastHits().end()) {
        if (entries.empty()) return "No breakpoints set";
        const size_t enabled =
            size_t(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.enabled; }));
        if (enabled > 0) return fmt::format("{} breakpoint{} armed - none hit yet", enabled, enabled == 1 ? "" : "s");
        return fmt::format("{} breakpoint{}, none enabled", entries.size(), entries.size() == 1 ? "" : "s");
    }
    const core::BreakpointHitInfo& info = hit->second;
    const std::string repeat = info.hits > 1 ? fmt::format("  x{}", info.hits) : std::string();
    if (info.isPcBreak) {
        // Calling an empty std::function throws, so lineAt, which defaults to empty, is tested
        // first. Without a line or a path the plain PC text follows.
        const std::optional<core::SourceLocation> line = lineAt ? lineAt(info.pc) : std::nullopt;
        if (line && !line->path.empty())
            return fmt::format("Last hit: PC ${:08X}  ({}:{}){}", info.pc, line->path, line->line, repeat);
        return fmt::format("Last hit: PC ${:08X}{}", info.pc, repeat);
    }
    const std::string agent = info.source.empty() ? "CPU" : info.source;
    const std::string name = WatchRegisterNameAt(info.address);
    const std::string where =
        name.empty() ? fmt::format("${:08X}", info.address) : fmt::format("{} (${:08X})", name, info.address);
    if (info.access & 2)
        return fmt::format("Last hit: {} wrote {} ${:X}  (PC ${:08X}){}", agent, where, info.value, info.pc, repeat);
    return fmt::format("Last hit: {} {} {}  (PC ${:08X}){}", agent, (info.access & 1) ? "read" : "hit", where, info.pc,
                       repeat);
}

void BreakpointsModel::ToggleAll(core::BreakpointRegistry& registry)
{
    const auto& entries = registry.Entries();
    // Decided once before the loop, since the toggles change the very flags it looks at. With on,
    // off, on, the target is on and only the middle entry is toggled; a second call then switches
    // all three off.
    const bool target =
        std::any_of(entries.begin(), entries.end(), [](const core::BreakpointEntry& e) { return !e.enabled; });
    // Entries() is fetched again at every step, so no iterator is held across ExecuteToggle.
    for (size_t i = 0; i < registry.Entries().size(); ++i)
        if (registry.Entries()[i].enabled != target) registry.ExecuteToggle(int(i));
}

void BreakpointsModel::SetExceptionBreak(core::BreakpointRegistry& registry, int vector, bool on)
{
    // The mask has 64 bits, and shifting by a negative count or by 64 and more is undefined in
    // C++.
    if (vector < 0 || vector > 63) return;
    uint64_t mask = registry.ExceptionMask();
    // Vector 4 is bit 0x10. The one is widened to 64 bits before the shift, as an int could not
    // reach the upper vectors.
    mask = on ? mask | (uint64_t(1) << vector) : mask & ~(uint64_t(1) << vector);
    // An unchanged mask is not set again, so repeating the same choice does not call the registry.
    if (mask != registry.ExceptionMask()) registry.SetExceptionMask(mask);
}

bool BreakpointsModel::ExportFile(const core::BreakpointRegistry& registry, const std::string& path, std::string& error)
{
    const std::string text = registry.ExportEntries().dump(2);
    std::string why;
    if (core::WriteFileSafely(path, core::FillWith(text.data(), text.size()), core::SafeWriteOptions{}, why) !=
        core::SafeWriteStatus::Written) {
        error = "The breakpoints could not be written to " + path + ": " + why;
        return false;
    }
    return true;
}

// Each check fills in why with the reason for refusal, and an empty why after the last one means
// the document passed them all.
bool BreakpointsModel::ImportFile(core::BreakpointRegistry& registry, const std::string& path, std::string& error)
{
    const core::FileReadResult file = core::ReadWholeFile(path, kMaxFileBytes);
    std::string why;
    nlohmann::json document;
    if (file.status == core::FileReadStatus::Missing) {
        why = "there is no such file";
    } else if (file.status != core::FileReadStatus::Ok) {
        why = "it could not be read";
    } else {
        document = core::ParseJsonOrDiscarded(file.bytes);
        core::BreakpointRegistry scratch;
        if (document.is_discarded()) {
            why = "it is not valid JSON";
        } else if (!document.is_object() || !document.contains("entries") || !document["entries"].is_array()) {
            why = "it does not hold a list of breakpoints";
        } else if (!scratch.ImportEntries(document)) {
            why = "one of its entries could not be read";
        }
    }
    if (!why.empty()) {
        error = "The breakpoints in " + path + " were not loaded because " + why + "; the list is unchanged.";
        return false;
    }
    registry.ImportEntries(document);
    return true;
}

}  // namespace vsl::ui
