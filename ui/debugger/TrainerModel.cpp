/*
 * Carries out the Trainer window's actions on a lock store it is handed, and leaves the outcome of
 * most of them in the status line. The machine context is asked for afresh at each use, because
 * the machine can come and go while the locks stay. Applied patches are switched off before their
 * entries are cleared or replaced, since an entry holds the bytes its patch overwrote. The
 * write-back helpers do not test the store pointer, so their callers must have done so.
 */
#include "ui/debugger/TrainerModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vsl::ui {

namespace {

constexpr const char* kNoMemory = "No memory \xe2\x80\x94 is the emulator running?";

std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    std::string text;
    // The separator is left out only while the text is empty: 4E and 71 give "4E 71".
    for (const uint8_t b : bytes) text += fmt::format("{}{:02X}", text.empty() ? "" : " ", b);
    return text;
}

}  // namespace

// The base is 16 unless "!" is the very first character: "10" gives 16, "!10" gives 10, and a
// blank before the "!" makes the text unreadable. Failure also returns 0, so only ok tells it from
// a real zero.
uint32_t TrainerModel::ParseNumberField(const char* text, bool& ok)
{
    ok = false;
    if (text == nullptr || *text == '\0') return 0;
    int base = 16;
    if (*text == '!') {
        base = 10;
        ++text;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, base);
    // "FFFFFFFF" is the largest hex value accepted; "100000000" fits the 64-bit result but not the
    // 32-bit one and is refused.
    if (end == text || errno == ERANGE || value > 0xFFFFFFFFull) return 0;
    ok = true;
    return uint32_t(value);
}

void TrainerModel::ResetTextFields()
{
    form.description.clear();
    form.address.clear();
    form.value.clear();
    form.bytes.clear();
    form.pattern.clear();
    form.verify.clear();
}

// Sets no status itself: Rescan reports a false result as an error, while adding and loading
// ignore it, since both also work without a machine.
bool TrainerModel::ResolveAll()
{
    if (m_locks == nullptr || !m_context) return false;
    const core::LockContext context = m_context();
    if (context.memory == nullptr) return false;
    m_locks->ResolveAll(context);
    return true;
}

// The entry is built in a local and reaches the store only after the last check, so a rejected
// field leaves the store, the selection and the form as they were.
bool TrainerModel::AddFromForm()
{
    if (m_locks == nullptr) {
        SetStatus("Lock store unavailable.", true);
        return false;
    }
    core::LockEntry entry;
    entry.desc = form.description.empty() ? "unnamed lock" : form.description;
    entry.enabled = false;
    // The cast relies on LockMode's values running in the form's order; the clamp keeps a stray
    // index within them.
    entry.mode = static_cast<core::LockMode>(std::clamp(form.mode, 0, 2));
    std::string error;
    switch (std::clamp(form.anchor, 0, 3)) {
    case 0: {
        bool ok = false;
        entry.anchor.kind = core::AnchorKind::Absolute;
        entry.anchor.addr = ParseNumberField(form.address.c_str(), ok);
        if (!ok) {
            SetStatus("address is not a hex number", true);
            return false;
        }
        break;
    }
    case 1:
        entry.anchor.kind = core::AnchorKind::Seglist;
        entry.anchor.seg = form.segment;
        entry.anchor.offset = uint32_t(form.offset);
        break;
    default: {
        // Reads the unclamped index, yet agrees with the switch: 7 is clamped to 3, lands here
        // and, not being 2, becomes Operand. Both kinds share the pattern, and the operand fields
        // are filled in for either.
        entry.anchor.kind = form.anchor == 2 ? core::AnchorKind::Signature : core::AnchorKind::Operand;
        const std::optional<core::BytePattern> pattern = core::BytePattern::Parse(form.pattern, error);
        if (!pattern) {
            SetStatus(error, true);
            return false;
        }
        entry.anchor.pattern = *pattern;
        entry.anchor.targetOffset = form.targetOffset;
        entry.anchor.operandAt = form.operandAt;
        entry.anchor.operandSize = form.operandSize;
        break;
    }
    }
    // The verify pattern is optional; an empty field leaves the entry's own default in place.
    if (!form.verify.empty()) {
        const std::optional<core::BytePattern> verify = core::BytePattern::Parse(form.verify, error);
        if (!verify) {
            SetStatus(error, true);
            return false;
        }
        entry.verify = *verify;
    }
    // Only the fields the chosen mode uses are filled in: a length for Block, a size and value for
    // Set, bytes for Patch.
    switch (entry.mode) {
    case core::LockMode::Block: entry.len = uint32_t(std::max(form.length, 1)); break;
    case core::LockMode::Set: {
        // Width choices 0, 1 and 2 become 1, 2 and 4 bytes; any other index counts as 1.
        entry.size = form.width == 2 ? 4 : form.width == 1 ? 2 : 1;
        bool ok = false;
        entry.value = ParseNumberField(form.value.c_str(), ok);
        if (!ok) {
            SetStatus("value is not a hex number", true);
            return false;
        }
        break;
    }
    case core::LockMode::Patch: {
        const std::optional<std::vector<uint8_t>> bytes = core::MemoryLocks::ParseHexBytes(form.bytes, error);
        if (!bytes) {
            SetStatus(error, true);
            return false;
        }
        // A patch needs at least one byte, so a parse that yields an empty list is refused as
        // well.
        if (bytes->empty()) {
            SetStatus("patch has no bytes", true);
            return false;
        }
        entry.bytes = *bytes;
        break;
    }
    }
    // The entry is moved into the store here and must not be read afterwards; the id that Add
    // answers becomes the selection and names the lock in the status.
    m_selectedId = m_locks->Add(std::move(entry));
    ResolveAll();
    SetStatus(fmt::format("Added {} \xe2\x80\x94 tick it to enable.", m_selectedId), false);
    return true;
}

