/*
 * Keeps a run of whole machine states as keyframes and byte deltas, so that a recorded frame can
 * be rebuilt later. Record compares a state with lastState, stores a raw entry at once and hands a
 * copy to the worker; CollectPacked swaps in the packed bytes on a later call. Keyframes share
 * unchanged blocks through reference-counted segments, whose bytes stay in the entry that made
 * them until it is dropped. Rebuilding starts at the nearest keyframe and applies the deltas in
 * order. Entries rise strictly in both frame and id, which the binary searches need, and bytesUsed
 * has to follow each change of an entry or a carried segment.
 */
#include "core/debug/FrameHistory.h"

#include "core/debug/FrameDelta.h"
#include "core/debug/FrameInputCodec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace vsl::core {

namespace {

constexpr char kHistoryMagic[4] = {'V', 'L', 'F', 'H'};
// The fixed part Serialize writes before the entries: 4 magic bytes, a 4-byte 1, 8 bytes of state
// size, 4 of keyframe interval and 8 of entry count, 28 in all.
constexpr size_t kHeaderBytes = 28;
// Bounds the spare buffers together with an eighth of the budget; see SpareLimit.
constexpr uint64_t kSpareCeiling = 67108864;
// Below this a packed form's own header costs more than packing saves.
constexpr size_t kSmallestPacked = 64;
// When the worker holds more than this many states' worth of bytes, recording waits for it.
constexpr uint64_t kPendingStates = 2;
// A keyframe draws on at most this many segments; the blocks of the least used ones beyond are
// stored again in its own.
constexpr size_t kMostSegments = 24;
// Keyframes are made of blocks while a block's number within a segment fits its table.
constexpr size_t kMostBlocks = 65535;
// Holds the place of a keyframe's own segment in its table until MakeBlockKeyframe has a slot for
// it.
constexpr uint32_t kNoSegment = UINT32_MAX;

// An entry's whole state or delta before packing: a keyframe stands for a whole state.
size_t RawSize(const FrameHistory::Entry& entry, uint64_t stateBytes)
{
    // A block keyframe's data holds only its new blocks, so its size says nothing of the state.
    // For a delta, rawSize is set only while it is packed; otherwise data is itself the raw form.
    if (entry.keyframe) return static_cast<size_t>(stateBytes);
    return entry.packed ? entry.rawSize : entry.data.size();
}

// Reads one LEB128 number, low seven bits first, and moves `at` past it: the bytes AC 02 give 44 +
// 2 * 128 = 300. False when the input ends inside a number or ten bytes pass without a last one.
bool ReadNumber(const uint8_t*& at, const uint8_t* end, uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at == end) return false;
        const uint8_t byte = *at++;
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

// Counts in nanoseconds before dividing, so that parts of a millisecond survive: 1,500,000 ns
// gives 1.5.
double MillisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1000000.0;
}

}  // namespace

// Switching off drops the recorded frames at once; setting the value it already has leaves them
// alone.
void FrameHistory::SetEnabled(bool on)
{
    if (on == enabled) return;
    enabled = on;
    if (!on) Clear();
}

void FrameHistory::SetBudgetBytes(uint64_t bytes)
{
    // The last packed size of a whole state is the measure once it is known, the raw size before
    // that. With no state seen yet both are zero and no budget counts as too small.
    overBudget = bytes < (storedKeyframeBytes != 0 ? storedKeyframeBytes : saveStateBytes);
    bytesBudget = bytes;
    EvictToBudget();
}

void FrameHistory::SetFrameLimit(uint64_t frames)
{
    frameLimit = frames;
    EvictToBudget();
}

bool FrameHistory::Record(uint64_t frame, const std::vector<uint8_t>& state, const FrameInput& input)
{
    return Record(frame, state.data(), state.size(), input);
}

