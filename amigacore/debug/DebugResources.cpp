/*
 * Keeps the list of memory resources that a guest program announces and answers its gate calls.
 * Call decodes a big-endian record from guest memory and adds, replaces or removes entries, Copy
 * hands the list to a reader, and Clear and Restore change it wholesale. Whenever one of them
 * alters the list, generation_ steps, so a reader can compare it with the value it last saw.
 */
#include "amigacore/debug/DebugResources.h"

#include <algorithm>
#include <cstring>

namespace vsl::builtin {

std::vector<uint8_t> DebugResources::RomImage()
{
    std::vector<uint8_t> rom(kRomSize, 0);
    // Offset of the gate inside the page: 0xF0FF60 - 0xF00000 = 0xFF60.
    const uint32_t at = kGateAddress - kRomBase;
    rom[at] = kGateOpcode >> 8;
    rom[at + 1] = kGateOpcode & 0xFF;
    rom[at + 2] = 0x4E;  // RTS
    rom[at + 3] = 0x75;
    return rom;
}

uint32_t DebugResources::Call(uint32_t function, uint32_t argument, const std::function<uint8_t(uint32_t)>& readByte)
{
    constexpr uint32_t kRefused = 0xFFFFFFFF;
    if (function == kGateRemove) {
        // Drops the entries at this address whatever their type; finding none is a refusal and
        // leaves the generation alone.
        const uint32_t address = argument & addressMask_;
        const auto kept = std::remove_if(entries_.begin(), entries_.end(), [address](const DebugResourceRecord& entry) {
            return entry.address == address;
        });
        if (kept == entries_.end()) return kRefused;
        entries_.erase(kept, entries_.end());
        ++generation_;
        return 0;
    }
    if (function != kGateRegister) return kRefused;

    uint8_t raw[sizeof(DebugResourceRecord)];
    for (uint32_t i = 0; i < sizeof raw; ++i) raw[i] = readByte((argument + i) & addressMask_);
    auto u32 = [&raw](int at) {
        return (uint32_t(raw[at]) << 24) | (uint32_t(raw[at + 1]) << 16) | (uint32_t(raw[at + 2]) << 8) | raw[at + 3];
    };
    auto u16 = [&raw](int at) { return static_cast<uint16_t>((raw[at] << 8) | raw[at + 1]); };
    DebugResourceRecord entry{};
    entry.address = u32(0);
    entry.size = u32(4);
    // Subtracting instead of adding keeps the range test from wrapping: with mask 0xFFFFFF,
    // address 0xFFFFFF passes with size 1 and is refused with size 2.
    if (entry.size == 0 || entry.address > addressMask_ || entry.size - 1 > addressMask_ - entry.address)
        return kRefused;
    std::memcpy(entry.name, raw + 8, sizeof entry.name - 1);
    entry.name[sizeof entry.name - 1] = 0;
    entry.type = u16(40);
    entry.flags = u16(42);
    entry.width = u16(44);
    entry.height = u16(46);
    entry.depth = u16(48);
    entry.paletteEntries = u16(50);

    auto same = std::find_if(entries_.begin(), entries_.end(), [&entry](const DebugResourceRecord& listed) {
        return listed.address == entry.address && listed.type == entry.type;
    });
    if (same != entries_.end()) {
        *same = entry;
    } else {
        // Checked after the search, so a full registry still takes updates of listed entries.
        if (entries_.size() >= kCapacity) return kRefused;
        entries_.push_back(entry);
    }
    ++generation_;
    return 0;
}

int DebugResources::Copy(DebugResourceRecord* out, int maximum) const
{
    if (!out || maximum <= 0) return 0;
    const int n = std::min(maximum, Count());
    std::copy(entries_.begin(), entries_.begin() + n, out);
    return n;
}

void DebugResources::Clear()
{
    if (entries_.empty()) return;
    entries_.clear();
    ++generation_;
}

bool DebugResources::Restore(std::vector<DebugResourceRecord> entries)
{
    if (entries.size() > static_cast<size_t>(kCapacity)) return false;
    entries_ = std::move(entries);
    ++generation_;
    return true;
}

}  // namespace vsl::builtin