void TrainerModel::SetEnabled(const std::string& id, bool on)
{
    if (m_locks == nullptr) return;
    if (!m_context) {
        SetStatus(kNoMemory, true);
        return;
    }
    std::string error;
    if (!m_locks->SetEnabled(id, on, m_context(), error)) {
        SetStatus(error, true);
        return;
    }
    // Looked up for its description, with the id standing in if the store no longer finds it.
    const core::LockEntry* entry = m_locks->Find(id);
    SetStatus(fmt::format("{} {}.", entry != nullptr ? entry->desc : id, on ? "enabled" : "disabled"), false);
}

void TrainerModel::Rescan()
{
    if (m_locks == nullptr) return;
    if (!ResolveAll()) {
        SetStatus(kNoMemory, true);
        return;
    }
    size_t found = 0;
    // Entries in any other state count towards the total but not as found.
    for (const core::LockEntry& entry : m_locks->Entries())
        if (entry.state == core::ResolveState::Resolved) ++found;
    const size_t count = m_locks->Entries().size();
    SetStatus(fmt::format("Re-resolved {} entr{}: {} found.", count, count == 1 ? "y" : "ies", found), false);
}

void TrainerModel::WriteBackPatch(const core::LockEntry& entry)
{
    // Other modes and patches not currently applied are skipped, as is everything when no context
    // function was given.
    if (!m_context || entry.mode != core::LockMode::Patch || !entry.applied) return;
    std::string ignored;
    // Switching the patch off is what restores the guest's bytes. A failure is dropped, because
    // the callers go on to discard the entry either way.
    m_locks->SetEnabled(entry.id, false, m_context(), ignored);
}

void TrainerModel::WriteBackAllPatches()
{
    // The ids are copied first and each entry is looked up again, so no reference into the store's
    // list is held across a SetEnabled call that changes the store.
    std::vector<std::string> ids;
    for (const core::LockEntry& entry : m_locks->Entries()) ids.push_back(entry.id);
    for (const std::string& id : ids)
        if (const core::LockEntry* entry = m_locks->Find(id)) WriteBackPatch(*entry);
}

void TrainerModel::ClearAll()
{
    if (m_locks == nullptr) return;
    // Has to come before Clear, which takes away the entries and the original bytes in them.
    WriteBackAllPatches();
    m_locks->Clear();
    m_selectedId.clear();
    m_trainerPath.clear();
    m_trainerMatch = core::TrainerMatch::None;
    SetStatus("All entries removed.", false);
}

bool TrainerModel::LoadTrainerFile(const std::string& path, core::TrainerMatch match, std::string& error)
{
    if (m_locks == nullptr) {
        error = "Lock store unavailable.";
        return false;
    }
    std::optional<core::TrainerDoc> doc = core::TrainerFile::Load(path, error);
    if (!doc) return false;
    // The file's flags describe an earlier session. An applied flag left set would make a later
    // write-back treat the patch as present in this machine's memory.
    for (core::LockEntry& entry : doc->entries) {
        entry.enabled = false;
        entry.applied = false;
        entry.id.clear();
    }
    // The locks replaced take their patches with them: the guest gets its own bytes back first.
    WriteBackAllPatches();
    m_locks->ReplaceAll(std::move(doc->entries));
    m_selectedId.clear();
    // The result is ignored: without a machine the locks are loaded all the same and can be
    // resolved later by Rescan.
    ResolveAll();
    NoteTrainer(path, match);
    return true;
}