// The order of steps matters here: earlier packing results are collected first, the older state is
// saved before lastState is overwritten, and eviction comes last, when the new entry is counted. A
// refused frame returns false before lastState is touched, so the next one can still be taken as a
// delta from the newest entry.
bool FrameHistory::Record(uint64_t frame, const uint8_t* state, size_t size, const FrameInput& input,
                          const StateChanges* changes)
{
    if (!enabled || state == nullptr || size == 0) return false;
    // Deltas and block tables only work between states of one size, so another size starts a new
    // history.
    if (!entries.empty() && size != saveStateBytes) Clear();
    // Also reached with no entries, for instance after frames refused for the budget: packed sizes
    // learned from states of another size must not decide whether this one fits.
    if (size != saveStateBytes) ForgetPacking();
    saveStateBytes = size;
    const auto start = std::chrono::steady_clock::now();
    // Done before the budget checks so that they use the newest packed keyframe size.
    CollectPacked();
    if (storedKeyframeBytes == 0 && bytesBudget < size) {
        // Nothing of this size packed yet, and unpacked it would not fit: pack it here to see whether
        // its packed keyframe does.
        const size_t packedSize = size >= kSmallestPacked ? compressor.Pack(state, size, packRoom) : 0;
        storedKeyframeBytes = packedSize != 0 ? packedSize : size;
    }
    // Judged anew for each frame, as the packed size may have changed since the last one; a
    // refused state leaves the entries already held in place.
    overBudget = bytesBudget < (storedKeyframeBytes != 0 ? storedKeyframeBytes : size);
    if (overBudget) return false;
    // An equal frame number is refused as well as an earlier one: the lookups by frame need
    // strictly rising numbers. To record over later frames, TrimAfter has to drop them first.
    if (!entries.empty() && entries.back().frame >= frame) return false;
    // With the newest entry's state at hand the delta is taken for a keyframe too: it brings lastState
    // on, tells which blocks changed, and brings previousState on at the next frame. A keyframe's is
    // taken over the whole state, never over listed ranges alone, so that every keyframe holds exactly
    // the state it was given whatever the lists before it said.
    const bool deltaTaken = !entries.empty() && lastState.size() == size;
    // The first entry has nothing to differ from and is a keyframe. After that keyframeInterval
    // deltas follow each keyframe: with 3 the entries run K D D D K.
    bool keyframe = !deltaTaken || deltasSinceKeyframe >= keyframeInterval;
    // A range list is used only when its base is the serial of the state in lastState; against
    // another state it could leave out bytes that differ. Serial 0 stands for no known state and
    // matches nothing.
    const bool ranged =
        !keyframe && deltaTaken && changes != nullptr && changes->base != 0 && changes->base == lastSerial;
    // Has to come before the encoding below, which overwrites lastState, and needs lastDelta as
    // the frame before left it.
    KeepPrevious(!deltaTaken, size);
    if (!deltaTaken) {
        lastState.assign(state, state + size);
    } else if (ranged) {
        // The newest entry is the state the ranges are against: only they are compared.
        if (checkRanges) checkState = lastState;
        // Cleared but not freed, so its capacity serves the next frame.
        scratch.clear();
        EncodeDeltaUpdatingRanges(lastState.data(), state, size, changes->ranges, changes->count, scratch);
        ++rangeCheck.deltas;
        // The whole comparison runs on the copy taken before the ranged pass. If the two deltas
        // differ, the whole one and the state it produced replace the ranged results, so the
        // stored entry does not depend on the list.
        if (checkRanges) {
            checkDelta.clear();
            EncodeDeltaUpdating(checkState.data(), state, size, checkDelta);
            ++rangeCheck.compared;
            if (checkDelta != scratch) {
                ++rangeCheck.mismatches;
                scratch.swap(checkDelta);
                lastState.swap(checkState);
            }
        }
        if (scratch.size() >= size) keyframe = true;
    } else {
        // One pass takes the delta and leaves the newest state in lastState.
        scratch.clear();
        scratch.reserve(size);
        EncodeDeltaUpdating(lastState.data(), state, size, scratch);
        // A delta as long as the state saves nothing. The pass has already made lastState equal to
        // the new state, so the keyframe can be stored from there.
        if (scratch.size() >= size) keyframe = true;
    }
    // Names the state now in lastState for the next call; a state given without a list gets 0, so
    // the next list is not used.
    lastSerial = changes != nullptr ? changes->serial : 0;
    // The keyframe's own delta is marked too. Without it, blocks changed in this last step would
    // be taken from the previous keyframe with old contents.
    if (deltaTaken && changedValid) MarkChanged(scratch);
    const size_t chosenSize = keyframe ? size : scratch.size();
    Entry entry;
    entry.frame = frame;
    entry.keyframe = keyframe;
    // Block numbers are kept in 16 bits; a state of more blocks than that is stored as one piece.
    const bool blocks = BlockCount() <= kMostBlocks;
    if (keyframe && blocks) {
        MakeBlockKeyframe(entry, lastState.data(), deltaTaken && changedValid ? changedBlocks.data() : nullptr, true);
    } else {
        StoreDataPackingLater(entry, keyframe ? lastState.data() : scratch.data(), chosenSize);
    }
    // Change flags count from the newest keyframe. They are cleared only after MakeBlockKeyframe
    // has read them, or it would see no block as changed.
    if (keyframe) {
        changedBlocks.assign(blocks ? BlockCount() : 0, 0);
        changedValid = blocks;
    }
    entry.input = input;
    // The delta from the newest state to this one, kept unpacked for KeepPrevious.
    lastDeltaValid = deltaTaken;
    // Swapping saves a copy and leaves the older delta's buffer as the next scratch; from here
    // scratch no longer holds this frame's delta.
    if (deltaTaken) lastDelta.swap(scratch);
    if (keyframe) {
        deltasSinceKeyframe = 0;
    } else {
        ++deltasSinceKeyframe;
        ++deltaCount;
        deltaBytes += chosenSize;
        // Counts the raw size for now; CollectPacked replaces it with the packed size when the job
        // comes back.
        deltaStoredBytes += entry.data.size();
    }
    // Taken after the block table and input are filled in, since OwnBytes counts both; the same
    // sum is subtracted when the entry goes.
    bytesUsed += OwnBytes(entry);
    unpackedBytes += RawSize(entry, saveStateBytes);
    entries.push_back(std::move(entry));

    const auto stored = std::chrono::steady_clock::now();
    EvictToBudget();
    const auto evicted = std::chrono::steady_clock::now();
    ++recordCount;
    lastEvictMs = MillisecondsBetween(stored, evicted);
    lastRecordMs = MillisecondsBetween(start, stored);
    totalRecordMs += MillisecondsBetween(start, evicted);
    return true;
}

// The entry's place in the deque, or -1 for a frame not held. The place shifts when older groups
// are evicted, so it must not be kept across a Record.
int FrameHistory::FindEntry(uint64_t frame) const
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), frame,
                                     [](const Entry& entry, uint64_t value) { return entry.frame < value; });
    if (it == entries.end() || it->frame != frame) return -1;
    return static_cast<int>(it - entries.begin());
}

// Walks back to the keyframe the entry builds on; a keyframe is its own base. The -1 of a failed
// FindEntry passes straight through.
int FrameHistory::FindBase(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return -1;
    for (int i = index; i >= 0; --i) {
        if (entries[static_cast<size_t>(i)].keyframe) return i;
    }
    return -1;
}

// Copies the base keyframe in and applies each delta up to the frame: with a keyframe at 10, frame
// 12 takes three steps, 10, 11 and 12. Empty when the frame is not held or a step fails, so
// callers must check the size.
std::vector<uint8_t> FrameHistory::Reconstruct(uint64_t frame) const
{
    const int index = FindEntry(frame);
    const int base = FindBase(index);
    if (base < 0) return {};
    if (saveStateBytes == 0) return {};
    std::vector<uint8_t> state(saveStateBytes);
    for (int i = base; i <= index; ++i) {
        if (!ApplyEntry(entries[static_cast<size_t>(i)], state.data())) return {};
    }
    return state;
}

// Guesses what a job will pack to, so the budget need not count raw bytes that are about to
// shrink. With a share of 0.25, 1000 raw bytes are charged as 250. Before a delta has been packed
// its share is 1, and it is charged in full.
uint32_t FrameHistory::EstimatedStoredBytes(bool keyframe, size_t rawSize) const
{
    if (keyframe && rawSize == saveStateBytes) {
        if (storedKeyframeBytes == 0) return static_cast<uint32_t>(rawSize);
        return static_cast<uint32_t>(std::min<uint64_t>(storedKeyframeBytes, rawSize));
    }
    double share = storedDeltaShare;
    if (keyframe) {
        // Part of a state: as the last such part packed, or else as the whole state did.
        share = storedSegmentShare > 0.0 ? storedSegmentShare
                : storedKeyframeBytes != 0 && saveStateBytes != 0
                    ? static_cast<double>(storedKeyframeBytes) / static_cast<double>(saveStateBytes)
                    : 1.0;
    }
    const double estimate = std::ceil(static_cast<double>(rawSize) * share);
    return static_cast<uint32_t>(std::clamp(estimate, 1.0, static_cast<double>(rawSize)));
}

// Keeps the raw copies queued at the worker bounded: with states of 3 MiB, recording waits once
// more than 6 MiB are held. Collecting straight after the wait takes the finished jobs out.
void FrameHistory::BoundPending()
{
    if (!worker || worker->HeldBytes() <= kPendingStates * saveStateBytes) return;
    worker->WaitIdle();
    CollectPacked();
}

