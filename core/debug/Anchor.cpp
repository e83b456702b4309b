#include "core/debug/Anchor.h"

#include <fmt/format.h>

namespace vsl::core {

const char* ToString(AnchorKind kind)
{
    switch (kind) {
    case AnchorKind::Absolute: return "absolute";
    case AnchorKind::Seglist: return "seglist";
    case AnchorKind::Signature: return "signature";
    case AnchorKind::Operand: return "operand";
    }
    return "absolute";
}

std::optional<AnchorKind> AnchorKindFromString(const std::string& text)
{
    for (AnchorKind kind : {AnchorKind::Absolute, AnchorKind::Seglist, AnchorKind::Signature, AnchorKind::Operand})
        if (text == ToString(kind)) return kind;
    return std::nullopt;
}

std::string Anchor::Describe(std::optional<uint32_t> resolved) const
{
    const std::string suffix = resolved ? fmt::format(" -> ${:08X}", *resolved) : std::string(" -> ?");
    switch (kind) {
    case AnchorKind::Absolute: return fmt::format("${:08X}", addr);
    case AnchorKind::Seglist: return fmt::format("seg {} + ${:X}{}", seg, offset, suffix);
    case AnchorKind::Signature:
        return fmt::format("sig [{}]{}{}", pattern.ToString(),
                           targetOffset != 0 ? fmt::format(" {:+d}", targetOffset) : std::string(), suffix);
    case AnchorKind::Operand: return fmt::format("operand [{}] @{}{}", pattern.ToString(), operandAt, suffix);
    }
    return "?";
}

}  // namespace vsl::core