// Both branches replace the whole store, and a file that cannot be read leaves it untouched. The
// name needs something before the extension: "game.cht" is imported, a bare ".cht" is tried as a
// trainer.
void TrainerModel::OpenFile(const std::string& path)
{
    if (m_locks == nullptr) {
        SetStatus("Lock store unavailable.", true);
        return;
    }
    std::string error;
    // Only the lower-case extension is a cheat file; anything else must be a trainer.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".cht") == 0) {
        int skipped = 0;
        std::optional<core::TrainerDoc> doc = core::TrainerFile::ImportCht(path, error, &skipped);
        if (!doc) {
            SetStatus(error, true);
            return;
        }
        for (core::LockEntry& entry : doc->entries) entry.id.clear();
        // Counted before the entries are moved out of the document, since the status still needs
        // the number.
        const size_t count = doc->entries.size();
        WriteBackAllPatches();
        m_locks->ReplaceAll(std::move(doc->entries));
        m_selectedId.clear();
        ResolveAll();
        NoteTrainer(path, core::TrainerMatch::None);
        SetStatus(skipped > 0 ? fmt::format("Imported {} cheat(s); {} skipped (no Amiga equivalent).", count, skipped)
                              : fmt::format("Imported {} cheat(s).", count),
                  false);
        return;
    }
    // LoadTrainerFile reports only through its result and error text, so the status is set here
    // for both outcomes.
    if (!LoadTrainerFile(path, core::TrainerMatch::None, error)) {
        SetStatus(error, true);
        return;
    }
    SetStatus(fmt::format("Loaded {} \xe2\x80\x94 all entries disabled; enable what verifies.", path), false);
}

void TrainerModel::SaveAs(const std::string& path)
{
    if (m_locks == nullptr) {
        SetStatus("Lock store unavailable.", true);
        return;
    }
    core::TrainerDoc doc;
    doc.version = 1;
    doc.entries = m_locks->Entries();
    std::string error;
    if (!core::TrainerFile::Save(path, doc, error)) {
        SetStatus(error, true);
        return;
    }
    // An empty store is written too and reported as 0 entries.
    const size_t count = doc.entries.size();
    SetStatus(fmt::format("Saved {} entr{} to {}.", count, count == 1 ? "y" : "ies", path), false);
}

void TrainerModel::Remove(const std::string& id)
{
    if (m_locks == nullptr) return;
    // Switches the lock off whatever its mode, so an applied patch is undone while the store still
    // has the entry. Without a context function the lock is just removed.
    if (m_context) {
        std::string ignored;
        m_locks->SetEnabled(id, false, m_context(), ignored);
    }
    m_locks->Remove(id);
    if (m_selectedId == id) m_selectedId.clear();
}

std::string TrainerModel::ValueText(const core::LockEntry& entry)
{
    switch (entry.mode) {
    // Two hex digits per byte, zero-filled: value 5 shows as $05 at size 1 and $00000005 at size
    // 4.
    case core::LockMode::Set: return fmt::format("${:0{}X}", entry.value, 2 * int(entry.size));
    case core::LockMode::Patch: return fmt::format("{} byte{}", entry.bytes.size(), entry.bytes.size() == 1 ? "" : "s");
    default: return fmt::format("{} byte{}", entry.len, entry.len == 1 ? "" : "s");
    }
}

// Every label is padded to nine characters so the values line up, and the line for the state's
// detail starts with nine blanks for the same reason.
std::vector<std::string> TrainerModel::DetailLines(const core::LockEntry& entry)
{
    std::vector<std::string> lines;
    lines.push_back("Id       " + entry.id);
    lines.push_back(std::string("Mode     ") + core::ToString(entry.mode));
    lines.push_back("Anchor   " + entry.anchor.Describe(entry.resolved));
    if (!entry.verify.Empty()) lines.push_back("Verify   " + entry.verify.ToString());
    lines.push_back(std::string("State    ") + core::ToString(entry.state));
    if (!entry.detail.empty()) lines.push_back("         " + entry.detail);
    switch (entry.mode) {
    case core::LockMode::Set:
        lines.push_back(
            fmt::format("Forces   ${:0{}X} ({}-bit)", entry.value, 2 * int(entry.size), 8 * int(entry.size)));
        break;
    case core::LockMode::Patch:
        lines.push_back("Writes   " + HexBytes(entry.bytes));
        // The overwritten bytes are listed only while the patch is applied and some were saved.
        if (!entry.original.empty() && entry.applied) lines.push_back("Was      " + HexBytes(entry.original));
        break;
    default:
        lines.push_back(fmt::format("Blocks   {} byte{} of guest writes", entry.len, entry.len == 1 ? "" : "s"));
        break;
    }
    return lines;
}

}  // namespace vsl::ui
