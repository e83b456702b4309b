// PR / PROTECT: the console's face of the memory-lock store and of trainer files. Locks block or force
// guest writes (the core enforces them from the next frame) or patch code; each is placed by an anchor
// that RESCAN finds again after the program moved.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/debug/TrainerFile.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

constexpr const char* kAddUsage = "Usage: PR <addr> BLOCK (LEN=<n>) | PR <addr> SET=<value> (SIZE=8|16|32)";
constexpr const char* kNoHooksNote =
    "Note: this PuAE core has no protection hooks - rebuild it with scripts/build_puae, or {} will have no effect.";

}  // namespace

void ArCommandInterpreter::CmdProtect(const std::string& args)
{
    if (m_host.memoryLocks == nullptr) {
        Error("Error: memory locks unavailable");
        return;
    }
    MemoryLocks& locks = *m_host.memoryLocks;
    LockContext context;
    context.memory = m_memory;
    if (m_host.getActiveSegments) context.segments = m_host.getActiveSegments();
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        ProtectList(locks);
        return;
    }
    const std::string verb = ar::ToUpper(words[0]);
    std::string error;
    if (verb == "CLEAR") {
        // Patched code gets its own bytes back before the locks go.
        std::vector<std::string> applied;
        for (const LockEntry& entry : locks.Entries())
            if (entry.mode == LockMode::Patch && entry.applied) applied.push_back(entry.id);
        for (const std::string& id : applied) locks.SetEnabled(id, false, context, error);
        locks.Clear();
        Info("All memory locks removed.");
        StateChanged();
        return;
    }
    if (verb == "RESCAN") {
        if (m_memory->Regions().empty()) {
            Error("Error: no memory (is the emulator running?)");
            return;
        }
        locks.ResolveAll(context);
        size_t resolved = 0;
        for (const LockEntry& entry : locks.Entries()) resolved += entry.state == ResolveState::Resolved ? 1 : 0;
        Info(fmt::format("Re-resolved {} lock(s): {} resolved, {} not.", locks.Entries().size(), resolved,
                         locks.Entries().size() - resolved));
        StateChanged();
        return;
    }
    if (verb == "ON" || verb == "OFF") {
        if (words.size() < 2) {
            Error(fmt::format("Usage: PR {} <id>", verb));
            return;
        }
        if (!locks.SetEnabled(words[1], verb == "ON", context, error)) {
            Error("Error: " + error);
            return;
        }
        Info(fmt::format("Lock {} {}.", words[1], verb == "ON" ? "enabled" : "disabled"));
        StateChanged();
        return;
    }
    if (verb == "DEL" || verb == "DELETE") {
        if (words.size() < 2) {
            Error("Usage: PR DEL <addr|id>");
            return;
        }
        if (locks.Find(words[1]) != nullptr) {
            locks.SetEnabled(words[1], false, context, error);
            locks.Remove(words[1]);
            Info(fmt::format("Lock {} removed.", words[1]));
            StateChanged();
            return;
        }
        const std::optional<uint32_t> address = ParseNumber(words[1]);
        if (!address) {
            Error("Usage: PR DEL <addr|id>");
            return;
        }
        std::vector<std::string> applied;
        for (const LockEntry& entry : locks.Entries()) {
            if (entry.mode == LockMode::Patch && entry.applied && entry.resolved && *entry.resolved <= *address &&
                *address - *entry.resolved < entry.Span())
                applied.push_back(entry.id);
        }
        for (const std::string& id : applied) locks.SetEnabled(id, false, context, error);
        const int removed = locks.RemoveCovering(*address);
        if (removed == 0) {
            Error(fmt::format("Error: no lock at ${:08X}", *address));
            return;
        }
        Info(fmt::format("Removed {} lock(s) at ${:08X}.", removed, *address));
        StateChanged();
        return;
    }
    if (verb == "LOAD" || verb == "SAVE" || verb == "IMPORT") {
        ProtectTrainerFile(locks, words, context);
        return;
    }
    ProtectAdd(locks, words, context);
}

void ArCommandInterpreter::ProtectList(const MemoryLocks& locks)
{
    if (locks.Entries().empty()) {
        Info("No memory locks set.");
        return;
    }
    EmitTableHead("Id    On   Mode   Address    Size  Value      State            Description");
    for (const LockEntry& entry : locks.Entries()) {
        std::string size, value;
        switch (entry.mode) {
        case LockMode::Set:
            size = fmt::format("{}", entry.size);
            value = fmt::format("${:0{}X}", entry.value, entry.size * 2);
            break;
        case LockMode::Patch:
            size = fmt::format("{}", entry.bytes.size());
            value = entry.applied ? "applied" : "-";
            break;
        case LockMode::Block:
            size = fmt::format("{}", entry.len);
            value = "-";
            break;
        }
        ArLine line;
        line.text = fmt::format("{:<5} {:<4} {:<6} {:<10} {:<5} {:<10} {:<16} {}", entry.id,
                                entry.enabled ? "on" : "off", ToString(entry.mode),
                                entry.resolved ? fmt::format("${:08X}", *entry.resolved) : std::string("-        "),
                                size, value, ToString(entry.state), entry.desc);
        // The address column starts after the id, switch and mode columns, which may have pushed it right.
        if (entry.resolved) {
            const size_t column = std::max<size_t>(entry.id.size(), 5) + 1 + 4 + 1 +
                                  std::max<size_t>(std::string(ToString(entry.mode)).size(), 6) + 1;
            line.spans.push_back({uint32_t(column), 9, ArColor::Address, 0});
        }
        Emit(line);
    }
    for (const LockEntry& entry : locks.Entries())
        if (entry.state != ResolveState::Resolved && !entry.detail.empty())
            Emit(fmt::format("  {}: {}", entry.id, entry.detail), ArColor::Default);
    if (m_host.hasProtectionHooks && !m_host.hasProtectionHooks())
        Emit(fmt::format(kNoHooksNote, "locks"), ArColor::Heading);
}

