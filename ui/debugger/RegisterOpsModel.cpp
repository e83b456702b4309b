#include "ui/debugger/RegisterOpsModel.h"

#include "core/debug/ChipsetRegisterDescriptions.h"

#include <algorithm>
#include <cctype>

namespace vsl::ui {

namespace {

std::string UpperBytes(std::string text)
{
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

RegisterOpsModel::RegisterOpsModel(std::string registersPath) : m_registers(std::move(registersPath))
{}

const RegisterOpsModel::RegisterInfo& RegisterOpsModel::Info(uint16_t offset)
{
    const unsigned index = (offset / 2u) % 256u;
    RegisterInfo& info = m_info[index];
    if (info.loaded) return info;
    m_registers.Load();
    info.loaded = true;
    const core::ChipsetRegisterDescriptions::CustomEntry entry =
        core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), index * 2u);
    info.name = entry.name;
    info.description = entry.description;
    info.isColor = entry.isColor;
    return info;
}

std::string RegisterOpsModel::RegisterName(uint16_t offset)
{
    const RegisterInfo& info = Info(offset);
    return info.name.empty() ? kUnknownName : info.name;
}

bool RegisterOpsModel::PassesFilter(const core::RegWriteRecord& record)
{
    const bool copper = record.event.byCopper;
    if (sourceFilter == 1 && copper) return false;
    if (sourceFilter == 2 && !copper) return false;
    if (changedOnly && !record.changed && !record.firstWrite) return false;
    if (record.event.line < lineFrom || record.event.line > lineTo) return false;
    if (!filterText.empty() &&
        UpperBytes(RegisterName(record.event.offset)).find(UpperBytes(filterText)) == std::string::npos)
        return false;
    return true;
}

void RegisterOpsModel::RebuildVisible(const std::vector<core::RegWriteRecord>& records)
{
    m_visible.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        if (PassesFilter(records[i])) m_visible.push_back(int(i));
    }
    if (selectedRow >= int(m_visible.size())) selectedRow = -1;
}

void RegisterOpsModel::SetHighlightLRef(const std::vector<core::RegWriteRecord>& records, uint32_t lref)
{
    if (m_visible.empty() || records.empty()) {
        selectedRow = -1;
        return;
    }
    int row = 0;
    for (size_t i = 0; i < m_visible.size(); ++i) {
        if (records[size_t(m_visible[i])].lRef > lref) break;
        row = int(i);
    }
    selectedRow = row;
}

void RegisterOpsModel::ClampLineBand()
{
    lineFrom = std::clamp(lineFrom, 0, kLastLine);
    lineTo = std::min(std::max(lineTo, lineFrom), kLastLine);
}

}  // namespace vsl::ui
