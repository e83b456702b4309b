#pragma once
// The demo engine's PROFILE block as a debugger reads it out of the running machine: the engine's own
// raster-line counts of its frames and of each PROFILE_START/STOP section, per measuring window.
// The block ("PRF1", big-endian) is a 20-byte header, 30 bytes of frame counters and a linked list of
// 38-byte section records whose names are NUL-terminated printable text; a block that is damaged,
// half written, loops or leaves readable memory reads as not present.
//
// Threading: free functions; they touch the machine only through the read callback.

#include "core/debug/DroskProfileStats.h"
#include "zevrok/ZevrokBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

// Fills stats from the block at address; true when a valid block was read (stats cleared otherwise).
bool ReadDroskProfile(const ZevrokRead& read, const std::vector<ZevrokRam>& ranges, uint32_t address,
                      DroskProfileStats& stats);

}  // namespace vsl::core
