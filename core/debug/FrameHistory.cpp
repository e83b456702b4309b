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
constexpr size_t kHeaderBytes = 28;
constexpr uint64_t kSpareCeiling = 67108864;
// Below this a packed form's own header costs more than packing saves.
constexpr size_t kSmallestPacked = 64;
// When the worker holds more than this many states' worth of bytes, recording waits for it.
constexpr uint64_t kPendingStates = 2;

// An entry's whole state or delta before packing.
size_t RawSize(const FrameHistory::Entry& entry)
{
    return entry.packed ? entry.rawSize : entry.data.size();
}

double MillisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1000000.0;
}

}  // namespace

void FrameHistory::SetEnabled(bool on)
{
    if (on == enabled) return;
    enabled = on;
    if (!on) Clear();
}

void FrameHistory::SetBudgetBytes(uint64_t bytes)
{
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

bool FrameHistory::Record(uint64_t frame, const uint8_t* state, size_t size, const FrameInput& input,
                          const StateChanges* changes)
{
    if (!enabled || state == nullptr || size == 0) return false;
    if (!entries.empty() && size != saveStateBytes) Clear();
    if (size != saveStateBytes) ForgetPacking();
    saveStateBytes = size;
    const auto start = std::chrono::steady_clock::now();
    CollectPacked();
    if (storedKeyframeBytes == 0 && bytesBudget < size) {
        // Nothing of this size packed yet, and unpacked it would not fit: pack it here to see whether
        // its packed keyframe does.
        const size_t packedSize = size >= kSmallestPacked ? compressor.Pack(state, size, packRoom) : 0;
        storedKeyframeBytes = packedSize != 0 ? packedSize : size;
    }
    overBudget = bytesBudget < (storedKeyframeBytes != 0 ? storedKeyframeBytes : size);
    if (overBudget) return false;
    if (!entries.empty() && entries.back().frame >= frame) return false;
    bool keyframe = entries.empty() || lastState.size() != size || deltasSinceKeyframe >= keyframeInterval;
    const bool ranged = !keyframe && changes != nullptr && changes->base != 0 && changes->base == lastSerial;
    const bool deltaTaken = !keyframe;
    KeepPrevious(keyframe, size);
    if (keyframe) {
        lastState.assign(state, state + size);
    } else if (ranged) {
        // The newest entry is the state the ranges are against: only they are compared.
        if (checkRanges) checkState = lastState;
        scratch.clear();
        EncodeDeltaUpdatingRanges(lastState.data(), state, size, changes->ranges, changes->count, scratch);
        ++rangeCheck.deltas;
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
        if (scratch.size() >= size) keyframe = true;
    }
    lastSerial = changes != nullptr ? changes->serial : 0;
    const uint8_t* chosen = keyframe ? lastState.data() : scratch.data();
    const size_t chosenSize = keyframe ? size : scratch.size();
    Entry entry;
    entry.frame = frame;
    entry.keyframe = keyframe;
    StoreDataPackingLater(entry, chosen, chosenSize);
    entry.input = input;
    // The delta from the newest state to this one, kept unpacked for KeepPrevious.
    lastDeltaValid = deltaTaken;
    if (deltaTaken) lastDelta.swap(scratch);
    if (keyframe) {
        deltasSinceKeyframe = 0;
    } else {
        ++deltasSinceKeyframe;
        ++deltaCount;
        deltaBytes += chosenSize;
        deltaStoredBytes += entry.data.size();
    }
    bytesUsed += EntryBytes(entry);
    unpackedBytes += RawSize(entry);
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

int FrameHistory::FindEntry(uint64_t frame) const
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), frame,
                                     [](const Entry& entry, uint64_t value) { return entry.frame < value; });
    if (it == entries.end() || it->frame != frame) return -1;
    return static_cast<int>(it - entries.begin());
}

int FrameHistory::FindBase(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return -1;
    for (int i = index; i >= 0; --i) {
        if (entries[static_cast<size_t>(i)].keyframe) return i;
    }
    return -1;
}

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

