#pragma once
// A compiled key table played on the host the way the demo's player plays it: every track of the
// enabled groups brought to its value at the song position, event keys fired once as the position
// passes them, and the director track's cuts recorded. The caller decides every position; a jump
// backward (a seek, a loop) is seen from the positions alone and rebuilds the event tracks.
//
// Threading: one thread owns and drives an evaluator.

#include "zevrok/ZevrokBin.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vsl::core {

class ZevrokRuntime {
public:
    explicit ZevrokRuntime(ZevrokBin table);

    void SetDirector(int track);
    void Enable(int group, bool on);
    bool CutReached(int group) const;
    void Update(uint32_t row, uint16_t fraction);
    std::pair<uint32_t, uint16_t> Clock(uint32_t frame);
    void UpdateFrame(uint32_t frame);
    uint32_t RowFrame(uint32_t row) const;

    const ZevrokBin& Table() const { return bin; }

    std::vector<uint32_t> values;
    uint32_t enabledGroups = 0;
    uint32_t reachedCuts = 0;

private:
    ZevrokBin bin;
    std::vector<int32_t> cursors;
    std::vector<bool> resets;
    uint32_t lastRow = 0;
    uint16_t lastFraction = 0;
    size_t spanCache = 0;
    int32_t director = -1;
    uint32_t cutGroups = 0;
};

}  // namespace vsl::core
