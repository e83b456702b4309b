#include "amigacore/state/StateStore.h"

#include "amigacore/Machine.h"
#include "amigacore/state/MachineState.h"

#include <cstring>

namespace vsl::builtin {

size_t StateStore::Size(Machine* machine)
{
    if (!machine) return 0;
    MachineState::Save(*machine, version_, scratch_);
    return PaddedSize(scratch_.size());
}

size_t StateStore::PaddedSize(size_t bytes)
{
    // 64 KiB holds some 6,000 palette writes more than the frame the size was set by.
    constexpr size_t kRoom = 64 * 1024, kStep = 4096;
    if (bytes > paddedSize_) paddedSize_ = (bytes + kRoom + kStep - 1) / kStep * kStep;
    return paddedSize_;
}

bool StateStore::Serialize(Machine* machine, uint8_t* out, size_t capacity)
{
    if (!machine || !out) return false;
    MachineState::Save(*machine, version_, scratch_);
    if (scratch_.size() > capacity) {
        error_ = "The save state needs " + std::to_string(scratch_.size()) + " bytes but the buffer holds " +
                 std::to_string(capacity) + ".";
        return false;
    }
    std::memcpy(out, scratch_.data(), scratch_.size());
    std::memset(out + scratch_.size(), 0, capacity - scratch_.size());
    return true;
}

bool StateStore::Unserialize(Machine* machine, const uint8_t* data, size_t size)
{
    if (!machine) {
        error_ = "No machine is running to load the save state into.";
        return false;
    }
    return MachineState::Load(*machine, version_, data, size, error_);
}

void StateStore::SetCapture(bool on)
{
    capture_ = on;
    if (!on) {
        frameStart_.clear();
        frameStart_.shrink_to_fit();
        frameStartTag_ = 0;
    }
}

void StateStore::AfterFrame(Machine* machine, uint64_t frameStartClock)
{
    if (!capture_ || !machine || !MachineState::AtFrameStart(*machine)) return;
    MachineState::Save(*machine, version_, frameStart_);
    frameStart_.resize(PaddedSize(frameStart_.size()), 0);
    frameStartTag_ = frameStartClock;
}

size_t StateStore::FrameStartState(void* out, size_t capacity, uint64_t* tag) const
{
    if (frameStart_.empty()) return 0;
    if (tag) *tag = frameStartTag_;
    if (out && capacity >= frameStart_.size()) std::memcpy(out, frameStart_.data(), frameStart_.size());
    return frameStart_.size();
}

const uint8_t* StateStore::PeekFrameStartState(size_t* size, uint64_t* tag) const
{
    if (size) *size = frameStart_.size();
    if (frameStart_.empty()) return nullptr;
    if (tag) *tag = frameStartTag_;
    return frameStart_.data();
}

void StateStore::Forget()
{
    frameStart_.clear();
    frameStartTag_ = 0;
    paddedSize_ = 0;
}

}  // namespace vsl::builtin
