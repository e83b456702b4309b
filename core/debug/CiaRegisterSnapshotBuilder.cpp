/*
 * Turns the raw bytes of both CIAs into two parallel tables of sixteen rows, which share one list
 * of names.
 */
#include "core/debug/CiaRegisterSnapshotBuilder.h"

namespace vsl::core::debug {

namespace {

constexpr const char* kCiaNames[16] = {"PRA",   "PRB",    "DDRA",  "DDRB",   "TALO", "TAHI", "TBLO", "TBHI",
                                       "TODLO", "TODMID", "TODHI", "UNUSED", "SDR",  "ICR",  "CRA",  "CRB"};

}  // namespace

CiaRegisterSnapshot CiaRegisterSnapshotBuilder::Build(const CiaRawState& state)
{
    CiaRegisterSnapshot s;
    // Register j sits j * 256 above its chip's base: j = 13 gives $BFED01 and $BFDD00.
    for (uint16_t j = 0; j < 16; ++j) {
        s.a.push_back({0xBFE001u + j * 256u, j, state.a[j], 255, 1, kCiaNames[j], "rw", "CIA-A register"});
        s.b.push_back({0xBFD000u + j * 256u, j, state.b[j], 255, 1, kCiaNames[j], "rw", "CIA-B register"});
    }
    return s;
}

}  // namespace vsl::core::debug
