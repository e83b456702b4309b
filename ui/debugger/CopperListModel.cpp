#include "ui/debugger/CopperListModel.h"

#include "core/debug/RegisterDecoder.h"

namespace vsl::ui {

uint32_t CopperListModel::StartValue(int source, const core::Custom& snapshot, const std::string& customText)
{
    if (source == kCop1 || source == kCop2) {
        const size_t word = source == kCop1 ? 0x080 / 2 : 0x084 / 2;
        return ((static_cast<uint32_t>(snapshot.regs[word]) << 16) | snapshot.regs[word + 1]) & 0xFFFFFF;
    }
    return core::RegisterDecoder::ParseHex(customText);
}

bool CopperListModel::Refresh(uint32_t start, int64_t frame, const std::vector<AmigaEmulator::MemoryRegion>& regions,
                              const nlohmann::json& registers)
{
    if (frame == m_frame && start == m_start) return m_valid;
    m_frame = frame;
    m_start = start;
    m_rows.clear();
    const uint32_t address = start & 0xFFFFFF;
    const AmigaEmulator::MemoryRegion* region = nullptr;
    for (const auto& r : regions) {
        if (address >= r.base && address - r.base < r.size) {
            region = &r;
            break;
        }
    }
    m_valid = region && region->host;
    if (!m_valid) return false;
    const uint64_t end = static_cast<uint64_t>(region->base) + region->size;
    for (int i = 0; i < kMaxInstructions; ++i) {
        const uint32_t at = address + static_cast<uint32_t>(4 * i);
        if (static_cast<uint64_t>(at) + 3 >= end) break;
        const uint8_t* p = region->host + (at - region->base);
        const auto first = static_cast<uint16_t>((p[0] << 8) | p[1]);
        const auto second = static_cast<uint16_t>((p[2] << 8) | p[3]);
        m_rows.push_back(LiveRow{at, core::CopperDisassembler::Disassemble(first, second, registers)});
        if ((first == 0xFFFF && second == 0xFFFE) || (!(first & 1) && (first & 0x1FC) == 0x088)) break;
    }
    return true;
}

void CopperListModel::Clear()
{
    m_rows.clear();
    m_frame = -1;
    m_start = 0xFFFFFFFF;
    m_valid = false;
}

}  // namespace vsl::ui
