/*
 * Copies the raw CPU state and splits the status register into flags. For example, 0x2704 gives
 * supervisor (bit 13) and Z (bit 2), with X, N, V and C clear.
 */
#include "core/debug/CpuRegisterSnapshotBuilder.h"

namespace vsl::core::debug {

CpuRegisterSnapshot CpuRegisterSnapshotBuilder::Build(const CpuRawState& state, bool trace)
{
    CpuRegisterSnapshot s;
    s.d = state.d;
    s.a = state.a;
    s.pc = state.pc;
    s.sr = state.sr;
    s.usp = state.usp;
    s.ssp = state.ssp;
    s.trace = trace;
    s.supervisor = (state.sr & 0x2000) != 0;
    s.x = (state.sr & 0x10) != 0;
    s.n = (state.sr & 0x08) != 0;
    s.z = (state.sr & 0x04) != 0;
    s.v = (state.sr & 0x02) != 0;
    s.c = (state.sr & 0x01) != 0;
    return s;
}

}  // namespace vsl::core::debug