// The entry gets the raw bytes now and the worker a second copy, so the frame can be read before
// it is packed. The entry's keyframe flag must be set before the call, as both the estimate and
// the job use it.
void FrameHistory::StoreDataPackingLater(Entry& entry, const uint8_t* raw, size_t rawSize)
{
    // Ids rise in the order entries are added, which lets CollectPacked and EntryById search by
    // them.
    entry.id = nextEntryId++;
    entry.packed = false;
    entry.pending = false;
    entry.rawSize = 0;
    entry.estimate = 0;
    entry.data = TakeBuffer(rawSize);
    if (rawSize != 0) std::memcpy(entry.data.data(), raw, rawSize);
    // Too small to gain, or too large for the 32-bit rawSize: the entry stays raw and is charged
    // by its capacity.
    if (rawSize < kSmallestPacked || rawSize > UINT32_MAX) return;
    if (!worker) worker = std::make_unique<FramePackWorker>();
    // Before the estimate is made, because jobs collected here may bring a newer packing share.
    BoundPending();
    entry.pending = true;
    entry.estimate = EstimatedStoredBytes(entry.keyframe, rawSize);
    FramePackWorker::Job job;
    job.id = entry.id;
    job.keyframe = entry.keyframe;
    job.raw.assign(raw, raw + rawSize);
    job.rawSize = rawSize;
    worker->Submit(std::move(job));
}

// Takes the finished jobs and puts their packed bytes in place of the raw ones. A job's data may
// since be in its entry, in a carried segment, or gone, and each change is made between taking the
// old charge out of bytesUsed and adding the new one.
void FrameHistory::CollectPacked()
{
    if (!worker) return;
    packedJobs.clear();
    worker->TakeFinished(packedJobs);
    for (FramePackWorker::Job& job : packedJobs) {
        // Ids below firstCurrentId were handed out before a Clear or a change of state size; such
        // results must not touch the present entries or sizes.
        if (job.id < firstCurrentId || job.rawSize == 0) continue;
        // What it packed to teaches the charge of the entries still waiting, even when its own entry
        // has gone meanwhile.
        const size_t stored = job.packed.empty() ? job.rawSize : job.packed.size();
        if (job.keyframe && job.rawSize == saveStateBytes) {
            storedKeyframeBytes = stored;
        } else if (job.keyframe) {
            storedSegmentShare = static_cast<double>(stored) / static_cast<double>(job.rawSize);
        } else {
            storedDeltaShare = static_cast<double>(stored) / static_cast<double>(job.rawSize);
            // Record added the raw size: a delta of 1000 bytes packed to 300 lowers the sum by
            // 700.
            deltaStoredBytes = deltaStoredBytes - job.rawSize + stored;
        }
        const auto it = std::lower_bound(entries.begin(), entries.end(), job.id,
                                         [](const Entry& entry, uint64_t value) { return entry.id < value; });
        if (it == entries.end() || it->id != job.id) {
            // A keyframe's segment may have outlived it, carried.
            for (Segment& segment : segments) {
                // Only a carried segment still waiting for this job qualifies. The size check
                // keeps bytes of another length from being replaced.
                if (segment.refs == 0 || !segment.carried || segment.creator != job.id || !segment.pending ||
                    segment.bytes.size() != job.rawSize)
                    continue;
                // Read before the fields change: a pending segment is charged by its estimate, a
                // finished one by its capacity.
                const size_t before = SegmentCharge(segment);
                segment.pending = false;
                segment.estimate = 0;
                if (!job.packed.empty()) {
                    GiveBack(std::move(segment.bytes));
                    segment.bytes = std::move(job.packed);
                    segment.packed = true;
                    segment.rawSize = static_cast<uint32_t>(job.rawSize);
                }
                carriedBytes = carriedBytes - before + SegmentCharge(segment);
                bytesUsed = bytesUsed - before + SegmentCharge(segment);
            }
            continue;
        }
        if (!it->pending || it->data.size() != job.rawSize) continue;
        bytesUsed -= OwnBytes(*it);
        it->pending = false;
        it->estimate = 0;
        // An empty result means packing gained nothing; the raw bytes stay and are now charged in
        // full.
        if (!job.packed.empty()) {
            GiveBack(std::move(it->data));
            it->data = std::move(job.packed);
            it->packed = true;
            it->rawSize = static_cast<uint32_t>(job.rawSize);
        }
        bytesUsed += OwnBytes(*it);
    }
    packedJobs.clear();
}

// Evicts again after waiting, since real packed sizes can be larger than the estimates the budget
// was checked with.
void FrameHistory::FinishPacking()
{
    if (!worker) return;
    worker->WaitIdle();
    CollectPacked();
    EvictToBudget();
}

// Packs at once instead of through the worker, as Deserialize needs. It packs into packRoom and
// then copies into a buffer of about the right size, so that the entry does not hold the large
// working buffer.
void FrameHistory::StoreData(Entry& entry, const uint8_t* raw, size_t rawSize)
{
    entry.id = nextEntryId++;
    entry.pending = false;
    entry.estimate = 0;
    size_t packedSize = 0;
    if (rawSize >= kSmallestPacked && rawSize <= UINT32_MAX) packedSize = compressor.Pack(raw, rawSize, packRoom);
    entry.packed = packedSize != 0;
    entry.rawSize = entry.packed ? static_cast<uint32_t>(rawSize) : 0;
    const uint8_t* from = entry.packed ? packRoom.data() : raw;
    const size_t size = entry.packed ? packedSize : rawSize;
    // Teaches the same sizes as a finished job does: the whole-state size, the share for part of a
    // state, or the share for a delta.
    if (entry.keyframe && rawSize == saveStateBytes) {
        storedKeyframeBytes = size;
    } else if (entry.keyframe && rawSize != 0) {
        storedSegmentShare = static_cast<double>(size) / static_cast<double>(rawSize);
    } else if (rawSize != 0) {
        storedDeltaShare = static_cast<double>(size) / static_cast<double>(rawSize);
    }
    entry.data = TakeBuffer(size);
    if (size != 0) std::memcpy(entry.data.data(), from, size);
}

// A keyframe overwrites the whole state, while a delta needs state to hold the entry just before
// it. After false the buffer may be partly changed and has to be thrown away.
bool FrameHistory::ApplyEntry(const Entry& entry, uint8_t* state) const
{
    const size_t size = static_cast<size_t>(saveStateBytes);
    if (entry.keyframe) {
        if (entry.blocks) return RebuildBlocks(entry, state);
        if (entry.packed) return compressor.Unpack(entry.data.data(), entry.data.size(), state, size);
        if (entry.data.size() != size) return false;
        std::memcpy(state, entry.data.data(), size);
        return true;
    }
    if (!entry.packed) return DecodeDelta(entry.data.data(), entry.data.size(), state, size);
    // The room only grows, so the lengths passed on come from entry.rawSize and not from its size.
    if (unpackRoom.size() < entry.rawSize) unpackRoom.resize(entry.rawSize);
    if (!compressor.Unpack(entry.data.data(), entry.data.size(), unpackRoom.data(), entry.rawSize)) return false;
    return DecodeDelta(unpackRoom.data(), entry.rawSize, state, size);
}

