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
    for (const uint8_t b : bytes) text += fmt::format("{}{:02X}", text.empty() ? "" : " ", b);
    return text;
}

}  // namespace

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
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, base);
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

bool TrainerModel::ResolveAll()
{
    if (m_locks == nullptr || !m_context) return false;
    const core::LockContext context = m_context();
    if (context.memory == nullptr) return false;
    m_locks->ResolveAll(context);
    return true;
}

bool TrainerModel::AddFromForm()
{
    if (m_locks == nullptr) {
        SetStatus("Lock store unavailable.", true);
        return false;
    }
    core::LockEntry entry;
    entry.desc = form.description.empty() ? "unnamed lock" : form.description;
    entry.enabled = false;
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
    if (!form.verify.empty()) {
        const std::optional<core::BytePattern> verify = core::BytePattern::Parse(form.verify, error);
        if (!verify) {
            SetStatus(error, true);
            return false;
        }
        entry.verify = *verify;
    }
    switch (entry.mode) {
    case core::LockMode::Block: entry.len = uint32_t(std::max(form.length, 1)); break;
    case core::LockMode::Set: {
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
        if (bytes->empty()) {
            SetStatus("patch has no bytes", true);
            return false;
        }
        entry.bytes = *bytes;
        break;
    }
    }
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
    for (const core::LockEntry& entry : m_locks->Entries())
        if (entry.state == core::ResolveState::Resolved) ++found;
    const size_t count = m_locks->Entries().size();
    SetStatus(fmt::format("Re-resolved {} entr{}: {} found.", count, count == 1 ? "y" : "ies", found), false);
}

void TrainerModel::WriteBackPatch(const core::LockEntry& entry)
{
    if (!m_context || entry.mode != core::LockMode::Patch || !entry.applied) return;
    std::string ignored;
    m_locks->SetEnabled(entry.id, false, m_context(), ignored);
}

void TrainerModel::ClearAll()
{
    if (m_locks == nullptr) return;
    std::vector<std::string> ids;
    for (const core::LockEntry& entry : m_locks->Entries()) ids.push_back(entry.id);
    for (const std::string& id : ids)
        if (const core::LockEntry* entry = m_locks->Find(id)) WriteBackPatch(*entry);
    m_locks->Clear();
    m_selectedId.clear();
    SetStatus("All entries removed.", false);
}

void TrainerModel::Remove(const std::string& id)
{
    if (m_locks == nullptr) return;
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
    case core::LockMode::Set: return fmt::format("${:0{}X}", entry.value, 2 * int(entry.size));
    case core::LockMode::Patch: return fmt::format("{} byte{}", entry.bytes.size(), entry.bytes.size() == 1 ? "" : "s");
    default: return fmt::format("{} byte{}", entry.len, entry.len == 1 ? "" : "s");
    }
}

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
        if (!entry.original.empty() && entry.applied) lines.push_back("Was      " + HexBytes(entry.original));
        break;
    default:
        lines.push_back(fmt::format("Blocks   {} byte{} of guest writes", entry.len, entry.len == 1 ? "" : "s"));
        break;
    }
    return lines;
}

}  // namespace vsl::ui
