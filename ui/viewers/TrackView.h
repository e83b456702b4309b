#pragma once
// The "Track Map" of a preservation image (IPF, SCP, extended ADF): counts of standard, weak-bit and
// copy-protected tracks, a legend, and a map of every cylinder and head coloured by the track's
// class, with a tooltip per track.
//
// UI thread only.

#include "core/disk/import/IpfTrackInfo.h"

#include <cstdint>
#include <vector>

namespace vsl::ui {

enum class TrackClass { NoData, Protection, WeakBits, Standard, Partial, CustomOrEmpty };

class TrackView {
public:
    void SetData(const std::vector<core::IpfTrackInfo>& list);
    bool HasData() const { return !tracks.empty(); }
    void DrawContent();

    static TrackClass Classify(const core::IpfTrackInfo* track);
    static uint32_t ClassColour(TrackClass kind);
    // Bands of cylinder groups needed for the map.
    static int BandCount(int groupsPerBand, int maxCylinder);

    int MaxCylinder() const { return maxCylinder; }
    int MaxHead() const { return maxHead; }
    uint32_t StandardCount() const { return standardCount; }
    uint32_t WeakCount() const { return weakCount; }
    uint32_t ProtectionCount() const { return protectionCount; }

private:
    void DrawSummary();
    void DrawGrid();

    std::vector<core::IpfTrackInfo> tracks;
    int maxCylinder = 0;
    int maxHead = 0;
    uint32_t standardCount = 0;
    uint32_t weakCount = 0;
    uint32_t protectionCount = 0;
};

}  // namespace vsl::ui
