#include "core/debug/EmulatorMemoryAccess.h"

#include "emulator/AmigaEmulator.h"

namespace vsl {

void BuildEmulatorMemoryAccess(core::ArMemoryAccess& access, const AmigaEmulator* emulator)
{
    std::vector<core::ArMemoryAccess::Region> regions;
    if (emulator != nullptr) {
        for (const AmigaEmulator::MemoryRegion& region : emulator->GetMemoryRegions())
            regions.push_back({region.host, region.base, region.size, region.name, region.writable});
    }
    access.SetRegions(std::move(regions));
    if (emulator == nullptr) {
        access.SetRegisterReaders({}, {});
        return;
    }
    access.SetRegisterReaders(
        [emulator](uint32_t offset) -> std::optional<uint16_t> {
            uint16_t value = 0;
            if (!emulator->ReadCustomRegisterWord(offset, value)) return std::nullopt;
            return value;
        },
        [emulator](uint32_t address) -> std::optional<uint8_t> {
            // CIA-A answers on odd addresses with A12 low, CIA-B on even ones with A13 low; the
            // register is address bits 8-11.
            const bool odd = (address & 1) != 0;
            const bool ciaB = !odd;
            if (odd ? (address & 0x1000) != 0 : (address & 0x2000) != 0) return std::nullopt;
            uint8_t value = 0;
            if (!emulator->ReadCIARegisterByte(ciaB, int((address >> 8) & 0xF), value)) return std::nullopt;
            return value;
        });
}

}  // namespace vsl
