#include "ui/debugger/MemoryViewModel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace vsl::ui {

void MemoryViewModel::SetRegions(std::vector<Region> regions)
{
    if (m_selected >= 0) {
        const bool gone = size_t(m_selected) >= regions.size() ||
                          regions[size_t(m_selected)].base != m_regions[size_t(m_selected)].base ||
                          regions[size_t(m_selected)].size != m_snapshot.size();
        if (gone) {
            m_selected = -1;
            m_snapshot.clear();
        }
    }
    m_regions = std::move(regions);
}

void MemoryViewModel::SelectRegion(int index)
{
    if (index < 0 || size_t(index) >= m_regions.size()) return;
    m_selected = index;
    const Region& region = m_regions[size_t(index)];
    m_snapshot.assign(region.host, region.host + region.size);
    m_cursor = m_anchor = 0;
    m_lowNibble = false;
}

const MemoryViewModel::Region* MemoryViewModel::Selected() const
{
    return m_selected >= 0 && size_t(m_selected) < m_regions.size() ? &m_regions[size_t(m_selected)] : nullptr;
}

std::optional<uint32_t> MemoryViewModel::ParseAddress(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '$') {
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
    }
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        value = value * 16 + uint64_t(std::stoul(std::string(1, text[i]), nullptr, 16));
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return uint32_t(value);
}

