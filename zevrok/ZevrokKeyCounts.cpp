/*
 * Walks a production document once and fills totals that stay readable until the next count. The
 * tracks give the numbers per type and group, their keys give the interpolation counts, and the
 * check, when there is one, places each key in the song.
 */
#include "zevrok/ZevrokKeyCounts.h"

#include "zevrok/ZevrokKey.h"

#include <algorithm>

namespace vsl::core {

void ZevrokKeyCounts::Recount(const ZevrokPack* pack, uint64_t checkSerial, const ZevrokCheck* check)
{
    // A null pack never matches, so each call without a document clears the totals and adds a
    // pass.
    if (pack != nullptr && pack == m_pack && pack->revision == m_revision && checkSerial == m_check) return;
    m_pack = pack;
    m_revision = pack != nullptr ? pack->revision : ~uint64_t(0);
    m_check = checkSerial;
    ++passes;

    trackCount = keyedTracks = keyCount = offSong = 0;
    interpCounts = {};
    typeCounts.clear();
    groupCounts.clear();
    orphans.clear();
    firstKeyFrame = lastKeyFrame = -1;
    if (pack == nullptr) return;

    groupCounts.assign(pack->groups.size(), Group());
    trackCount = int(pack->tracks.size());
    for (const ZevrokTrackInfo& track : pack->tracks) {
        auto type = std::find_if(typeCounts.begin(), typeCounts.end(),
                                 [&](const auto& entry) { return entry.first == track.type; });
        if (type == typeCounts.end())
            typeCounts.push_back({track.type, 1});
        else
            ++type->second;
        const std::vector<ZevrokKeyInfo> keys = pack->Keys(track.name);
        // The first group of that name takes the track; a track whose group is not listed counts
        // in the overall totals only.
        for (size_t g = 0; g < pack->groups.size(); ++g)
            if (pack->groups[g].name == track.group) {
                Group& group = groupCounts[g];
                ++group.tracks;
                group.keyed += keys.empty() ? 0 : 1;
                group.keys += int(keys.size());
                break;
            }
        keyedTracks += keys.empty() ? 0 : 1;
        keyCount += int(keys.size());
        for (const ZevrokKeyInfo& key : keys) {
            // An unknown interpolation name gives -1, which the clamp counts as step (0).
            ++interpCounts[size_t(std::clamp(ZevrokInterpFromName(key.interp), 0, 3))];
            if (check == nullptr) continue;
            const int row = check->FindRow(key.song, key.pos, key.row, key.pass);
            if (row < 0 || size_t(row) >= check->rows.size()) {
                ++offSong;
                continue;
            }
            const int64_t frame = check->rows[size_t(row)].frame;
            // -1 means no frame yet, and a plain minimum would keep it forever. Keys at frames 96
            // and 40 give 96, then 40.
            firstKeyFrame = firstKeyFrame < 0 ? frame : std::min(firstKeyFrame, frame);
            lastKeyFrame = std::max(lastKeyFrame, frame);
        }
    }
    for (const std::string& name : pack->KeyedTracks())
        if (pack->FindTrack(name) == nullptr) orphans.push_back(name);
}

}  // namespace vsl::core
