#pragma once
// The answers of the source-level tools, as JSON: symbols attached to code in memory, where a source
// line's code lies (link-time and, once the program is relocated, runtime addresses), and how often
// a line's code ran. The MCP host's members forward here.
//
// UI thread only: they read the emulator's memory and may relocate the program's section map.

#include "core/debug/CompiledProgram.h"
#include "core/debug/CpuTraceHistory.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace vsl::core {

class SourceLevelAnswers {
public:
    static constexpr uint32_t kLineWindow = 25;

    // Places the ELF's sections (given addresses, else their bytes found in the machine's RAM).
    static nlohmann::json AttachSymbols(CompiledProgram& program, const std::string& elfPath,
                                        const std::map<std::string, uint32_t>& addresses);
    static nlohmann::json ResolveSourceLine(CompiledProgram& program, const ActiveDebugInfo& info,
                                            const std::string& path, uint32_t line, bool stmtOnly);
    // How often the line's code ran in the recorded CPU trace (frame 0: every recorded frame).
    static nlohmann::json LineCoverage(const CompiledProgram& program, const ActiveDebugInfo& info,
                                       const CpuTraceHistory* history, const std::string& path, uint32_t line,
                                       uint64_t frame);
};

}  // namespace vsl::core