bool MemoryViewModel::GoToText(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::string word = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    const auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; };
    const bool nameLike = (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_' || word[0] == '.') &&
                          std::all_of(word.begin(), word.end(), nameChar);
    const bool hexWord =
        std::all_of(word.begin(), word.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    std::optional<uint32_t> address;
    std::string shown;
    if (nameLike) {
        if (m_names) address = m_names(word);
        if (!address && !hexWord) {
            m_addressError = fmt::format("No symbol or label is named \"{}\"", word);
            return false;
        }
        if (address) shown = fmt::format("{} (${:08X})", word, *address);
    }
    if (!address) {
        address = ParseAddress(word);
        if (!address) {
            m_addressError = fmt::format("\"{}\" is no address or name", word);
            return false;
        }
        shown = fmt::format("${:08X}", *address);
    }
    if (!GoTo(*address)) {
        m_addressError = fmt::format("{} is outside every memory region", shown);
        return false;
    }
    m_addressError.clear();
    return true;
}

bool MemoryViewModel::GoTo(uint32_t address)
{
    for (size_t i = 0; i < m_regions.size(); ++i) {
        const Region& region = m_regions[i];
        if (address < region.base || address - region.base >= region.size) continue;
        if (m_selected != int(i)) SelectRegion(int(i));
        m_cursor = m_anchor = address - region.base;
        m_lowNibble = false;
        return true;
    }
    return false;
}

bool MemoryViewModel::GoToRange(uint32_t address, uint32_t length)
{
    if (!GoTo(address)) return false;
    const uint32_t left = Selected()->size - m_cursor;
    if (length > 1) m_cursor += std::min(length, left) - 1;
    return true;
}

void MemoryViewModel::Click(uint32_t offset, bool extend)
{
    const Region* region = Selected();
    if (region == nullptr || offset >= region->size) return;
    m_cursor = offset;
    if (!extend) m_anchor = offset;
    m_lowNibble = false;
}

uint32_t MemoryViewModel::SelectionStart() const
{
    return std::min(m_cursor, m_anchor);
}

uint32_t MemoryViewModel::SelectionLength() const
{
    return Selected() == nullptr ? 0 : std::max(m_cursor, m_anchor) - SelectionStart() + 1;
}

core::ArMemoryAccess MemoryViewModel::RegionAccess() const
{
    std::vector<core::ArMemoryAccess::Region> regions;
    for (const Region& r : m_regions) regions.push_back({r.host, r.base, r.size, r.name, r.writable});
    core::ArMemoryAccess access;
    access.SetRegions(std::move(regions));
    access.SetRegionWriter(m_writer);
    return access;
}

bool MemoryViewModel::TypeHexDigit(char digit, std::string& error)
{
    const Region* region = Selected();
    if (region == nullptr || !std::isxdigit(static_cast<unsigned char>(digit))) return false;
    const uint8_t nibble = uint8_t(std::stoul(std::string(1, digit), nullptr, 16));
    const uint8_t old = region->host[m_cursor];
    const uint8_t value = m_lowNibble ? uint8_t((old & 0xF0) | nibble) : uint8_t((old & 0x0F) | nibble << 4);
    if (!RegionAccess().Write(region->base + m_cursor, &value, 1, error)) {
        SetStatus(error, true);
        return false;
    }
    if (m_lowNibble && m_cursor + 1 < region->size) ++m_cursor;
    m_anchor = m_cursor;
    m_lowNibble = !m_lowNibble;
    return true;
}

uint8_t MemoryViewModel::ByteAt(uint32_t offset) const
{
    const Region* region = Selected();
    return region != nullptr && offset < region->size ? region->host[offset] : 0;
}

MemoryViewModel::ByteMark MemoryViewModel::MarkAt(uint32_t offset, const core::MemoryLocks* locks, bool showLocks) const
{
    const Region* region = Selected();
    if (region == nullptr || offset >= region->size) return ByteMark::Plain;
    if (offset < m_snapshot.size() && m_snapshot[offset] != region->host[offset]) return ByteMark::Changed;
    if (showLocks && locks != nullptr) {
        if (const core::LockEntry* lock = locks->FindCovering(region->base + offset)) {
            switch (lock->mode) {
            case core::LockMode::Block: return ByteMark::Block;
            case core::LockMode::Set: return ByteMark::Set;
            case core::LockMode::Patch: return ByteMark::Patch;
            }
        }
    }
    return ByteMark::Plain;
}

float MemoryViewModel::LockFillAlpha(uint32_t offset, const core::MemoryLocks* locks, bool showLocks,
                                     core::LockMode* mode) const
{
    const Region* region = Selected();
    if (!showLocks || locks == nullptr || region == nullptr || offset >= region->size) return 0.0f;
    const core::LockEntry* lock = locks->FindCovering(region->base + offset);
    if (lock == nullptr) return 0.0f;
    if (mode != nullptr) *mode = lock->mode;
    return lock->enabled ? 0.25f : 0.1f;
}

void MemoryViewModel::SetStatus(std::string text, bool error)
{
    m_status = std::move(text);
    m_statusIsError = error;
}

void MemoryViewModel::LockSelection(core::MemoryLocks* locks, const core::LockContext& context)
{
    const Region* region = Selected();
    if (locks == nullptr) {
        SetStatus("memory locks unavailable", true);
        return;
    }
    if (region == nullptr) return;
    const uint32_t start = region->base + SelectionStart();
    core::LockEntry entry;
    entry.desc = fmt::format("block ${:08X}", start);
    entry.anchor.addr = start;
    entry.len = std::max<uint32_t>(1, SelectionLength());
    const std::string id = locks->Add(entry);
    std::string error;
    if (locks->SetEnabled(id, true, context, error)) {
        SetStatus(fmt::format("Blocked {} byte(s) at ${:08X}.", entry.len, start), false);
    } else {
        SetStatus(error, true);
    }
}

void MemoryViewModel::RemoveLockAtSelection(core::MemoryLocks* locks, const core::LockContext& context)
{
    const Region* region = Selected();
    if (locks == nullptr || region == nullptr) return;
    const uint32_t start = region->base + SelectionStart();
    std::vector<std::string> patches;
    for (const core::LockEntry& entry : locks->Entries())
        if (entry.mode == core::LockMode::Patch && entry.applied && entry.resolved && *entry.resolved <= start &&
            start - *entry.resolved < entry.Span())
            patches.push_back(entry.id);
    for (const std::string& id : patches) {
        std::string ignored;
        locks->SetEnabled(id, false, context, ignored);
    }
    const int removed = locks->RemoveCovering(start);
    SetStatus(fmt::format("Removed {} lock(s) at ${:08X}.", removed, start), false);
}

void MemoryViewModel::OpenSetValue()
{
    const Region* region = Selected();
    if (region == nullptr) return;
    const uint32_t start = SelectionStart();
    const uint32_t length = SelectionLength();
    m_dialog.address = region->base + start;
    m_dialog.size = (length == 2 || length == 4) ? int(length) : 1;
    m_dialog.value = 0;
    for (int i = 0; i < m_dialog.size && start + uint32_t(i) < region->size; ++i)
        m_dialog.value = m_dialog.value << 8 | region->host[start + uint32_t(i)];
}

uint32_t MemoryViewModel::ParseHexValue(const std::string& text)
{
    uint64_t value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        value = value * 16 + uint64_t(std::stoul(std::string(1, c), nullptr, 16));
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return uint32_t(value);
}

std::string MemoryViewModel::DialogRangeError() const
{
    if ((m_dialog.size == 1 && m_dialog.value > 0xFF) || (m_dialog.size == 2 && m_dialog.value > 0xFFFF))
        return fmt::format("${:X} does not fit in {} bits", m_dialog.value, 8 * m_dialog.size);
    return {};
}

void MemoryViewModel::ConfirmSetValue(core::MemoryLocks* locks, const core::LockContext& context)
{
    if (locks == nullptr) {
        SetStatus("memory locks unavailable", true);
        return;
    }
    if (!DialogRangeError().empty()) return;
    const int digits = 2 * m_dialog.size;
    core::LockEntry entry;
    entry.desc = fmt::format("set ${:08X} = ${:0{}X}", m_dialog.address, m_dialog.value, digits);
    entry.mode = core::LockMode::Set;
    entry.anchor.addr = m_dialog.address;
    entry.size = uint8_t(m_dialog.size);
    entry.len = uint32_t(m_dialog.size);
    entry.value = m_dialog.value;
    const std::string id = locks->Add(entry);
    std::string error;
    if (locks->SetEnabled(id, true, context, error)) {
        SetStatus(fmt::format("Forcing ${:0{}X} at ${:08X}.", m_dialog.value, digits, m_dialog.address), false);
    } else {
        SetStatus(error, true);
    }
}

}  // namespace vsl::ui
