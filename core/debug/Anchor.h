#pragma once
// Where a memory lock points, found again in each run: a fixed address, an offset into a segment of the
// running AmigaDOS program, the target of a unique byte signature, or the address an instruction's
// operand holds at such a signature.

#include "core/debug/BytePattern.h"

#include "core/debug/AmigaSegment.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vsl::core {

enum class AnchorKind : int32_t { Absolute = 0, Seglist = 1, Signature = 2, Operand = 3 };

const char* ToString(AnchorKind kind);
std::optional<AnchorKind> AnchorKindFromString(const std::string& text);

struct Anchor {
    AnchorKind kind = AnchorKind::Absolute;
    uint32_t addr = 0;
    int32_t seg = 0;
    uint32_t offset = 0;
    BytePattern pattern;
    int32_t targetOffset = 0;
    int32_t operandAt = 0;
    int32_t operandSize = 4;

    // One line: "$00C01234", "seg 1 + $20 -> $00C01254", "sig [4E 75] -2 -> ?".
    std::string Describe(std::optional<uint32_t> resolved) const;

    bool operator==(const Anchor&) const = default;
};

}  // namespace vsl::core
