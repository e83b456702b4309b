#pragma once
// The register and copper tools that read the chipset and the CPU beyond its programmer's registers:
// get_extended_cpu_registers, get_custom_registers and disassemble_copper, and the CPU configuration
// and stack pointers get_registers adds to its answer. They only read the machine.
//
// Threading: UI thread only, like every tool.

#include "emulator/CpuRegisterCatalog.h"
#include "mcp_tools/McpToolTable.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

// The extended registers of one CPU state for a group ("all", "control", "mmu", "fpu"; any other text
// selects none), with the registers this CPU lacks listed apart with the CPUs that have them.
nlohmann::json BuildExtendedCpuRegistersJson(const CpuExtendedState& state, const std::string& group);

// One copper instruction at its address as the copper tool lists it; the register table is the custom
// register description file (an empty one names every MOVE's register "UNKNOWN").
nlohmann::json CopperInstructionToJson(uint32_t address, uint16_t first, uint16_t second,
                                       const nlohmann::json& registers);

// Adds "cpu", "stack" and "flags"."STOP" to a get_registers answer when the core reports its extended state.
void AddCpuConfiguration(nlohmann::json& answer, const AmigaEmulator& emulator);

// Declares the three tools above. `registers` gives the custom register description file at each call.
void AppendMcpChipsetTools(mcp::McpToolTable& tools, const std::function<const nlohmann::json&()>& registers);

}  // namespace vsl::core
