#include "amigacore/cpu/M68000.h"

namespace vsl::builtin {

M68000::M68000() = default;

void M68000::SetBus(const M68000Bus& bus) { bus_ = bus; }

void M68000::MapMemory(uint32_t start, uint32_t length, uint8_t* host, bool writable) {
  for (uint32_t off = 0; off < length; off += kPageSize) {
    uint32_t page = ((start + off) & kAddressMask) >> kPageBits;
    readPages_[page] = host ? host + off : nullptr;
    writePages_[page] = host && writable ? host + off : nullptr;
  }
}

void M68000::Reset() {}
int64_t M68000::Execute(int64_t cycles) { return cycles; }
int M68000::Step() { return 4; }
void M68000::SetInterruptLevel(int level) { ipl_ = level; }
M68000Registers M68000::Registers() const { return {}; }
void M68000::SetRegisters(const M68000Registers&) {}
M68000State M68000::State() const { return {}; }
void M68000::SetState(const M68000State&) {}
void M68000::RefillPrefetch() {}
uint16_t M68000::Sr() const { return 0x2700; }
uint8_t M68000::PeekByte(uint32_t) { return 0; }
uint16_t M68000::PeekWord(uint32_t) { return 0; }
void M68000::PokeByte(uint32_t, uint8_t) {}
void M68000::PokeWord(uint32_t, uint16_t) {}

}  // namespace vsl::builtin
