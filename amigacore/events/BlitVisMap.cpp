#include "amigacore/events/BlitVisMap.h"

#include <algorithm>

namespace vsl::builtin {

void BlitVisMap::Enable(bool on, size_t chipBytes)
{
    tags_.clear();
    building_.clear();
    completed_.clear();
    words_ = completedWords_ = completedBlits_ = 0;
    blitNumber_ = 0;
    if (!on) {
        tags_.shrink_to_fit();
        building_.shrink_to_fit();
        completed_.shrink_to_fit();
        return;
    }
    tags_.assign(chipBytes / 2, 0);
    building_.reserve(1024);
}

void BlitVisMap::Written(uint32_t chipOffset)
{
    const size_t word = chipOffset / 2;
    if (word < tags_.size() && blitNumber_ != 0) tags_[word] = uint32_t(serial_) << 16 | blitNumber_;
}

void BlitVisMap::Fetched(int row, int x0, int x1, uint32_t chipOffset)
{
    const size_t word = chipOffset / 2;
    if (word >= tags_.size() || x1 < x0 || row < 0 || row > 0xFFFF) return;
    const uint32_t tag = tags_[word];
    // A word the blit wrote after the display had fetched it in its frame shows in the next one: a
    // tag of this frame or the one before counts.
    const uint32_t serial = tag >> 16;
    if ((serial != serial_ && serial != uint32_t(serial_ - 1)) || (tag & 0xFFFF) == 0) return;
    ++words_;
    const int32_t blit = static_cast<int32_t>(tag & 0xFFFF);
    if (!building_.empty()) {
        BlitVisSpanRecord& last = building_.back();
        if (last.y == row && last.blitId == blit && x0 <= last.x1 + 1 && x1 + 1 >= last.x0) {
            last.x0 = static_cast<uint16_t>(x0 < last.x0 ? x0 : last.x0);
            last.x1 = static_cast<uint16_t>(x1 > last.x1 ? x1 : last.x1);
            return;
        }
    }
    if (building_.size() >= kMaxSpans) return;
    building_.push_back({static_cast<uint16_t>(x0), static_cast<uint16_t>(row), static_cast<uint16_t>(x1), 0, blit});
}

void BlitVisMap::FrameDone()
{
    if (!On()) return;
    completed_.swap(building_);
    building_.clear();
    completedWords_ = words_;
    completedBlits_ = blitNumber_;
    words_ = 0;
    blitNumber_ = 0;
    // Serial 0 never tags, so a map of zeros holds no span; when the serial comes round, the old tags
    // go, so none of them reads as the new frame's.
    if (++serial_ == 0) {
        serial_ = 1;
        std::fill(tags_.begin(), tags_.end(), 0u);
    }
}

}  // namespace vsl::builtin
