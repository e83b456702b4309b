/*
 * Formats the tooltip texts for one function band, and builds the callback that turns a runtime
 * address into the short source position For takes as its source text.
 */
#include "core/debug/FunctionBandTooltip.h"

#include "core/debug/DebugLines.h"

#include <fmt/format.h>

namespace vsl::core {

FunctionBandTooltip FunctionBandTooltip::For(const CallFrame& band, const std::string& source, int hiddenDepths,
                                             int rows, int total)
{
    FunctionBandTooltip tip;
    tip.name = band.name.empty() ? "<unresolved>" : band.name;
    tip.source = source;
    // A band whose end is not past its start shows 0 cycles instead of a wrapped unsigned
    // difference.
    const uint32_t length = band.endLRef > band.startLRef ? band.endLRef - band.startLRef : 0;
    tip.detail = fmt::format("depth {}  |  ${:08X}  |  {} CCK  |  L{:07X}-L{:07X}", band.depth, band.address, length,
                             band.startLRef, band.endLRef);
    // Depths count from 0, so 3 hidden, 4 rows and 7 in all read "showing depths 3-6 of 7".
    if (hiddenDepths > 0)
        tip.hidden = fmt::format("showing depths {}-{} of {} \xe2\x80\x94 {} outer frame{} hidden", hiddenDepths,
                                 hiddenDepths + rows - 1, total, hiddenDepths, hiddenDepths == 1 ? "" : "s");
    return tip;
}

FunctionBandTooltip::SourceAt FunctionBandTooltip::FromLineTable(const DebugLines* lines, ToLink toLink)
{
    // The callback keeps the bare lines pointer, so the line table must outlive it; toLink is
    // moved in and owned.
    return [lines, toLink = std::move(toLink)](uint32_t pc) -> std::string {
        if (lines == nullptr || !toLink) return {};
        const std::optional<uint32_t> link = toLink(pc);
        if (!link) return {};
        const std::optional<SourceLocation> at = lines->ResolveLine(*link);
        if (!at || at->path.empty()) return {};
        const size_t slash = at->path.find_last_of("/\\");
        return fmt::format("{}:{}", slash == std::string::npos ? at->path : at->path.substr(slash + 1), at->line);
    };
}

}  // namespace vsl::core
