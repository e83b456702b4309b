#include "core/debug/ArMemoryAccess.h"

#include <fmt/format.h>

#include <cstring>

namespace vsl::core {

namespace {

bool InCustomSpace(uint32_t address)
{
    return address >= 0xDFF000 && address <= 0xDFFFFF;
}

bool InCiaSpace(uint32_t address)
{
    return address >= 0xBF0000 && address <= 0xBFFFFF;
}

}  // namespace

void ArMemoryAccess::SetRegions(std::vector<Region> regions)
{
    m_regions.clear();
    for (Region& region : regions)
        if (region.data != nullptr && region.size != 0) m_regions.push_back(std::move(region));
}

void ArMemoryAccess::SetRegisterReaders(CustomRead custom, CiaRead cia)
{
    m_customRead = std::move(custom);
    m_ciaRead = std::move(cia);
}

const ArMemoryAccess::Region* ArMemoryAccess::FindRegion(uint32_t address) const
{
    for (const Region& region : m_regions)
        if (address >= region.base && address - region.base < region.size) return &region;
    return nullptr;
}

std::optional<uint8_t> ArMemoryAccess::ReadOne(uint32_t address) const
{
    if (const Region* region = FindRegion(address)) return region->data[address - region->base];
    if (InCustomSpace(address) && m_customRead) {
        // The custom chips repeat every 512 bytes over their space.
        const uint32_t offset = (address - 0xDFF000) & 0x1FE;
        const std::optional<uint16_t> word = m_customRead(offset);
        if (!word) return std::nullopt;
        return uint8_t((address & 1) ? *word & 0xFF : *word >> 8);
    }
    if (InCiaSpace(address) && m_ciaRead) return m_ciaRead(address);
    return std::nullopt;
}

uint64_t ArMemoryAccess::Read(uint32_t address, uint8_t* out, uint64_t length, std::vector<bool>* readable) const
{
    if (readable) readable->assign(length, false);
    uint64_t count = 0;
    for (uint64_t i = 0; i < length; ++i) {
        const uint32_t at = uint32_t(address + i);
        const Region* region = FindRegion(at);
        if (region != nullptr) {
            // A stretch inside one region in one copy.
            const uint64_t run = std::min<uint64_t>(length - i, uint64_t(region->size) - (at - region->base));
            std::memcpy(out + i, region->data + (at - region->base), size_t(run));
            if (readable) std::fill(readable->begin() + long(i), readable->begin() + long(i + run), true);
            count += run;
            i += run - 1;
            continue;
        }
        const std::optional<uint8_t> byte = ReadOne(at);
        out[i] = byte.value_or(0);
        if (byte) {
            if (readable) (*readable)[i] = true;
            ++count;
        }
    }
    return count;
}

uint32_t ArMemoryAccess::ReadLong(uint32_t address, bool* readable) const
{
    uint8_t bytes[4] = {};
    const bool all = Read(address, bytes, 4, nullptr) == 4;
    if (readable) *readable = all;
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

bool ArMemoryAccess::Write(uint32_t address, const uint8_t* data, uint64_t length, std::string& error) const
{
    for (uint64_t i = 0; i < length; ++i) {
        const uint32_t at = uint32_t(address + i);
        if (const Region* region = FindRegion(at)) {
            if (region->writable) continue;
            error = fmt::format("WRITE PROTECTED ({}) AT {:08X}", region->name, at);
            return false;
        }
        if (InCustomSpace(at)) {
            error = "CUSTOM REGISTER SPACE NOT WRITABLE";
        } else if (InCiaSpace(at)) {
            error = "CIA REGISTER SPACE NOT WRITABLE";
        } else {
            error = fmt::format("UNMAPPED ADDRESS {:08X}", at);
        }
        return false;
    }
    for (uint64_t i = 0; i < length; ++i) {
        const uint32_t at = uint32_t(address + i);
        const Region* region = FindRegion(at);
        region->data[at - region->base] = data[i];
    }
    return true;
}

}  // namespace vsl::core
