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
        std::vector<DmaSlotRecord> slots;  // kSlotsPerLine * kLines while the slot record is on
        // Each slot's user (DmaSlotRecord::user) alone, one byte a slot beside `slots`: who reads the
        // users of a whole frame reads 71 KB, not the records' 5.7 MB.
        std::vector<uint8_t> users;
        void Clear();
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
