#pragma once
// The Frame Scrubber window: the last emulated frame laid out along beam time, with the frame
// history's transport above it. From the top the timeline stacks a heat row (CPU cycles or busy bus
// slots per line), the bus slots by kind, the idle spans the program marked, the function bands (flat:
// runs inside one function; flame: the traced calls by depth), and a lane area with the blit bars, the
// Copper's ticks and the axis. A click or drag moves the playhead, which the Disassembly window
// follows; the wheel zooms about the mouse and a right or middle drag pans; hovering explains what is
// under the mouse; a click on a blit bar pins its detail in a window of its own.
//
// The window draws what the owner hands it (the frame's activity, the flame frames, the transport's
// state) and reports what the user does through its callbacks; it holds no machine state.
// UI thread only.

#include "core/debug/BeamPositionService.h"
#include "core/debug/BlitBoxPlacer.h"
#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/DmaDebugUsers.h"
#include "core/debug/FrameActivity.h"
#include "core/debug/FunctionBandTooltip.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/BlitDestPreview.h"
#include "ui/debugger/FrameLoopMarks.h"
#include "ui/debugger/FramePreview.h"
#include "ui/debugger/FrameScrubberAxis.h"
#include "ui/shell/View.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class EmulatorView;
class TextureManager;

class DebuggerFrameScrubberView : public View {
public:
    static constexpr const char* kName = "Frame Scrubber";
    static constexpr const char* kIdentity = "Frame Scrubber##debugger";
    static constexpr uint32_t kNone = ~uint32_t(0);
    enum class BandMode : int { Flat = 0, Flame = 1 };
    enum class Unit : int { Percent = 0, Microseconds = 1, Cycles = 2, Lines = 3 };

    // The frame history as the owner reads it once a frame.
    struct Transport {
        bool recording = false;        // armed: the user asked for frames to be recorded
        bool active = false;           // frames are being kept (armed, the machine runs, a debugger window is open)
        uint64_t first = 0, last = 0;  // recorded frames (both 0: none)
        uint64_t position = 0;         // the frame shown
        bool playing = false;
        int direction = 0;  // 0 forward, 1 reverse, 2 back and forth
        double speed = 1.0;
        uint64_t loopStart = 0, loopEnd = 0;  // both 0: no loop
        std::string stopReason;               // why playback last stopped, else empty
    };

    // textures: for the seek bar's frame thumbnails (null: none shown).
    DebuggerFrameScrubberView(EmulatorView* emulatorView, const core::FrameActivity* activity,
                              TextureManager* textures = nullptr);
    // Where the axis unit, the heat measure and the instruction-number switch are kept between runs
    // (any may be null).
    void BindSettings(int* unit, int* heatMode, bool* showInstrNumbers = nullptr);
    void DrawContents() override;

