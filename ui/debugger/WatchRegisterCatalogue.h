#pragma once
// The hardware registers a watchpoint can be placed on by name: the custom chips at $DFF000 and both
// CIAs, in three groups, each register with its absolute address and access width. Built into the
// program (the register description files serve the register windows, not this list).
//
// Threading: built once on first use (concurrent first calls are safe), read-only afterwards.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

struct WatchRegister {
    std::string name;
    uint32_t address = 0;
    int32_t size = 2;  // bytes: 1, 2 or 4
};

struct WatchRegisterGroup {
    std::string name;
    std::vector<WatchRegister> registers;
};

// "Custom ($DFF000)", "CIA-A ($BFE001)", "CIA-B ($BFD000)".
const std::vector<WatchRegisterGroup>& WatchRegisterGroups();
// The register starting exactly at `address`; empty when none does.
std::string WatchRegisterNameAt(unsigned address);

namespace detail {
void AddCustomRegs(std::vector<WatchRegister>& out);
void AddCiaRegs(std::vector<WatchRegister>& out, unsigned base);
}  // namespace detail

}  // namespace vsl::ui
