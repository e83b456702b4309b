#pragma once
// Turns an anchor into a guest address against the running machine: a signature must occur exactly
// once in the mapped memory, and the lock's guard bytes (when it has any) must be at the anchor's
// point. Nothing here changes guest memory or keeps state.
//
// Threading: UI thread (it reads the machine's memory in place).

#include "core/debug/Anchor.h"
#include "core/debug/ArMemoryAccess.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

enum class ResolveState : int32_t { Unresolved = 0, Resolved, NotFound, Ambiguous, VerifyMismatch, Invalid };
const char* ToString(ResolveState state);

struct ResolveResult {
    ResolveState state = ResolveState::Unresolved;
    uint32_t address = 0;  // also set for a verify mismatch
    std::string message;   // empty when resolved
};

class AnchorResolver {
public:
    // Up to maxHits addresses where the pattern matches, region by region (register spaces are not
    // searched; a match never spans two regions).
    static std::vector<uint32_t> FindPattern(const BytePattern& pattern, const ArMemoryAccess& memory,
                                             uint64_t maxHits);
    static ResolveResult Resolve(const Anchor& anchor, const ArMemoryAccess& memory,
                                 const std::vector<AmigaSegment>& segments, const BytePattern& verify);
};

}  // namespace vsl::core
