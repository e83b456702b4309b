#pragma once
// A rolling, byte-budgeted history of the machine: one entry per recorded frame holding the core's
// whole state at the end of that frame, as a keyframe or as a delta against the entry before, and the
// input the machine read in that frame. Keyframes and deltas are stored packed (FrameCompressor) when
// that makes them smaller, and unpacked to exactly the bytes that ran when a frame is rebuilt. A
// recorded frame is stored as it is and packed on a worker (FramePackWorker); the packed bytes replace
// it when the next frame is recorded or FinishPacking is called.
//
// The budget counts stored bytes: each entry is charged its record, its input's lists and its data by
// capacity, packed bytes as stored. An entry still waiting for the worker is charged what its packed
// form is expected to take (the newest packed keyframe's size, or the delta at the newest delta's
// packing ratio; its own size while nothing is known yet), so that a keyframe just recorded does not
// push the packed groups before it out of a small budget; the charge is put right when the packed
// form comes back. The unpacked bytes beyond that charge are working memory (WorkingBytes), a few
// states at most: when the worker falls further behind, recording waits for it.
// A state is refused when its packed keyframe would not fit the whole budget; while no keyframe of
// this size has been packed yet and the state itself is larger than the budget, the keyframe is packed
// on the spot to find out. Eviction drops whole keyframe groups from the front, so the first entry is
// always a keyframe, while the stored bytes pass the budget or the frames pass the frame limit.
// Recycled buffers (the spares) are bounded apart, by an eighth of the budget and at most 64 MiB.
//
// Keyframes share what did not change: a state is cut into blocks of 4 KiB, and a keyframe stores as
// its data (its segment) only the blocks that changed since the keyframe before, in rising order; each
// of its other blocks is the same block of an earlier keyframe's segment (a table says whose, and
// where). The first keyframe, and any after the chain of changes was lost (a trim, a load, a state of
// another size), holds every block, its data the whole state. A segment outlives the keyframe that
// made it while later keyframes still use its blocks; it is then carried, charged to the oldest entry
// (the first, always a keyframe). So that rebuilding a keyframe stays cheap and a segment of which
// little is still used does not stay for it, a keyframe draws on a few segments at most, and blocks
// of a segment of which less than an eighth is still used are stored again in the new one.
//
// Owned by the frame timeline, which alone records into it. UI thread only (the worker touches none
// of it).

#include "core/debug/FrameCompressor.h"
#include "core/debug/FrameHistoryStats.h"
#include "core/debug/FramePackWorker.h"
#include "emulator/FrameInput.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace vsl::core {

class FrameHistory {
public:
    // A keyframe's blocks: the segments it draws on (its own, when it made one, first), and for each
    // block of the state which of them holds it and at which block of that segment.
    struct BlockTable {
        std::vector<uint32_t> segments;
        std::vector<uint8_t> source;
        std::vector<uint16_t> index;
        bool ownSegment = false;  // the entry's data is the segment segments[0] (the blocks it made)
    };
    struct Entry {
        uint64_t frame = 0;
        uint64_t id = 0;  // rising with every entry made, never reused
        bool keyframe = false;
        bool packed = false;        // data holds the packed form of rawSize bytes
        bool pending = false;       // data is unpacked and with the worker; charged `estimate` for it
        uint32_t rawSize = 0;       // the whole state's or the delta's size before packing
        uint32_t estimate = 0;      // while pending: the stored size charged in place of data's capacity
        std::vector<uint8_t> data;  // whole state or delta, packed or not; capacity may exceed size
        FrameInput input;
        // A keyframe made of blocks (null for a delta, or a keyframe whose data is the whole state alone).
        std::unique_ptr<BlockTable> blocks;
    };

    void SetEnabled(bool on);
    bool IsEnabled() const { return enabled; }
    void SetBudgetBytes(uint64_t bytes);
    uint64_t BudgetBytes() const { return bytesBudget; }
    void SetKeyframeInterval(int n) { keyframeInterval = n <= 0 ? 1 : n; }
    // At most this many frames are held (whole groups are evicted past it); 0: the budget alone.
    void SetFrameLimit(uint64_t frames);
    uint64_t FrameLimit() const { return frameLimit; }