// Adds the entry's unpacked form at the end of out. On failure out has already grown, so Serialize
// drops the whole result.
bool FrameHistory::AppendRawData(const Entry& entry, std::vector<uint8_t>& out) const
{
    if (entry.keyframe && entry.blocks) {
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(saveStateBytes));
        return RebuildBlocks(entry, out.data() + at);
    }
    if (!entry.packed) {
        out.insert(out.end(), entry.data.begin(), entry.data.end());
        return true;
    }
    const size_t at = out.size();
    out.resize(at + entry.rawSize);
    return compressor.Unpack(entry.data.data(), entry.data.size(), out.data() + at, entry.rawSize);
}

// Cheapest way first: the cursor's own frame is copied, the entry right after it costs one delta,
// and anything else is rebuilt from its keyframe. Playing forward therefore costs one step a
// frame. `out` may be the cursor itself, hence the address checks before each copy.
bool FrameHistory::ReconstructInto(uint64_t frame, std::vector<uint8_t>& out) const
{
    const int index = FindEntry(frame);
    if (index < 0) return false;
    if (cursorValid && cursor.size() == saveStateBytes) {
        if (cursorFrame == frame) {
            if (&out != &cursor) out = cursor;
            return true;
        }
        const Entry& entry = entries[static_cast<size_t>(index)];
        // Neighbours in the list count, whatever the gap in their frame numbers, since a delta is
        // taken against the entry before it.
        if (index > 0 && entries[static_cast<size_t>(index) - 1].frame == cursorFrame && !entry.keyframe) {
            if (ApplyEntry(entry, cursor.data())) {
                cursorFrame = frame;
                if (&out != &cursor) out = cursor;
                return true;
            }
            // A failed delta may have changed part of the cursor; the rebuild below starts afresh.
            InvalidateCursor();
        }
    }
    out = Reconstruct(frame);
    if (out.empty() || out.size() != saveStateBytes) {
        InvalidateCursor();
        return false;
    }
    if (&out != &cursor) cursor = out;
    cursorFrame = frame;
    cursorValid = true;
    return true;
}

// Gives a pointer into one of the history's own buffers, avoiding a copy. The two newest frames
// need no decoding. The bytes hold only until the next record, trim, clear or cursor move, and the
// caller does not own them.
const std::vector<uint8_t>* FrameHistory::ReconstructInPlace(uint64_t frame) const
{
    if (!entries.empty() && entries.back().frame == frame && lastState.size() == saveStateBytes) return &lastState;
    if (previousValid && entries.size() >= 2 && entries[entries.size() - 2].frame == frame && previousFrame == frame &&
        previousState.size() == saveStateBytes)
        return &previousState;
    return ReconstructInto(frame, cursor) ? &cursor : nullptr;
}

// Brings previousState up to the state of the entry that is about to become the last but one. With
// frames 10 and 11 held and 12 coming, it holds 10, and lastDelta, the step from 10 to 11, turns
// it into 11 without copying the whole state.
void FrameHistory::KeepPrevious(bool keyframe, size_t size)
{
    if (entries.empty() || lastState.size() != size) {
        previousValid = false;
        return;
    }
    // The saved delta fits only if previousState is still the last but one entry's state; after a
    // trim or eviction it may not be, and lastState is copied instead.
    const bool onFromPrevious = previousValid && lastDeltaValid && entries.size() >= 2 &&
                                entries[entries.size() - 2].frame == previousFrame && previousState.size() == size;
    if (keyframe) {
        // lastState is filled whole next; its bytes are the newest entry's state.
        previousState.swap(lastState);
    } else if (!onFromPrevious || !DecodeDelta(lastDelta.data(), lastDelta.size(), previousState.data(), size)) {
        // Also reached when the delta failed partway; the full copy overwrites what it left.
        previousState = lastState;
    }
    previousFrame = entries.back().frame;
    previousValid = true;
}

// Const because the read-only lookups move the cursor; the buffer itself stays for reuse.
void FrameHistory::InvalidateCursor() const
{
    cursorValid = false;
    cursorFrame = 0;
}

bool FrameHistory::GetInput(uint64_t frame, FrameInput& out) const
{
    const int index = FindEntry(frame);
    if (index < 0) return false;
    out = entries[static_cast<size_t>(index)].input;
    return true;
}

// The neighbour in the list, which may lie more than one frame back. False for a frame not held
// and for the oldest, which has none.
bool FrameHistory::PreviousFrame(uint64_t frame, uint64_t& out) const
{
    const int index = FindEntry(frame);
    if (index <= 0) return false;
    out = entries[static_cast<size_t>(index) - 1].frame;
    return true;
}

bool FrameHistory::NextFrame(uint64_t frame, uint64_t& out) const
{
    const int index = FindEntry(frame);
    if (index < 0 || static_cast<size_t>(index) + 1 >= entries.size()) return false;
    out = entries[static_cast<size_t>(index) + 1].frame;
    return true;
}

// Outside the range it gives the nearer end. Between two entries a tie goes to the earlier: with
// 10 and 14 held, 12 gives 10 and 13 gives 14.
bool FrameHistory::NearestFrame(uint64_t frame, uint64_t& out) const
{
    if (entries.empty()) return false;
    const auto it = std::lower_bound(entries.begin(), entries.end(), frame,
                                     [](const Entry& entry, uint64_t value) { return entry.frame < value; });
    if (it == entries.end()) {
        out = entries.back().frame;
        return true;
    }
    if (it == entries.begin() || it->frame == frame) {
        out = it->frame;
        return true;
    }
    const uint64_t later = it->frame;
    const uint64_t earlier = std::prev(it)->frame;
    out = (frame - earlier) <= (later - frame) ? earlier : later;
    return true;
}

// The second entry is the oldest for which PreviousFrame finds a frame, so a history of one entry
// has none.
bool FrameHistory::FirstSeekable(uint64_t& out) const
{
    if (entries.size() < 2) return false;
    out = entries[1].frame;
    return true;
}

bool FrameHistory::Range(uint64_t& first, uint64_t& last) const
{
    if (entries.empty()) return false;
    first = entries.front().frame;
    last = entries.back().frame;
    return true;
}

int FrameHistory::CountDeltasSinceKeyframe() const
{
    int count = 0;
    for (auto it = entries.rbegin(); it != entries.rend() && !it->keyframe; ++it) ++count;
    return count;
}

