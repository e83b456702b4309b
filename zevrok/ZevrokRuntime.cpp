/*
 * Turns a song position into one value per track of a compiled key table. Enable chooses which
 * groups take part, and the position arrives either as row and fraction through Update or as a
 * frame through UpdateFrame, which converts it with Clock. Each track keeps a cursor into its keys
 * between updates, so forward play looks only at the keys it passes, while a reset flag or a step
 * backward makes the cursor start over.
 */
#include "zevrok/ZevrokRuntime.h"

namespace vsl::core {

ZevrokRuntime::ZevrokRuntime(ZevrokBin table) : bin(std::move(table))
{
    for (const ZevrokBinTrack& track : bin.tracks) values.push_back(track.fallback);
    cursors.assign(bin.tracks.size(), -1);
    resets.assign(bin.tracks.size(), true);
}

void ZevrokRuntime::SetDirector(int track)
{
    director = track;
    cutGroups = 0;
    if (track < 0 || static_cast<size_t>(track) >= bin.tracks.size()) return;
    for (const ZevrokKey& key : bin.tracks[static_cast<size_t>(track)].keys) cutGroups |= 1u << (key.value & 31);
}

void ZevrokRuntime::Enable(int group, bool on)
{
    const uint32_t bit = 1u << (group & 31);
    if (!on) {
        enabledGroups &= ~bit;
        return;
    }
    // Only a change from off to on resets the group's tracks; enabling it again leaves their
    // cursors alone, so events already fired do not fire twice.
    if (enabledGroups & bit) return;
    enabledGroups |= bit;
    for (size_t i = 0; i < bin.tracks.size(); ++i)
        if ((bin.tracks[i].group & 31) == (group & 31)) resets[i] = true;
}

bool ZevrokRuntime::CutReached(int group) const
{
    const uint32_t bit = 1u << (group & 31);
    // A group for which the director has no cut key counts as reached, so nothing waits for a cut
    // that cannot come.
    return (cutGroups & bit) == 0 || (reachedCuts & bit) != 0;
}

void ZevrokRuntime::Update(uint32_t row, uint16_t fraction)
{
    const bool back = row < lastRow || (row == lastRow && fraction < lastFraction);
    lastRow = row;
    lastFraction = fraction;
    // One unsigned compare orders two positions: row 3 at fraction 0x8000 becomes 0x38000. The row
    // must fit in 16 bits.
    const uint32_t q = row << 16 | fraction;
    for (size_t i = 0; i < bin.tracks.size(); ++i) {
        const ZevrokBinTrack& track = bin.tracks[i];
        if ((enabledGroups & (1u << (track.group & 31))) == 0) continue;
        const std::vector<ZevrokKey>& keys = track.keys;
        const bool isDirector = static_cast<int32_t>(i) == director;
        if (track.type != static_cast<uint8_t>(ZevrokType::Event)) {
            int32_t cursor = cursors[i];
            if (resets[i]) {
                resets[i] = false;
                cursor = -1;
            } else if (cursor >= 0 && q < ZevrokKeyPlace(keys[static_cast<size_t>(cursor)])) {
                cursor = -1;
            }
            while (static_cast<size_t>(cursor + 1) < keys.size() &&
                   ZevrokKeyPlace(keys[static_cast<size_t>(cursor + 1)]) <= q)
                ++cursor;
            cursors[i] = cursor;
            values[i] = ValueFrom(keys, track.fallback, cursor, row, fraction,
                                  track.type == static_cast<uint8_t>(ZevrokType::Color));
            continue;
        }
        if (resets[i] || back) {
            resets[i] = false;
            if (isDirector) reachedCuts = 0;
            if (keys.empty()) {
                cursors[i] = 0;
                values[i] = 0;
                continue;
            }
            // Keys strictly before the position count as passed without firing; one exactly on it
            // is left for the code below to fire in this same update.
            int32_t passed = 0;
            for (const ZevrokKey& key : keys) {
                if (ZevrokKeyPlace(key) >= q) continue;
                ++passed;
                if (isDirector) reachedCuts |= 1u << (key.value & 31);
            }
            cursors[i] = passed;
        }
        // An event cursor names the next key to fire, not the last one passed. It moves by one key
        // per update, and the value falls back to 0 when none is due.
        const int32_t cursor = cursors[i];
        if (cursor < 0 || static_cast<size_t>(cursor) >= keys.size() ||
            q < ZevrokKeyPlace(keys[static_cast<size_t>(cursor)])) {
            values[i] = 0;
            continue;
        }
        const ZevrokKey& key = keys[static_cast<size_t>(cursor)];
        values[i] = key.value;
        cursors[i] = cursor + 1;
        if (isDirector) reachedCuts |= 1u << (key.value & 31);
    }
}

std::pair<uint32_t, uint16_t> ZevrokRuntime::Clock(uint32_t frame)
{
    if (frame >= bin.frames || bin.spans.empty()) return {bin.rows, 0};
    size_t s = spanCache < bin.spans.size() && frame >= bin.spans[spanCache].frame ? spanCache : 0;
    while (s + 1 < bin.spans.size() && bin.spans[s + 1].frame <= frame) ++s;
    spanCache = s;
    const ZevrokBinSpan& span = bin.spans[s];
    // Before the first span's start (a table always starts at frame 0) the position is its first row.
    if (frame < span.frame || span.framesPerRow == 0) return {span.row, 0};
    const uint32_t into = frame - span.frame;
    const uint32_t n = span.framesPerRow;
    // With 6 frames per row, 8 frames into the span is one row and 2 * 65536 / 6 = 21845.
    return {span.row + into / n, static_cast<uint16_t>((into % n) * 65536u / n)};
}

void ZevrokRuntime::UpdateFrame(uint32_t frame)
{
    const auto [row, fraction] = Clock(frame);
    Update(row, fraction);
}

uint32_t ZevrokRuntime::RowFrame(uint32_t row) const
{
    if (row >= bin.rows) return bin.frames;
    const ZevrokBinSpan* best = nullptr;
    for (const ZevrokBinSpan& span : bin.spans)
        if (span.row <= row && (best == nullptr || span.row > best->row)) best = &span;
    if (best == nullptr) return 0;
    // The way back from Clock: a span from row 64 at frame 384 with 6 frames per row puts row 70
    // at 420.
    return (row - best->row) * best->framesPerRow + best->frame;
}

}  // namespace vsl::core
