#pragma once
// The per-frame event logs of the machine: copper instructions, bitplane and sprite pointer writes,
// blits with the words they wrote, custom register writes, idle markers (the CPU waiting in STOP),
// the CPU instruction trace, disk DMA transfers with their data, and the bus slot grid of the frame.
// The machine appends to the frame in progress; when a frame ends it becomes the completed frame,
// which the exports hand to the frontend, and a new one begins. Each log has a cap per frame; what
// comes after the cap is not recorded.
//
// Threading: the thread that runs the machine.

#include "amigacore/events/EventRecords.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vsl::builtin {

class EventLog {
public:
    static constexpr size_t kMaxBplpt = 512;
    static constexpr size_t kMaxSprpt = 256;
    static constexpr size_t kMaxBlits = 512;
    static constexpr size_t kMaxBlitWords = 65536;
    static constexpr size_t kMaxIdle = 256;
    static constexpr size_t kMaxCopper = 16384;
    static constexpr size_t kMaxRegWrites = 16384;
    static constexpr size_t kMaxCpuTrace = 50000;
    static constexpr size_t kMaxDiskDma = 256;
    static constexpr size_t kDiskPayloadsKept = 64;
    static constexpr int kSlotsPerLine = 228;
    static constexpr int kLines = 313;
    static constexpr int kClocksPerLine = 227;

    struct Frame {
        std::vector<BplptRecord> bplpt;
        std::vector<SprptRecord> sprpt;
        std::vector<SpriteColours> spriteColours;
        std::vector<BlitRecord> blits;
        std::vector<BlitWordRecord> blitWords;
        std::vector<IdleRecord> idle;
        std::vector<CopperRecord> copper;
        std::vector<RegWriteRecord> regWrites;
        std::vector<CpuTraceRecord> cpuTrace;
        std::vector<DiskDmaRecord> diskDma;
        // The bus slot grid while the slot record is on (kSlotsPerLine * kLines slots, row by row),
        // kept a field a slot: each slot's user (DmaSlotRecord::user, a byte), the address it reached
        // and whether an event of the logs happened in it. Who reads the users of a whole frame reads
        // 71 KB, and a frame starts its grid by clearing 430 KB instead of filling the records' 5.7 MB.
        std::vector<uint8_t> users;
        std::vector<uint32_t> slotAddresses;
        std::vector<uint8_t> slotEvents;
        uint64_t slotFrameStart = 0;
        bool HasSlotGrid() const { return !users.empty(); }
        // The grid as 80-byte records, made from the fields when first asked for after a change;
        // valid until the frame records another slot or is cleared. Null without a grid.
        const DmaSlotRecord* SlotRecords() const;
        void Clear();

    private:
        friend class EventLog;
        mutable std::vector<DmaSlotRecord> slots_;
        mutable bool slotsMade_ = false;
    };

    EventLog();

    // Switches: the CPU trace, the words blits write, and the bus slot grid (mode 0 off).
    bool cpuTrace = false;
    bool blitData = false;
    int slotRecord = 0;

    // Back to the state of a new log: no records, every switch off.
    void Reset();
    // Switches the bus slot grid; switched on while a frame is in progress (a machine paused at a
    // frame's end stands at the next one's start), that frame gets its grid at once and records the
    // slots from here on, instead of waiting for the frame after it.
    void SetSlotRecord(int mode);

    Frame& Current() { return current_; }
    const Frame& Completed() const { return completed_; }
    Frame& CompletedForClearing() { return completed_; }
    // The frame ends at `frameStart` (the next one's first clock).
    void EndFrame(uint64_t nextFrameStart);
    // The frame in progress begins afresh at `frameStart`: no records, and an empty slot grid while
    // the slot record is on.
    void StartFrame(uint64_t frameStart);

    // Beam position of a clock inside the frame in progress.
    void Stamp(uint64_t at, uint16_t& line, uint16_t& clock, int32_t& cycle) const;
    void SetFrameStart(uint64_t frameStart) { frameStart_ = frameStart; }

    // Marks a bus slot of the frame in progress (when the slot record is on).
    void UseSlot(uint64_t at, uint16_t user, uint32_t address, bool event);
    // Marks the slots of one line that starts at `lineStart`: users[i] (kSlotFree for none) took
    // slot i, for `count` slots, with no address and no event, as UseSlot would one by one.
    void UseLineSlots(uint64_t lineStart, const uint8_t* users, int count);

    // Keeps a disk transfer's bytes; answers the handle the record names.
    uint32_t KeepDiskPayload(std::vector<uint8_t> bytes);
    // Copies up to `size` bytes of a kept payload; -1 when it is no longer kept.
    int DiskPayload(uint32_t handle, uint8_t* out, uint32_t size) const;
    uint32_t NextDiskSequence() { return ++diskSequence_; }

private:
    // The frame in progress gets an empty slot grid.
    void AllocateSlots();
    Frame current_;
    Frame completed_;
    uint64_t frameStart_ = 0;
    uint32_t diskSequence_ = 0;
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> payloads_;
};

}  // namespace vsl::builtin
