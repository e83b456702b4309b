#pragma once
// What lies at one guest address, layer by layer from the hardware inwards: the memory region, a
// custom-chip or CIA register or an exception vector, the running program's hunk and the function in
// it, an ExecBase field, a library, device or resource base or one of a library's jump-table entries,
// a public message port, the Exec memory pool and whether the address is in a free chunk, a task's
// stack, and the user's own label and comment. Nothing is cached: each call reads guest memory afresh
// through the caller's readers, and every walk is bounded.
//
// Threading: none of its own; the caller's readers and callables run on the calling thread.

#include "core/debug/ExecReaders.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

// One mapped memory area of the emulated machine.
struct AddressRegion {
    uint32_t base = 0;
    uint32_t size = 0;  // a region of size 0 matches nothing
    std::string name;
    bool writable = false;
};

struct AddressLayer {
    std::string kind, name, detail;
    uint32_t base = 0, size = 0;
    uint32_t offset = 0;  // address - base when base or size is set and the address is not below base
};

struct AddressDescription {
    uint32_t address = 0;
    bool mapped = false;  // memory, a custom-chip register or a CIA register backs the address
    std::vector<AddressLayer> layers;
};

class AddressDescriber {
public:
    struct Context {
        exec::Readers readers;
        std::vector<AddressRegion> regions;
        std::function<std::string(uint32_t offset)> customRegisterName;         // empty text: unknown
        std::function<std::string(uint32_t offset)> customRegisterDescription;  // empty text: none
        // The debug symbol holding a link address of the running program's first hunk.
        std::function<bool(uint32_t link, std::string& name, uint32_t& start, uint32_t& size)> symbolAt;
        std::function<std::string(uint32_t address)> labelAt;
        std::function<std::string(uint32_t address)> commentAt;
        bool inspectOs = true;    // false: nothing that needs the running OS is read
        uint32_t vectorBase = 0;  // where the CPU's vector table begins: its VBR (0 on a 68000)
    };

    static AddressDescription Describe(uint32_t address, const Context& context);
    // True for the canonical address of a CIA register ($BFE001 + n*$100 for CIA-A, $BFD000 + n*$100 for
    // CIA-B), with the chip letter, the register's name and number; the outputs untouched otherwise.
    static bool DescribeCia(uint32_t address, char& cia, std::string& name, uint32_t& reg);
};

}  // namespace vsl::core