    // What the pinned blit's address links do (null: the addresses are plain text). Set by the owner.
    const AddressActionContext* addressContext = nullptr;
    // Who wants the core's bus-slot record; "Bus Slots" claims it for the scrubber (null: the
    // switch sets the core's recording alone). Set by the owner once.
    core::DmaDebugUsers* dmaUsers = nullptr;
    // Written by the owner each frame.
    bool turboActive = false;
    const std::vector<core::CallFrame>* flameFrames = nullptr;  // traced calls, any order
    Transport transport;
    // Set by the owner once.
    std::function<void(uint32_t lref)> onScrub;
    std::function<void(uint64_t frame)> onSeekFrame;
    std::function<void(int direction)> onStep;
    std::function<void(bool play)> onPlay;
    std::function<void(bool on)> onSetRecording;
    std::function<void(uint64_t first, uint64_t last)> onSetFrameLoop;  // (0, 0): no loop
    // The A and B marks as they stand (0 for one not set), once a frame: they bound playback.
    std::function<void(uint64_t a, uint64_t b)> onSetPlayMarks;
    std::function<void()> onClearTimeline;
    std::function<void(int direction)> onSetDirection;
    std::function<void(double speed)> onSetSpeed;
    std::function<void(int line)> onBreakAtScanline;
    // A Copper tick was clicked (its L-Ref); the playhead has moved there.
    std::function<void(uint32_t lref)> onCopperClick;
    // A blit was pinned (its start L-Ref) or unpinned (kNone).
    std::function<void(uint32_t lref)> onPinBlit;
    // The pinned blit's minterm is to be explained.
    std::function<void(uint16_t bltcon0, uint16_t bltcon1)> onOpenMinterm;
    // The traced instruction under the mouse changed (its start L-Ref; kNone when none is).
    std::function<void(uint32_t lref)> onCpuSlotHover;
    // The blit under the mouse changed (its start L-Ref; kNone when none is).
    std::function<void(uint32_t lref)> onActiveBlit;
    // The thumbnail of the recorded frame nearest to one (RGB pixels); shown over the seek bar.
    FramePreview::Fetch onFrameThumbnail;
    // The instruction at a PC as text (empty: unknown).
    std::function<std::string(uint32_t pc)> disassemble;
    // The source "file:line" of a PC from the program's debug information (empty: unknown).
    std::function<std::string(uint32_t pc)> sourceLineAt;

    // The playhead's L-Ref.
    uint32_t Playhead() const { return static_cast<uint32_t>(m_playhead); }
    // Moves the playhead (never past a break's stop inside the frame) and brings it into view when the
    // zoomed view does not show it.
    void SetPlayhead(uint32_t lref);
    // Follows the debugger's shared beam position: the playhead goes to every position another window
    // chooses, the blit and Copper instruction highlighted elsewhere are marked, and a break's stop
    // inside the frame shows the rest of it as not run. The service outlives the window's use of it.
    void FollowBeamPositions(core::BeamPositionService& beam);
    // Where the machine stopped inside the frame (inside false: the frame ran whole).
    void SetStop(bool inside, uint32_t lref);
    // Once a frame after the windows were drawn: when this one was not (closed or collapsed), the
    // instruction and the blit it reported under the mouse are reported gone.
    void FollowDrawnState();
    // The bitplanes the display fetches, which a pinned or hovered blit's destination is marked against (green:
    // in a displayed plane, amber: in a same-shaped buffer near one, grey: elsewhere). Once a frame.
    void SetDestinationLayout(const core::BitplaneLayout& layout) { m_destLayout = layout; }
    // Pins a blit's detail by its start L-Ref; kNone unpins. Moves neither playhead nor view.
    void PinBlit(uint32_t id) { m_pinnedBlit = id; }
    uint32_t PinnedBlit() const { return m_pinnedBlit; }
    // The start L-Ref of the blit under the mouse, whose detail the tooltip shows; kNone for none.
    uint32_t HoveredBlit() const { return m_lastActiveBlit; }
    FrameScrubberAxis& Axis() { return m_axis; }
    BandMode Bands() const { return m_bandMode; }
    // The heat row's measure (0 CPU density .. 9 sprite DMA) and its value on a line; 0 past the
    // per-line tables.
    void SetHeatMode(int mode) { m_heatMode = mode; }
    uint32_t HeatLineValue(int mode, int line) const;
    void SetBands(BandMode mode) { m_bandMode = mode; }
    // The whole frame's timeline alone (no toolbar, no transport) at the current cursor, its heat,
    // bus slot and idle rows rowHeight high, taking size: for a picture of the frame rather than a
    // window to work in.
    void DrawWholeFrame(ImVec2 size, float rowHeight);
    // The colour a blit's bar is drawn in (packed as ImGui packs colours): line blits have their own,
    // the others are told apart by who started them.
    static uint32_t BlitBarColour(bool line, bool byCopper);