// Drops the entries after the frame so that recording can go on from it. Going newest first
// releases the later users of a segment before its maker, so no bytes need carrying over.
// Everything worked out from the old newest entries is invalid and is reset before the loop.
void FrameHistory::TrimAfter(uint64_t frame)
{
    InvalidateCursor();
    previousValid = false;
    lastDeltaValid = false;
    // The flags may include changes from dropped frames; the next keyframe is then stored whole
    // and starts them again.
    changedValid = false;
    while (!entries.empty() && entries.back().frame > frame) {
        bytesUsed -= OwnBytes(entries.back());
        unpackedBytes -= RawSize(entries.back(), saveStateBytes);
        ReleaseBlocks(entries.back());
        GiveBack(std::move(entries.back().data));
        entries.pop_back();
    }
    // Range lists made against a dropped state must not match the one rebuilt below.
    lastSerial = 0;
    if (!entries.empty()) {
        // Should this come back empty, Record finds no state of the right size and starts with a
        // keyframe.
        lastState = Reconstruct(entries.back().frame);
        deltasSinceKeyframe = CountDeltasSinceKeyframe();
    } else {
        lastState = std::vector<uint8_t>();
        deltasSinceKeyframe = 0;
    }
}

// Assigns new containers instead of clearing the old ones, because clear() would keep their
// memory. The budget, frame limit, enabled flag, keyframe interval, eviction count and id counter
// survive.
void FrameHistory::Clear()
{
    entries = std::deque<Entry>();
    segments = std::vector<Segment>();
    freeSegments = std::vector<uint32_t>();
    carriedBytes = 0;
    changedBlocks = std::vector<uint8_t>();
    changedValid = false;
    segmentRoom = std::vector<uint8_t>();
    spares = std::vector<std::vector<uint8_t>>();
    spareBytes = 0;
    scratch = std::vector<uint8_t>();
    packRoom = std::vector<uint8_t>();
    unpackRoom = std::vector<uint8_t>();
    lastState = std::vector<uint8_t>();
    lastSerial = 0;
    previousState = std::vector<uint8_t>();
    previousValid = false;
    lastDelta = std::vector<uint8_t>();
    lastDeltaValid = false;
    checkState = std::vector<uint8_t>();
    checkDelta = std::vector<uint8_t>();
    cursor = std::vector<uint8_t>();
    if (worker) worker->Drop();
    packedJobs = std::vector<FramePackWorker::Job>();
    ForgetPacking();
    InvalidateCursor();
    deltasSinceKeyframe = 0;
    overBudget = false;
    bytesUsed = 0;
    unpackedBytes = 0;
    saveStateBytes = 0;
    deltaCount = deltaBytes = deltaStoredBytes = 0;
    rangeCheck = RangeCheck{};
    recordCount = 0;
    totalRecordMs = 0.0;
}

// Raising firstCurrentId to the next id makes CollectPacked ignore all jobs submitted so far, even
// one that finishes later. The sizes return to their starting values.
void FrameHistory::ForgetPacking()
{
    firstCurrentId = nextEntryId;
    storedKeyframeBytes = 0;
    storedSegmentShare = 0.0;
    storedDeltaShare = 1.0;
}

// Drops whole groups from the old end, a keyframe with its deltas, because the deltas cannot be
// rebuilt without it. The count can fall below the limit: with groups of 4 and a limit of 10, the
// eleventh entry leaves 7.
void FrameHistory::EvictToBudget()
{
    bool dropped = false;
    while (entries.size() >= 2 && (bytesBudget < bytesUsed || (frameLimit != 0 && entries.size() > frameLimit))) {
        size_t next = 1;
        while (next < entries.size() && !entries[next].keyframe) ++next;
        // Only one group is left, and it is kept even when it is over the budget.
        if (next == entries.size()) break;
        for (size_t i = 0; i < next; ++i) {
            // Order matters: the charge is read while table and data are intact, ReleaseBlocks
            // then may move the data into a segment later keyframes use, and only what remains
            // becomes a spare.
            bytesUsed -= OwnBytes(entries[i]);
            unpackedBytes -= RawSize(entries[i], saveStateBytes);
            ReleaseBlocks(entries[i]);
            GiveBack(std::move(entries[i].data));
        }
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(next));
        evictedFrames += next;
        dropped = true;
    }
    // The cursor's frame may have gone with its group.
    if (dropped && cursorValid && FindEntry(cursorFrame) < 0) InvalidateCursor();
}

// A budget of 80 MiB allows 10 MiB of spares; from 512 MiB on the ceiling of 64 MiB holds.
size_t FrameHistory::SpareLimit() const
{
    return static_cast<size_t>(std::min<uint64_t>(bytesBudget / 8, kSpareCeiling));
}

// Keeps a dropped buffer for TakeBuffer, or frees it when the spares would pass their limit.
// Spares are counted by capacity, the memory they really hold.
void FrameHistory::GiveBack(std::vector<uint8_t>&& buffer)
{
    const size_t capacity = buffer.capacity();
    if (capacity == 0) return;
    if (spareBytes + capacity > SpareLimit()) {
        buffer = std::vector<uint8_t>();
        return;
    }
    spareBytes += capacity;
    spares.push_back(std::move(buffer));
}

std::vector<uint8_t> FrameHistory::TakeBuffer(size_t size)
{
    size_t best = spares.size();
    for (size_t i = 0; i < spares.size(); ++i) {
        const size_t capacity = spares[i].capacity();
        // A spare may be at most twice the size asked for, since entries are charged by capacity.
        // For 1000 bytes and spares of 900, 1200, 1500 and 2500, the one of 1200 is taken.
        if (capacity < size || capacity > 2 * size) continue;
        if (best == spares.size() || capacity < spares[best].capacity()) best = i;
    }
    if (best == spares.size()) return std::vector<uint8_t>(size);
    std::vector<uint8_t> buffer = std::move(spares[best]);
    // The last spare fills the gap, as their order has no meaning.
    if (best + 1 != spares.size()) spares[best] = std::move(spares.back());
    spares.pop_back();
    spareBytes -= buffer.capacity();
    buffer.clear();
    buffer.resize(size);
    return buffer;
}

// Memory in use beside what the budget counts. A pending entry holds its raw bytes but is charged
// only its estimate, so the rest is added here: 3000 held and 800 charged adds 2200.
uint64_t FrameHistory::WorkingBytes() const
{
    uint64_t pendingBeyondCharge = 0;
    for (const Entry& entry : entries) {
        if (entry.pending)
            pendingBeyondCharge += entry.data.capacity() - std::min<size_t>(entry.estimate, entry.data.capacity());
    }
    return lastState.capacity() + previousState.capacity() + lastDelta.capacity() + cursor.capacity() +
           scratch.capacity() + checkState.capacity() + checkDelta.capacity() + packRoom.capacity() +
           unpackRoom.capacity() + segmentRoom.capacity() + changedBlocks.capacity() + compressor.ContextBytes() +
           (worker ? worker->HeldBytes() : 0) + pendingBeyondCharge;
}

