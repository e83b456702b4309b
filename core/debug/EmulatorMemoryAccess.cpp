/*
 * Connects the debugger's memory access object to a running emulator: memory regions are handed
 * over as a list, and register access and writes go through callbacks. MakeEmulatorExecReaders
 * builds on the same wiring to supply the reader functions for exec structures. The callbacks keep
 * the bare emulator pointer, so the emulator must outlive whatever holds them.
 */
#include "core/debug/EmulatorMemoryAccess.h"

#include "emulator/AmigaEmulator.h"

#include <memory>

namespace vsl {

void BuildEmulatorMemoryAccess(core::ArMemoryAccess& access, const AmigaEmulator* emulator)
{
    // The list is taken once, at this call; a later change in the emulator's regions needs another
    // call to show up.
    std::vector<core::ArMemoryAccess::Region> regions;
    if (emulator != nullptr) {
        for (const AmigaEmulator::MemoryRegion& region : emulator->GetMemoryRegions())
            regions.push_back({region.host, region.base, region.size, region.name, region.writable});
    }
    access.SetRegions(std::move(regions));
    if (emulator == nullptr) {
        // Without an emulator, the callbacks are replaced by empty ones, so none from an earlier
        // call keeps an old pointer.
        access.SetRegisterReaders({}, {});
        access.SetRegisterWriters({}, {});
        access.SetRegionWriter({});
        return;
    }
    access.SetRegionWriter([emulator](uint32_t address, const uint8_t* data, uint64_t length) {
        return emulator->WriteMemory(address, data, length);
    });
    access.SetRegisterWriters(
        [emulator](uint32_t offset, uint16_t word) { return emulator->WriteCustomRegister(0xDFF000 + offset, word); },
        [emulator](bool ciaB, int reg, uint8_t value) {
            // CIA registers lie 0x100 apart, so register 4 is 0xBFE401 on CIA-A and 0xBFD400 on
            // CIA-B.
            return emulator->WriteCIARegister(uint32_t(ciaB ? 0xBFD000 : 0xBFE001) + uint32_t(reg) * 0x100, value);
        });
    access.SetRegisterReaders(
        [emulator](uint32_t offset) -> std::optional<uint16_t> {
            uint16_t value = 0;
            if (!emulator->ReadCustomRegisterWord(offset, value)) return std::nullopt;
            return value;
        },
        [emulator](uint32_t address) -> std::optional<uint8_t> {
            bool ciaB = false;
            int reg = 0;
            // The reader gets a full address and must decode it, while the writer above already
            // receives chip and register.
            if (!core::ArMemoryAccess::DecodeCia(address, ciaB, reg)) return std::nullopt;
            uint8_t value = 0;
            if (!emulator->ReadCIARegisterByte(ciaB, reg, value)) return std::nullopt;
            return value;
        });
}

core::exec::Readers MakeEmulatorExecReaders(const AmigaEmulator* emulator)
{
    // Shared by the three readers, so the access object lives as long as any copy of them.
    auto access = std::make_shared<core::ArMemoryAccess>();
    BuildEmulatorMemoryAccess(*access, emulator);
    core::exec::Readers readers;
    readers.readLong = [access](uint32_t address, bool& ok) { return access->ReadLong(address, &ok); };
    readers.readByte = [access](uint32_t address, bool& ok) { return access->ReadByte(address, &ok); };
    readers.isValidAddress = [access](uint32_t address) { return access->FindRegion(address) != nullptr; };
    return readers;
}

}  // namespace vsl
