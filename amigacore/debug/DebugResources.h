#pragma once
// The registry of memory resources (bitmaps, palettes, copper lists, profile and tracker blocks) that
// a running program announces to the debugger, and the debug gate through which it does so.
//
// The gate lives in a small debug ROM page at $F00000 that the machine maps while the debug boot ROM
// is switched on. At kGateAddress it holds the emulator-trap word $A00E followed by RTS, so a program
// calls it with JSR $F0FF60:
//   D0 = function: kGateRegister (A0 points at a 56-byte record laid out like DebugResourceRecord,
//        big-endian) or kGateRemove (A0 = the data address of the resources to drop);
//   on return D0 = 0 when done, -1 when refused (unknown function, a record whose range leaves the
//   24-bit space or has no size, a full registry). Nothing else changes.
// Registering an address and type that are already listed replaces that entry, so a program that
// registers its buffers every frame does not fill the registry. Every change moves the generation on.
//
// Threading: the machine's thread (the gate is served inside the CPU's instruction).

#include "amigacore/CoreAbi.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vsl::builtin {

class DebugResources {
public:
    static constexpr uint32_t kRomBase = 0xF00000;
    static constexpr uint32_t kRomSize = 0x10000;
    static constexpr uint32_t kGateAddress = 0xF0FF60;
    static constexpr uint16_t kGateOpcode = 0xA00E;
    static constexpr int kCapacity = 256;
    static constexpr uint32_t kGateRegister = 1;
    static constexpr uint32_t kGateRemove = 2;

    // The debug ROM page: zeros but for the gate's two words.
    static std::vector<uint8_t> RomImage();

    // Serves one gate call. readByte reads guest memory without side effects. Answers the value D0
    // gets back.
    uint32_t Call(uint32_t function, uint32_t argument, const std::function<uint8_t(uint32_t)>& readByte);
    // The highest address an entry may reach: the machine's ($FFFFFF on a 24-bit bus).
    void SetAddressMask(uint32_t mask) { addressMask_ = mask; }

    // Copies up to `maximum` entries in the order they were first registered; the number copied.
    int Copy(DebugResourceRecord* out, int maximum) const;
    uint32_t Generation() const { return generation_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    void Clear();
    // The entries as a save state holds them, and their restore (which moves the generation on);
    // Restore refuses more than kCapacity entries and leaves the registry as it was.
    const std::vector<DebugResourceRecord>& Entries() const { return entries_; }
    bool Restore(std::vector<DebugResourceRecord> entries);

private:
    std::vector<DebugResourceRecord> entries_;
    uint32_t generation_ = 1;  // 0 stands for a core without the registry
    uint32_t addressMask_ = 0xFFFFFF;
};

}  // namespace vsl::builtin
