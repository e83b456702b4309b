#include "ui/debugger/CiaRegistersModel.h"

#include "app/services/LowerText.h"
#include "core/debug/ChipsetRegisterDescriptions.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vsl::ui {

bool CiaRegistersModel::Refresh(const core::CIAState& snapshot, bool live, int64_t frame,
                                const nlohmann::json& registers, bool standing)
{
    const bool sameValues = std::memcmp(&snapshot, &m_built, sizeof snapshot) == 0;
    if (!m_rows.empty() && (!live || (frame == m_lastRefresh && (!standing || sameValues)))) return false;
    if (live) m_lastRefresh = frame;
    m_built = snapshot;
    Build(snapshot, registers);
    return true;
}

void CiaRegistersModel::Build(const core::CIAState& snapshot, const nlohmann::json& registers)
{
    using core::ChipsetRegisterDescriptions;
    uint8_t bytes[sizeof(core::CIAState)];
    std::memcpy(bytes, &snapshot, sizeof bytes);
    m_rows.clear();
    for (const auto& slot : ChipsetRegisterDescriptions::CiaRegisterList()) {
        const auto entry = ChipsetRegisterDescriptions::LookupCia(registers, slot.key);
        RegisterRow row;
        row.key = slot.key;
        row.value = bytes[slot.snapshotByte];
        row.address = entry.present ? entry.address : slot.key;
        row.name = entry.name;
        row.rw = entry.rw;
        row.description = entry.description;
        row.chip = entry.chip;
        row.docName = entry.docName;
        row.lowerKey = core::LowerText(row.key);
        row.lowerName = core::LowerText(row.name);
        row.lowerChip = core::LowerText(row.chip);
        m_rows.push_back(std::move(row));
    }
}

void CiaRegistersModel::Sort(int column, bool ascending)
{
    const auto text = [column](const RegisterRow& row) -> const std::string* {
        switch (column) {
        case kAddress: return &row.key;
        case kChip: return &row.chip;
        case kName: return &row.name;
        case kAccess: return &row.rw;
        default: return nullptr;
        }
    };
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const RegisterRow& a, const RegisterRow& b) {
        const std::string* left = text(a);
        const int result = left ? left->compare(*text(b)) : 0;
        if (result != 0) return ascending ? result < 0 : result > 0;
        return a.key < b.key;
    });
}

bool CiaRegistersModel::PassesFilter(const RegisterRow& row, const std::string& filter)
{
    if (filter.empty()) return true;
    const std::string wanted = core::LowerText(filter);
    return row.lowerName.find(wanted) != std::string::npos || row.lowerKey.find(wanted) != std::string::npos ||
           row.lowerChip.find(wanted) != std::string::npos;
}

}  // namespace vsl::ui