// Carried segments belong to no entry, so the oldest one shows their charge and the entries' sizes
// add up to bytesUsed. The entry must be a reference into the deque: a copy would not be
// recognised as the first.
size_t FrameHistory::EntryBytes(const Entry& entry) const
{
    const bool first = !entries.empty() && &entry == &entries.front();
    return OwnBytes(entry) + (first ? static_cast<size_t>(carriedBytes) : 0);
}

// What bytesUsed counts for one entry. Capacities are used, not sizes, so code that changes data,
// the estimate or the table has to subtract this before and add it after.
size_t FrameHistory::OwnBytes(const Entry& entry) const
{
    const size_t data = entry.pending ? entry.estimate : entry.data.capacity();
    return sizeof(Entry) + data + entry.input.heldKeys.capacity() * sizeof(uint16_t) +
           entry.input.keyEvents.capacity() * sizeof(KeyEvent) +
           (entry.blocks ? sizeof(BlockTable) + entry.blocks->segments.capacity() * sizeof(uint32_t) +
                               entry.blocks->source.capacity() + entry.blocks->index.capacity() * sizeof(uint16_t)
                         : 0);
}

// Counted only for carried segments; until then the bytes are in the maker's entry and OwnBytes
// covers them.
size_t FrameHistory::SegmentCharge(const Segment& segment) const
{
    return sizeof(Segment) + (segment.pending ? segment.estimate : segment.bytes.capacity());
}

// The last block may be short: if blocks had 4096 bytes, a state of 10000 would end in one of
// 1808.
size_t FrameHistory::BlockLength(size_t block) const
{
    const size_t start = block * kBlockBytes;
    return std::min(kBlockBytes, static_cast<size_t>(saveStateBytes) - start);
}

const FrameHistory::Entry* FrameHistory::EntryById(uint64_t id) const
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                     [](const Entry& entry, uint64_t value) { return entry.id < value; });
    return it != entries.end() && it->id == id ? &*it : nullptr;
}

// While a keyframe is being made it is not in the list yet, so this finds the one before it.
const FrameHistory::Entry* FrameHistory::NewestKeyframe() const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->keyframe) return &*it;
    }
    return nullptr;
}

// Flags the blocks a delta writes to, without applying it. If blocks had 1024 bytes, a skip of
// 5000 and a length of 200 would cover bytes 5000 to 5199 and flag blocks 4 and 5. Equal bytes
// inside a literal may flag a block too many, which costs only space.
void FrameHistory::MarkChanged(const std::vector<uint8_t>& delta)
{
    const uint8_t* at = delta.data();
    const uint8_t* const end = at + delta.size();
    uint64_t position = 0;
    while (at != end) {
        uint64_t skip = 0, length = 0;
        if (!ReadNumber(at, end, skip) || !ReadNumber(at, end, length) || length > static_cast<uint64_t>(end - at)) {
            // With the flags incomplete, none can be used: the next keyframe stores all its
            // blocks.
            changedValid = false;
            return;
        }
        position += skip;
        if (length != 0) {
            const size_t last = std::min<size_t>((position + length - 1) / kBlockBytes, changedBlocks.size() - 1);
            for (size_t block = position / kBlockBytes; block <= last; ++block) changedBlocks[block] = 1;
        }
        position += length;
        at += length;
    }
}

// Builds a keyframe from new blocks and references to older ones. source[block] names a segment in
// the table and index[block] the block's place inside it. If 50 of 1000 blocks changed and the
// older segments are all kept, the own segment holds 50 blocks and 950 are referred to. Without
// change flags every block is new. The caller must then add the entry to the list, where
// RebuildBlocks looks for its bytes.
void FrameHistory::MakeBlockKeyframe(Entry& entry, const uint8_t* state, const uint8_t* changed, bool later)
{
    const size_t count = BlockCount();
    const Entry* previous = changed != nullptr ? NewestKeyframe() : nullptr;
    // A keyframe stored as one piece, or with another block count, has no blocks to share.
    if (previous != nullptr && (!previous->blocks || previous->blocks->source.size() != count)) previous = nullptr;
    // Which of the previous keyframe's segments this one goes on drawing on: those of which at least
    // an eighth is still used, the most used first, a few at most.
    std::vector<uint32_t> kept;  // the previous keyframe's source numbers kept, in their order
    std::vector<uint8_t> renumbered;
    if (previous != nullptr) {
        const size_t sources = previous->blocks->segments.size();
        std::vector<uint32_t> used(sources, 0);
        for (size_t block = 0; block < count; ++block) {
            if (!changed[block]) ++used[previous->blocks->source[block]];
        }
        for (size_t source = 0; source < sources; ++source) {
            const Segment& segment = segments[previous->blocks->segments[source]];
            // A segment of 80 blocks is kept from 10 used blocks on; with 9, 72 is below 80, so
            // those 9 are stored again and this keyframe no longer holds the segment.
            if (used[source] != 0 && static_cast<uint64_t>(used[source]) * 8 >= segment.blocks)
                kept.push_back(static_cast<uint32_t>(source));
        }
        // One place is left free for the keyframe's own segment.
        if (kept.size() > kMostSegments - 1) {
            std::stable_sort(kept.begin(), kept.end(), [&used](uint32_t a, uint32_t b) { return used[a] > used[b]; });
            kept.resize(kMostSegments - 1);
            // Back to rising order, which the binary search below depends on.
            std::sort(kept.begin(), kept.end());
        }
        // UINT8_MAX marks a segment that is not kept; with so few segments in a table no real
        // number reaches it.
        renumbered.assign(sources, UINT8_MAX);
    }
    entry.blocks = std::make_unique<BlockTable>();
    BlockTable& table = *entry.blocks;
    table.source.assign(count, 0);
    table.index.assign(count, 0);
    size_t fresh = 0, freshBytes = 0;
    for (size_t block = 0; block < count; ++block) {
        bool reused = false;
        if (previous != nullptr && !changed[block]) {
            const uint8_t source = previous->blocks->source[block];
            reused = std::binary_search(kept.begin(), kept.end(), source);
        }
        if (reused) continue;
        table.source[block] = 0;
        // New blocks are numbered in rising order, and the copy loop below must visit them in the
        // same order for the numbers to fit.
        table.index[block] = static_cast<uint16_t>(fresh++);
        freshBytes += BlockLength(block);
    }
    // Number 0 is the own segment only when there are new blocks; otherwise the kept segments
    // start at 0.
    const uint8_t first = fresh != 0 ? 1 : 0;
    if (fresh != 0) table.segments.push_back(kNoSegment);
    for (size_t i = 0; i < kept.size(); ++i) {
        renumbered[kept[i]] = static_cast<uint8_t>(first + i);
        table.segments.push_back(previous->blocks->segments[kept[i]]);
    }
    if (previous != nullptr) {
        for (size_t block = 0; block < count; ++block) {
            if (changed[block]) continue;
            const uint8_t source = renumbered[previous->blocks->source[block]];
            if (source == UINT8_MAX) continue;
            table.source[block] = source;
            table.index[block] = previous->blocks->index[block];
        }
    }
    // All blocks are shared, so there is no data to store, but an id is still taken to keep ids
    // rising along the list.
    if (fresh == 0) {
        entry.id = nextEntryId++;
        entry.packed = entry.pending = false;
        entry.rawSize = entry.estimate = 0;
        entry.data = std::vector<uint8_t>();
        table.ownSegment = false;
    } else {
        const uint8_t* raw = state;
        // When every block is new the state is already the segment and needs no gathering.
        if (fresh != count) {
            segmentRoom.resize(freshBytes);
            size_t at = 0;
            for (size_t block = 0; block < count; ++block) {
                if (table.source[block] != 0) continue;
                std::memcpy(segmentRoom.data() + at, state + block * kBlockBytes, BlockLength(block));
                at += BlockLength(block);
            }
            raw = segmentRoom.data();
        }
        if (later)
            StoreDataPackingLater(entry, raw, freshBytes);
        else
            StoreData(entry, raw, freshBytes);
        uint32_t slot = 0;
        // Freed slots are used again; tables hold slot numbers, so the list must not be closed up.
        if (!freeSegments.empty()) {
            slot = freeSegments.back();
            freeSegments.pop_back();
        } else {
            slot = static_cast<uint32_t>(segments.size());
            segments.emplace_back();
        }
        Segment& segment = segments[slot];
        segment = Segment();
        // The segment's own bytes stay empty for now: readers find them through this id in the
        // entry until ReleaseBlocks moves them.
        segment.creator = entry.id;
        segment.blocks = static_cast<uint32_t>(fresh);
        table.segments[0] = slot;
        table.ownSegment = true;
    }
    // One reference for each table that lists the segment, this new one included.
    for (const uint32_t slot : table.segments) ++segments[slot].refs;
}