uint32_t FrameHistory::EstimatedStoredBytes(bool keyframe, size_t rawSize) const
{
    if (keyframe) {
        if (storedKeyframeBytes == 0) return static_cast<uint32_t>(rawSize);
        return static_cast<uint32_t>(std::min<uint64_t>(storedKeyframeBytes, rawSize));
    }
    const double estimate = std::ceil(static_cast<double>(rawSize) * storedDeltaShare);
    return static_cast<uint32_t>(std::clamp(estimate, 1.0, static_cast<double>(rawSize)));
}

void FrameHistory::BoundPending()
{
    if (!worker || worker->HeldBytes() <= kPendingStates * saveStateBytes) return;
    worker->WaitIdle();
    CollectPacked();
}

void FrameHistory::StoreDataPackingLater(Entry& entry, const uint8_t* raw, size_t rawSize)
{
    entry.id = nextEntryId++;
    entry.packed = false;
    entry.pending = false;
    entry.rawSize = 0;
    entry.estimate = 0;
    entry.data = TakeBuffer(rawSize);
    if (rawSize != 0) std::memcpy(entry.data.data(), raw, rawSize);
    if (rawSize < kSmallestPacked || rawSize > UINT32_MAX) return;
    if (!worker) worker = std::make_unique<FramePackWorker>();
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

void FrameHistory::CollectPacked()
{
    if (!worker) return;
    packedJobs.clear();
    worker->TakeFinished(packedJobs);
    for (FramePackWorker::Job& job : packedJobs) {
        if (job.id < firstCurrentId || job.rawSize == 0) continue;
        // What it packed to teaches the charge of the entries still waiting, even when its own entry
        // has gone meanwhile.
        const size_t stored = job.packed.empty() ? job.rawSize : job.packed.size();
        if (job.keyframe) {
            storedKeyframeBytes = stored;
        } else {
            storedDeltaShare = static_cast<double>(stored) / static_cast<double>(job.rawSize);
            deltaStoredBytes = deltaStoredBytes - job.rawSize + stored;
        }
        const auto it = std::lower_bound(entries.begin(), entries.end(), job.id,
                                         [](const Entry& entry, uint64_t value) { return entry.id < value; });
        if (it == entries.end() || it->id != job.id || !it->pending || it->data.size() != job.rawSize) continue;
        bytesUsed -= EntryBytes(*it);
        it->pending = false;
        it->estimate = 0;
        if (!job.packed.empty()) {
            GiveBack(std::move(it->data));
            it->data = std::move(job.packed);
            it->packed = true;
            it->rawSize = static_cast<uint32_t>(job.rawSize);
        }
        bytesUsed += EntryBytes(*it);
    }
    packedJobs.clear();
}

void FrameHistory::FinishPacking()
{
    if (!worker) return;
    worker->WaitIdle();
    CollectPacked();
    EvictToBudget();
}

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
    if (entry.keyframe) {
        storedKeyframeBytes = size;
    } else if (rawSize != 0) {
        storedDeltaShare = static_cast<double>(size) / static_cast<double>(rawSize);
    }
    entry.data = TakeBuffer(size);
    if (size != 0) std::memcpy(entry.data.data(), from, size);
}

bool FrameHistory::ApplyEntry(const Entry& entry, uint8_t* state) const
{
    const size_t size = static_cast<size_t>(saveStateBytes);
    if (entry.keyframe) {
        if (entry.packed) return compressor.Unpack(entry.data.data(), entry.data.size(), state, size);
        if (entry.data.size() != size) return false;
        std::memcpy(state, entry.data.data(), size);
        return true;
    }
    if (!entry.packed) return DecodeDelta(entry.data.data(), entry.data.size(), state, size);
    if (unpackRoom.size() < entry.rawSize) unpackRoom.resize(entry.rawSize);
    if (!compressor.Unpack(entry.data.data(), entry.data.size(), unpackRoom.data(), entry.rawSize)) return false;
    return DecodeDelta(unpackRoom.data(), entry.rawSize, state, size);
}

