/*
 * Works out when a disk transfer starts and ends from the clock, without moving any data itself.
 * WriteLength reports that a transfer is due, Plan fixes its first word and its times, SyncReached
 * moves a waiting one on, and Finish advances the pointer and disarms.
 */
#include "amigacore/floppy/DiskController.h"

namespace vsl::builtin {

void DiskController::Reset()
{
    pointer_ = 0;
    length_ = 0;
    sync_ = 0x4489;
    armed_ = 0;
    phase_ = static_cast<uint8_t>(Phase::Idle);
}

// The first value with bit 15 set arms and returns false; the next one returns true. A value with
// the bit clear disarms, so the pair must start over.
bool DiskController::WriteLength(uint16_t value)
{
    length_ = value;
    if (!(value & 0x8000)) {
        armed_ = 0;
        Stop();
        return false;
    }
    const bool start = armed_ != 0;
    armed_ = 1;
    return start;
}

void DiskController::Plan(uint64_t now, const std::vector<uint16_t>& track, bool wordSync, bool dmaEnabled,
                          uint64_t clocksPerWord, bool onDemand)
{
    phase_ = static_cast<uint8_t>(Phase::Idle);
    if (!dmaEnabled || track.empty()) return;
    if (clocksPerWord == 0) clocksPerWord = 1;
    const uint64_t size = track.size();
    const uint64_t position = (now / clocksPerWord) % size;
    if (!Writing() && wordSync) {
        // Starts at 1, so the word now under the head is tried last, a full turn later. With 100
        // words, position 98 and the sync at word 3, `ahead` is 5 and the data starts at word 4.
        for (uint64_t ahead = 1; ahead <= size; ++ahead) {
            if (track[(position + ahead) % size] == sync_) {
                startWord_ = static_cast<uint32_t>((position + ahead + 1) % size);
                syncAt_ = now + (onDemand ? 1 : ahead) * clocksPerWord;
                endAt_ = syncAt_ + uint64_t{Words()} * clocksPerWord;
                phase_ = static_cast<uint8_t>(Phase::WaitSync);
                return;
            }
        }
        return;  // no sync word on this track: the transfer never starts
    }
    startWord_ = static_cast<uint32_t>(position);
    syncAt_ = now;
    endAt_ = now + uint64_t{Words()} * clocksPerWord;
    phase_ = static_cast<uint8_t>(Phase::Transfer);
}

bool DiskController::SyncReached(uint64_t now)
{
    if (CurrentPhase() != Phase::WaitSync || now < syncAt_) return false;
    phase_ = static_cast<uint8_t>(Phase::Transfer);
    return true;
}

void DiskController::Finish()
{
    // The mask keeps the address even and wraps it at 2 MB.
    pointer_ = (pointer_ + Words() * 2) & 0x1FFFFE;
    phase_ = static_cast<uint8_t>(Phase::Idle);
    armed_ = 0;
}

uint16_t DiskController::Dskbytr(uint64_t now, const std::vector<uint16_t>& track) const
{
    uint16_t value = 0x8000;
    if (CurrentPhase() != Phase::Idle) value |= 0x4000;
    if (Writing()) value |= 0x2000;
    if (!track.empty()) {
        const uint16_t word = track[(now / kClocksPerWord) % track.size()];
        if (word == sync_) value |= 0x1000;
        // The high byte shows during the first half of a word's time, the low byte during the
        // second.
        value |= (now / (kClocksPerWord / 2)) & 1 ? (word & 0xFF) : (word >> 8);
    }
    return value;
}

}  // namespace vsl::builtin
