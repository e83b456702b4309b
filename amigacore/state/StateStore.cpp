/*
 * Keeps save states of a running machine: states for a caller's buffer, the state at the last
 * captured frame start, and one replay point. AfterFrame takes the frame start while capturing is
 * on, and RestoreFrameStart loads it back; KeepPoint and RestorePoint do the same for the point.
 * Both restores go through LoadKept, which tells MachineState::Load what the machine still holds
 * unchanged. That rests on numbers given to shown pictures and on the building clock stored beside
 * each kept state, so every load or capture has to update them.
 */
#include "amigacore/state/StateStore.h"

#include "amigacore/Machine.h"
#include "amigacore/state/MachineState.h"

#include <cstdlib>
#include <cstring>

namespace vsl::builtin {

StateStore::StateStore(std::string coreVersion) : version_(std::move(coreVersion))
{
    const char* check = std::getenv("VSL_CHECK_WRITTEN_PAGES");
    capture_.SetCheck(check != nullptr && std::strcmp(check, "1") == 0);
}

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
    // The size only grows until Forget, so states of slightly different length share one size. A
    // first state of 1,000,000 bytes gives 1,069,056, and that is returned until a state exceeds
    // it.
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
    // WalkChunks stops at "END ", so the zeroed tail is not taken for chunks.
    std::memset(out + scratch_.size(), 0, capacity - scratch_.size());
    return true;
}

bool StateStore::Unserialize(Machine* machine, const uint8_t* data, size_t size, bool foldersMayHaveMoved)
{
    if (!machine) {
        error_ = "No machine is running to load the save state into.";
        return false;
    }
    const bool loaded = MachineState::Load(*machine, version_, data, size, error_, nullptr, foldersMayHaveMoved);
    // Done even when the load failed: 0 draws a fresh number, so no kept state is believed to
    // match the picture now shown.
    ShownLoaded(*machine, 0);
    return loaded;
}

uint64_t StateStore::ShownPicture(const Machine& machine)
{
    const uint64_t changes = MachineState::ShownPictureChanges(machine);
    // The number holds as long as the same machine reports the same change count; otherwise a new
    // one is drawn. 0 stands for no known picture.
    if (shownOf_ != &machine || shownChanges_ != changes || shownNumber_ == 0) {
        shownOf_ = &machine;
        shownChanges_ = changes;
        shownNumber_ = ++shownNumbers_;
    }
    return shownNumber_;
}

void StateStore::ShownLoaded(const Machine& machine, uint64_t shown)
{
    shownOf_ = &machine;
    shownChanges_ = MachineState::ShownPictureChanges(machine);
    shownNumber_ = shown != 0 ? shown : ++shownNumbers_;
}

bool StateStore::RestoreFrameStart(Machine* machine, uint32_t startClock)
{
    // Only the low 32 bits of the tag are compared, as the caller passes a 32-bit clock.
    if (!machine || !haveFrameStart_ || capture_.Of() != machine || static_cast<uint32_t>(frameStartTag_) != startClock)
        return false;
    return LoadKept(*machine, capture_.State(), machine->AllWritten() ? nullptr : machine->WrittenBlocks(),
                    capture_.ImageChanges(), captureShown_, captureBuilding_);
}

bool StateStore::KeepPoint(Machine* machine)
{
    if (!machine) return false;
    TakePoint(*machine);
    pointIsBase_ = false;
    return true;
}

bool StateStore::PreparePoint(Machine* machine)
{
    if (!machine || !haveFrameStart_ || capture_.Of() != machine) return false;
    if (point_.Of() != machine) {
        TakePoint(*machine);
        // This point serves only as a base: RestorePoint refuses it until KeepPoint takes a real
        // one. A point already held for this machine is left alone.
        pointIsBase_ = true;
    }
    return true;
}

void StateStore::TakePoint(Machine& machine)
{
    // Padded as the frame starts are, so that a point of another moment can still be built in place.
    Take(machine, point_, pointShown_, pointBuilding_);
}

bool StateStore::RestorePoint(Machine* machine)
{
    if (!machine || pointIsBase_ || point_.Of() != machine || point_.State().empty()) return false;
    // The marks, unlike the written blocks used for a frame start, are cleared when the point is
    // restored and so count from it. Null makes the load copy all RAM.
    const uint8_t* marked = machine->AllMarked() ? nullptr : machine->MarkedBlocks();
    if (!LoadKept(*machine, point_.State(), marked, point_.ImageChanges(), pointShown_, pointBuilding_)) return false;
    // The machine is the point again.
    machine->ClearMarks();
    return true;
}

