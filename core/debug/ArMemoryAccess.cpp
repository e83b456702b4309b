#include "core/debug/ArMemoryAccess.h"

#include <fmt/format.h>

#include <algorithm>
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

// The spaces a write may reach through the register writers.
bool InCustomWriteSpace(uint32_t address)
{
    return address >= 0xDFF000 && address <= 0xDFF1FF;
}

bool InCiaWriteSpace(uint32_t address)
{
    return address >= 0xBFD000 && address <= 0xBFEFFF;
}

}  // namespace

void ArMemoryAccess::SetRegions(std::vector<Region> regions)
{
    m_regions.clear();
    for (Region& region : regions)
        if (region.data != nullptr && region.size != 0) m_regions.push_back(std::move(region));
}

void ArMemoryAccess::SetBufferRegions(std::vector<BufferRegion> regions)
{
    std::vector<Region> read;
    for (const BufferRegion& region : regions)
        read.push_back({region.data, region.base, region.size, region.name, region.writable});
    SetRegions(std::move(read));
    SetRegionWriter([regions = std::move(regions)](uint32_t address, const uint8_t* data, uint64_t length) {
        for (const BufferRegion& region : regions) {
            if (region.data == nullptr || !region.writable || address - region.base >= region.size) continue;
            if (length > uint64_t(region.size) - (address - region.base)) return false;
            std::memcpy(region.data + (address - region.base), data, size_t(length));
            return true;
        }
        return false;
    });
}

void ArMemoryAccess::SetRegisterReaders(CustomRead custom, CiaRead cia)
{
    m_customRead = std::move(custom);
    m_ciaRead = std::move(cia);
}

void ArMemoryAccess::SetRegisterWriters(CustomWrite custom, CiaWrite cia)
{
    m_customWrite = std::move(custom);
    m_ciaWrite = std::move(cia);
}

bool ArMemoryAccess::DecodeCia(uint32_t address, bool& ciaB, int& reg)
{
    if (!InCiaWriteSpace(address)) return false;
    reg = int((address >> 8) & 0xF);
    if ((address & 0x1001) == 1) {
        ciaB = false;
        return true;
    }
    if ((address & 0x2001) == 0) {
        ciaB = true;
        return true;
    }
    return false;
}

uint8_t ArMemoryAccess::ReadByte(uint32_t address, bool* readable) const
{
    const std::optional<uint8_t> byte = ReadOne(address);
    if (readable) *readable = byte.has_value();
    return byte.value_or(0);
}

uint16_t ArMemoryAccess::ReadWord(uint32_t address, bool* readable) const
{
    bool high = false, low = false;
    const uint16_t word = uint16_t(ReadByte(address, &high) << 8 | ReadByte(address + 1, &low));
    if (readable) *readable = high && low;
    return word;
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
    bool ciaB = false;
    int reg = 0;
    for (uint64_t i = 0; i < length; ++i) {
        const uint32_t at = uint32_t(address + i);
        if (const Region* region = FindRegion(at)) {
            if (region->writable && m_regionWrite) continue;
            error = fmt::format("WRITE PROTECTED ({}) AT {:08X}", region->name, at);
            return false;
        }
        if (InCustomWriteSpace(at)) {
            if (m_customWrite) continue;
            error = "CUSTOM REGISTER SPACE NOT WRITABLE";
        } else if (!InCiaWriteSpace(at)) {
            error = fmt::format("UNMAPPED ADDRESS {:08X}", at);
        } else if (!m_ciaWrite) {
            error = "CIA REGISTER SPACE NOT WRITABLE";
        } else if (!DecodeCia(at, ciaB, reg)) {
            error = fmt::format("NO CIA RESPONDS AT {:08X}", at);
        } else {
            continue;
        }
        return false;
    }
    uint64_t i = 0;
    while (i < length) {
        const uint32_t at = uint32_t(address + i);
        if (const Region* region = FindRegion(at)) {
            const uint64_t run = std::min<uint64_t>(length - i, uint64_t(region->size) - (at - region->base));
            if (!m_regionWrite(at, data + i, run)) {
                error = fmt::format("MEMORY WRITE FAILED AT {:08X}", at);
                return false;
            }
            i += run;
        } else if (InCustomWriteSpace(at)) {
            uint64_t run = 1;
            while (i + run < length && FindRegion(uint32_t(at + run)) == nullptr &&
                   InCustomWriteSpace(uint32_t(at + run)))
                ++run;
            if (!WriteCustomBytes(at, data + i, run, error)) return false;
            i += run;
        } else {
            if (!WriteCiaByte(at, data[i], error)) return false;
            ++i;
        }
    }
    return true;
}

bool ArMemoryAccess::WriteCustomBytes(uint32_t address, const uint8_t* data, uint64_t length, std::string& error) const
{
    if (!m_customWrite) {
        error = "CUSTOM REGISTER SPACE NOT WRITABLE";
        return false;
    }
    uint64_t i = 0;
    while (i < length) {
        const uint32_t at = uint32_t(address + i);
        const uint32_t offset = (at - 0xDFF000) & ~1u;
        uint16_t current = 0;
        if (m_customRead) current = m_customRead(offset).value_or(0);
        uint16_t word = 0;
        if (at & 1) {
            word = uint16_t((current & 0xFF00) | data[i]);
            i += 1;
        } else if (i + 1 < length) {
            word = uint16_t(data[i] << 8 | data[i + 1]);
            i += 2;
        } else {
            word = uint16_t(data[i] << 8 | (current & 0x00FF));
            i += 1;
        }
        if (!m_customWrite(offset, word)) {
            error = fmt::format("CUSTOM REGISTER WRITE FAILED AT {:08X}", 0xDFF000 + offset);
            return false;
        }
    }
    return true;
}

bool ArMemoryAccess::WriteCiaByte(uint32_t address, uint8_t value, std::string& error) const
{
    bool ciaB = false;
    int reg = 0;
    if (!m_ciaWrite) {
        error = "CIA REGISTER SPACE NOT WRITABLE";
        return false;
    }
    if (!DecodeCia(address, ciaB, reg)) {
        error = fmt::format("NO CIA RESPONDS AT {:08X}", address);
        return false;
    }
    if (!m_ciaWrite(ciaB, reg, value)) {
        error = fmt::format("CIA REGISTER WRITE FAILED AT {:08X}", address);
        return false;
    }
    return true;
}

}  // namespace vsl::core
