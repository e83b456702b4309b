#include "amigacore/expansion/GuestMemory.h"

#include <algorithm>
#include <cstring>

namespace vsl::builtin {

uint8_t* GuestMemory::Range(uint32_t address, uint32_t length) const
{
    // Whole 32-bit addresses: the A4000's fast RAM lies above 16 MiB (the machine's hostByte ignores
    // the top eight bits for a 24-bit processor itself).
    if (length == 0) length = 1;
    if (address + static_cast<uint64_t>(length) > 0x100000000) return nullptr;
    uint8_t* first = hostByte_(address);
    uint8_t* last = hostByte_(address + length - 1);
    if (!first || !last || last - first != static_cast<std::ptrdiff_t>(length - 1)) return nullptr;
    return first;
}

uint8_t GuestMemory::Byte(uint32_t address) const
{
    const uint8_t* p = Range(address, 1);
    return p ? p[0] : 0;
}

uint16_t GuestMemory::Word(uint32_t address) const
{
    const uint8_t* p = Range(address, 2);
    return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
}

uint32_t GuestMemory::Long(uint32_t address) const
{
    const uint8_t* p = Range(address, 4);
    return p ? (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3] : 0;
}

void GuestMemory::SetByte(uint32_t address, uint8_t value) const
{
    if (uint8_t* p = Range(address, 1)) p[0] = value;
}

void GuestMemory::SetWord(uint32_t address, uint16_t value) const
{
    if (uint8_t* p = Range(address, 2)) {
        p[0] = static_cast<uint8_t>(value >> 8);
        p[1] = static_cast<uint8_t>(value);
    }
}

void GuestMemory::SetLong(uint32_t address, uint32_t value) const
{
    if (uint8_t* p = Range(address, 4)) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

std::string GuestMemory::CString(uint32_t address, uint32_t limit) const
{
    std::string text;
    for (uint32_t i = 0; i < limit; ++i) {
        const uint8_t* p = Range(address + i, 1);
        if (!p || *p == 0) break;
        text.push_back(static_cast<char>(*p));
    }
    return text;
}

std::string GuestMemory::BString(uint32_t bptr) const
{
    const uint32_t address = bptr << 2;
    if (bptr == 0) return {};
    const uint8_t length = Byte(address);
    const uint8_t* p = Range(address + 1, length);
    return p && length ? std::string(reinterpret_cast<const char*>(p), length) : std::string();
}

bool GuestMemory::SetCString(uint32_t address, const std::string& text, uint32_t capacity) const
{
    if (text.size() + 1 > capacity) return false;
    uint8_t* p = Range(address, static_cast<uint32_t>(text.size() + 1));
    if (!p) return false;
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
    return true;
}

bool GuestMemory::SetBString(uint32_t address, const std::string& text, uint32_t capacity) const
{
    const size_t length = std::min<size_t>(text.size(), 255);
    if (length + 1 > capacity) return false;
    uint8_t* p = Range(address, static_cast<uint32_t>(length + 1));
    if (!p) return false;
    p[0] = static_cast<uint8_t>(length);
    std::memcpy(p + 1, text.data(), length);
    return true;
}

}  // namespace vsl::builtin