void FrameHistory::FreeSegment(uint32_t slot)
{
    segments[slot] = Segment();
    freeSegments.push_back(slot);
}

// Gives up an entry's segments before the entry goes. Callers must have subtracted OwnBytes
// already and may recycle entry.data only afterwards, since the data may move into the segment
// here.
void FrameHistory::ReleaseBlocks(Entry& entry)
{
    if (!entry.blocks) return;
    BlockTable& table = *entry.blocks;
    for (size_t i = 0; i < table.segments.size(); ++i) {
        const uint32_t slot = table.segments[i];
        Segment& segment = segments[slot];
        if (segment.refs != 0) --segment.refs;
        if (i == 0 && table.ownSegment) {
            if (segment.refs == 0) {
                FreeSegment(slot);
                continue;
            }
            // Later keyframes use its blocks: the bytes go with the segment.
            segment.bytes = std::move(entry.data);
            // Packed and pending state go along with the bytes, so a job still at the worker can
            // find them by the creator's id.
            entry.data = std::vector<uint8_t>();
            segment.packed = entry.packed;
            segment.pending = entry.pending;
            segment.rawSize = entry.rawSize;
            segment.estimate = entry.estimate;
            segment.carried = true;
            carriedBytes += SegmentCharge(segment);
            // The caller took these bytes out with the entry; they are still held, so they are
            // charged again as carried.
            bytesUsed += SegmentCharge(segment);
            continue;
        }
        if (segment.refs != 0) continue;
        // The last keyframe using a carried segment is going, so its charge ends and its buffer
        // can be used again.
        if (segment.carried) {
            carriedBytes -= SegmentCharge(segment);
            bytesUsed -= SegmentCharge(segment);
            GiveBack(std::move(segment.bytes));
        }
        FreeSegment(slot);
    }
    entry.blocks.reset();
}

// Unpacks each segment once and spreads its blocks over the state, instead of going block by
// block. False when a table, maker or size does not fit; the state may then be partly written.
bool FrameHistory::RebuildBlocks(const Entry& entry, uint8_t* state) const
{
    const size_t count = BlockCount();
    if (!entry.blocks) return false;
    const BlockTable& table = *entry.blocks;
    if (table.source.size() != count || table.index.size() != count) return false;
    const size_t sources = table.segments.size();
    // A segment of the whole state goes first, unpacked straight into place; the others' blocks are
    // copied over it.
    std::vector<size_t> order(sources);
    for (size_t i = 0; i < sources; ++i) order[i] = i;
    std::stable_partition(order.begin(), order.end(),
                          [&](size_t i) { return segments[table.segments[i]].blocks == count; });
    for (const size_t source : order) {
        const uint32_t slot = table.segments[source];
        if (slot >= segments.size()) return false;
        const Segment& segment = segments[slot];
        const std::vector<uint8_t>* bytes = &segment.bytes;
        bool packed = segment.packed;
        size_t rawSize = segment.rawSize;
        // Until it is carried, a segment's bytes, packed flag and raw size are those of the entry
        // that made it.
        if (!segment.carried) {
            const Entry* maker = EntryById(segment.creator);
            if (maker == nullptr) return false;
            bytes = &maker->data;
            packed = maker->packed;
            rawSize = maker->rawSize;
        }
        // rawSize is 0 for bytes that were not packed, so their own size serves.
        if (!packed) rawSize = bytes->size();
        if (segment.blocks == count) {
            if (rawSize != saveStateBytes) return false;
            if (packed) {
                if (!compressor.Unpack(bytes->data(), bytes->size(), state, rawSize)) return false;
            } else {
                std::memcpy(state, bytes->data(), rawSize);
            }
            continue;
        }
        const uint8_t* from = bytes->data();
        if (packed) {
            if (unpackRoom.size() < rawSize) unpackRoom.resize(rawSize);
            if (!compressor.Unpack(bytes->data(), bytes->size(), unpackRoom.data(), rawSize)) return false;
            from = unpackRoom.data();
        }
        for (size_t block = 0; block < count; ++block) {
            if (table.source[block] != source) continue;
            // Multiplying by the full block size works because only the state's last block can be
            // short, and rising order puts it at the end of a segment.
            const size_t at = static_cast<size_t>(table.index[block]) * kBlockBytes;
            const size_t length = BlockLength(block);
            if (at + length > rawSize) return false;
            std::memcpy(state + block * kBlockBytes, from + at, length);
        }
    }
    return true;
}