    // What the latest frame drew, a line each: "record 0|1 x y", "recordstate off|armed|recording",
    // "transport FIRST LAST POSITION", "stopreason x y TEXT", "marka x y", "markb x y",
    // "loopbutton 0|1 x y TOOLTIP", "loopmarks A B LOOPING", "stepback x y", "play x y", "stepforward x y",
    // "direction D x y", "speed LABEL x y", "seekbar left y width", "markhandle A|B x y",
    // "preview FRAME SHOWN WxH", "idleshare PERCENT|--", "instrnumbers 0|1 x y", "canvas x y w h",
    // "playhead LREF x", "trace 0|1 x y", "dma 0|1 x y", "instrlabel INDEX LREF x" for each "#N" drawn,
    // "blit INDEX ID x y", "copper INDEX LREF x y",
    // "coppertip INDEX FIRST SECOND 0|1 DESCRIPTION" for the tick under the mouse,
    // "cputip INDEX PC EXPECTED CCK DELTA CULPRIT TEXT" for the instruction under it,
    // "idletip START END 0|1" for the idle span under it (1: cut at the frame's edge),
    // "playing 0|1", "tooltip TEXT" for a transport control's tooltip shown (its lines joined by blanks),
    // "bandtip DEPTH NAME LREF PC SOURCE DETAIL HIDDEN" for the function band under the mouse (at
    // LREF; PC: the traced instruction's there), "bandmode MODE x y" and, open, "bandmodeitem MODE x y", "wholeframe x y",
    // "pinclose x y" and "pinsize w h" for the pinned blit's window, "blittip INDEX WIDTH" for the
    // detail of the blit under the mouse,
    // "band DEPTH NAME START END X0 X1 Y", "idle START END", "pinned ID x y", "blitdetail WHAT TEXT",
    // "blitlink CHANNEL ADDRESS x y" and "blitstrip 0|1|2" for the pinned blit's detail,
    // "totals BLITS COPPER IDLE INSTRUCTIONS", "highlightblit ID x", "highlightcopper LREF x",
    // "stop LREF x" and "partial LINE LREF" for a break's stop inside the frame, "beam LINE CLOCK" as
    // the paused core reports it; for the program's checks.
    std::string Describe() const { return m_described; }

private:
    struct Rows {
        float x = 0, y = 0, width = 0;
        float heat = 0, dma = 0, idle = 0, bands = 0, lanes = 44.0f;
        float HeatTop() const { return y; }
        float DmaTop() const { return y + heat; }
        float IdleTop() const { return DmaTop() + dma; }
        float BandsTop() const { return IdleTop() + idle; }
        float LanesTop() const { return BandsTop() + bands; }
        float Height() const { return heat + dma + idle + bands + lanes; }
    };

