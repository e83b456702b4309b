#include "amigacore/events/EventLog.h"

#include <algorithm>
#include <cstring>

namespace vsl::builtin {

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
    slots.clear();
    users.clear();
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
    if (slotRecord != 0 && current_.slots.empty()) AllocateSlots();
}

void EventLog::AllocateSlots()
{
    current_.slots.assign(static_cast<size_t>(kSlotsPerLine) * kLines, DmaSlotRecord{});
    current_.users.assign(current_.slots.size(), uint8_t{kSlotFree});
    for (int line = 0; line < kLines; ++line) {
        for (int slot = 0; slot < kSlotsPerLine; ++slot) {
            DmaSlotRecord& r = current_.slots[static_cast<size_t>(line) * kSlotsPerLine + slot];
            r.line = static_cast<uint16_t>(line);
            r.slot = static_cast<uint16_t>(slot);
            r.cycle = static_cast<uint32_t>(frameStart_ + static_cast<uint64_t>(line) * kClocksPerLine +
                                            static_cast<uint64_t>(std::min(slot, kClocksPerLine - 1)));
        }
    }
}

void EventLog::Stamp(uint64_t at, uint16_t& line, uint16_t& clock, int32_t& cycle) const
{
    const uint64_t position = at >= frameStart_ ? at - frameStart_ : 0;
    line = static_cast<uint16_t>(position / kClocksPerLine);
    clock = static_cast<uint16_t>(position % kClocksPerLine);
    cycle = static_cast<int32_t>(static_cast<uint32_t>(at));
}

void EventLog::UseSlot(uint64_t at, uint16_t user, uint32_t address, bool event)
{
    if (current_.slots.empty()) return;
    uint16_t line = 0, clock = 0;
    int32_t cycle = 0;
    Stamp(at, line, clock, cycle);
    if (line >= kLines) return;
    const size_t index = static_cast<size_t>(line) * kSlotsPerLine + clock;
    DmaSlotRecord& r = current_.slots[index];
    if (user != kSlotFree) {
        r.user = (r.user != kSlotFree && r.user != user && r.user != kSlotRefresh)
                     ? static_cast<uint16_t>(kSlotConflict)
                     : user;
        r.address = address;
        if (index < current_.users.size())
            current_.users[index] = static_cast<uint8_t>(std::min<uint16_t>(r.user, 255));
    }
    if (event) r.event = 1;
}

uint32_t EventLog::KeepDiskPayload(std::vector<uint8_t> bytes)
{
    const uint32_t handle = diskSequence_;
    payloads_.emplace_back(handle, std::move(bytes));
    while (payloads_.size() > kDiskPayloadsKept) payloads_.pop_front();
    return handle;
}

int EventLog::DiskPayload(uint32_t handle, uint8_t* out, uint32_t size) const
{
    for (const auto& [kept, bytes] : payloads_) {
        if (kept != handle) continue;
        const size_t count = std::min<size_t>(size, bytes.size());
        if (out && count > 0) std::memcpy(out, bytes.data(), count);
        return static_cast<int>(count);
    }
    return -1;
}

}  // namespace vsl::builtin