void ArCommandInterpreter::ProtectAdd(MemoryLocks& locks, const std::vector<std::string>& words,
                                      const LockContext& context)
{
    const std::optional<uint32_t> address = ParseNumber(words[0]);
    if (!address) {
        Error("Usage: PR (<addr> BLOCK|SET=<value> | DEL <addr> | ON|OFF <id> | CLEAR | RESCAN | LOAD|SAVE|IMPORT "
              "<path>)");
        return;
    }
    LockEntry entry;
    entry.mode = LockMode::Block;
    entry.anchor.kind = AnchorKind::Absolute;
    entry.anchor.addr = *address;
    if (words.size() < 2) {
        Error(kAddUsage);
        return;
    }
    bool modeGiven = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string upper = ar::ToUpper(words[i]);
        if (upper == "BLOCK") {
            entry.mode = LockMode::Block;
            modeGiven = true;
        } else if (upper.rfind("SET=", 0) == 0) {
            const std::string rest = words[i].substr(4);
            const std::optional<uint32_t> value = ParseNumber(rest);
            if (!value) {
                Error(fmt::format("Error: '{}' is not a value", rest));
                return;
            }
            entry.mode = LockMode::Set;
            entry.value = *value;
            modeGiven = true;
        } else if (upper.rfind("LEN=", 0) == 0) {
            const std::optional<uint32_t> length = ParseNumber(words[i].substr(4));
            if (!length || *length == 0) {
                Error("Error: LEN must be at least 1");
                return;
            }
            entry.len = *length;
        } else if (upper.rfind("SIZE=", 0) == 0) {
            const std::string bits = upper.substr(5);
            if (bits != "8" && bits != "16" && bits != "32") {
                Error("Error: SIZE must be 8, 16 or 32");
                return;
            }
            entry.size = bits == "8" ? 1 : bits == "16" ? 2 : 4;
        } else {
            if (!entry.desc.empty()) entry.desc += ' ';
            entry.desc += words[i];
        }
    }
    if (!modeGiven) {
        Error(kAddUsage);
        return;
    }
    if (entry.mode == LockMode::Set) {
        entry.len = entry.size;
        if ((entry.size == 1 && entry.value > 0xFF) || (entry.size == 2 && entry.value > 0xFFFF)) {
            Error(fmt::format("Error: ${:X} does not fit in {} bits", entry.value, entry.size * 8));
            return;
        }
    }
    if (entry.desc.empty())
        entry.desc = fmt::format("{} ${:08X}", entry.mode == LockMode::Set ? "set" : "block", *address);
    const std::string id = locks.Add(entry);
    std::string error;
    if (!locks.SetEnabled(id, true, context, error)) {
        Error(fmt::format("Error: {} (lock {} added, disabled)", error, id));
        StateChanged();
        return;
    }
    const LockEntry* added = locks.Find(id);
    const uint32_t at = added != nullptr && added->resolved ? *added->resolved : *address;
    if (entry.mode == LockMode::Set)
        Info(fmt::format("Lock {} set: forcing ${:0{}X} at ${:08X}.", id, entry.value, entry.size * 2, at));
    else
        Info(fmt::format("Lock {} set: blocking {} byte(s) at ${:08X}.", id, entry.len, at));
    if (m_host.hasProtectionHooks && !m_host.hasProtectionHooks())
        Emit(fmt::format(kNoHooksNote, "the lock"), ArColor::Heading);
    StateChanged();
}

void ArCommandInterpreter::ProtectTrainerFile(MemoryLocks& locks, const std::vector<std::string>& words,
                                              const LockContext& context)
{
    const std::string verb = ar::ToUpper(words[0]);
    if (words.size() < 2) {
        Error(fmt::format("Usage: PR {} <path>", verb));
        return;
    }
    // Trainer and cheat files live in the console's one file folder, like memory dumps.
    const std::optional<std::filesystem::path> path = ConfinedHostPath(words[1], verb == "SAVE", ToolOutput::Trainers);
    if (!path) return;
    std::string error;
    if (verb == "SAVE") {
        TrainerDoc doc;
        doc.entries = locks.Entries();
        if (!TrainerFile::Save(path->string(), doc, error)) {
            Error("Error: " + error);
            return;
        }
        NoteToolWrite(*path);
        Info(fmt::format("Saved {} lock(s) to {}.", doc.entries.size(), words[1]));
        return;
    }
    int skipped = 0;
    std::optional<TrainerDoc> doc = verb == "LOAD" ? TrainerFile::Load(path->string(), error)
                                                   : TrainerFile::ImportCht(path->string(), error, &skipped);
    if (!doc) {
        Error("Error: " + error);
        return;
    }
    for (LockEntry& entry : doc->entries) {
        entry.enabled = false;
        entry.applied = false;
        entry.id.clear();
    }
    const size_t count = doc->entries.size();
    locks.ReplaceAll(std::move(doc->entries));
    if (!m_memory->Regions().empty()) locks.ResolveAll(context);
    Info(fmt::format("Loaded {} entr{} from {} - all disabled; review, then PR ON <id>.", count,
                     count == 1 ? "y" : "ies", words[1]));
    if (skipped > 0) Emit(fmt::format("  {} cheat(s) skipped: no Amiga equivalent.", skipped), ArColor::Heading);
    if (!error.empty()) Emit(fmt::format("  warnings: {}", error), ArColor::Heading);
    StateChanged();
}

}  // namespace vsl::core
