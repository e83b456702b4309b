#pragma once
// The one beam position every time-aware debugger window shows, and the selections they share about
// it. A window that picks a position (a click on the emulator picture or the raster overlay, the
// Display crosshair, the Frame Scrubber's playhead or a Copper tick, a Copper or Disassembly trace
// row, a row of the blitter, register-write or disk logs) tells the service; every window that
// subscribed follows from the notice, so no window knows another. Positions are L-Refs (line x 228 +
// colour clock within the frame).
//
// Besides the position the service keeps:
// - the instruction hovered in one window (its L-Ref), which the others mark;
// - the blit and the Copper instruction highlighted in one window (their start L-Refs);
// - where the machine stopped when a break stopped it inside the frame: the part of the frame after
//   the stop has not run, so no position past it can be chosen (a jump there lands on the stop).
//
// A notice goes to every listener, the one that asked included; it carries who asked, so a window
// can leave its own choice alone. A selection set again unchanged by the same window notifies nobody
// (another window choosing the same one is news to the first); a jump is always announced (a window
// may have moved away on its own meanwhile). Listeners must not call the
// service back from a notice: such a call is ignored.
//
// Owner: the debugger container, which builds it before the windows and keeps it for their whole
// life (listeners are never removed while it lives). Threading: UI thread only; no lock.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vsl::core {

class BeamPositionService {
public:
    static constexpr uint32_t kNone = ~uint32_t(0);
    static constexpr uint32_t kFrameLRefs = 71364;  // 313 lines of 228 colour clocks

    // Who chose.
    enum class Source : uint8_t {
        Program,      // the program itself (a tool, a test, the container)
        Picture,      // a click on the emulator picture or its raster overlay
        Crosshair,    // the Display overlay's locked crosshair
        Scrubber,     // the Frame Scrubber's playhead, a Copper tick or a blit bar there
        Copper,       // a Copper window row or L-Ref
        Disassembly,  // a Disassembly trace row
        BlitterLog,   // a Blitter Operations row
        RegisterLog,  // a Register Operations row
        DiskLog,      // a Disk I/O row
    };
    // What changed.
    enum class Change : uint8_t { Position, HoveredInstruction, HighlightedBlit, HighlightedCopper, Stop };

    struct State {
        uint32_t position = 0;
        uint32_t hoveredInstruction = kNone;
        uint32_t highlightedBlit = kNone;
        uint32_t highlightedCopper = kNone;
        bool stoppedInside = false;  // the machine stands inside the frame, at stopLRef
        uint32_t stopLRef = 0;
    };

    using Listener = std::function<void(Change change, const State& state, Source from)>;

    // The listener hears every later change. Answers an id for Unsubscribe.
    int Subscribe(Listener listener);
    void Unsubscribe(int id);

    // Every window to one beam position (clamped to the frame, and to the stop when the machine stands
    // inside the frame). Answers the position taken.
    uint32_t JumpTo(uint32_t lref, Source from);
    // The instruction under the mouse in one window (kNone: none any more).
    void HoverInstruction(uint32_t lref, Source from);
    // The blit (its start L-Ref) and the Copper instruction (its L-Ref) one window highlights; kNone
    // for none.
    void HighlightBlit(uint32_t startLRef, Source from);
    void HighlightCopper(uint32_t lref, Source from);
    // Where the machine stopped inside the frame (inside false: it did not, the frame ran whole). A
    // position past a new stop moves back onto it, announced as a jump by the program.
    void SetStop(bool inside, uint32_t lref);
    // The position a jump to lref would take.
    uint32_t Clamp(uint32_t lref) const;

    const State& Current() const { return m_state; }
    // The machine went away: no stop, no hover, no highlights (each announced); the position stays
    // where it was.
    void Clear();

private:
    void Notify(Change change, Source from);

    struct Entry {
        int id = 0;
        Listener listener;
    };
    std::vector<Entry> m_listeners;
    int m_nextId = 1;
    State m_state;
    // Who set the hovered instruction, the highlighted blit and the highlighted Copper instruction.
    std::array<Source, 3> m_selectionFrom{Source::Program, Source::Program, Source::Program};
    bool m_notifying = false;
};

}  // namespace vsl::core
