/*
 * Turns snapshots of the custom registers into table rows and keeps them current. The first
 * Refresh builds the rows with their texts; later ones overwrite only the values, finding each row
 * by its offset through m_index, because Sort moves rows about. Sort and Clear therefore mark the
 * index stale, and the next live Refresh that takes values rebuilds it.
 */
#include "ui/debugger/CustomRegistersModel.h"

#include "app/services/LowerText.h"
#include "core/debug/ChipsetRegisterDescriptions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vsl::ui {

// The mask drops bit 0 and anything above the 512-byte register block, so the word index is at
// most 255. For a 32-bit row at $080, words $0001 and $2345 give $00012345. A pair that would run
// past the array takes 0 as its low word.
uint32_t CustomRegistersModel::ValueOf(const core::Custom& snapshot, uint32_t offset, int bits)
{
    const size_t word = (offset & 0x1FE) / 2;
    if (bits == 32) {
        const uint32_t low = word + 1 < snapshot.regs.size() ? snapshot.regs[word + 1] : 0;
        return (static_cast<uint32_t>(snapshot.regs[word]) << 16) | low;
    }
    if ((offset & 0x1FE) == 0x05A) return snapshot.regs[word] & 0xFF;
    return snapshot.regs[word];
}

bool CustomRegistersModel::Refresh(const core::Custom& snapshot, bool live, int64_t frame,
                                   const nlohmann::json& registers)
{
    using core::ChipsetRegisterDescriptions;
    if (m_rows.empty()) {
        // Only a live snapshot claims the frame number, so building from a stored one does not use
        // up the frame.
        if (live) m_lastRefresh = frame;
        for (const auto& slot : ChipsetRegisterDescriptions::CustomRegisterList()) {
            const auto entry = ChipsetRegisterDescriptions::LookupCustom(registers, static_cast<uint32_t>(slot.offset));
            RegisterRow row;
            row.offset = static_cast<uint32_t>(slot.offset);
            row.name = slot.name;
            row.bits = slot.width;
            row.value = row.shownValue = ValueOf(snapshot, row.offset, row.bits);
            row.rw = entry.rw;
            row.description = entry.description;
            row.isColor = slot.width == 16 && entry.isColor;
            row.isAddress = entry.isAddress;
            row.address = entry.address;
            row.chipset = entry.chipset;
            row.docName = entry.docName;
            row.lowerName = core::LowerText(slot.name);
            m_rows.push_back(std::move(row));
        }
        m_indexStale = true;
        return true;
    }
    if (!live || frame == m_lastRefresh) return false;
    m_lastRefresh = frame;
    if (m_indexStale) {
        m_index.clear();
        for (size_t i = 0; i < m_rows.size(); ++i) m_index[m_rows[i].offset] = i;
        m_indexStale = false;
    }
    for (const auto& slot : ChipsetRegisterDescriptions::CustomRegisterList()) {
        const auto found = m_index.find(static_cast<uint32_t>(slot.offset));
        if (found == m_index.end()) continue;
        RegisterRow& row = m_rows[found->second];
        row.value = row.shownValue = ValueOf(snapshot, row.offset, row.bits);
    }
    return true;
}

void CustomRegistersModel::Sort(int column, bool ascending)
{
    const auto compare = [column](const RegisterRow& a, const RegisterRow& b) -> int {
        switch (column) {
        case kAddress: return static_cast<int>(a.offset) - static_cast<int>(b.offset);
        case kName: return a.name.compare(b.name);
        case kAccess: return a.rw.compare(b.rw);
        case kChipset: return a.chipset.compare(b.chipset);
        default: return 0;
        }
    };
    // Only the column comparison is reversed for a descending sort; the tie-break on offset is
    // not. Columns that compare as 0, such as kValue, therefore always end up in ascending offset
    // order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const RegisterRow& a, const RegisterRow& b) {
        const int result = compare(a, b);
        if (result != 0) return ascending ? result < 0 : result > 0;
        return a.offset < b.offset;
    });
    m_indexStale = true;
}

void CustomRegistersModel::Clear()
{
    m_rows.clear();
    m_index.clear();
    m_indexStale = true;
}

// Both sides are lower-case, hence "%03x" here. The filter "18" finds offset $180 as "180" and
// $018 as "018", besides names that contain it.
bool CustomRegistersModel::PassesFilter(const RegisterRow& row, const std::string& filter)
{
    if (filter.empty()) return true;
    const std::string wanted = core::LowerText(filter);
    if (row.lowerName.find(wanted) != std::string::npos) return true;
    char offset[8];
    std::snprintf(offset, sizeof offset, "%03x", static_cast<unsigned>(row.offset));
    return std::string(offset).find(wanted) != std::string::npos;
}

}  // namespace vsl::ui