bool FrameHistory::AppendRawData(const Entry& entry, std::vector<uint8_t>& out) const
{
    if (!entry.packed) {
        out.insert(out.end(), entry.data.begin(), entry.data.end());
        return true;
    }
    const size_t at = out.size();
    out.resize(at + entry.rawSize);
    return compressor.Unpack(entry.data.data(), entry.data.size(), out.data() + at, entry.rawSize);
}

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
        if (index > 0 && entries[static_cast<size_t>(index) - 1].frame == cursorFrame && !entry.keyframe) {
            if (ApplyEntry(entry, cursor.data())) {
                cursorFrame = frame;
                if (&out != &cursor) out = cursor;
                return true;
            }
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

const std::vector<uint8_t>* FrameHistory::ReconstructInPlace(uint64_t frame) const
{
    if (!entries.empty() && entries.back().frame == frame && lastState.size() == saveStateBytes) return &lastState;
    if (previousValid && entries.size() >= 2 && entries[entries.size() - 2].frame == frame && previousFrame == frame &&
        previousState.size() == saveStateBytes)
        return &previousState;
    return ReconstructInto(frame, cursor) ? &cursor : nullptr;
}

void FrameHistory::KeepPrevious(bool keyframe, size_t size)
{
    if (entries.empty() || lastState.size() != size) {
        previousValid = false;
        return;
    }
    const bool onFromPrevious = previousValid && lastDeltaValid && entries.size() >= 2 &&
                                entries[entries.size() - 2].frame == previousFrame && previousState.size() == size;
    if (keyframe) {
        // lastState is filled whole next; its bytes are the newest entry's state.
        previousState.swap(lastState);
    } else if (!onFromPrevious || !DecodeDelta(lastDelta.data(), lastDelta.size(), previousState.data(), size)) {
        previousState = lastState;
    }
    previousFrame = entries.back().frame;
    previousValid = true;
}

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

void FrameHistory::TrimAfter(uint64_t frame)
{
    InvalidateCursor();
    previousValid = false;
    lastDeltaValid = false;
    while (!entries.empty() && entries.back().frame > frame) {
        bytesUsed -= EntryBytes(entries.back());
        unpackedBytes -= RawSize(entries.back());
        GiveBack(std::move(entries.back().data));
        entries.pop_back();
    }
    lastSerial = 0;
    if (!entries.empty()) {
        lastState = Reconstruct(entries.back().frame);
        deltasSinceKeyframe = CountDeltasSinceKeyframe();
    } else {
        lastState = std::vector<uint8_t>();
        deltasSinceKeyframe = 0;
    }
}

void FrameHistory::Clear()
{
    entries = std::deque<Entry>();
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

void FrameHistory::ForgetPacking()
{
    firstCurrentId = nextEntryId;
    storedKeyframeBytes = 0;
    storedDeltaShare = 1.0;
}

void FrameHistory::EvictToBudget()
{
    bool dropped = false;
    while (entries.size() >= 2 && (bytesBudget < bytesUsed || (frameLimit != 0 && entries.size() > frameLimit))) {
        size_t next = 1;
        while (next < entries.size() && !entries[next].keyframe) ++next;
        if (next == entries.size()) break;
        for (size_t i = 0; i < next; ++i) {
            bytesUsed -= EntryBytes(entries[i]);
            unpackedBytes -= RawSize(entries[i]);
            GiveBack(std::move(entries[i].data));
        }
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(next));
        evictedFrames += next;
        dropped = true;
    }
    // The cursor's frame may have gone with its group.
    if (dropped && cursorValid && FindEntry(cursorFrame) < 0) InvalidateCursor();
}

size_t FrameHistory::SpareLimit() const
{
    return static_cast<size_t>(std::min<uint64_t>(bytesBudget / 8, kSpareCeiling));
}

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
        if (capacity < size || capacity > 2 * size) continue;
        if (best == spares.size() || capacity < spares[best].capacity()) best = i;
    }
    if (best == spares.size()) return std::vector<uint8_t>(size);
    std::vector<uint8_t> buffer = std::move(spares[best]);
    if (best + 1 != spares.size()) spares[best] = std::move(spares.back());
    spares.pop_back();
    spareBytes -= buffer.capacity();
    buffer.clear();
    buffer.resize(size);
    return buffer;
}

