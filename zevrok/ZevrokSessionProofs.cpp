// The session's frame record and its proofs: every song frame the demo showed, and, against the keys of
// the document placed on the check's played rows, whether each event fired on its row, whether each cut
// was ready before its keyed moment and made on time, and on how many frames a track's value differs
// from the host's evaluation of the same keys.

#include "zevrok/ZevrokSession.h"

#include "app/services/JsonText.h"
#include "zevrok/ZevrokJson.h"

#include <algorithm>
#include <cstdio>

namespace vsl::core {

// Gathers what the running demo reports, frame by frame, and measures it against the document's
// keys. Record stores samples, fired events and part runs; Events, Cuts and Divergence compare
// them, or the block's cut table, with HostKeys, which puts the stored keys on the check's played
// rows; ProofIssues words the results. Key times are held as 256ths of a row and turned back into
// ticks through RowTicks. Divergence is a running tally: Record keeps it up to date while neither
// the keys nor the check change, and otherwise it is counted afresh.
void ZevrokSession::Record(const ZevrokBlockState& state)
{
    if (!state.found) {
        // Zeroing the address makes the next block found at a nonzero address start a new record,
        // even if it is the same address as before. The samples stay readable until then.
        lastBlockAddress = 0;
        return;
    }
    if (state.version >= 3) {
        if (!state.partNames.empty()) partNames = state.partNames;
        // The song went back a long way: a new pass, whose parts are runs of their own.
        if (uint32_t(state.frame) + 200 < lastPartFrame) ForgetParts();
        lastPartFrame = state.frame;
        if (state.shownPart != 0) AddPart(shownRuns, state.frame, state.shownPart);
        if (state.loadedPart != 0) AddPart(loadedRuns, state.frame, state.loadedPart);
    }
    // Must come before the sample is stored below, so that the first frame of a new block is not
    // cleared with the old record.
    if (state.address != lastBlockAddress) {
        ClearRecord();
        lastBlockAddress = state.address;
    }
    lastGeneration = state.generation;
    // The reported row and group bits can be read by the document's names only if both the
    // manifest and the song digest agree.
    const bool ours = pack && check.ok && state.manifest == pack->ManifestHash() && state.arenaValid &&
                      state.arenaSongDigest == check.digest;
    if (ours && !activityKey.empty()) {
        std::vector<std::string> names;
        for (const ZevrokGroupInfo& group : pack->groups) names.push_back(group.name);
        activity.Mark(state.row, state.enabledGroups, names);
    }
    const Sample sample{state.row, state.frac, state.enabledGroups, state.values};
    // The tally holds only for the keys and the check it was counted with. Once either has moved
    // it is switched off, and the next Divergence call recounts all samples.
    if (divergenceOn && pack && check.ok && pack->revision == divergenceEdits &&
        checkGeneration == divergenceGeneration) {
        // Takes back the frame's old verdict before adding the new one, so a frame seen twice
        // counts once. This has to happen before the sample is overwritten: a frame that first
        // differed and now agrees goes from 1 to 0.
        if (const auto old = samples.find(state.frame); old != samples.end()) CountDivergence(old->second, -1);
        CountDivergence(sample, +1);
    } else {
        divergenceOn = false;
    }
    samples[state.frame] = sample;
    // The set drops repeats, so the same fire reported in several states is kept once.
    for (const ZevrokFire& fire : state.fired) firedSet.insert({fire.track, fire.row, fire.frame});
}

// Joins frames with the same part and phase into half-open runs from..to. Only the last run is
// looked at, so a jump back to before its start opens a new run.
void ZevrokSession::AddPart(std::vector<PartRun>& runs, uint32_t frame, uint16_t code)
{
    // The high byte is the part and the low byte the phase: 0x0302 is part 3, phase 2.
    const uint8_t part = uint8_t(code >> 8), phase = uint8_t(code);
    if (!runs.empty()) {
        PartRun& last = runs.back();
        const bool inside = frame >= last.from && frame < last.to;
        if (last.part == part && last.phase == phase) {
            // Gaps of up to three unrecorded frames are bridged.
            if (frame >= last.to && frame <= last.to + 3) {
                last.to = frame + 1;
                return;
            }
            if (inside) return;
        } else if (inside) {
            // A frame the run already covers keeps its first part, even if it is reported again
            // with another.
            return;
        }
    }
    runs.push_back({frame, frame + 1, part, phase});
}

void ZevrokSession::ForgetParts()
{
    shownRuns.clear();
    loadedRuns.clear();
    lastPartFrame = 0;
}

// The running block's rate comes first. Without one the kit's parameter file is used, and it is
// read again only when its path changes.
int ZevrokSession::Fps() const
{
    if (block.found) return block.fps;
    if (kit.params != fpsPath) {
        fpsPath = kit.params;
        fpsValue = 0;
        const nlohmann::json params = ParseJsonOrDiscarded(ZevrokReadText(fpsPath));
        int64_t fps = 0;
        // The range test makes the cast to int exact; a missing or unfit value leaves 0.
        if (params.is_object() && params.contains("fps") &&
            zevjson::IntegerIn(params["fps"], INT32_MIN, INT32_MAX, fps))
            fpsValue = int(fps);
    }
    // Anything but 60 counts as 50, including the 0 of an unreadable file.
    return fpsValue == 60 ? 60 : 50;
}

// The result stays within 1 to 256, so callers can divide by it, and a row outside the check
// counts as one tick.
int ZevrokSession::RowTicks(int row) const
{
    if (row < 0 || size_t(row) >= check.rows.size()) return 1;
    return std::clamp(int(check.rows[size_t(row)].frames), 1, 256);
}

// Undoes the scaling in HostKeys by rounding up, because that division rounds down. Tick 1 of 6 is
// stored as 256 / 6 = 42, and (42 * 6 + 255) >> 8 gives 1 again.
int ZevrokSession::KeyTick(const ZevrokKey& key) const
{
    const int ticks = RowTicks(key.row);
    if (ticks >= 256) return key.frac;
    return (key.frac * ticks + 255) >> 8;
}

// Empties the cache for all tracks at once, since a new check can move the rows of any key.
void ZevrokSession::DropStaleHostKeys()
{
    const uint64_t edits = pack ? pack->revision : ~uint64_t(0);
    if (edits == hostKeyEdits && checkGeneration == hostKeyGeneration) return;
    hostKeyCache.clear();
    hostKeyEdits = edits;
    hostKeyGeneration = checkGeneration;
}

// Gives a track's keys in the demo's binary form, sorted by place on the played rows. The
// reference is into the cache and holds until the keys or the check change.
const std::vector<ZevrokKey>& ZevrokSession::HostKeys(int track)
{
    DropStaleHostKeys();
    if (const auto cached = hostKeyCache.find(track); cached != hostKeyCache.end()) return cached->second;
    std::vector<ZevrokKey>& keys = hostKeyCache[track];
    if (!pack || track < 0 || size_t(track) >= pack->tracks.size()) return keys;
    const ZevrokTrackInfo& info = pack->tracks[size_t(track)];
    const ZevrokType type = ZevrokTypeFromName(info.type);
    for (const ZevrokKeyInfo& stored : pack->Keys(info.name)) {
        const int row = check.FindRow(stored.song, stored.pos, stored.row, stored.pass);
        // A key whose place is not played has no row to stand on, so it takes no part in the
        // proofs.
        if (row < 0) continue;
        ZevrokKey key;
        key.row = uint16_t(row);
        // An unknown interp name falls back to 0.
        key.interp = uint8_t(std::max(ZevrokInterpFromName(stored.interp), 0));
        key.value = ZevrokToBin(type, stored.value);
        // Tick 3 of 6 becomes 128. A tick below the row's count stays under 256 and fits the byte.
        key.frac = uint8_t(unsigned(std::max(stored.tick, 0) * 256) / unsigned(RowTicks(row)));
        keys.push_back(key);
    }
    // Stable, so keys on the same place keep the order the document lists them in.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ZevrokKey& a, const ZevrokKey& b) { return ZevrokKeyPlace(a) < ZevrokKeyPlace(b); });
    return keys;
}

// Evaluates a track as the host sees it, for comparison with the value the demo reported.
int32_t ZevrokSession::HostValue(int track, int row, uint16_t fraction)
{
    if (!pack || track < 0 || size_t(track) >= pack->tracks.size()) return 0;
    const ZevrokTrackInfo& info = pack->tracks[size_t(track)];
    const ZevrokType type = ZevrokTypeFromName(info.type);
    const std::vector<ZevrokKey>& keys = HostKeys(track);
    if (type == ZevrokType::Event) {
        for (const ZevrokKey& key : keys)
            if (key.row == uint16_t(row) && uint16_t(key.frac << 8) == fraction) return int32_t(key.value);
        return 0;
    }
    return int32_t(ZevrokValueAt(keys, ZevrokToBin(type, info.defaultValue), uint32_t(row), fraction, type));
}

int ZevrokSession::FindTrackIndex(const std::string& name) const
{
    if (!pack) return -1;
    for (size_t t = 0; t < pack->tracks.size(); ++t)
        if (pack->tracks[t].name == name) return int(t);
    return -1;
}

int ZevrokSession::DirectorIndex() const
{
    return pack && !pack->director.empty() ? FindTrackIndex(pack->director) : -1;
}

// Rows come out ascending and once each, however many cells trigger the sample. KeyEveryHit relies
// on this to find the next hit.
std::vector<int> ZevrokSession::HitRows(int sample) const
{
    std::vector<int> rows;
    for (size_t r = 0; r < check.rows.size(); ++r)
        for (const auto& cell : check.rows[r].cells)
            if (cell[0] == sample) {
                rows.push_back(int(r));
                break;
            }
    return rows;
}

// Pairs an event key with the first fire from its row up to the next key's row. Status 1 is a fire
// on its own row, 2 on a later one, 3 none although the time was recorded; otherwise the status
// keeps its default.
std::vector<ZevrokSession::EventProof> ZevrokSession::Events()
{
    std::vector<EventProof> proofs;
    if (!pack || !check.ok) return proofs;
    const bool recorded = !samples.empty();
    const uint32_t first = recorded ? samples.begin()->first : 0;
    const uint32_t last = recorded ? samples.rbegin()->first : 0;
    for (size_t t = 0; t < pack->tracks.size(); ++t) {
        if (pack->tracks[t].type != "event") continue;
        const std::vector<ZevrokKey> keys = HostKeys(int(t));
        for (size_t k = 0; k < keys.size(); ++k) {
            const ZevrokKey& key = keys[k];
            EventProof proof;
            proof.track = int(t);
            proof.row = key.row;
            proof.value = int32_t(key.value);
            const int64_t moment = int64_t(key.row < check.rows.size() ? check.rows[key.row].frame : 0) + KeyTick(key);
            // A fire on or after the next key's row belongs to that key. With keys on rows 16 and
            // 32, a fire on row 18 is the first key's, late.
            const int end = k + 1 < keys.size() ? keys[k + 1].row : int(check.rows.size());
            const std::tuple<uint16_t, uint16_t, uint16_t>* fired = nullptr;
            // The set is ordered by track, row and frame, so lower_bound already gives the
            // earliest candidate and the loop looks at one entry at most.
            for (auto it = firedSet.lower_bound({uint16_t(t), key.row, 0}); it != firedSet.end(); ++it) {
                if (std::get<0>(*it) != t || std::get<1>(*it) >= end) break;
                fired = &*it;
                break;
            }
            if (fired != nullptr) {
                proof.status = std::get<1>(*fired) == key.row ? 1 : 2;
                proof.firedRow = std::get<1>(*fired);
                proof.firedFrame = std::get<2>(*fired);
                proof.late = int(proof.firedFrame - moment);
            } else if (recorded && moment >= first && int64_t(last) >= moment + RowTicks(key.row)) {
                proof.status = 3;
            }
            proofs.push_back(proof);
        }
    }
    return proofs;
}

// Merges two sources by cut number: the director track's keys say when a cut is wanted, and the
// block says when it was ready and made.
std::vector<ZevrokSession::CutProof> ZevrokSession::Cuts()
{
    std::vector<CutProof> proofs;
    const int director = DirectorIndex();
    if (!pack || director < 0 || !check.ok) return proofs;
    // The reference points into a growing vector, so it must be used before the next call, which
    // may move the elements.
    auto proofOf = [&](int cut) -> CutProof& {
        for (CutProof& proof : proofs)
            if (proof.cut == cut) return proof;
        CutProof fresh;
        fresh.cut = cut;
        fresh.name = CutName(cut);
        proofs.push_back(fresh);
        return proofs.back();
    };
    for (const ZevrokKey& key : HostKeys(director)) {
        // The director key's value is the cut number. A cut keyed more than once keeps the last
        // key in HostKeys order.
        CutProof& proof = proofOf(int32_t(key.value));
        proof.keyedRow = key.row;
        proof.keyedFrame = int(key.row < check.rows.size() ? check.rows[key.row].frame : 0) +
                           ((RowTicks(key.row) * key.frac + 255) >> 8);
    }
    if (block.found && block.manifest == pack->ManifestHash())
        for (const ZevrokBlockCut& cut : block.cuts) {
            CutProof& proof = proofOf(cut.cut);
            // 0xFFFF becomes -1, which the steps below treat as no frame.
            proof.readyFrame = cut.readyFrame == 0xFFFF ? -1 : cut.readyFrame;
            proof.cutFrame = cut.cutFrame == 0xFFFF ? -1 : cut.cutFrame;
        }
    for (CutProof& proof : proofs) {
        if (proof.keyedRow < 0) continue;
        // Keyed at 500 and ready at 470 gives a margin of 30; ready at 510 gives -10. Lateness
        // does not go below 0, so an early cut counts as on time.
        if (proof.readyFrame >= 0) proof.margin = proof.keyedFrame - proof.readyFrame;
        if (proof.cutFrame >= 0) proof.late = std::max(0, proof.cutFrame - proof.keyedFrame);
    }
    std::sort(proofs.begin(), proofs.end(), [](const CutProof& a, const CutProof& b) { return a.cut < b.cut; });
    return proofs;
}

// Counts, per track, the recorded frames whose value differs from HostValue. A full count runs
// only when the tally is off or out of date.
std::map<int, int> ZevrokSession::Divergence()
{
    std::map<int, int> out;
    if (!pack || !check.ok || !block.found || block.manifest != pack->ManifestHash()) return out;
    if (!divergenceOn || pack->revision != divergenceEdits || checkGeneration != divergenceGeneration) {
        divergenceTracks.clear();
        for (size_t t = 0; t < pack->tracks.size(); ++t) {
            if (pack->tracks[t].type == "event" || HostKeys(int(t)).empty()) continue;
            // Bit g stands for the group at index g, so index 2 gives 4. A track whose group is
            // not listed is tested with bit 0.
            uint32_t bit = 1;
            for (size_t g = 0; g < pack->groups.size(); ++g)
                if (pack->groups[g].name == pack->tracks[t].group) bit = 1u << (g & 31);
            divergenceTracks.emplace_back(int(t), bit);
        }
        divergence.clear();
        // Switching the tally on with these stamps lets Record carry it forward from here.
        divergenceOn = true;
        divergenceEdits = pack->revision;
        divergenceGeneration = checkGeneration;
        for (const auto& entry : samples) CountDivergence(entry.second, +1);
    }
    for (const auto& [track, count] : divergence)
        if (count != 0) out[track] = count;
    return out;
}

// A delta of -1 cancels an earlier +1 only if HostValue still gives the same answer, hence the
// stamp checks in Record.
void ZevrokSession::CountDivergence(const Sample& sample, int delta)
{
    for (const auto& [track, bit] : divergenceTracks) {
        // A frame on which the track's group was off, or which has no value for the track, is no
        // evidence either way.
        if (!(sample.groups & bit) || size_t(track) >= sample.values.size()) continue;
        if (int32_t(sample.values[size_t(track)]) != HostValue(track, sample.row, sample.frac))
            divergence[track] += delta;
    }
}

std::vector<ZevrokIssue> ZevrokSession::ProofIssues()
{
    std::vector<ZevrokIssue> issues;
    if (block.found) {
        if (!pack) return issues;
        if (block.manifest != pack->ManifestHash()) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "The running disk was built from other declarations (manifest 0x%08X) than the .zevrok "
                          "(0x%08X): rebuild the disk, or open the one built with it.",
                          block.manifest, pack->ManifestHash());
            issues.push_back(ZevrokMakeIssue("block", "proof.stale", "The disk and the keys are from different builds",
                                             text, {"push"}));
        }
    }
    if (!pack || !check.ok) return issues;
    // The row must lie within check.rows. Event rows do because HostKeys takes them from the
    // check; cut rows are tested in the loop.
    auto placeOf = [this](int row) {
        const ZevrokRow& r = check.rows[size_t(row)];
        return nlohmann::json{{"song", r.song}, {"pos", r.pos}, {"row", r.row}, {"pass", r.pass}};
    };
    for (const EventProof& proof : Events()) {
        if (proof.status != 2 && proof.status != 3) continue;
        const std::string& name = pack->tracks[size_t(proof.track)].name;
        const ZevrokRow& r = check.rows[size_t(proof.row)];
        ZevrokIssue issue =
            proof.status == 2
                ? ZevrokMakeIssue("warn", "proof.late", name + " fired late",
                                  "The key at position " + std::to_string(r.pos) + " row " + std::to_string(r.row) +
                                      " fired " + std::to_string(proof.late) + " frame(s) after its row began.",
                                  {})
                : ZevrokMakeIssue("warn", "proof.missed", name + " never fired",
                                  "Its row came while its group was not enabled, so the event was never delivered.",
                                  {});
        issue.at = placeOf(proof.row);
        issue.subject = {{"track", name}};
        issues.push_back(std::move(issue));
    }
    for (const CutProof& cut : Cuts()) {
        // Without both a key and a ready frame there is no margin to judge.
        if (cut.keyedRow < 0 || size_t(cut.keyedRow) >= check.rows.size() || cut.readyFrame < 0) continue;
        ZevrokIssue issue;
        // Lateness is tested first, so a late cut is not reported a second time for its margin.
        if (cut.late > 0)
            issue = ZevrokMakeIssue("warn", "proof.cut_late", "The " + cut.name + " cut was late",
                                    "Its part was ready " + std::to_string(-cut.margin) +
                                        " frame(s) after the key, and "
                                        "the cut came " +
                                        std::to_string(cut.late) +
                                        " frame(s) late. Move the key later, or make the load faster.",
                                    {});
        else if (cut.margin <= 24)
            issue = ZevrokMakeIssue("warn", "proof.cut_margin", "The " + cut.name + " cut has a thin margin",
                                    "Its part was ready only " + std::to_string(cut.margin) +
                                        " frame(s) before the key. A real drive loads at another speed; a thin margin "
                                        "is how a cut becomes late.",
                                    {});
        else
            continue;
        issue.at = placeOf(cut.keyedRow);
        issue.subject = {{"track", pack->director}};
        issues.push_back(std::move(issue));
    }
    for (const auto& [track, count] : Divergence()) {
        const std::string& name = pack->tracks[size_t(track)].name;
        ZevrokIssue issue = ZevrokMakeIssue(
            "warn", "proof.divergence", name + " read other than its keys",
            std::to_string(count) + " recorded frame(s) where the demo's value was not the one the keys "
                                    "give. Pushed keys not taken up, or the effect writes the value itself.",
            {});
        issue.subject = {{"track", name}};
        issues.push_back(std::move(issue));
    }
    return issues;
}

}  // namespace vsl::core
