#pragma once
// The CPU register panel's values: the registers and the flags of SR.

#include "core/debug/DebugSnapshots.h"

namespace vsl::core::debug {

class CpuRegisterSnapshotBuilder {
public:
    static CpuRegisterSnapshot Build(const CpuRawState& state, bool trace);
};

}  // namespace vsl::core::debug
