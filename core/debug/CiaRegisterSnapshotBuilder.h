#pragma once
// The sixteen registers of each CIA as table rows (CIA-A at $BFE001, CIA-B at $BFD000, $100 apart).

#include "core/debug/DebugSnapshots.h"

namespace vsl::core::debug {

class CiaRegisterSnapshotBuilder {
public:
    static CiaRegisterSnapshot Build(const CiaRawState& state);
};

}  // namespace vsl::core::debug
