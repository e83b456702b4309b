/*
 * Records one video frame while keeping the last finished one, and swaps the two when a frame
 * ends. Callers append to the lists of `current_` directly and test the caps themselves; only the
 * bus slot grid is filled through methods here. Clocks passed in are absolute and are turned into
 * a line and clock against `frameStart_`, so that value must be set before events are stamped.
 * Disk payloads live outside the frames, in a queue that outlasts a frame change.
 */
#include "amigacore/events/EventLog.h"

#include <algorithm>
#include <cstring>

namespace vsl::builtin {

// Clearing a vector keeps its capacity, so the space reserved by the constructor survives every
// frame change. `slotFrameStart` stays as it was, since AllocateSlots sets it along with the next
// grid.
void EventLog::Frame::Clear()
{
    bplpt.clear();
    sprpt.clear();
    spriteColours.clear();
    blits.clear();
    blitWords.clear();
    idle.clear();
    copper.clear();
    regWrites.clear();
    cpuTrace.clear();
    diskDma.clear();
    users.clear();
    slotAddresses.clear();
    slotEvents.clear();
    slots_.clear();
    slotsMade_ = false;
}

const DmaSlotRecord* EventLog::Frame::SlotRecords() const
{
    if (users.empty()) return nullptr;
    if (!slotsMade_) {
        slots_.assign(users.size(), DmaSlotRecord{});
        for (int line = 0; line < kLines; ++line) {
            for (int slot = 0; slot < kSlotsPerLine; ++slot) {
                const size_t index = static_cast<size_t>(line) * kSlotsPerLine + static_cast<size_t>(slot);
                if (index >= users.size()) break;
                DmaSlotRecord& r = slots_[index];
                r.line = static_cast<uint16_t>(line);
                r.slot = static_cast<uint16_t>(slot);
                r.cycle = static_cast<uint32_t>(slotFrameStart + static_cast<uint64_t>(line) * kClocksPerLine +
                                                static_cast<uint64_t>(std::min(slot, kClocksPerLine - 1)));
                r.user = users[index];
                r.address = index < slotAddresses.size() ? slotAddresses[index] : 0;
                r.event = index < slotEvents.size() ? slotEvents[index] : 0;
            }
        }
        slotsMade_ = true;
    }
    return slots_.data();
}

EventLog::EventLog()
{
    // The caps are reserved once, so recording never allocates during a frame.
    for (Frame* frame : {&current_, &completed_}) {
        frame->bplpt.reserve(kMaxBplpt);
        frame->sprpt.reserve(kMaxSprpt);
        frame->spriteColours.reserve(kMaxSprpt);
        frame->blits.reserve(kMaxBlits);
        frame->idle.reserve(kMaxIdle);
        frame->copper.reserve(kMaxCopper);
        frame->regWrites.reserve(kMaxRegWrites);
        frame->diskDma.reserve(kMaxDiskDma);
    }
}

// `diskSequence_` and `frameStart_` carry on, so a payload handle from before the reset finds
// nothing instead of a later transfer's bytes.
void EventLog::Reset()
{
    current_.Clear();
    completed_.Clear();
    payloads_.clear();
    cpuTrace = false;
    blitData = false;
    slotRecord = 0;
}

void EventLog::EndFrame(uint64_t nextFrameStart)
{
    // The swap has to come first, because StartFrame clears `current_`, which by then holds the
    // old completed frame.
    std::swap(current_, completed_);
    StartFrame(nextFrameStart);
}

void EventLog::StartFrame(uint64_t frameStart)
{
    current_.Clear();
    frameStart_ = frameStart;
    if (slotRecord != 0) AllocateSlots();
}

void EventLog::SetSlotRecord(int mode)
{
    slotRecord = mode;
    // An existing grid is kept with its marks. Mode 0 leaves the current grid in place too, and it
    // goes on filling until StartFrame clears it, because UseSlot tests the grid and not the
    // switch.
    if (slotRecord != 0 && !current_.HasSlotGrid()) AllocateSlots();
}

void EventLog::AllocateSlots()
{
    const size_t count = static_cast<size_t>(kSlotsPerLine) * kLines;
    current_.users.assign(count, uint8_t{kSlotFree});
    current_.slotAddresses.assign(count, 0);
    current_.slotEvents.assign(count, 0);
    current_.slotFrameStart = frameStart_;
    current_.slotsMade_ = false;
}

void EventLog::Stamp(uint64_t at, uint16_t& line, uint16_t& clock, int32_t& cycle) const
{
    const uint64_t position = at >= frameStart_ ? at - frameStart_ : 0;
    line = static_cast<uint16_t>(position / kClocksPerLine);
    clock = static_cast<uint16_t>(position % kClocksPerLine);
    cycle = static_cast<int32_t>(static_cast<uint32_t>(at));
}

namespace {

// The user a slot shows once `user` takes it too: two users of one slot (the refresh aside) are a
// conflict.
uint8_t SlotUserAfter(uint8_t was, uint16_t user)
{
    // A blitter (5) on a copper slot (3) gives 9, a conflict; on a slot that held refresh (1) it
    // simply shows 5. The same user twice is no conflict.
    const uint16_t now = (was != kSlotFree && was != user && was != kSlotRefresh) ? uint16_t{kSlotConflict} : user;
    return static_cast<uint8_t>(std::min<uint16_t>(now, 255));
}

}  // namespace

void EventLog::UseSlot(uint64_t at, uint16_t user, uint32_t address, bool event)
{
    // No grid means the slot record is off, so there is nothing to mark.
    if (current_.users.empty()) return;
    uint16_t line = 0, clock = 0;
    int32_t cycle = 0;
    Stamp(at, line, clock, cycle);
    if (line >= kLines) return;
    const size_t index = static_cast<size_t>(line) * kSlotsPerLine + clock;
    if (index >= current_.users.size()) return;
    current_.slotsMade_ = false;
    // With kSlotFree the slot's user and address stay untouched, so a caller can flag an event
    // alone, as BlitRecorded does.
    if (user != kSlotFree) {
        current_.users[index] = SlotUserAfter(current_.users[index], user);
        current_.slotAddresses[index] = address;
    }
    if (event) current_.slotEvents[index] = 1;
}

void EventLog::UseLineSlots(uint64_t lineStart, const uint8_t* users, int count)
{
    if (current_.users.empty() || users == nullptr || count <= 0) return;
    uint16_t line = 0, clock = 0;
    int32_t cycle = 0;
    Stamp(lineStart, line, clock, cycle);
    if (line >= kLines) return;
    if (clock != 0) {
        // Not at a line's start: slot by slot, each into the line it falls in.
        for (int i = 0; i < count; ++i)
            if (users[i] != kSlotFree) UseSlot(lineStart + static_cast<uint64_t>(i), users[i], 0, false);
        return;
    }
    // The records made earlier no longer match the fields, so SlotRecords has to build them again.
    current_.slotsMade_ = false;
    const size_t first = static_cast<size_t>(line) * kSlotsPerLine + clock;
    const size_t n =
        std::min(static_cast<size_t>(count), current_.users.size() - std::min(first, current_.users.size()));
    uint8_t* shown = current_.users.data() + first;
    uint32_t* addresses = current_.slotAddresses.data() + first;
    for (size_t i = 0; i < n; ++i) {
        if (users[i] == kSlotFree) continue;
        shown[i] = SlotUserAfter(shown[i], users[i]);
        addresses[i] = 0;
    }
}

uint32_t EventLog::KeepDiskPayload(std::vector<uint8_t> bytes)
{
    // The handle is the latest sequence number, so NextDiskSequence must be called before each
    // payload; otherwise two payloads would share a handle and the lookup would find the older
    // one.
    const uint32_t handle = diskSequence_;
    payloads_.emplace_back(handle, std::move(bytes));
    while (payloads_.size() > kDiskPayloadsKept) payloads_.pop_front();
    return handle;
}

int EventLog::DiskPayload(uint32_t handle, uint8_t* out, uint32_t size) const
{
    // A null `out` copies nothing but still answers the count, limited by `size`. An empty payload
    // answers 0, which differs from the -1 of one that has been dropped.
    for (const auto& [kept, bytes] : payloads_) {
        if (kept != handle) continue;
        const size_t count = std::min<size_t>(size, bytes.size());
        if (out && count > 0) std::memcpy(out, bytes.data(), count);
        return static_cast<int>(count);
    }
    return -1;
}

}  // namespace vsl::builtin
