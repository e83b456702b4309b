#pragma once
// Who needs the core to record its bus slots (the frame scrubber's "Bus Slots", the DMA Stats window,
// the copper raster over the picture). The recording costs every emulated frame, so it is on while
// any of them wants it and off once the last lets go; one window closing never takes it from another.
//
// Owned by the frame harvest beside the frame activity its users read. UI thread only.

#include "emulator/AmigaEmulator.h"

#include <cstdint>

namespace vsl::core {

class DmaDebugUsers {
public:
    enum User : uint32_t { kScrubber = 1u << 0, kDmaStats = 1u << 1, kRaster = 1u << 2 };

    // The user wants the record: the core records from its next frame (called again every frame
    // while wanted, so a core that started again with its recording off gets it back).
    void Claim(AmigaEmulator& emulator, User user);
    // The user has done; the recording stops when no user is left.
    void Release(AmigaEmulator& emulator, User user);
    // Claim or Release as wanted says.
    void Want(AmigaEmulator& emulator, User user, bool wanted);
    // Once a frame: a core that started again with its recording off gets it back while a user holds it.
    void Reassert(AmigaEmulator& emulator) const;
    bool Holds(User user) const { return (m_users & user) != 0; }
    int Count() const;
    // A core without the record offers nothing to switch.
    static bool CoreOffersRecord(const AmigaEmulator& emulator);

private:
    uint32_t m_users = 0;
};

}  // namespace vsl::core