uint64_t FrameHistory::WorkingBytes() const
{
    uint64_t pendingBeyondCharge = 0;
    for (const Entry& entry : entries) {
        if (entry.pending)
            pendingBeyondCharge += entry.data.capacity() - std::min<size_t>(entry.estimate, entry.data.capacity());
    }
    return lastState.capacity() + previousState.capacity() + lastDelta.capacity() + cursor.capacity() +
           scratch.capacity() + checkState.capacity() + checkDelta.capacity() + packRoom.capacity() +
           unpackRoom.capacity() + compressor.ContextBytes() + (worker ? worker->HeldBytes() : 0) + pendingBeyondCharge;
}

size_t FrameHistory::EntryBytes(const Entry& entry) const
{
    const size_t data = entry.pending ? entry.estimate : entry.data.capacity();
    return sizeof(Entry) + data + entry.input.heldKeys.capacity() * sizeof(uint16_t) +
           entry.input.keyEvents.capacity() * sizeof(KeyEvent);
}

std::vector<uint8_t> FrameHistory::Serialize() const
{
    // The byte form holds the states and deltas unpacked: its newest keyframe groups whose unpacked
    // bytes fit the budget, the newest group always.
    size_t first = 0;
    uint64_t unpacked = unpackedBytes;
    while (unpacked > bytesBudget && first < entries.size()) {
        size_t next = first + 1;
        while (next < entries.size() && !entries[next].keyframe) ++next;
        if (next == entries.size()) break;
        for (size_t i = first; i < next; ++i) unpacked -= RawSize(entries[i]);
        first = next;
    }
    std::vector<uint8_t> out;
    out.reserve(unpacked + 64 * (entries.size() - first) + 64);
    out.insert(out.end(), kHistoryMagic, kHistoryMagic + 4);
    AppendLittle(out, 1, 4);
    AppendLittle(out, saveStateBytes, 8);
    AppendLittle(out, static_cast<uint32_t>(keyframeInterval), 4);
    AppendLittle(out, entries.size() - first, 8);
    for (size_t i = first; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        AppendLittle(out, entry.frame, 8);
        out.push_back(entry.keyframe ? 1 : 0);
        AppendLittle(out, RawSize(entry), 8);
        if (!AppendRawData(entry, out)) return {};
        WriteFrameInput(out, entry.input);
    }
    return out;
}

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
    std::deque<Entry> loaded;
    for (uint64_t i = 0; i < count; ++i) {
        Entry entry;
        entry.frame = reader.U64();
        entry.keyframe = reader.U8() != 0;
        const uint64_t length = reader.U64();
        if (!reader.Ok()) return false;
        const uint8_t* bytes = reader.Take(length);
        if (!bytes) return false;
        if (entry.keyframe && length != stateBytes) return false;
        if (i == 0 && !entry.keyframe) return false;
        if (!loaded.empty() && entry.frame <= loaded.back().frame) return false;
        if (!ReadFrameInput(reader, entry.input)) return false;
        StoreData(entry, bytes, static_cast<size_t>(length));
        loaded.push_back(std::move(entry));
    }
    entries = std::move(loaded);
    saveStateBytes = stateBytes;
    keyframeInterval = interval <= 0 ? 1 : interval;
    for (const Entry& entry : entries) {
        bytesUsed += EntryBytes(entry);
        unpackedBytes += RawSize(entry);
    }
    deltasSinceKeyframe = CountDeltasSinceKeyframe();
    if (!entries.empty()) {
        lastState = Reconstruct(entries.back().frame);
        if (lastState.size() != saveStateBytes) {
            Clear();
            return false;
        }
    }
    EvictToBudget();
    return true;
}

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
