#pragma once
// The copper instructions executed between two L-Refs, decoded as MOVE, WAIT or SKIP, by beam position.

#include "core/debug/DebugSnapshots.h"

namespace vsl::core::debug {

class CopperTraceSnapshotBuilder {
public:
    static std::vector<CopperRow> Build(const std::vector<CopperRawEvent>& events, uint32_t fromLRef, uint32_t toLRef);
};

}  // namespace vsl::core::debug