    // Appends a frame; false (nothing stored) when off, for an empty state, a frame not after the
    // newest, or a state whose packed keyframe is larger than the whole budget. A state of another size
    // wipes the history first.
    bool Record(uint64_t frame, const std::vector<uint8_t>& state, const FrameInput& input);
    // The same for a state held elsewhere (the core's own frame-start copy), read where it lies.
    // `changes`, when given, numbers the state and may say where alone it can differ from an earlier
    // one: the delta against the newest entry then compares only those ranges, when that entry is the
    // state they are against.
    struct StateChanges {
        uint64_t serial = 0;               // this state's number (0: none)
        uint64_t base = 0;                 // the state the ranges are against (0: no ranges)
        const uint64_t* ranges = nullptr;  // offset, length pairs in rising order
        size_t count = 0;
    };
    bool Record(uint64_t frame, const uint8_t* state, size_t size, const FrameInput& input,
                const StateChanges* changes = nullptr);
    // While on, each delta taken from the ranges is also taken by the whole comparison, and the two
    // compared; a difference is counted and the whole comparison's delta kept.
    void SetCheckRanges(bool on) { checkRanges = on; }
    struct RangeCheck {
        uint64_t deltas = 0;      // deltas taken from ranges
        uint64_t compared = 0;    // of them, checked against the whole comparison
        uint64_t mismatches = 0;  // of those, the ones that differed
    };
    const RangeCheck& RangeChecks() const { return rangeCheck; }

    bool Has(uint64_t frame) const { return FindEntry(frame) >= 0; }
    int FindEntry(uint64_t frame) const;
    int FindBase(int index) const;
    std::vector<uint8_t> Reconstruct(uint64_t frame) const;
    // Reconstruct through a cursor: the frame after the last one rebuilt costs one delta decode.
    bool ReconstructInto(uint64_t frame, std::vector<uint8_t>& out) const;
    // The same, lent without a copy: valid until the history next changes or rebuilds a frame; null
    // when the frame cannot be rebuilt. The newest two frames are kept whole beside the entries (a
    // reverse step after a run starts from them), others are rebuilt in the cursor.
    const std::vector<uint8_t>* ReconstructInPlace(uint64_t frame) const;
    void InvalidateCursor() const;
    bool GetInput(uint64_t frame, FrameInput& out) const;
    bool PreviousFrame(uint64_t frame, uint64_t& out) const;
    bool NextFrame(uint64_t frame, uint64_t& out) const;
    bool NearestFrame(uint64_t frame, uint64_t& out) const;
    // The second entry: a frame is sought by re-running it from the one before.
    bool FirstSeekable(uint64_t& out) const;
    bool Range(uint64_t& first, uint64_t& last) const;
    void TrimAfter(uint64_t frame);
    void Clear();
    void EvictToBudget();
    // Waits for the worker and swaps in every packed entry it finished.
    void FinishPacking();

    std::vector<uint8_t> TakeBuffer(size_t size);
    void GiveBack(std::vector<uint8_t>&& buffer);
    size_t SpareLimit() const;
    uint64_t SpareBytes() const { return spareBytes; }
    size_t EntryBytes(const Entry& entry) const;
    // The entries' whole states and deltas as they were before packing (the stored bytes are BytesUsed).
    uint64_t UnpackedBytes() const { return unpackedBytes; }
    // The working buffers beside the entries: the newest state, the cursor, the delta and packing
    // scratch, the packer's contexts, the worker's jobs and the pending entries' bytes beyond their charge.
    uint64_t WorkingBytes() const;
    // The stored size of the newest packed keyframe of this state size (0: none packed yet).
    uint64_t StoredKeyframeBytes() const { return storedKeyframeBytes; }

    std::vector<uint8_t> Serialize() const;
    // Replaces the history with a stored one; false leaves it empty. A non-zero expectedStateBytes
    // refuses a history of another machine configuration.
    bool Deserialize(const uint8_t* data, size_t size, size_t expectedStateBytes);

    FrameHistoryStats Stats() const;
    size_t Size() const { return entries.size(); }
    const Entry& At(size_t index) const { return entries[index]; }
    uint64_t SaveStateBytes() const { return saveStateBytes; }
    uint64_t BytesUsed() const { return bytesUsed; }
    double LastRecordMs() const { return lastRecordMs; }
    double LastEvictMs() const { return lastEvictMs; }

    // The bytes of a state a keyframe's block stands for, and the number of blocks of a state.
    static constexpr size_t kBlockBytes = 4096;

private:
    // A keyframe's run of blocks, as one packed (or unpacked) piece of bytes. While the keyframe that
    // made it lives, the bytes are that entry's data; after it, they are carried here.
    struct Segment {
        uint64_t creator = 0;  // the id of the entry that made it
        uint32_t refs = 0;     // keyframes drawing on it; 0: the slot is free
        uint32_t blocks = 0;   // blocks it holds
        bool carried = false;  // its maker is gone: the bytes are held here
        bool packed = false;
        bool pending = false;
        uint32_t rawSize = 0;
        uint32_t estimate = 0;
        std::vector<uint8_t> bytes;
    };

