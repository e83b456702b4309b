#pragma once
// What the frame scrubber's tooltip says of the function band under the mouse: the function's name,
// the source line of the traced instruction under the mouse, the band's depth, address, length and
// beam span, and, when the rows show only the deepest levels, which ones and how many outer levels
// are left out.
//
// A value made for one tooltip; no state. Any thread.

#include "core/debug/TraceCallBands.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vsl::core {

class DebugLines;

struct FunctionBandTooltip {
    // A runtime PC's "file:line" (the file's last path component); empty when unknown.
    using SourceAt = std::function<std::string(uint32_t pc)>;
    using ToLink = std::function<std::optional<uint32_t>(uint32_t runtime)>;

    std::string name;    // "<unresolved>" for a band no symbol names
    std::string source;  // "file:line" of the instruction under the mouse; empty when unknown
    std::string detail;  // "depth D  |  $ADDRESS  |  N CCK  |  Lstart-Lend"
    std::string hidden;  // the left-out outer levels; empty when every level is shown

    // hiddenDepths: outer levels the rows leave out; rows: rows shown; total: levels in all.
    static FunctionBandTooltip For(const CallFrame& band, const std::string& source, int hiddenDepths, int rows,
                                   int total);
    // The line table's source line of a runtime PC, placed at link time by toLink (lines may be null).
    static SourceAt FromLineTable(const DebugLines* lines, ToLink toLink);
};

}  // namespace vsl::core