    void DrawToolbar();
    // The transport line: record button, stop glyph, frame shown, loop marks and playback buttons,
    // and the seek bar over the recorded frames (marks dragged on it, a seek sent on release).
    void DrawTransport();
    void DrawRecordButton();
    void DrawFrameLoopControls(uint64_t first);
    void DrawSeekBar(uint64_t first, uint64_t shown, bool hasRange);
    // A seek dragged on the bar goes to the frame history once the button is up.
    void FlushPendingSeek();
    void DrawTimeline();
    void DrawHeatRow(const Rows& rows);
    void DrawDmaRow(const Rows& rows);
    void DrawIdleRow(const Rows& rows);
    // "#N" over each traced instruction's slots wide enough for it (N its place in the trace).
    void DrawInstructionNumbers(const Rows& rows);
    void DrawBands(const Rows& rows);
    void DrawLanes(const Rows& rows);
    void DrawAxis(const Rows& rows);
    void HandleInput(const Rows& rows);
    void DrawHoverTooltip(const Rows& rows);
    // The strip down the left edge of the window being drawn that says where a blit's destination
    // lies (1 a displayed plane, 2 a buffer shaped like one, 0 elsewhere); answers which.
    int DrawDestinationStrip(const core::BlitRecord& blit) const;
    void DrawPinnedBlit();
    // The traced instruction of span `index`: its textbook cycles against those it took, and the bus
    // slots of its window by channel, naming the likely thief of a stall.
    void DrawCpuSlotTooltip(size_t index);
    // A blit's detail: when and by whom it started, the captured destination's picture, its size,
    // control flags, channels, masks, minterm terms and named operation. pinned: in its own window.
    void DrawBlitDetailContents(const core::BlitRecord& blit, int index, bool pinned);
    int BandRows() const;
    // The function band levels: rows shown, levels in all, outer levels the rows leave out.
    struct BandLevels {
        int rows = 0, total = 0, hidden = 0;
    };
    BandLevels ShownBandLevels() const;
    // The band drawn under the mouse, -1 for none (the last drawn wins).
    int BandAt(const Rows& rows, float mx, float my) const;
    // The hovered band: its function, the source line of the instruction under the mouse (lref), its
    // depth, span and the outer levels left out.
    void DrawBandTooltip(size_t index, uint32_t lref);
    const std::vector<core::CallFrame>& ShownBands() const;
    // The blit bar and Copper tick under the mouse, -1 for none.
    int BlitAt(const Rows& rows, float mx, float my) const;
    int CopperAt(const Rows& rows, float mx, float my) const;
    std::string AxisLabel(float lref) const;
    // The last L-Ref the playhead may stand on.
    float PlayheadLimit() const;
    void DrawStop(const Rows& rows);
    void DrawHighlights(const Rows& rows);
    void EmitCpuSlotHover(uint32_t lref);
    void EmitActiveBlit(uint32_t lref);

    EmulatorView* m_emulatorView;
    const core::FrameActivity* m_activity;
    FrameScrubberAxis m_axis;
    float m_playhead = 0.0f;
    uint32_t m_lastScrub = kNone;
    bool m_playheadDrag = false;
    bool m_panning = false;
    float m_panLastX = 0.0f;
    uint32_t m_pinnedBlit = kNone;
    uint32_t m_highlightedBlit = kNone;    // a blit (start L-Ref) highlighted in another window
    uint32_t m_highlightedCopper = kNone;  // a Copper instruction (L-Ref) highlighted elsewhere
    bool m_stoppedInside = false;
    uint32_t m_stopLRef = 0;
    uint32_t m_lastCpuHover = kNone;
    bool m_drawn = false;  // drawn since the last FollowDrawnState
    uint32_t m_lastActiveBlit = kNone;
    core::BitplaneLayout m_destLayout;
    int m_pinnedPlaceFrames = 0;  // frames the pinned detail is still placed at the anchor
    ImVec2 m_pinnedAnchor{0.0f, 0.0f};
    BandMode m_bandMode = BandMode::Flat;
    int m_heatMode = 0;
    float m_rowHeight = 12.0f;  // the heat, bus slot and idle rows
    bool m_wholeFrame = false;  // drawing the strip alone, without the lines under it
    Unit m_unit = Unit::Lines;
    bool m_showBands = true;
    bool m_showInstrNumbers = true;
    int m_popupLine = 0;
    FrameLoopMarks m_marks;
    uint64_t m_currentFrame = 0;  // the frame shown, or the one a pending seek goes to
    bool m_seekPending = false;
    enum class SeekDrag : int { None, Seek, MarkA, MarkB };
    SeekDrag m_seekDrag = SeekDrag::None;
    FramePreview m_preview;
    BlitDestPreview m_blitPreview;
    int* m_unitSetting = nullptr;
    int* m_heatSetting = nullptr;
    bool* m_instrNumbersSetting = nullptr;
    // The custom register descriptions a copper tick's instruction is decoded through, read once.
    core::RegisterDescriptionDocument m_copperRegisters{core::ChipsetRegisterDescriptions::kCustomRegistersPath};
    std::string m_described;
};

}  // namespace vsl::ui
