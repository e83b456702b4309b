#pragma once
// A processor over RAM alone, for the interpreter's own tests: RAM from 0, a byte port whose writes
// are collected (the programs print through it), and vector tables whose every vector points to a
// STOP of its own, so that where the CPU stops says which was taken.

#include "amigacore/cpu/M68000.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::testing {

class BareCpu {
public:
    BareCpu(builtin::M68000Model model, uint32_t ramBytes, uint32_t port) : ram(ramBytes, 0), port_(port)
    {
        cpu.SetModel(model);
        cpu.MapMemory(0, ramBytes, ram.data(), true);
        builtin::M68000Bus bus;
        bus.context = this;
        bus.write8 = [](void* self, uint32_t address, uint8_t value) {
            BareCpu& c = *static_cast<BareCpu*>(self);
            if (address == c.port_) c.output.push_back(char(value));
        };
        cpu.SetBus(bus);
    }
    BareCpu(const BareCpu&) = delete;
    BareCpu& operator=(const BareCpu&) = delete;

    void Word(uint32_t a, uint16_t v)
    {
        ram[a] = uint8_t(v >> 8);
        ram[a + 1] = uint8_t(v);
    }
    void Long(uint32_t a, uint32_t v)
    {
        Word(a, uint16_t(v >> 16));
        Word(a + 2, uint16_t(v));
    }
    uint16_t WordAt(uint32_t a) const { return uint16_t(ram[a] << 8 | ram[a + 1]); }
    uint32_t LongAt(uint32_t a) const { return uint32_t(WordAt(a)) << 16 | WordAt(a + 2); }
    // A vector table at `table` whose vector v points to a STOP #$2700 at handlers + 8 * v.
    void StopTable(uint32_t table, uint32_t handlers)
    {
        for (uint32_t v = 0; v < 256; ++v) {
            Long(table + 4 * v, handlers + 8 * v);
            Word(handlers + 8 * v, 0x4E72);
            Word(handlers + 8 * v + 2, 0x2700);
        }
    }

    std::vector<uint8_t> ram;
    builtin::M68000 cpu;
    std::string output;

private:
    uint32_t port_;
};

}  // namespace vsl::testing