    size_t BlockCount() const { return (static_cast<size_t>(saveStateBytes) + kBlockBytes - 1) / kBlockBytes; }
    size_t BlockLength(size_t block) const;
    // An entry's charge without the carried segments.
    size_t OwnBytes(const Entry& entry) const;
    size_t SegmentCharge(const Segment& segment) const;
    // Makes the keyframe's blocks from state (saveStateBytes bytes): changed[b] set for the blocks
    // that differ from the newest keyframe's (null: every block is new); packs its segment on the
    // worker (later) or here. Fills entry's table and data, takes the references.
    void MakeBlockKeyframe(Entry& entry, const uint8_t* state, const uint8_t* changed, bool later);
    // Lets go of a keyframe's segments as it leaves the history; its own segment is carried when
    // later keyframes still use it (its data moved out of the entry).
    void ReleaseBlocks(Entry& entry);
    void FreeSegment(uint32_t slot);
    // Rebuilds a keyframe made of blocks into state.
    bool RebuildBlocks(const Entry& entry, uint8_t* state) const;
    const Entry* EntryById(uint64_t id) const;
    // Marks the blocks a delta's records touch in `changed`.
    void MarkChanged(const std::vector<uint8_t>& delta);
    const Entry* NewestKeyframe() const;

    int CountDeltasSinceKeyframe() const;
    // Fills entry's data from rawSize bytes at raw: packed when that is smaller.
    void StoreData(Entry& entry, const uint8_t* raw, size_t rawSize);
    // The same, the bytes stored as they are and given to the worker to pack.
    void StoreDataPackingLater(Entry& entry, const uint8_t* raw, size_t rawSize);
    // Swaps in the packed entries the worker finished.
    void CollectPacked();
    // What a pending entry of rawSize bytes is charged for its data.
    uint32_t EstimatedStoredBytes(bool keyframe, size_t rawSize) const;
    // Forgets what packing has taught (a new machine's states pack otherwise); the worker's jobs
    // given until now are ignored when they come back.
    void ForgetPacking();
    // Waits for the worker, and swaps in what it packed, when its jobs hold more than a few states.
    void BoundPending();
    // Before lastState moves on to a frame being recorded: previousState becomes the newest entry's
    // state, from the delta that entry was recorded with where it can (a keyframe hands lastState over).
    void KeepPrevious(bool keyframe, size_t size);
    // Applies an entry to state (saveStateBytes bytes): a keyframe replaces it, a delta updates it.
    bool ApplyEntry(const Entry& entry, uint8_t* state) const;
    // An entry's bytes before packing, appended to out.
    bool AppendRawData(const Entry& entry, std::vector<uint8_t>& out) const;

    std::deque<Entry> entries;
    std::vector<Segment> segments;
    std::vector<uint32_t> freeSegments;
    uint64_t carriedBytes = 0;  // the carried segments' charge, part of bytesUsed and of the first entry's
    // The blocks changed since the newest keyframe, while that is known (changedValid).
    std::vector<uint8_t> changedBlocks;
    bool changedValid = false;
    std::vector<uint8_t> segmentRoom;
    double storedSegmentShare = 0.0;  // the newest packed part segment's stored bytes over its own (0: none yet)
    std::vector<uint8_t> lastState;
    uint64_t lastSerial = 0;  // the number of the state lastState holds (0: unknown)
    // The state of the entry before the newest (previousFrame), and the newest entry's delta against it
    // unpacked, which brings previousState on when the next frame is recorded.
    std::vector<uint8_t> previousState;
    uint64_t previousFrame = 0;
    bool previousValid = false;
    std::vector<uint8_t> lastDelta;
    bool lastDeltaValid = false;
    bool checkRanges = false;
    RangeCheck rangeCheck;
    std::vector<uint8_t> checkState, checkDelta;
    std::vector<uint8_t> scratch;
    FrameCompressor compressor;
    std::vector<uint8_t> packRoom;
    mutable std::vector<uint8_t> unpackRoom;
    std::unique_ptr<FramePackWorker> worker;
    std::vector<FramePackWorker::Job> packedJobs;
    uint64_t nextEntryId = 1;
    uint64_t firstCurrentId = 1;  // jobs numbered below it were given before the last Clear or size change
    uint64_t storedKeyframeBytes = 0;
    double storedDeltaShare = 1.0;  // the newest packed delta's stored bytes over its unpacked bytes
    uint64_t frameLimit = 0;
    std::vector<std::vector<uint8_t>> spares;
    uint64_t spareBytes = 0;
    mutable std::vector<uint8_t> cursor;
    mutable uint64_t cursorFrame = 0;
    mutable bool cursorValid = false;
    uint64_t bytesBudget = 268435456;
    int32_t keyframeInterval = 60;
    bool enabled = false;
    uint64_t bytesUsed = 0;
    uint64_t unpackedBytes = 0;
    uint64_t saveStateBytes = 0;
    uint64_t evictedFrames = 0;
    int32_t deltasSinceKeyframe = 0;
    bool overBudget = false;
    uint64_t deltaCount = 0, deltaBytes = 0, deltaStoredBytes = 0;
    uint64_t recordCount = 0;
    double totalRecordMs = 0.0;
    double lastRecordMs = 0.0, lastEvictMs = 0.0;
};

}  // namespace vsl::core