// Writes for each entry the frame, a keyframe byte, the unpacked length, the unpacked bytes and
// the input. Block sharing is not written; Deserialize finds it again by comparison. A single
// entry that cannot be unpacked makes the whole result empty.
std::vector<uint8_t> FrameHistory::Serialize() const
{
    // The byte form holds the states and deltas unpacked: its newest keyframe groups whose unpacked
    // bytes fit the budget, the newest group always.
    size_t first = 0;
    uint64_t unpacked = unpackedBytes;
    while (unpacked > bytesBudget && first < entries.size()) {
        size_t next = first + 1;
        while (next < entries.size() && !entries[next].keyframe) ++next;
        // No later keyframe exists, so the newest group stays whatever its size.
        if (next == entries.size()) break;
        for (size_t i = first; i < next; ++i) unpacked -= RawSize(entries[i], saveStateBytes);
        first = next;
    }
    std::vector<uint8_t> out(kHistoryMagic, kHistoryMagic + 4);
    out.reserve(unpacked + 64 * (entries.size() - first) + 64);
    AppendLittle(out, 1, 4);
    AppendLittle(out, saveStateBytes, 8);
    AppendLittle(out, static_cast<uint32_t>(keyframeInterval), 4);
    AppendLittle(out, entries.size() - first, 8);
    for (size_t i = first; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        AppendLittle(out, entry.frame, 8);
        out.push_back(entry.keyframe ? 1 : 0);
        AppendLittle(out, RawSize(entry, saveStateBytes), 8);
        if (!AppendRawData(entry, out)) return {};
        WriteFrameInput(out, entry.input);
    }
    return out;
}

// Clears first, so a failed load leaves an empty history and not the old one. An
// expectedStateBytes of 0 accepts any state size.
bool FrameHistory::Deserialize(const uint8_t* data, size_t size, size_t expectedStateBytes)
{
    Clear();
    if (!data || size < kHeaderBytes) return false;
    if (std::memcmp(data, kHistoryMagic, 4) != 0) return false;
    ByteReader reader(data + 4, size - 4);
    if (reader.U32() != 1) return false;
    const uint64_t stateBytes = reader.U64();
    if (stateBytes == 0 || (expectedStateBytes != 0 && stateBytes != expectedStateBytes)) return false;
    const int32_t interval = static_cast<int32_t>(reader.U32());
    const uint64_t count = reader.U64();
    // The entries go straight in (the keyframes' blocks are found among those before), and on any
    // failure out again.
    saveStateBytes = stateBytes;
    const bool blocks = BlockCount() <= kMostBlocks;
    const uint8_t* previousKeyframe = nullptr;
    bool failed = false;
    for (uint64_t i = 0; i < count && !failed; ++i) {
        Entry entry;
        entry.frame = reader.U64();
        entry.keyframe = reader.U8() != 0;
        const uint64_t length = reader.U64();
        const uint8_t* bytes = reader.Ok() ? reader.Take(length) : nullptr;
        // Refuses data that breaks the rules Record keeps: whole-state keyframes, a keyframe
        // first, and strictly rising frames.
        failed = bytes == nullptr || (entry.keyframe && length != stateBytes) || (i == 0 && !entry.keyframe) ||
                 (!entries.empty() && entry.frame <= entries.back().frame) || !ReadFrameInput(reader, entry.input);
        if (failed) break;
        if (entry.keyframe && blocks) {
            if (previousKeyframe != nullptr) {
                changedBlocks.assign(BlockCount(), 0);
                for (size_t block = 0; block < changedBlocks.size(); ++block) {
                    const size_t at = block * kBlockBytes;
                    // The last keyframe's bytes are still in the input, so changed blocks are
                    // found by comparing directly, with no need to follow the deltas between.
                    changedBlocks[block] = std::memcmp(previousKeyframe + at, bytes + at, BlockLength(block)) != 0;
                }
            }
            MakeBlockKeyframe(entry, bytes, previousKeyframe != nullptr ? changedBlocks.data() : nullptr, false);
            previousKeyframe = bytes;
        } else {
            StoreData(entry, bytes, static_cast<size_t>(length));
        }
        bytesUsed += OwnBytes(entry);
        unpackedBytes += RawSize(entry, saveStateBytes);
        entries.push_back(std::move(entry));
    }
    if (failed) {
        Clear();
        return false;
    }
    changedBlocks = std::vector<uint8_t>();
    // An interval of zero or less is raised to 1, a keyframe at every second frame.
    keyframeInterval = interval <= 0 ? 1 : interval;
    deltasSinceKeyframe = CountDeltasSinceKeyframe();
    if (!entries.empty()) {
        // Recording can go on from the newest loaded state. Rebuilding it also shows whether the
        // newest group's deltas decode; if they do not, the load fails.
        lastState = Reconstruct(entries.back().frame);
        if (lastState.size() != saveStateBytes) {
            Clear();
            return false;
        }
    }
    EvictToBudget();
    return true;
}

// The delta averages cover deltas taken by Record, not loaded ones, and are 0 while there are
// none.
FrameHistoryStats FrameHistory::Stats() const
{
    FrameHistoryStats stats;
    stats.recording = enabled;
    stats.empty = entries.empty();
    stats.frameCount = entries.size();
    if (!entries.empty()) {
        stats.oldestFrame = entries.front().frame;
        stats.newestFrame = entries.back().frame;
        uint64_t expected = entries.front().frame;
        for (const Entry& entry : entries) {
            if (entry.keyframe) ++stats.keyframeCount;
            // A jump counts once, however wide: frames 5, 6, 9, 10 have one gap.
            if (entry.frame != expected) ++stats.gapCount;
            expected = entry.frame + 1;
        }
    }
    stats.bytesUsed = bytesUsed;
    stats.unpackedBytes = unpackedBytes;
    stats.bytesBudget = bytesBudget;
    stats.saveStateBytes = saveStateBytes;
    stats.evictedFrames = evictedFrames;
    stats.avgDeltaBytes = deltaCount ? static_cast<double>(deltaBytes) / static_cast<double>(deltaCount) : 0.0;
    stats.avgStoredDeltaBytes =
        deltaCount ? static_cast<double>(deltaStoredBytes) / static_cast<double>(deltaCount) : 0.0;
    stats.avgRecordMs = recordCount ? totalRecordMs / static_cast<double>(recordCount) : 0.0;
    // Scales the present average to the budget: 10 frames in 1000 bytes and a budget of 5000 give
    // 50. The frame limit caps it below.
    if (!entries.empty() && bytesUsed != 0) {
        const double perFrame = static_cast<double>(bytesUsed) / static_cast<double>(entries.size());
        stats.estimatedCapacityFrames = static_cast<uint64_t>(static_cast<double>(bytesBudget) / perFrame);
    }
    if (frameLimit != 0 && stats.estimatedCapacityFrames > frameLimit) stats.estimatedCapacityFrames = frameLimit;
    if (overBudget)
        stats.warning = "a single save state is larger than the whole frame-history budget - raise the budget or "
                        "the timeline cannot record";
    return stats;
}

}  // namespace vsl::core
