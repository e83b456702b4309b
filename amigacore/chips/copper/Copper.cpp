#include "amigacore/chips/copper/Copper.h"

#include <algorithm>

namespace vsl::builtin {

namespace {
constexpr uint32_t kAddressMask = 0x1FFFFE;
}  // namespace

void Copper::Reset()
{
    cop1lc_ = cop2lc_ = pc_ = 0;
    copcon_ = ir1_ = ir2_ = 0;
    state_ = kStopped;
    enabled_ = false;
    next_ = 0;
    waitBlitter_ = false;
}

void Copper::WriteRegister(uint32_t offset, uint16_t value, uint64_t now)
{
    switch (offset) {
    case 0x02E: copcon_ = value; break;
    case 0x080: cop1lc_ = (cop1lc_ & 0xFFFF) | (static_cast<uint32_t>(value) << 16); break;
    case 0x082: cop1lc_ = (cop1lc_ & 0xFFFF0000) | (value & 0xFFFE); break;
    case 0x084: cop2lc_ = (cop2lc_ & 0xFFFF) | (static_cast<uint32_t>(value) << 16); break;
    case 0x086: cop2lc_ = (cop2lc_ & 0xFFFF0000) | (value & 0xFFFE); break;
    case 0x088: Jump(cop1lc_, now); break;
    case 0x08A: Jump(cop2lc_, now); break;
    default: break;
    }
}

void Copper::Jump(uint32_t address, uint64_t now)
{
    pc_ = address & kAddressMask;
    state_ = kFetch;
    waitBlitter_ = false;
    next_ = now + 2;
}

void Copper::SetEnabled(bool enabled, uint64_t now)
{
    if (enabled && !enabled_ && next_ < now) next_ = now;
    enabled_ = enabled;
}

void Copper::VerticalBlank(uint64_t frameStart)
{
    frameStart_ = frameStart;
    Jump(cop1lc_, frameStart);
}

// The beam comparison of WAIT and SKIP: vertical bits 7-0 and horizontal bits 8-1, each masked by the
// instruction's enable bits (vertical bit 7 is always compared).
bool Copper::Reached(int line, int hpos) const
{
    const uint32_t vmask = 0x80u | ((ir2_ >> 8) & 0x7F);
    const uint32_t hmask = ir2_ & 0xFE;
    const uint32_t beam = (((static_cast<uint32_t>(line) & 0xFF) & vmask) << 8) | (static_cast<uint32_t>(hpos) & hmask);
    const uint32_t target = (((ir1_ >> 8) & vmask) << 8) | (ir1_ & hmask);
    return beam >= target;
}

uint64_t Copper::WaitEnd(uint64_t from) const
{
    const uint64_t position = from - frameStart_;
    int line = static_cast<int>(position / kClocksPerLine);
    int hpos = static_cast<int>(position % kClocksPerLine);
    const uint32_t vmask = 0x80u | ((ir2_ >> 8) & 0x7F);
    const uint32_t hmask = ir2_ & 0xFE;
    const uint32_t vtarget = (ir1_ >> 8) & vmask;
    const uint32_t htarget = ir1_ & hmask;
    for (; line < kLinesPerFrame; ++line, hpos = 0) {
        const uint32_t vertical = (static_cast<uint32_t>(line) & 0xFF) & vmask;
        if (vertical < vtarget) {
            // A line whose vertical part is below the target matches nowhere. With every vertical bit
            // compared, the next that can match is the one of the target's low byte in this block.
            if (vmask == 0xFF) line = (line & ~0xFF) + static_cast<int>(vtarget) - 1;
            continue;
        }
        // Past the target vertically: the first clock matches; on its line: the first whose
        // horizontal part reaches it.
        if (vertical > vtarget) return frameStart_ + static_cast<uint64_t>(line) * kClocksPerLine + hpos;
        for (int h = hpos; h < kClocksPerLine; ++h) {
            if ((static_cast<uint32_t>(h) & hmask) >= htarget) {
                return frameStart_ + static_cast<uint64_t>(line) * kClocksPerLine + h;
            }
        }
    }
    return kNever;
}

void Copper::Run(uint64_t now)
{
    while (enabled_ && state_ != kStopped && next_ <= now) {
        const uint64_t t = next_;
        if (state_ == kWaiting) {
            if (waitBlitter_) {
                // The blit may have lost slots since the wait began: it ends when it ends.
                const uint64_t done = blitterDoneClock(hostContext);
                if (done > t) {
                    next_ = done;
                    continue;
                }
            }
            state_ = kFetch;
            waitBlitter_ = false;
            next_ = (alice && busSlot ? busSlot(hostContext, t) : t) + 2;
            continue;
        }
        // Each word takes a slot of its own that no channel of higher priority holds.
        const uint64_t slot = busSlot ? busSlot(hostContext, t) : t;
        if (slot > now) {
            next_ = slot;
            return;
        }
        next_ = slot;
        if (fetchBreak) {
            if (pc_ != passBreakAt_ && fetchBreak(fetchBreakContext, pc_)) {
                passBreakAt_ = pc_;
                return;
            }
            passBreakAt_ = ~0u;
        }
        if (bookSlot) bookSlot(hostContext, slot, pc_, true);
        ir1_ = chipRam.ReadWord(pc_);
        const uint64_t second = busSlot ? busSlot(hostContext, slot + 2) : slot + 2;
        if (bookSlot) bookSlot(hostContext, second, (pc_ + 2) & kAddressMask, false);
        ir2_ = chipRam.ReadWord((pc_ + 2) & kAddressMask);
        pc_ = (pc_ + 4) & kAddressMask;
        next_ = second + 2;
        if (executed) executed(executedContext, (pc_ - 4) & kAddressMask, ir1_, ir2_, slot);
        if (!(ir1_ & 1)) {
            const uint32_t reg = ir1_ & 0x1FE;
            // Registers below $80 are out of reach unless the danger bit allows $40 and up.
            if (reg < 0x40 || (reg < 0x80 && !(copcon_ & 2))) {
                state_ = kStopped;
                return;
            }
            writeTime_ = alice ? std::max(slot, second - 2) : now;
            writeRegister(hostContext, reg, ir2_);
            continue;
        }
        const uint64_t at = second + 2;
        const uint64_t position = at - frameStart_;
        const int line = static_cast<int>(position / kClocksPerLine);
        const int hpos = static_cast<int>(position % kClocksPerLine);
        const bool waitBlitter = !(ir2_ & 0x8000);
        if (ir2_ & 1) {
            // SKIP: jumps over the next instruction when the beam has reached the position.
            if (line < kLinesPerFrame && Reached(line, hpos) && (!waitBlitter || blitterDoneClock(hostContext) <= at)) {
                pc_ = (pc_ + 4) & kAddressMask;
            }
            continue;
        }
        uint64_t end = WaitEnd(at);
        if (end != kNever && waitBlitter) end = std::max(end, blitterDoneClock(hostContext));
        if (end == kNever) {
            state_ = kStopped;  // until the next vertical blank restarts the list
            return;
        }
        state_ = kWaiting;
        waitBlitter_ = waitBlitter;
        next_ = std::max(end, at);
    }
}

}  // namespace vsl::builtin
