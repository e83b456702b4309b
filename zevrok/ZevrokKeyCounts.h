#pragma once
// What the Control window's Keys card and groups table count of a production document: tracks and
// keyed tracks, keys by interpolation, tracks by type, per group, keyed tracks the manifest no
// longer has, keys on places the song does not play, and the song frames of the first and last
// keyed played row. Counted again only when the document, its revision or the check changes.
//
// Threading: interface thread.

#include "zevrok/ZevrokCheck.h"
#include "zevrok/ZevrokPack.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

class ZevrokKeyCounts {
public:
    struct Group {
        int tracks = 0, keyed = 0, keys = 0;
    };

    // Counts again unless pack, its revision and checkSerial are the ones counted last; check is
    // the session's check result, or null when it has none.
    void Recount(const ZevrokPack* pack, uint64_t checkSerial, const ZevrokCheck* check);

    int trackCount = 0;
    int keyedTracks = 0;
    int keyCount = 0;
    std::array<int, 4> interpCounts{};
    std::vector<std::pair<std::string, int>> typeCounts;
    std::vector<Group> groupCounts;
    std::vector<std::string> orphans;
    int offSong = 0;
    int64_t firstKeyFrame = -1, lastKeyFrame = -1;
    // How many times the counts were made (a cached call does not count).
    uint64_t passes = 0;

private:
    const ZevrokPack* m_pack = nullptr;
    uint64_t m_revision = ~uint64_t(0);
    uint64_t m_check = ~uint64_t(0);
};

}  // namespace vsl::core
