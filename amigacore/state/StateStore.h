#pragma once
// The core's side of save states between the libretro calls: serialising and restoring the running
// machine, the state kept at the start of every frame while the frontend asks for it, and the
// sentence of the last refusal.
//
// Threading: the frontend's thread, like every libretro call.

#include "amigacore/state/FrameStartCapture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::builtin {

class Machine;

class StateStore {
public:
    // The environment variable VSL_CHECK_WRITTEN_PAGES set to 1 switches the capture's check on from
    // the start.
    explicit StateStore(std::string coreVersion);

    // The size retro_serialize needs now (0 without a machine).
    size_t Size(Machine* machine);
    // Writes the state into `out`, zero-padded to `capacity`; false when it does not fit.
    bool Serialize(Machine* machine, uint8_t* out, size_t capacity);
    // foldersMayHaveMoved: see DriveBoard::Prepare (a scenario's seed from another run).
    bool Unserialize(Machine* machine, const uint8_t* data, size_t size, bool foldersMayHaveMoved = false);
    const std::string& LastError() const { return error_; }

    // Frame-start capture: while on, the state at the start of each frame is kept.
    void SetCapture(bool on);
    bool Capture() const { return capturing_; }
    // Called after a frame ran; keeps the state when the machine stands at the start of the next one
    // (not when it stopped part-way through the frame).
    void AfterFrame(Machine* machine, uint64_t frameStartClock);
    // The frontend changed the machine between two frames (guest RAM written): the kept state of the
    // next frame's start is taken again, so that it holds what that frame starts from.
    void ChangedAtFrameStart(Machine* machine);
    // Copies the last frame-start state when it fits; answers its size (0 when there is none).
    size_t FrameStartState(void* out, size_t capacity, uint64_t* tag) const;
    // The last frame-start state where it is kept (null when there is none), valid until the next
    // frame or the next change of the capture; its size in `size`.
    const uint8_t* PeekFrameStartState(size_t* size, uint64_t* tag) const;
    // The ranges of the last frame-start state that may differ from the capture numbered `base`
    // (FrameStartCapture); false when there is no state, or it was taken whole.
    bool FrameStartChanges(uint64_t* serial, uint64_t* base, const FrameStartCapture::Range** ranges,
                           size_t* count) const;
    // Puts the machine back at the start of the running frame from the kept frame-start state, when
    // that is the state of the frame that began at `startClock` (the low 32 bits of the machine's clock
    // then) and it was taken of this machine; of the RAM and the disk images only what was written
    // since is copied. False (nothing changed) when no such state is kept.
    bool RestoreFrameStart(Machine* machine, uint32_t startClock);

    // A replay point: one state of a moment of the frontend's choosing, kept beside the frame starts
    // and built in place like them, on the machine's marks (Machine::MarkedBlocks), so that keeping it
    // again and going back to it copy only the RAM written in between. Keep answers false without a
    // machine; Restore answers false (nothing changed) when no point of this machine is kept.
    bool KeepPoint(Machine* machine);
    bool RestorePoint(Machine* machine);
    // Makes the first point cheap: while frames are captured and no point of this machine is kept,
    // takes the machine's state of this moment whole as the base the first point is then built on in
    // place, as each later one is on the one before (it costs a frame-start state's size of resident
    // memory, and one whole save once). The base is no point: it is neither restored nor handed out.
    // False when no frame-start state of this machine is kept.
    bool PreparePoint(Machine* machine);
    // The kept point's state (empty when there is none).
    const std::vector<uint8_t>& PointState() const
    {
        return point_.Of() != nullptr && !pointIsBase_ ? point_.State() : noState_;
    }

    // The check of the captures built in place (FrameStartCapture), of the replay points, and of the
    // loads that copy only what was written (each compared with a whole save of the machine after it).
    void SetCaptureCheck(bool on)
    {
        capture_.SetCheck(on);
        point_.SetCheck(on);
    }
    const FrameStartCapture::CheckReport& PointCheck() const { return point_.Report(); }
    const FrameStartCapture::CheckReport& LoadCheck() const { return loadCheck_; }
    bool CaptureCheckOn() const { return capture_.Check(); }
    const FrameStartCapture::CheckReport& CaptureCheck() const { return capture_.Report(); }
    // Forgets the machine's states and their size (a new machine or none).
    void Forget();

private:
    // The size the machine's states are handed out at: the picture's palette writes and the key queue
    // make the serialised machine a few bytes longer or shorter from frame to frame, while a frontend
    // keeps one machine's states at one size (its frame history starts afresh when that changes). It
    // grows only, with room for busier frames; the state's header gives its own length and the rest is
    // zero padding, which a load accepts.
    size_t PaddedSize(size_t bytes);
    // Loads a kept state copying only what the record says may differ, checked when the check is on;
    // `shown` is the number of the picture the state shows (ShownPicture when it was taken), `building`
    // the clock of the frame in progress when it was taken (MachineState::BuildingClock).
    bool LoadKept(Machine& machine, const std::vector<uint8_t>& state, const uint8_t* blocks, const uint64_t* images,
                  uint64_t shown, uint64_t building);
    // The number of the picture the machine shows: a new one each time the machine replaced it itself
    // or a state was loaded whole; after a load of a kept state, that state's. A kept state with the
    // number of the machine's picture holds that very picture, which its load and its next taking
    // then pass over.
    uint64_t ShownPicture(const Machine& machine);
    // A load put the picture numbered `shown` in place (0: one of no number).
    void ShownLoaded(const Machine& machine, uint64_t shown);
    // Takes the frame-start state of the machine.
    void TakeFrameStart(Machine& machine);
    // Takes the machine's state of this moment into the point's room (a point or the base of one).
    void TakePoint(Machine& machine);
    // Takes the machine's state into `into`, padded, with the number of the picture it holds and the
    // clock of the frame in progress (`shownOf`, `buildingOf`: the kept state's own).
    void Take(Machine& machine, FrameStartCapture& into, uint64_t& shownOf, uint64_t& buildingOf);

    std::string version_;
    std::string error_;
    std::vector<uint8_t> scratch_;
    bool capturing_ = false;
    bool haveFrameStart_ = false;
    FrameStartCapture capture_;
    FrameStartCapture point_{FrameStartCapture::Record::Marks};
    // What point_ holds is only the base the next point is built on (PreparePoint).
    bool pointIsBase_ = false;
    FrameStartCapture::CheckReport loadCheck_;
    std::vector<uint8_t> checkScratch_;
    const std::vector<uint8_t> noState_;
    uint64_t frameStartTag_ = 0;
    size_t paddedSize_ = 0;
    // The machine's shown picture: its number, the machine's own count of replacements when it was
    // given, and the last number given; the numbers of the pictures the two kept states hold (0: none).
    const Machine* shownOf_ = nullptr;
    uint64_t shownNumber_ = 0;
    uint64_t shownChanges_ = 0;
    uint64_t shownNumbers_ = 0;
    uint64_t captureShown_ = 0;
    uint64_t pointShown_ = 0;
    // The clocks of the machine's frame in progress when the two kept states were taken.
    uint64_t captureBuilding_ = 0;
    uint64_t pointBuilding_ = 0;
};

}  // namespace vsl::builtin