bool StateStore::LoadKept(Machine& machine, const std::vector<uint8_t>& state, const uint8_t* blocks,
                          const uint64_t* images, uint64_t shown, uint64_t building)
{
    // Worked out before the load, since ShownLoaded then replaces the current number. The shown
    // picture is skipped only if its number equals the kept one; a building clock of 0 means no
    // frame in progress can be reused.
    const MachineState::Unchanged unchanged{blocks, images, shown != 0 && ShownPicture(machine) == shown, building != 0,
                                            building};
    if (!MachineState::Load(machine, version_, state.data(), state.size(), error_, &unchanged)) {
        ShownLoaded(machine, 0);
        return false;
    }
    ShownLoaded(machine, shown);
    if (!capture_.Check()) return true;
    MachineState::Save(machine, version_, checkScratch_);
    ++loadCheck_.captures;
    size_t at = 0;
    while (at < checkScratch_.size() && at < state.size() && checkScratch_[at] == state[at]) ++at;
    // The fresh save is unpadded and the kept state may be padded, so they agree when the save is
    // a full prefix and only zeros follow it.
    bool same = at == checkScratch_.size();
    for (size_t i = at; same && i < state.size(); ++i) same = state[i] == 0;
    if (same) return true;
    ++loadCheck_.failures;
    if (loadCheck_.first.empty())
        loadCheck_.first = "A load of a kept state that copied only what was written left the machine differing from "
                           "it at byte " +
                           std::to_string(at) + ".";
    // Loaded whole instead, so that the machine is the state after all.
    return MachineState::Load(machine, version_, state.data(), state.size(), error_);
}

void StateStore::SetCapture(bool on)
{
    capturing_ = on;
    // The replay point survives switching capture off; only the frame start is dropped.
    if (!on) {
        capture_.Forget();
        haveFrameStart_ = false;
        frameStartTag_ = 0;
        captureShown_ = 0;
        captureBuilding_ = 0;
    }
}

void StateStore::AfterFrame(Machine* machine, uint64_t frameStartClock)
{
    // A machine stopped part-way through a frame leaves the previous capture and its tag in place.
    if (!capturing_ || !machine || !MachineState::AtFrameStart(*machine)) return;
    TakeFrameStart(*machine);
    haveFrameStart_ = true;
    frameStartTag_ = frameStartClock;
    // The replay point's room, made while frames are captured rather than when a point is first kept.
    if (point_.Of() == nullptr) point_.Reserve(capture_.State().size());
}

void StateStore::ChangedAtFrameStart(Machine* machine)
{
    if (!capturing_ || !haveFrameStart_ || !machine || !MachineState::AtFrameStart(*machine)) return;
    // The tag stays, so the retaken state still answers to the same start clock.
    TakeFrameStart(*machine);
}

void StateStore::TakeFrameStart(Machine& machine)
{
    Take(machine, capture_, captureShown_, captureBuilding_);
}

void StateStore::Take(Machine& machine, FrameStartCapture& into, uint64_t& shownOf, uint64_t& buildingOf)
{
    const auto padded = [this](size_t bytes) { return PaddedSize(bytes); };
    const uint64_t shown = ShownPicture(machine);
    // Compared with the number of the picture this capture already holds, so it must come before
    // shownOf is overwritten.
    into.Take(machine, version_, padded, shown == shownOf);
    shownOf = shown;
    buildingOf = MachineState::BuildingClock(machine);
}

size_t StateStore::FrameStartState(void* out, size_t capacity, uint64_t* tag) const
{
    if (!haveFrameStart_) return 0;
    const std::vector<uint8_t>& state = capture_.State();
    if (tag) *tag = frameStartTag_;
    // The size is returned even if nothing was copied, so a call with a null buffer asks for the
    // size needed.
    if (out && capacity >= state.size()) std::memcpy(out, state.data(), state.size());
    return state.size();
}

const uint8_t* StateStore::PeekFrameStartState(size_t* size, uint64_t* tag) const
{
    if (size) *size = haveFrameStart_ ? capture_.State().size() : 0;
    if (!haveFrameStart_) return nullptr;
    if (tag) *tag = frameStartTag_;
    return capture_.State().data();
}

bool StateStore::FrameStartChanges(uint64_t* serial, uint64_t* base, const FrameStartCapture::Range** ranges,
                                   size_t* count) const
{
    if (serial) *serial = haveFrameStart_ ? capture_.Serial() : 0;
    if (base) *base = 0;
    if (ranges) *ranges = nullptr;
    if (count) *count = 0;
    // The outputs are already cleared here, so a false return leaves no stale ranges. A base
    // serial of 0 means there is no earlier state to apply changes to.
    if (!haveFrameStart_ || capture_.BaseSerial() == 0) return false;
    if (base) *base = capture_.BaseSerial();
    if (ranges) *ranges = capture_.Changes().data();
    if (count) *count = capture_.Changes().size();
    return true;
}

void StateStore::Forget()
{
    capture_.Forget();
    point_.Forget();
    pointIsBase_ = false;
    haveFrameStart_ = false;
    frameStartTag_ = 0;
    // The next state sets its own padded size. shownNumbers_ is not reset, so a number handed out
    // before cannot come up again for another picture.
    paddedSize_ = 0;
    shownOf_ = nullptr;
    captureShown_ = pointShown_ = 0;
    captureBuilding_ = pointBuilding_ = 0;
}

}  // namespace vsl::builtin
