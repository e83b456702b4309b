/*
 * Draws one emulated frame as a horizontal strip of heat, bus slot, idle, function, blit and
 * Copper rows, with a transport line above that steps, loops and seeks through recorded frames.
 * Positions are beam positions in colour clocks, 228 to a raster line, which m_axis maps to screen
 * x and back, so it is placed before input or drawing uses it. DrawContents runs the parts in
 * order; the timeline takes input first, then paints the rows, then shows the tooltip. User
 * actions leave through the on... callbacks, while positions and highlights from other windows
 * come in through the beam position service. What is drawn is also noted in m_described as
 * tab-separated lines.
 */
#include "ui/debugger/DebuggerFrameScrubberView.h"

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "core/debug/CpuSpanReport.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/BlitDetail.h"
#include "ui/debugger/CopperTickTooltip.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/RootWindow.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

namespace vsl::ui {

namespace {

using core::FrameActivity;

constexpr const char* kScrubberGlyph = "\xef\x80\x88";  // U+F008 film
constexpr const char* kRecordGlyph = "\xef\x86\x92";    // U+F192 circle-dot
constexpr const char* kLoopGlyph = "\xef\x8d\xa3";      // U+F363 repeat
constexpr const char* kForwardGlyph = "\xef\x81\x8e";   // U+F04E forward
constexpr const char* kReverseGlyph = "\xef\x81\x8a";   // U+F04A backward
constexpr const char* kPingPongGlyph = "\xef\x8d\xa2";  // U+F362 right-left
// The row height outside DrawWholeFrame, which swaps in its caller's height for one call and then
// puts this one back.
constexpr float kRowHeight = 12.0f;
constexpr float kBandHeight = 11.0f;
// Caps the flame rows and sizes the per-row array in DrawBands, so a row index there has to stay
// below it. BandRows enforces that by returning at most this number.
constexpr int kMaxBandRows = 10;
constexpr float kBlitTooltipWidth = 825.0f;
// How far from a Copper tick the mouse may be and still hit it. CopperAt compares with less-than,
// so a tick exactly 4 pixels away is a miss.
constexpr float kCopperHitPixels = 4.0f;
// The lane area under the rows: blit bars on top, the Copper's ticks below, then the axis line.
constexpr float kBlitTop = 2.0f, kBlitBottom = 18.0f, kCopperTop = 22.0f, kCopperBottom = 38.0f;
constexpr double kClocksPerMicrosecond = 3.546895;

// Two notations are mixed in these colours. IM_COL32 takes red, green, blue, alpha in that order,
// while the plain hex values are already packed with alpha in the top byte and red in the lowest:
// kStopLine 0xEB5050FF is red 0xFF, green and blue 0x50, alpha 0xEB.
constexpr ImU32 kBackground = IM_COL32(24, 26, 30, 255);
constexpr ImU32 kRowLine = IM_COL32(60, 64, 72, 255);
constexpr ImU32 kIdleColour = IM_COL32(70, 170, 90, 220);
constexpr ImU32 kBlitCpu = IM_COL32(80, 150, 240, 230);
constexpr ImU32 kBlitCopper = IM_COL32(230, 140, 60, 230);
constexpr ImU32 kBlitLine = IM_COL32(190, 110, 235, 230);
constexpr ImU32 kBlitPinned = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kCopperTick = IM_COL32(230, 210, 80, 255);
constexpr ImU32 kPlayhead = IM_COL32(255, 70, 70, 255);
constexpr ImU32 kAxisText = IM_COL32(170, 175, 185, 255);
constexpr ImU32 kUnresolved = IM_COL32(0x5F, 0x5F, 0x5F, 0xFF);
// The part of a frame a break stopped inside that has not run: shade, hatch, its word; the stop's line.
constexpr ImU32 kVoidShade = 0x96000000, kVoidHatch = 0x3C787878, kVoidText = 0xC87878C8, kStopLine = 0xEB5050FF;
// A blit and a Copper instruction highlighted in another window.
constexpr ImU32 kBlitHighlighted = IM_COL32(255, 220, 80, 255);
constexpr ImU32 kCopperSelectedLine = 0xE6FFFFFF, kCopperSelectedMark = 0xE650DCFF;
const ImVec4 kPartialText(1.0f, 0.45f, 0.45f, 1.0f);

// The bus slot kinds 1-9: refresh, CPU, Copper, audio, blitter, bitplane, sprite, disk, conflict
// (packed as ImGui takes them: alpha, blue, green, red).
constexpr ImU32 kSlotColours[FrameActivity::kSlotKinds] = {0xFF282828, 0xFF505050, 0xFFDC8C50, 0xFF0080FF, 0xFF3CC8DC,
                                                           0xFF3232C8, 0xFF50C850, 0xFFC8C850, 0xFFC850A0, 0xFF646464};
// Indexed by slot kind like kSlotColours, so the two tables keep the same order. Kind 0 is a free
// slot: the bus row paints nothing for it and the tooltip's list starts at kind 1.
constexpr const char* kSlotNames[FrameActivity::kSlotKinds] = {"free",    "refresh",  "CPU",    "Copper", "audio",
                                                               "blitter", "bitplane", "sprite", "disk",   "conflict"};

// The heat row's measures: their short label and its colour, the tooltip's unit, and the colour at
// intensity v (0-1): red, green and blue each a + b x v, and alpha; or a slot kind's colour x v.
struct HeatMeasure {
    // A slotKind of 0 means the colour comes from the a + b x v pairs. Any other value makes
    // HeatColour ignore those pairs, which is why the last four rows of the table leave them at
    // zero.
    const char* label;
    ImU32 labelColour;
    const char* unit;
    float r0, r1, g0, g1, b0, b1;
    int alpha;
    int slotKind;
};
// The row order is shared with kHeatNames and with the cases of HeatLineValue: the combo's index
// picks from all three. A new measure has to be added at the same place in each, and the clamps to
// 0-9 raised with it. In each row a + b stays within 255, so a colour channel does not wrap at
// full intensity.
constexpr HeatMeasure kHeatMeasures[] = {
    {"CPU", 0xB4FFB464, "instructions", 0, 100, 0, 200, 80, 175, 0xC8, 0},
    {"STALL", 0xC85A96FF, "stall CPU cyc", 70, 185, 0, 110, 0, 20, 0xD2, 0},
    {"CYC", 0xC8E682D2, "CPU cyc", 0, 220, 0, 40, 0, 200, 0xCD, 0},
    {"BRANCH", 0xC8C8DC5A, "taken branches", 0, 40, 0, 200, 0, 180, 0xCD, 0},
    {"DMA", 0xC8DCDCDC, "DMA slots", 0, 230, 0, 230, 0, 235, 0xCD, 0},
    {"FREE", 0xC86EDC6E, "free slots", 0, 40, 60, 180, 0, 40, 0xCD, 0},
    {"BPL", 0xFF50C850, "bitplane slots", 0, 0, 0, 0, 0, 0, 0xD2, 6},
    {"COP", 0xFF0080FF, "copper slots", 0, 0, 0, 0, 0, 0, 0xD2, 3},
    {"BLT", 0xFF3232C8, "blitter slots", 0, 0, 0, 0, 0, 0, 0xD2, 5},
    {"SPR", 0xFFC8C850, "sprite slots", 0, 0, 0, 0, 0, 0, 0xD2, 7},
};
// ImGui reads this as one run of zero-terminated names that ends at an empty one. The last name's
// own \0 and the terminator the compiler adds to the literal together form that end, so the
// trailing \0 has to stay.
constexpr const char kHeatNames[] = "CPU density\0Bus stalls\0Cycles / line\0Branch churn\0DMA pressure\0"
                                    "CPU headroom\0Bitplane DMA\0Copper DMA\0Blitter DMA\0Sprite DMA\0";

ImU32 HeatColour(const HeatMeasure& m, float v)
{
    // The sum is truncated to an int and then masked to a byte, so a value above 255 would wrap to
    // a dark colour rather than saturate.
    const auto part = [v](float a, float b) { return static_cast<unsigned>(static_cast<int>(a + b * v)) & 0xFFu; };
    if (m.slotKind != 0) {
        // The packed colour is taken apart from the lowest byte up: red, green, blue. For the
        // bitplane kind, 0xFF50C850, that is 80, 200 and 80, so half intensity gives 40, 100 and
        // 40. The measure's own alpha replaces the colour's.
        const ImU32 c = kSlotColours[m.slotKind];
        return IM_COL32(part(0, float(c & 0xFF)), part(0, float((c >> 8) & 0xFF)), part(0, float((c >> 16) & 0xFF)),
                        m.alpha);
    }
    return IM_COL32(part(m.r0, m.r1), part(m.g0, m.g1), part(m.b0, m.b1), m.alpha);
}

// A function's band colour from its name, the same every frame.
ImU32 NameColour(const std::string& name)
{
    // Code with no known name gets one neutral grey, so it does not look like a function of its
    // own.
    if (name.empty()) return kUnresolved;
    // FNV-1a over the bytes of the name. It depends on nothing but the name, so a function keeps
    // its colour between frames and runs. Two names may still share a colour, as just the low 16
    // bits reach the hue.
    uint32_t hash = 0x811C9DC5u;
    for (unsigned char c : name) hash = (hash ^ c) * 0x01000193u;
    float r = 0, g = 0, b = 0;
    // The hue varies while saturation and brightness are fixed, which keeps each band light enough
    // for the near-black text DrawBands puts on it.
    ImGui::ColorConvertHSVtoRGB(static_cast<float>(hash & 0xFFFF) / 65535.0f, 0.55f, 0.85f, r, g, b);
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1.0f));
}

}  // namespace

// The pointers are kept, not owned, so what they point to has to outlive the view. The emulator
// view may be null, which leaves the machine switches out of the toolbar. The activity has to be
// set for DrawContents, which reads it without a test; DrawWholeFrame accepts null and leaves the
// space blank.
DebuggerFrameScrubberView::DebuggerFrameScrubberView(EmulatorView* emulatorView, const core::FrameActivity* activity,
                                                     TextureManager* textures)
    : View({kName, kIdentity, std::string(kScrubberGlyph) + " Frame Scrubber", "", kScrubberGlyph, ImVec2(980, 300)}),
      m_emulatorView(emulatorView), m_activity(activity), m_preview(textures), m_blitPreview(textures)
{}

// Keeps the pointers so that DrawToolbar can write the user's later choices straight into the
// settings; they have to stay valid as long as the view draws. Any of them may be null, and that
// choice then lives in the view alone.
void DebuggerFrameScrubberView::BindSettings(int* unit, int* heatMode, bool* showInstrNumbers)
{
    m_unitSetting = unit;
    m_heatSetting = heatMode;
    m_instrNumbersSetting = showInstrNumbers;
    if (showInstrNumbers != nullptr) m_showInstrNumbers = *showInstrNumbers;
    // A stored number may lie outside the list, so it is brought into range before it becomes an
    // enum or a table index: a heat mode of 12 becomes 9. The setting itself keeps its value until
    // the user picks another entry.
    if (unit != nullptr) m_unit = static_cast<Unit>(std::clamp(*unit, 0, 3));
    if (heatMode != nullptr) m_heatMode = std::clamp(*heatMode, 0, 9);
}

// Moves the playhead without calling onScrub, so a position received from another window is not
// sent back as a new scrub. A caller that wants the move reported has to call onScrub itself, as
// the pinned blit's button does.
void DebuggerFrameScrubberView::SetPlayhead(uint32_t lref)
{
    m_playhead = std::min(static_cast<float>(lref), PlayheadLimit());
    // Remembering the position as already reported means that a drag starting on this same clock
    // stays quiet until the playhead reaches another one.
    m_lastScrub = Playhead();
    m_axis.Follow(m_playhead);
}

// The part of a frame after a stop has not run, so the playhead may not enter it. A stop at
// position 5000 limits the playhead to 5000; without a stop the limit is the frame's end.
float DebuggerFrameScrubberView::PlayheadLimit() const
{
    return m_stoppedInside ? std::min(static_cast<float>(m_stopLRef), FrameScrubberAxis::kFrameLRefs)
                           : FrameScrubberAxis::kFrameLRefs;
}

void DebuggerFrameScrubberView::SetStop(bool inside, uint32_t lref)
{
    // Both stop fields are set before PlayheadLimit reads them. The playhead is pulled back when
    // it lies behind the new stop, but clearing a stop does not move it forward again.
    m_stoppedInside = inside;
    m_stopLRef = inside ? lref : 0;
    m_playhead = std::min(m_playhead, PlayheadLimit());
}

// The callback captures this view, so it must not be called once the view is gone. Nothing here
// sends a change back to the service.
void DebuggerFrameScrubberView::FollowBeamPositions(core::BeamPositionService& beam)
{
    using Beam = core::BeamPositionService;
    beam.Subscribe([this](Beam::Change change, const Beam::State& state, Beam::Source from) {
        switch (change) {
        case Beam::Change::Position:
            // A move that began in this window has already set m_playhead. Taking it again would
            // put the playhead on a whole clock and make the axis follow it in the middle of a
            // drag.
            if (from != Beam::Source::Scrubber) SetPlayhead(state.position);
            break;
        case Beam::Change::HighlightedBlit:
            // The blit under this window's own mouse is shown by its tooltip already.
            m_highlightedBlit = from == Beam::Source::Scrubber ? kNone : state.highlightedBlit;
            break;
        case Beam::Change::HighlightedCopper: m_highlightedCopper = state.highlightedCopper; break;
        case Beam::Change::Stop: SetStop(state.stoppedInside, state.stopLRef); break;
        case Beam::Change::HoveredInstruction: break;
        }
    });
}

void DebuggerFrameScrubberView::FollowDrawnState()
{
    // Closed, collapsed or showing only the turbo notice: nothing is under the mouse any more.
    if (!std::exchange(m_drawn, false) || turboActive) {
        EmitCpuSlotHover(kNone);
        EmitActiveBlit(kNone);
    }
}

// Called on each drawn frame with what is under the mouse, but passes on just the changes. The new
// value is stored before the callback runs, so a callback that leads back here with the same value
// ends at the test above.
void DebuggerFrameScrubberView::EmitCpuSlotHover(uint32_t lref)
{
    if (lref == m_lastCpuHover) return;
    m_lastCpuHover = lref;
    if (onCpuSlotHover) onCpuSlotHover(lref);
}

// Reports the start position of the blit bar under the mouse, not its id, with the same filter for
// repeated values as the Copper-free rows have in EmitCpuSlotHover.
void DebuggerFrameScrubberView::EmitActiveBlit(uint32_t lref)
{
    if (lref == m_lastActiveBlit) return;
    m_lastActiveBlit = lref;
    if (onActiveBlit) onActiveBlit(lref);
}

// Depth counts from 0, so a deepest call at depth 3 needs four rows. With a deepest depth of 13
// there are 14 levels, cut to the 10 rows that fit; DrawBands then shows the inner ones. Bands
// switched off, or a mode with no data, give 0 and the row takes no height.
int DebuggerFrameScrubberView::BandRows() const
{
    if (!m_showBands) return 0;
    if (m_bandMode == BandMode::Flat) return m_activity->FlatBands().empty() ? 0 : 1;
    if (flameFrames == nullptr || flameFrames->empty()) return 0;
    uint32_t deepest = 0;
    for (const core::CallFrame& frame : *flameFrames) deepest = std::max(deepest, frame.depth);
    return std::min(static_cast<int>(deepest) + 1, kMaxBandRows);
}

const std::vector<core::CallFrame>& DebuggerFrameScrubberView::ShownBands() const
{
    // A static empty list lets the function return a reference even when no flame frames are set.
    // The returned reference lasts as long as the list behind it, so it is fetched anew wherever
    // it is needed and not stored.
    static const std::vector<core::CallFrame> none;
    if (m_bandMode == BandMode::Flame) return flameFrames != nullptr ? *flameFrames : none;
    return m_activity->FlatBands();
}

void DebuggerFrameScrubberView::DrawContents()
{
    // Set before the turbo test, because FollowDrawnState checks turboActive on its own and needs
    // this flag just to tell an open window from a closed one.
    m_drawn = true;
    // The description is rebuilt from nothing on each draw. Clearing it before the early return
    // keeps records of an older picture from outliving it.
    m_described.clear();
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    // Runs before the transport is drawn, so a seek whose mouse button came up since the last
    // frame is handed on even if the seek bar is not drawn this time. DrawTransport may then take
    // the transport's own position again.
    FlushPendingSeek();
    m_blitPreview.BeginFrame();
    DrawTransport();
    ImGui::Separator();
    DrawToolbar();
    DrawTimeline();
    // Comes last because a pinned blit is a window of its own, drawn from here. It therefore shows
    // just while this window draws its contents, and not in turbo mode or from DrawWholeFrame.
    DrawPinnedBlit();
}

void DebuggerFrameScrubberView::DrawToolbar()
{
    if (m_emulatorView != nullptr && m_emulatorView->IsRunning()) {
        AmigaEmulator& emulator = m_emulatorView->GetEmulator();
        m_described += m_emulatorView->IsPaused() ? "machine\tpaused\n" : "machine\trunning\n";
        // Where the core says its beam stands, for the checks of a stop inside the frame.
        int beamLine = 0, beamClock = 0;
        if (m_emulatorView->IsPaused() && emulator.GetBeamPosition(beamLine, beamClock))
            m_described += fmt::format("beam\t{}\t{}\n", beamLine, beamClock);
        bool trace = emulator.IsCpuTraceEnabled();
        // ImGui changes the local copy and the core is told on a click alone, so a trace switched
        // on elsewhere shows up here by itself on the next frame.
        if (ImGui::Checkbox("CPU Trace", &trace)) emulator.SetCpuTraceEnabled(trace);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Record every 68000 instruction of each frame: the heat row, the function bands and\n"
                              "the playhead's instruction come from it");
        auto box = ItemCentre();
        m_described += fmt::format("trace\t{}\t{}\t{}\n", trace ? 1 : 0, box[0], box[1]);
        ImGui::SameLine();
        // On while the core records, unless only other windows want the record.
        bool dma = emulator.GetDebugDma() != 0 &&
                   (dmaUsers == nullptr || dmaUsers->Holds(core::DmaDebugUsers::kScrubber) || dmaUsers->Count() == 0);
        if (ImGui::Checkbox("Bus Slots", &dma)) {
            // Without the shared list of users the switch goes straight to the core. With it, this
            // window registers its own wish, so that unticking the box here does not end a
            // recording another window still wants.
            if (dmaUsers == nullptr) {
                emulator.SetDebugDma(dma ? 1 : 0);
            } else {
                dmaUsers->Want(emulator, core::DmaDebugUsers::kScrubber, dma);
                // A recording switched on elsewhere (a tool, the console) with no window claiming it.
                if (!dma && dmaUsers->Count() == 0 && emulator.GetDebugDma() != 0) emulator.SetDebugDma(0);
            }
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Record which channel used each bus slot of the frame");
        box = ItemCentre();
        m_described += fmt::format("dma\t{}\t{}\t{}\n", dma ? 1 : 0, box[0], box[1]);
        ImGui::SameLine();
    }
    ImGui::SetNextItemWidth(130.0f);
    // ImGui has already written m_heatMode when Combo returns true; the bound setting is just the
    // copy that is to be kept.
    if (ImGui::Combo("##heatmap", &m_heatMode, kHeatNames) && m_heatSetting != nullptr) *m_heatSetting = m_heatMode;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("What the heat row shows of each line");
    ImGui::SameLine();
    // Either kind of band enables the box, whichever mode is chosen at the moment. Switching
    // between Flat and Flame therefore does not grey it while the other list has data.
    ImGui::BeginDisabled(m_activity->FlatBands().empty() && (flameFrames == nullptr || flameFrames->empty()));
    ImGui::Checkbox("Fn bands", &m_showBands);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // The traced instructions' numbers over their bus slots, where a span is wide enough to hold one.
    ImGui::BeginDisabled(!(m_activity->HasTrace() && m_activity->HasDma()));
    if (ImGui::Checkbox("Show instruction #", &m_showInstrNumbers) && m_instrNumbersSetting != nullptr) {
        *m_instrNumbersSetting = m_showInstrNumbers;
    }
    {
        const auto box = ItemCentre();
        m_described += fmt::format("instrnumbers\t{}\t{}\t{}\n", m_showInstrNumbers ? 1 : 0, box[0], box[1]);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80.0f);
    {
        const char* names[] = {"Flat", "Flame"};
        // The enum value is used directly as an index into the two names, so Flat has to be 0 and
        // Flame 1. The clamp keeps any other value from reading past the array.
        const int shown = std::clamp(static_cast<int>(m_bandMode), 0, 1);
        // The combo's centre has to be noted before its entries are drawn, since ItemCentre speaks
        // of the last item submitted. EndCombo belongs inside the open branch: ImGui wants it just
        // when BeginCombo returned true.
        const bool open = ImGui::BeginCombo("##bandmode", names[shown]);
        const auto box = ItemCentre();
        m_described += fmt::format("bandmode\t{}\t{}\t{}\n", names[shown], box[0], box[1]);
        if (open) {
            for (int mode = 0; mode < 2; ++mode) {
                if (ImGui::Selectable(names[mode], mode == shown)) m_bandMode = static_cast<BandMode>(mode);
                const auto item = ItemCentre();
                m_described += fmt::format("bandmodeitem\t{}\t{}\t{}\n", names[mode], item[0], item[1]);
            }
            ImGui::EndCombo();
        }
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f);
    int unit = static_cast<int>(m_unit);
    // The order of the entries is the order of Unit's values, because the chosen index is cast
    // straight to the enum. AxisLabel then writes the axis in that unit.
    if (ImGui::Combo("##unit", &unit, "% of frame\0\xc2\xb5s\0Cycles\0Rasterlines\0")) {
        m_unit = static_cast<Unit>(unit);
        if (m_unitSetting != nullptr) *m_unitSetting = unit;
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Whole frame")) m_axis.Reset();
    {
        const auto box = ItemCentre();
        m_described += fmt::format("wholeframe\t{}\t{}\n", box[0], box[1]);
    }
    // The share of the frame the program marked idle.
    ImGui::SameLine();
    const bool seen = m_activity->IdleMarkersSeen();
    // Marked idle clocks as a share of the whole frame, also when the frame stopped early. Marked
    // regions that fill half the frame's clocks read as 50.0%. The fixed number width keeps the
    // text from shifting as the value changes.
    const double idle = 100.0 * static_cast<double>(m_activity->GetTotals().idleClocks) /
                        static_cast<double>(FrameActivity::kFrameLRefs);
    if (seen)
        ImGui::TextColored(ImVec4(0.55f, 0.85f, 0.55f, 1.0f), "Idle: %5.1f%%", idle);
    else
        ImGui::TextDisabled("Idle:    --");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Total Orlimar idle time this frame (debug_start_idle/stop_idle)%s",
                          seen ? "" : "\nNo idle markers seen yet.");
    m_described += seen ? fmt::format("idleshare\t{:5.1f}\n", idle) : std::string("idleshare\t--\n");
}

// Ends a seek drag once the left button is up and asks for the chosen frame. While the button is
// held it does nothing, so a drag asks for one frame at its end and not for each one it passes.
// The flags are cleared before the callback, so the request goes out once even if the callback
// leads back here.
void DebuggerFrameScrubberView::FlushPendingSeek()
{
    if (!m_seekPending || ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
    m_seekPending = false;
    m_seekDrag = SeekDrag::None;
    if (onSeekFrame) onSeekFrame(m_currentFrame);
}

void DebuggerFrameScrubberView::DrawRecordButton()
{
    const Transport& t = transport;
    // Counts the colours pushed, and the same count is popped below. The click can run a callback
    // that changes the transport between the two, so testing recording a second time might leave
    // ImGui's colour stack uneven.
    int colours = 0;
    if (t.recording) {
        ImGui::PushStyleColor(ImGuiCol_Button, t.active ? 0xFF2D2DAAu : 0xFF373769u);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0xFF4141CDu);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, 0xFF5050E6u);
        colours = 3;
    }
    // A disabled button does not report clicks, so this also keeps an empty callback from being
    // called. The tooltip asks for AllowWhenDisabled and so still appears.
    ImGui::BeginDisabled(!onSetRecording);
    const std::string label = std::string(kRecordGlyph).append("##FrameRecord");
    if (ImGui::Button(label.c_str(), ImVec2(1.1f * ImGui::GetFrameHeight(), 0.0f))) onSetRecording(!t.recording);
    ImGui::EndDisabled();
    ImGui::PopStyleColor(colours);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        if (t.recording && t.active)
            ImGui::SetTooltip("Recording - click to stop\nStopping throws the recorded frames away.");
        else if (t.recording)
            ImGui::SetTooltip("Armed - recording starts once the emulator is running\nClick to switch it off");
        else
            ImGui::SetTooltip("Record frames\nKeeps a save state per frame so you can step back, replay and loop.\n"
                              "Off until you ask for it - it costs memory and time every frame.");
    }
    const auto box = ItemCentre();
    m_described += fmt::format("record\t{}\t{}\t{}\n", t.recording ? 1 : 0, box[0], box[1]);
    m_described += fmt::format("recordstate\t{}\n", t.recording && t.active ? "recording"
                                                    : t.recording           ? "armed"
                                                                            : "off");
}

// Draws the transport line from the state the owner keeps in transport. Frame number 0 stands for
// no frame in the range, the loop and the marks, which is why the tests below compare with 0.
void DebuggerFrameScrubberView::DrawTransport()
{
    const Transport& t = transport;
    // A loop is taken to be running as soon as either of its ends is set. Its owner ends it by
    // setting both to 0, which is what the calls to onSetFrameLoop(0, 0) ask for.
    const bool looping = t.loopStart != 0 || t.loopEnd != 0;
    // A running loop's range is the marks', unless the user is moving one of them.
    if (looping && m_seekDrag != SeekDrag::MarkA && m_seekDrag != SeekDrag::MarkB) m_marks.Take(t.loopStart, t.loopEnd);
    // While the user drags the bar, m_currentFrame holds the frame under the mouse. Taking the
    // transport's position then would make the bar jump back on each draw.
    if (!m_seekPending) m_currentFrame = t.position;
    DrawRecordButton();
    ImGui::SameLine();
    // Recording may be on with nothing kept yet, so the range also needs a first frame and an end
    // that does not lie before it. Without a range the controls that follow are drawn disabled,
    // while the record button above stays usable.
    const bool hasRange = t.recording && t.first != 0 && t.last >= t.first;
    if (!t.recording) FlushPendingSeek();
    m_described += fmt::format("transport\t{}\t{}\t{}\n", t.first, t.last, t.position);
    ImGui::BeginDisabled(!hasRange);
    ImGui::AlignTextToFramePadding();
    if (!t.stopReason.empty()) {
        ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.25f, 1.0f), "%s", icons::kIconTriangleExclamation);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            // The reason is read in full strength also while the controls around it are disabled.
            if (!hasRange) ImGui::EndDisabled();
            ImGui::SetTooltip("Playback stopped: %s", t.stopReason.c_str());
            // Opens the disabled block again that was closed for the tooltip, so the EndDisabled
            // at the end of the function finds its partner on both paths.
            if (!hasRange) ImGui::BeginDisabled(true);
            m_described += fmt::format("tooltip\tPlayback stopped: {}\n", t.stopReason);
        }
        const auto box = ItemCentre();
        m_described += fmt::format("stopreason\t{}\t{}\t{}\n", box[0], box[1], t.stopReason);
    } else {
        ImGui::TextUnformatted(icons::kIconRotateLeft);
    }
    ImGui::SameLine();
    const uint64_t first = hasRange ? t.first : 0;
    // Shows the oldest frame when the position lies before it. With frames 120 to 300 kept and a
    // position of 100, the line reads 120.
    const uint64_t shown = hasRange ? std::max(t.first, m_currentFrame) : 0;
    const float numberX = ImGui::GetCursorPosX();
    if (hasRange)
        ImGui::Text("%llu", static_cast<unsigned long long>(shown));
    else
        ImGui::TextUnformatted("-");
    // The controls start at a fixed distance, wide enough for eight digits. They stay in place as
    // the frame number grows a digit, so a button does not move away from under the mouse.
    ImGui::SameLine(numberX + ImGui::CalcTextSize("00000000").x + ImGui::GetStyle().ItemSpacing.x);
    DrawFrameLoopControls(first);
    ImGui::SameLine();
    DrawSeekBar(first, shown, hasRange);
    ImGui::EndDisabled();
    // Pressed, dragged or cleared this frame: playback runs between them from the next one.
    if (onSetPlayMarks) onSetPlayMarks(m_marks.A(), m_marks.B());
}

// Draws the mark, loop, playback, direction, speed and clear buttons. They sit inside the disabled
// block DrawTransport opened, so without recorded frames none of them reacts, and the blocks
// opened here can only disable further.
void DebuggerFrameScrubberView::DrawFrameLoopControls(uint64_t first)
{
    const Transport& t = transport;
    const bool looping = t.loopStart != 0 || t.loopEnd != 0;
    const ImVec2 button(1.1f * ImGui::GetFrameHeight(), 0.0f);
    // A mark is set on the frame shown, raised to the first recorded one, so pressing A while the
    // position is older than the record still marks a frame that exists.
    const uint64_t cur = std::max(first, m_currentFrame);
    const auto tooltip = [this](const std::string& text) {
        if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
        ImGui::SetTooltip("%s", text.c_str());
        std::string line = text;
        // The description holds one record to a line, so the line breaks of a tooltip become
        // spaces there.
        std::replace(line.begin(), line.end(), '\n', ' ');
        m_described += fmt::format("tooltip\t{}\n", line);
    };
    const auto describe = [this](const char* key) {
        const auto box = ItemCentre();
        m_described += fmt::format("{}\t{}\t{}\n", key, box[0], box[1]);
    };

    // A running loop owns the marks: DrawTransport copies its range into them on each draw, so a
    // mark pressed now would be overwritten at once. Dragging a handle on the seek bar is the way
    // to move them meanwhile.
    ImGui::BeginDisabled(looping);
    if (ImGui::Button(m_marks.A() != 0 ? "A*##LoopA" : "A##LoopA", button)) m_marks.PressA(cur);
    tooltip(m_marks.ATooltip(cur));
    describe("marka");
    ImGui::SameLine(0.0f, 2.0f);
    if (ImGui::Button(m_marks.B() != 0 ? "B*##LoopB" : "B##LoopB", button)) m_marks.PressB(cur);
    tooltip(m_marks.BTooltip(cur));
    describe("markb");
    ImGui::EndDisabled();
    ImGui::SameLine(0.0f, 2.0f);

    const FrameLoopMarks::LoopButton loop = m_marks.Loop(first, t.last, looping);
    // looping was read once at the top, so the push here and the pop after the button agree even
    // if the click's callback changes the transport.
    if (looping) ImGui::PushStyleColor(ImGuiCol_Button, 0xFF468C28u);
    ImGui::BeginDisabled(!loop.enabled || !onSetFrameLoop);
    const std::string loopLabel = std::string(kLoopGlyph) + "##TimelineLoop";
    if (ImGui::Button(loopLabel.c_str(), button)) {
        if (looping)
            onSetFrameLoop(0, 0);
        else
            onSetFrameLoop(m_marks.Low(), m_marks.High());
    }
    ImGui::EndDisabled();
    if (looping) ImGui::PopStyleColor();
    tooltip(loop.tooltip);
    {
        const auto box = ItemCentre();
        m_described += fmt::format("loopbutton\t{}\t{}\t{}\t{}\n", loop.enabled ? 1 : 0, box[0], box[1], loop.tooltip);
    }
    m_described += fmt::format("loopmarks\t{}\t{}\t{}\n", m_marks.A(), m_marks.B(), looping ? 1 : 0);
    ImGui::SameLine(0.0f, 2.0f);
    ImGui::BeginDisabled(m_marks.A() == 0 && m_marks.B() == 0);
    const std::string clearMarks = std::string(icons::kIconXmark) + "##ClearLoopMarks";
    if (ImGui::Button(clearMarks.c_str(), button)) {
        // The loop is stopped before the marks are cleared. If it kept running, the next
        // DrawTransport would take its range as the marks again and the button would seem to do
        // nothing.
        if (looping && onSetFrameLoop) onSetFrameLoop(0, 0);
        m_marks.Clear();
    }
    ImGui::EndDisabled();
    tooltip("Clear the loop marks");

    // A thin rule between the marks and playback.
    ImGui::SameLine(0.0f, 6.0f);
    {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float height = ImGui::GetFrameHeight();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 2.0f), ImVec2(at.x, at.y + height - 2.0f),
                                            ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
        ImGui::Dummy(ImVec2(1.0f, height));
    }
    ImGui::SameLine(0.0f, 6.0f);

    const std::string stepBack = std::string(icons::kIconBackwardStep) + "##TimelineStepBack";
    if (ImGui::Button(stepBack.c_str(), button) && onStep) onStep(-1);
    tooltip("Step back one recorded frame\nStops playback");
    describe("stepback");
    ImGui::SameLine(0.0f, 2.0f);
    const std::string play = std::string(t.playing ? icons::kIconPause : icons::kIconPlay) + "##TimelinePlay";
    // The glyph shows what a click will do, and the click asks for the opposite of the present
    // state. The picture changes when the owner updates transport, not at the click itself.
    if (ImGui::Button(play.c_str(), button) && onPlay) onPlay(!t.playing);
    tooltip(t.playing           ? "Pause playback and hold this frame"
            : looping           ? "Replay the A-B range from here"
            : m_marks.BothSet() ? "Replay from A to B, stopping at B.\nThe loop button repeats the range."
                                : "Replay recorded frames from here.\nMark A and B to bound it.");
    describe("play");
    m_described += fmt::format("playing\t{}\n", t.playing ? 1 : 0);
    ImGui::SameLine(0.0f, 2.0f);
    const std::string stepForward = std::string(icons::kIconForwardStep) + "##TimelineStepFwd";
    if (ImGui::Button(stepForward.c_str(), button) && onStep) onStep(1);
    tooltip("Step forward one recorded frame\nStops playback");
    describe("stepforward");
    ImGui::SameLine(0.0f, 2.0f);
    // 0 is forward, 1 reverse and 2 ping-pong; a click asks for the next, and (2 + 1) % 3 leads
    // back to forward. The clamp keeps an unexpected value within the three texts.
    const int direction = std::clamp(t.direction, 0, 2);
    const char* directionGlyph = direction == 1 ? kReverseGlyph : direction == 2 ? kPingPongGlyph : kForwardGlyph;
    const std::string directionLabel = std::string(directionGlyph) + "##TimelineDir";
    if (ImGui::Button(directionLabel.c_str(), button) && onSetDirection) onSetDirection((direction + 1) % 3);
    tooltip(direction == 1   ? "Reverse - every frame back costs a state restore, so this is the expensive "
                               "direction\nClick for ping-pong"
            : direction == 2 ? "Ping-pong - plays the range forwards, then backwards\nClick for forward"
                             : "Forward\nClick for reverse");
    {
        const auto box = ItemCentre();
        m_described += fmt::format("direction\t{}\t{}\t{}\n", direction, box[0], box[1]);
    }
    ImGui::SameLine(0.0f, 2.0f);
    // The width comes from the longest label, so the button keeps its size while the speed is
    // cycled and the clear button after it stays where it is.
    const float speedWidth = ImGui::CalcTextSize("1/8x").x + 2.0f * ImGui::GetStyle().FramePadding.x;
    const char* speedText = FrameLoopMarks::SpeedLabel(t.speed);
    const std::string speedLabel = std::string(speedText) + "##TimelineSpeed";
    if (ImGui::Button(speedLabel.c_str(), ImVec2(speedWidth, 0.0f)) && onSetSpeed)
        onSetSpeed(FrameLoopMarks::NextSpeed(t.speed));
    // ImGui's Button answers to the left mouse button, so the right click is asked for separately.
    // The question is about the last item, so it has to stand directly after the button.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && onSetSpeed) onSetSpeed(1.0);
    tooltip("Playback speed, as a share of the machine's own frame rate\nClick to cycle, right-click for 1x");
    {
        const auto box = ItemCentre();
        m_described += fmt::format("speed\t{}\t{}\t{}\n", speedText, box[0], box[1]);
    }
    ImGui::SameLine(0.0f, 6.0f);
    const std::string clear = std::string(icons::kIconTrash) + "##ClearTimeline";
    if (ImGui::Button(clear.c_str(), button)) {
        if (onClearTimeline) onClearTimeline();
        // The marks are frame numbers in the timeline that was just thrown away, so they go with
        // it.
        m_marks.Clear();
    }
    tooltip("Clear the recorded timeline\nRecording carries on from the next frame");
}

// One invisible button over the bar takes the mouse, and m_seekDrag remembers what the press took
// hold of: mark A, mark B or the position. The picture is painted over it by hand. A seek is asked
// for on release, while a dragged mark moves at once.
void DebuggerFrameScrubberView::DrawSeekBar(uint64_t first, uint64_t shown, bool hasRange)
{
    const Transport& t = transport;
    const bool looping = t.loopStart != 0 || t.loopEnd != 0;
    const float width = ImGui::GetContentRegionAvail().x;
    // ImGui does not accept an invisible button of zero width. A seek still waiting is given its
    // chance here, because the release handling further down is not reached.
    if (width <= 1.0f) {
        FlushPendingSeek();
        ImGui::NewLine();
        return;
    }
    const float frameHeight = ImGui::GetFrameHeight();
    const float height = std::max(6.0f, 0.5f * frameHeight);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (frameHeight - height) * 0.5f));
    ImGui::InvisibleButton("##FrameSeek", ImVec2(width, height));
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const float left = min.x;
    // At least 1, so that a record of a single frame does not divide by zero below.
    const uint64_t span = t.last > first ? t.last - first : 1;
    // Frame to screen x, held within the bar. With frames 100 to 300 on 400 pixels, frame 150 lies
    // 50 / 200 x 400 = 100 pixels from the left. A frame before the record lands on the left end,
    // one after it on the right end.
    const auto xOf = [&](uint64_t frame) {
        const uint64_t offset = frame > first ? std::min(frame - first, span) : 0;
        return left + static_cast<float>(offset) / static_cast<float>(span) * width;
    };
    const float markWidth = std::max(height, 7.0f);
    const float mouseX = ImGui::GetIO().MousePos.x;
    // A mark of 0 is unset and cannot be hit. The handle reacts one pixel beyond its painted edge
    // on both sides: with a width of 10, that is 6 pixels from its centre.
    const auto under = [&](uint64_t mark) { return mark != 0 && std::abs(mouseX - xOf(mark)) <= markWidth / 2 + 1; };
    // The reverse of xOf, rounded to the nearest frame: 100 pixels into the 400 of the example
    // above is a share of 0.25, so 50.5 is cut to 50 and gives frame 150. The mouse may leave the
    // bar during a drag, so the share is held between 0 and 1.
    const auto frameAt = [&]() {
        const float share = std::clamp((mouseX - left) / width, 0.0f, 1.0f);
        return first + static_cast<uint64_t>(share * static_cast<float>(span) + 0.5f);
    };
    m_described += fmt::format("seekbar\t{:.0f}\t{:.0f}\t{:.0f}\n", min.x, (min.y + max.y) * 0.5f, width);
    for (const auto& [name, mark] : {std::pair<const char*, uint64_t>{"A", m_marks.A()}, {"B", m_marks.B()}})
        if (mark != 0)
            m_described += fmt::format("markhandle\t{}\t{:.0f}\t{:.0f}\n", name, xOf(mark), (min.y + max.y) * 0.5f);

    // The choice is made once, on the press, and holds until release. Dragging the position across
    // a mark therefore does not pick the mark up.
    if (ImGui::IsItemActivated())
        m_seekDrag = under(m_marks.B()) ? SeekDrag::MarkB : under(m_marks.A()) ? SeekDrag::MarkA : SeekDrag::Seek;
    if (!ImGui::IsItemActive()) {
        // The bar has been let go with a seek still waiting. FlushPendingSeek usually gets there
        // first after a mouse release; this covers the bar losing the mouse in another way.
        if (m_seekPending) {
            m_seekPending = false;
            m_currentFrame = shown;
            if (onSeekFrame) onSeekFrame(shown);
        }
        if (m_seekDrag != SeekDrag::None) {
            // The running loop takes the moved marks.
            if ((m_seekDrag == SeekDrag::MarkA || m_seekDrag == SeekDrag::MarkB) && looping && m_marks.BothSet() &&
                onSetFrameLoop)
                onSetFrameLoop(m_marks.Low(), m_marks.High());
            m_seekDrag = SeekDrag::None;
        }
    } else if (m_seekDrag == SeekDrag::MarkA) {
        m_marks.DragA(frameAt());
    } else if (m_seekDrag == SeekDrag::MarkB) {
        m_marks.DragB(frameAt());
    } else {
        // Just the number and the bar follow the mouse here. m_seekPending keeps DrawTransport
        // from overwriting the chosen frame until it has been asked for.
        m_seekPending = true;
        m_currentFrame = shown = frameAt();
    }
    const bool hovered = ImGui::IsItemHovered();
    const bool idle = hovered && m_seekDrag == SeekDrag::None;
    const bool highlightA = m_seekDrag == SeekDrag::MarkA || (idle && under(m_marks.A()));
    const bool highlightB = !highlightA && (m_seekDrag == SeekDrag::MarkB || (idle && under(m_marks.B())));
    if (highlightA || highlightB) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float rounding = height * 0.5f;
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), rounding);
    draw->AddRectFilled(min, ImVec2(xOf(shown), max.y), ImGui::GetColorU32(ImGuiCol_SliderGrab), rounding);
    if (m_marks.BothSet()) {
        // The tinted range is at least one pixel wide, so marks on the same or neighbouring frames
        // still show.
        const float x0 = xOf(m_marks.Low()), x1 = std::max(xOf(m_marks.High()), x0 + 1.0f);
        draw->AddRectFilled(ImVec2(x0, min.y), ImVec2(x1, max.y), looping ? 0x5A78DC5Au : 0x4650BEDCu, rounding);
    }
    draw->AddRectFilled(ImVec2(xOf(shown) - 1.5f, min.y - 2.0f), ImVec2(xOf(shown) + 1.5f, max.y + 2.0f),
                        ImGui::GetColorU32(ImGuiCol_SliderGrabActive));
    draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), rounding, 0, 1.0f);
    // The handles are painted after the bar and the position so that they stay visible on top, and
    // they stand 3 pixels out above and below it.
    for (const auto& [mark, highlight] :
         {std::pair<uint64_t, bool>{m_marks.A(), highlightA}, {m_marks.B(), highlightB}}) {
        if (mark == 0) continue;
        const float x = xOf(mark);
        const ImVec2 a(x - markWidth * 0.5f, min.y - 3.0f), b(x + markWidth * 0.5f, max.y + 3.0f);
        draw->AddRectFilled(a, b, highlight ? 0xFFFFFFFFu : looping ? 0xFF96FF78u : 0xFF5AD7FFu, 2.0f);
        draw->AddRect(a, b, 0xC8141414u, 2.0f, 0, 1.0f);
        draw->AddLine(ImVec2(x, a.y + 3.0f), ImVec2(x, b.y - 3.0f), 0xA0141414u, 1.0f);
    }

    // The painting above goes to the draw list and submits no item, so these questions still
    // concern the invisible button. During a drag the tooltip stays even when the mouse has left
    // the bar.
    if (hasRange && (hovered || ImGui::IsItemActive())) {
        // Starts as the frame under the mouse. While a mark is dragged or pointed at, the mark's
        // own frame replaces it, so the preview shows where the loop begins or ends and not a
        // frame a few pixels beside it.
        uint64_t frame = frameAt();
        const char* caption = nullptr;
        if (m_seekDrag == SeekDrag::MarkA) {
            frame = m_marks.A();
            caption = "Loop start (A)";
        } else if (m_seekDrag == SeekDrag::MarkB) {
            frame = m_marks.B();
            caption = "Loop end (B)";
        } else if (m_seekDrag == SeekDrag::Seek) {
            frame = shown;
        } else if (highlightA) {
            frame = m_marks.A();
            caption = "Loop start (A) - drag to move";
        } else if (highlightB) {
            frame = m_marks.B();
            caption = "Loop end (B) - drag to move";
        }
        m_preview.SetRange(first, t.last);
        ImGui::BeginTooltip();
        // Without a thumbnail source, or when the preview has nothing to draw, the frame number
        // still appears together with the note below.
        const bool drawn = onFrameThumbnail && m_preview.Draw(frame, onFrameThumbnail, 256.0f);
        if (drawn)
            m_described += fmt::format("preview\t{}\t{}\t{}x{}\n", frame, m_preview.ShownFrame(), m_preview.Width(),
                                       m_preview.Height());
        if (caption != nullptr) ImGui::TextUnformatted(caption);
        ImGui::Text("Frame %llu   (recorded %llu-%llu)", static_cast<unsigned long long>(frame),
                    static_cast<unsigned long long>(first), static_cast<unsigned long long>(t.last));
        if (!drawn) ImGui::TextDisabled("No preview - turn on Emulator > Frame History > Scrub previews");
        ImGui::EndTooltip();
    } else if (!hasRange && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", t.recording && t.active ? "Recording - nothing to seek to yet"
                                : t.recording
                                    ? "Recording arms once the emulator is running and a debugger window is open"
                                    : "Not recording - press the record button to start keeping frames");
    }
    // Back to the line's full height for what follows.
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + frameHeight + ImGui::GetStyle().ItemSpacing.y));
}

// Lays out the rows, takes the input and paints them from back to front. DrawContents and
// DrawWholeFrame both use it; m_wholeFrame marks the second.
void DebuggerFrameScrubberView::DrawTimeline()
{
    const FrameActivity& a = *m_activity;
    Rows rows;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    rows.x = origin.x;
    rows.y = origin.y;
    rows.width = std::max(50.0f, ImGui::GetContentRegionAvail().x);
    // A row without data gets height 0, and the rows below move up. Height follows HadTrace and
    // HadDma, while painting asks HasTrace and HasDma, so a row can keep its place in a frame for
    // which it has nothing to show.
    rows.heat = a.HadTrace() || a.HadDma() ? m_rowHeight : 0.0f;
    rows.dma = a.HadDma() ? m_rowHeight : 0.0f;
    rows.idle = a.IdleMarkersSeen() ? m_rowHeight : 0.0f;
    rows.bands = kBandHeight * static_cast<float>(BandRows());
    // Comes before HandleInput and the painting, which convert between positions and pixels with
    // this x and width.
    m_axis.Place(rows.x, rows.width);
    const float canvasHeight = rows.Height() + ImGui::GetTextLineHeightWithSpacing();
    // Right and middle have to be named because an invisible button reacts to the left button
    // alone by default; HandleInput pans with the other two. The height includes one text line
    // below the rows for the axis labels.
    ImGui::InvisibleButton("##scrub_canvas", ImVec2(rows.width, canvasHeight),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    HandleInput(rows);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(ImVec2(rows.x, rows.y), ImVec2(rows.x + rows.width, rows.y + canvasHeight), true);
    draw->AddRectFilled(ImVec2(rows.x, rows.y), ImVec2(rows.x + rows.width, rows.y + rows.Height()), kBackground);
    if (rows.heat > 0) DrawHeatRow(rows);
    if (rows.dma > 0) DrawDmaRow(rows);
    if (rows.idle > 0) DrawIdleRow(rows);
    if (rows.bands > 0) DrawBands(rows);
    // The lanes come after the rows, the highlights after the bars and ticks they frame, and the
    // stop's shade after those. The playhead is painted last so that nothing hides it.
    DrawLanes(rows);
    DrawHighlights(rows);
    DrawAxis(rows);
    if (m_stoppedInside) DrawStop(rows);
    m_playhead = std::min(m_playhead, PlayheadLimit());
    const float px = m_axis.LRefToX(m_playhead);
    draw->AddLine(ImVec2(px, rows.y), ImVec2(px, rows.y + rows.Height()), kPlayhead, 2.0f);
    draw->PopClipRect();
    m_described += fmt::format("canvas\t{:.0f}\t{:.0f}\t{:.0f}\t{:.0f}\n", rows.x, rows.y, rows.width, rows.Height());
    m_described += fmt::format("view\t{:.3f}\t{:.0f}\n", m_axis.Zoom(), m_axis.ViewStart());
    m_described += fmt::format("playhead\t{}\t{:.0f}\n", Playhead(), px);
    // Still asks about the canvas button, as the painting since then submitted no item. When the
    // mouse is elsewhere the hover callbacks are told so, which clears the marks in other windows.
    if (ImGui::IsItemHovered()) {
        DrawHoverTooltip(rows);
    } else {
        EmitCpuSlotHover(kNone);
        EmitActiveBlit(kNone);
    }

    const FrameActivity::Totals totals = a.GetTotals();
    m_described += fmt::format("totals\t{}\t{}\t{}\t{}\n", totals.blits, totals.copperEvents, totals.idleClocks,
                               totals.instructions);
    // A picture of the whole frame has no playhead to speak of, and its owner shows the totals.
    if (m_wholeFrame) return;
    const uint32_t line = FrameActivity::LineOf(Playhead()), clock = FrameActivity::ClockOf(Playhead());
    // Null when no traced instruction covers the playhead, for example without a CPU trace. The PC
    // is then left out of the text.
    const FrameActivity::CpuSpan* span = a.FindCpuSpan(Playhead());
    std::string at = fmt::format("Playhead L{:07X}  line {} clock {}", Playhead(), line, clock);
    if (span != nullptr) at += fmt::format("  PC ${:06X}", span->pc);
    ImGui::TextUnformatted(at.c_str());
    if (m_stoppedInside) {
        const uint32_t stopLine = FrameActivity::LineOf(m_stopLRef);
        ImGui::SameLine(0.0f, 20.0f);
        ImGui::TextColored(kPartialText, "PARTIAL \xe2\x80\x94 broke at line %u", stopLine);
        m_described += fmt::format("partial\t{}\t{}\n", stopLine, m_stopLRef);
    }
    ImGui::TextDisabled("%d blits (%d by Copper, %llu CCK)   %d Copper instructions   %d instructions   idle %.1f%%",
                        totals.blits, totals.copperBlits, static_cast<unsigned long long>(totals.blitClocks),
                        totals.copperEvents, totals.instructions,
                        100.0 * static_cast<double>(totals.idleClocks) / FrameActivity::kFrameLRefs);
}

// Paints the strip alone into a given space, with the view set back to the whole frame and none of
// the text lines under it. It goes through DrawTimeline, so input is taken here too. m_drawn stays
// untouched, so to FollowDrawnState this does not count as the window being open.
void DebuggerFrameScrubberView::DrawWholeFrame(ImVec2 size, float rowHeight)
{
    m_described.clear();
    m_axis.Reset();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    if (m_activity != nullptr) {
        m_rowHeight = rowHeight;
        m_wholeFrame = true;
        DrawTimeline();
        m_wholeFrame = false;
        m_rowHeight = kRowHeight;
    }
    // The rest of the space is the strip's too.
    const float used = ImGui::GetCursorScreenPos().y - start.y;
    // Fills up what the strip left over, so the layout moves on by the height asked for, whatever
    // rows were there.
    if (used < size.y) ImGui::Dummy(ImVec2(size.x, size.y - used));
}

// Line mode wins over the starter: a line the Copper started gets the line colour, not the
// Copper's.
uint32_t DebuggerFrameScrubberView::BlitBarColour(bool line, bool byCopper)
{
    if (line) return kBlitLine;
    return byCopper ? kBlitCopper : kBlitCpu;
}

// Works on the canvas button DrawTimeline has just submitted, so no other item may come between
// the two. A left press picks a Copper tick, a blit bar or the playhead; a press with another
// button pans. What the press chose holds until the button is released.
void DebuggerFrameScrubberView::HandleInput(const Rows& rows)
{
    ImGuiIO& io = ImGui::GetIO();
    const float mx = io.MousePos.x, my = io.MousePos.y;
    if (ImGui::IsItemHovered() && io.MouseWheel != 0.0f) m_axis.ZoomAt(mx, io.MouseWheel > 0.0f);
    if (ImGui::IsItemActivated() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // The blit bars and the ticks lie at separate heights in the lane area, 2 to 18 and 22 to
        // 38 pixels from its top, so one press cannot hit both.
        const int blit = BlitAt(rows, mx, my);
        const int copper = CopperAt(rows, mx, my);
        if (copper >= 0) {
            const AmigaEmulator::CopperExecEvent& e = m_activity->CopperEvents()[static_cast<size_t>(copper)];
            const uint32_t lref = FrameActivity::LRef(e.line, e.clock);
            // The click is reported through onCopperClick and not as a scrub. m_playheadDrag stays
            // off, so moving the mouse while still holding the button does not pull the playhead
            // off the instruction.
            SetPlayhead(lref);
            m_lastScrub = lref;
            if (onCopperClick) onCopperClick(lref);
        } else if (blit >= 0) {
            const uint32_t id = m_activity->Blits()[static_cast<size_t>(blit)].id;
            // A second click on the same bar unpins it, and a click on another bar moves the pin
            // there. The receiver gets kNone in the first case.
            m_pinnedBlit = m_pinnedBlit == id ? kNone : id;
            // Lets DrawPinnedBlit place the detail during its next three draws, as the window's
            // size is not settled on the first. The mouse position is kept because it will have
            // moved on by then.
            m_pinnedPlaceFrames = 3;
            m_pinnedAnchor = ImGui::GetIO().MousePos;
            if (onPinBlit) onPinBlit(m_pinnedBlit);
        } else {
            m_playheadDrag = true;
        }
    }
    if (ImGui::IsItemActivated() && !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        m_panning = true;
        m_panLastX = mx;
    }
    if (ImGui::IsItemActive()) {
        // Runs on the frame of the press as well, so a plain click already moves the playhead. The
        // playhead keeps its fraction for smooth dragging, while onScrub gets whole clocks and is
        // called when that number changes.
        if (m_playheadDrag) {
            m_playhead = std::clamp(m_axis.XToLRef(mx), 0.0f, PlayheadLimit());
            const uint32_t lref = Playhead();
            if (lref != m_lastScrub) {
                m_lastScrub = lref;
                if (onScrub) onScrub(lref);
            }
        } else if (m_panning) {
            // Moves by the distance since the last draw, so the point taken hold of stays under
            // the mouse.
            m_axis.PanBy(mx - m_panLastX);
            m_panLastX = mx;
        }
    } else {
        m_playheadDrag = false;
        m_panning = false;
    }
    // A right click that did not pan offers a beam break at the line under the mouse.
    if (onBreakAtScanline && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
        std::abs(ImGui::GetMouseDragDelta(ImGuiMouseButton_Right).x) < 3.0f) {
        // The line is kept because the mouse moves onto the menu afterwards; read at the click on
        // the entry, it would be another line.
        m_popupLine = static_cast<int>(FrameActivity::LineOf(static_cast<uint32_t>(m_axis.XToLRef(mx))));
        ImGui::OpenPopup("##scrub_ctx");
    }
    if (ImGui::BeginPopup("##scrub_ctx")) {
        if (ImGui::MenuItem(fmt::format("Break at scanline {}", m_popupLine).c_str())) onBreakAtScanline(m_popupLine);
        ImGui::EndPopup();
    }
}

// The number behind the heat row and its tooltip for one line, in the measure's own unit. Lines
// outside the frame and unknown modes give 0, so callers need not test either.
uint32_t DebuggerFrameScrubberView::HeatLineValue(int mode, int line) const
{
    if (line < 0 || line >= FrameActivity::kLines) return 0;
    const FrameActivity& a = *m_activity;
    const size_t at = static_cast<size_t>(line);
    const auto& dma = a.LineDma()[at];
    // One entry beyond the slot kinds holds the line's count of busy slots, so these arrays have
    // kSlotKinds + 1 entries. Loops over the kinds stop before it.
    const uint32_t busy = dma[FrameActivity::kSlotKinds];
    switch (mode) {
    case 0: return a.LineInstructions()[at];
    case 1: return a.LineStallCycles()[at];
    case 2: return a.LineCpuCycles()[at];
    case 3: return a.LineTakenBranches()[at];
    case 4: return busy;
    // What is left of the 228 slots of a line: 100 busy slots leave 128. From 228 busy slots on
    // the answer is 0, which keeps the unsigned subtraction from wrapping to a huge number.
    case 5: return busy <= 227 ? 228u - busy : 0u;
    case 6: return dma[6];
    case 7: return dma[3];
    case 8: return dma[5];
    case 9: return dma[7];
    default: return 0;
    }
}

// Two passes: the first finds the highest value of the frame, the second paints each line as a
// share of it. With a highest value of 40, a line of 10 gets an intensity of 0.25. The colours
// therefore compare the lines of one frame and say nothing about one frame against another.
void DebuggerFrameScrubberView::DrawHeatRow(const Rows& rows)
{
    const FrameActivity& a = *m_activity;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float top = rows.HeatTop() + 1.0f, bottom = rows.HeatTop() + rows.heat - 1.0f;
    const int mode = std::clamp(m_heatMode, 0, 9);
    const HeatMeasure& measure = kHeatMeasures[mode];
    if (a.HasTrace() || a.HasDma()) {
        uint32_t most = 0;
        for (int line = 0; line < FrameActivity::kLines; ++line) most = std::max(most, HeatLineValue(mode, line));
        // A frame whose lines are all 0 skips this pass, which also avoids dividing by zero.
        for (int line = 0; most > 0 && line < FrameActivity::kLines; ++line) {
            const uint32_t value = HeatLineValue(mode, line);
            if (value == 0) continue;
            const float x0 = m_axis.LRefToX(static_cast<float>(FrameActivity::LRef(line, 0)));
            const float x1 = m_axis.LRefToX(static_cast<float>(FrameActivity::LRef(line + 1, 0)));
            if (x1 < rows.x || x0 > rows.x + rows.width) continue;
            // When the whole frame is in view a line can be narrower than a pixel. The least width
            // of 1 keeps it from vanishing.
            draw->AddRectFilled(ImVec2(x0, top), ImVec2(std::max(x1, x0 + 1.0f), bottom),
                                HeatColour(measure, static_cast<float>(value) / static_cast<float>(most)));
        }
    }
    draw->AddText(ImGui::GetFont(), ImGui::GetFontSize() * 0.75f, ImVec2(rows.x + 2.0f, top), measure.labelColour,
                  measure.label);
}

// Has two levels of detail. Above 2 pixels a clock the single slots are painted; below that there
// is no room for them, so a line becomes one block in the colour of its busiest channel.
void DebuggerFrameScrubberView::DrawDmaRow(const Rows& rows)
{
    const FrameActivity& a = *m_activity;
    if (!a.HasDma()) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float top = rows.DmaTop() + 1.0f, bottom = rows.DmaTop() + rows.dma - 1.0f;
    // Zoomed in far enough, every busy slot in its channel's colour.
    if (m_axis.PixelsPerLRef() > 2.0f && a.DmaSlotsPerLine() > 0) {
        const float px = m_axis.PixelsPerLRef();
        const int firstLine = std::max(0, static_cast<int>((m_axis.ViewStart() - 1.0f) / 228.0f));
        const int endLine =
            std::min({FrameActivity::kLines, a.DmaLines(),
                      static_cast<int>((m_axis.ViewStart() + m_axis.VisibleSpan() + 1.0f) / 228.0f) + 1});
        const int slots = std::min(a.DmaSlotsPerLine(), 228);
        for (int line = firstLine; line < endLine; ++line) {
            for (int slot = 0; slot < slots; ++slot) {
                const uint8_t kind = a.SlotKind(line, slot);
                // Free slots are not painted, so the background shows through as gaps.
                if (kind == 0) continue;
                const float x = m_axis.LRefToX(static_cast<float>(FrameActivity::LRef(line, slot)));
                if (x < rows.x - px || x > rows.x + rows.width) continue;
                draw->AddRectFilled(ImVec2(x, top), ImVec2(x + px, bottom), kSlotColours[kind]);
            }
        }
        DrawInstructionNumbers(rows);
        return;
    }
    for (int line = 0; line < FrameActivity::kLines; ++line) {
        const float x0 = m_axis.LRefToX(static_cast<float>(FrameActivity::LRef(line, 0)));
        const float x1 = m_axis.LRefToX(static_cast<float>(FrameActivity::LRef(line + 1, 0)));
        if (x1 < rows.x || x0 > rows.x + rows.width) continue;
        // The line in the colour of the kind with the most slots (ties to the lower kind).
        const auto& counts = a.LineDma()[static_cast<size_t>(line)];
        // Kind 0 serves as none found yet and counts as 0 slots, so a kind with no slots cannot
        // win. A line without a busy slot stays empty.
        int dominant = 0;
        for (int kind = 1; kind < FrameActivity::kSlotKinds; ++kind)
            if (counts[static_cast<size_t>(kind)] > (dominant == 0 ? 0 : counts[static_cast<size_t>(dominant)]))
                dominant = kind;
        if (dominant == 0) continue;
        draw->AddRectFilled(ImVec2(x0, top), ImVec2(std::max(x1, x0 + 1.0f), bottom), kSlotColours[dominant]);
    }
    DrawInstructionNumbers(rows);
}

// Writes over the slots just painted, so DrawDmaRow calls it last in both of its levels of detail.
// Whether a number appears depends on the width of its span alone.
void DebuggerFrameScrubberView::DrawInstructionNumbers(const Rows& rows)
{
    const FrameActivity& a = *m_activity;
    if (!m_showInstrNumbers || !a.HasTrace()) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float top = rows.DmaTop() + 1.0f, bottom = rows.DmaTop() + rows.dma - 1.0f;
    const float size = ImGui::GetFontSize() * 0.75f;
    const std::vector<FrameActivity::CpuSpan>& spans = a.CpuSpans();
    const float viewStart = m_axis.ViewStart(), viewEnd = viewStart + m_axis.VisibleSpan();
    // From the first span ending inside the view: the spans are in time order.
    auto it = std::upper_bound(spans.begin(), spans.end(), static_cast<uint32_t>(viewStart),
                               [](uint32_t lref, const FrameActivity::CpuSpan& span) { return lref < span.end; });
    // Limits the description to 64 labels. The painting goes on past that number.
    int described = 0;
    for (; it != spans.end() && static_cast<float>(it->start) < viewEnd; ++it) {
        const float x0 = m_axis.LRefToX(static_cast<float>(it->start));
        const float x1 = m_axis.LRefToX(static_cast<float>(it->end));
        // Roughly the room a short number needs. Narrower spans stay without one, so the numbers
        // appear as the user zooms in.
        if (x1 - x0 < 22.0f) continue;
        char label[16];
        // A sign, ten digits, the # and the terminator come to 13 characters, so any int fits the
        // 16.
        std::snprintf(label, sizeof label, "#%d", it->index);
        const ImVec2 text = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, label);
        const ImVec2 at(x0 + 2.0f, top + (bottom - top - text.y) * 0.5f);
        draw->AddRectFilled(ImVec2(at.x - 1.0f, at.y), ImVec2(at.x + text.x + 1.0f, at.y + text.y), 0x96000000u, 2.0f);
        draw->AddText(ImGui::GetFont(), size, at, 0xE6EBEBEBu, label);
        if (described++ < 64) m_described += fmt::format("instrlabel\t{}\t{}\t{:.0f}\n", it->index, it->start, x0);
    }
}

void DebuggerFrameScrubberView::DrawIdleRow(const Rows& rows)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float top = rows.IdleTop() + 2.0f, bottom = rows.IdleTop() + rows.idle - 2.0f;
    for (const FrameActivity::IdleSpan& span : m_activity->IdleSpans()) {
        const float x0 = m_axis.LRefToX(static_cast<float>(span.start));
        const float x1 = m_axis.LRefToX(static_cast<float>(span.end));
        if (x1 < rows.x || x0 > rows.x + rows.width) continue;
        draw->AddRectFilled(ImVec2(x0, top), ImVec2(std::max(x1, x0 + 1.0f), bottom), kIdleColour);
        m_described += fmt::format("idle\t{}\t{}\n", span.start, span.end);
    }
}

// Paints the calls as one row per depth. When there are more levels than rows the outermost are
// dropped: with 14 levels and 10 rows, hidden is 4, so depth 4 lands in row 0 and depth 13 in row
// 9. BandAt repeats the same geometry for the mouse, so a change here belongs there too.
void DebuggerFrameScrubberView::DrawBands(const Rows& rows)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::vector<core::CallFrame>& frames = ShownBands();
    const int shown = BandRows();
    uint32_t deepest = 0;
    for (const core::CallFrame& frame : frames) deepest = std::max(deepest, frame.depth);
    // Deeper calls than the rows hold: the deepest ones are shown.
    const int hidden = std::max(0, static_cast<int>(deepest) + 1 - shown);
    const float top = rows.BandsTop();
    const float fontSize = ImGui::GetFontSize() * 0.8f;
    // The right end of the last band painted in each row, in pixels, starting left of anything
    // visible.
    float lastRight[kMaxBandRows] = {};
    for (int i = 0; i < kMaxBandRows; ++i) lastRight[i] = -1.0f;
    size_t described = 0;
    for (const core::CallFrame& frame : frames) {
        const int row = static_cast<int>(frame.depth) - hidden;
        if (row < 0 || row >= shown) continue;
        const float xs = m_axis.LRefToX(static_cast<float>(frame.startLRef));
        const float xe = m_axis.LRefToX(static_cast<float>(frame.endLRef));
        if (xe < rows.x || xs > rows.x + rows.width) continue;
        // Described before the check for bands too small to paint, so a band may be listed that
        // left no mark of its own. The list stops at 200 to keep the text short.
        if (described < 200) {
            const float mid = top + (static_cast<float>(row) + 0.5f) * kBandHeight;
            m_described +=
                fmt::format("band\t{}\t{}\t{}\t{}\t{:.0f}\t{:.0f}\t{:.0f}\n", frame.depth, frame.name, frame.startLRef,
                            frame.endLRef, std::max(rows.x, xs), std::min(rows.x + rows.width, xe), mid);
            ++described;
        }
        const float left = std::max(rows.x, xs);
        const float right = std::max(std::min(rows.x + rows.width, xe), left + 1.0f);
        // Bands within the pixel already drawn add nothing to the picture.
        if (right <= lastRight[row] + 0.5f) continue;
        // Reached when the band goes more than half a pixel beyond what its row already shows. The
        // comparison follows the order of the list: a band that ends left of one painted earlier
        // in its row is skipped.
        lastRight[row] = right;
        const float y0 = top + static_cast<float>(row) * kBandHeight + 0.5f;
        const float y1 = top + static_cast<float>(row + 1) * kBandHeight - 0.5f;
        draw->AddRectFilled(ImVec2(left, y0), ImVec2(right, y1), NameColour(frame.name));
        if (!frame.name.empty() && right - left > 3.0f) {
            // Cuts the name off at the band's own edges, so a long name does not run into its
            // neighbour.
            const ImVec4 clip(left, y0, right, y1);
            draw->AddText(ImGui::GetFont(), fontSize, ImVec2(left + 2.0f, y0 + (y1 - y0 - fontSize) * 0.5f),
                          IM_COL32(15, 15, 15, 235), frame.name.c_str(), nullptr, 0.0f, &clip);
        }
    }
    // The row label; when the rows show only the deepest levels, how many outer ones are left out.
    const float labelSize = ImGui::GetFontSize() * 0.75f;
    if (hidden == 0) {
        draw->AddText(ImGui::GetFont(), labelSize, ImVec2(rows.x + 2.0f, top), 0xB4C8C8C8u, "Fn");
    } else {
        char label[64];
        std::snprintf(label, sizeof label, "Fn  \xef\x81\xb1 +%d outer", hidden);
        draw->AddText(ImGui::GetFont(), labelSize, ImVec2(rows.x + 2.0f, top), 0xDC40BFFFu, label);
    }
}

// The same counts as in DrawBands, for the mouse test and the tooltip: rows shown, levels in all
// and outer levels left out. For a deepest depth of 13 they are 10, 14 and 4. With no rows shown,
// all three are 0.
DebuggerFrameScrubberView::BandLevels DebuggerFrameScrubberView::ShownBandLevels() const
{
    BandLevels levels;
    levels.rows = BandRows();
    uint32_t deepest = 0;
    for (const core::CallFrame& frame : ShownBands()) deepest = std::max(deepest, frame.depth);
    levels.total = levels.rows > 0 ? static_cast<int>(deepest) + 1 : 0;
    levels.hidden = std::max(0, levels.total - levels.rows);
    return levels;
}

// Gives the index into ShownBands, or -1. Bands are tested with the widths they are painted with,
// at least one pixel. The search runs to the end, so among several that fit the last in the list
// is taken.
int DebuggerFrameScrubberView::BandAt(const Rows& rows, float mx, float my) const
{
    if (rows.bands <= 0.0f || my < rows.BandsTop() || my > rows.BandsTop() + rows.bands) return -1;
    const std::vector<core::CallFrame>& frames = ShownBands();
    const BandLevels levels = ShownBandLevels();
    int found = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        const core::CallFrame& frame = frames[i];
        const int row = static_cast<int>(frame.depth) - levels.hidden;
        if (row < 0 || row >= levels.rows) continue;
        const float xs = m_axis.LRefToX(static_cast<float>(frame.startLRef));
        const float xe = m_axis.LRefToX(static_cast<float>(frame.endLRef));
        const float left = std::max(rows.x, xs);
        const float right = std::max(std::min(rows.x + rows.width, xe), left + 1.0f);
        const float y0 = rows.BandsTop() + static_cast<float>(row) * kBandHeight + 0.5f;
        const float y1 = rows.BandsTop() + static_cast<float>(row + 1) * kBandHeight - 0.5f;
        if (mx >= left && mx <= right && my >= y0 && my <= y1) found = static_cast<int>(i);
    }
    return found;
}

// Adds to the tooltip its caller has already opened. The index comes from BandAt in the same draw;
// the bounds test covers a list that is shorter than expected.
void DebuggerFrameScrubberView::DrawBandTooltip(size_t index, uint32_t lref)
{
    const std::vector<core::CallFrame>& frames = ShownBands();
    if (index >= frames.size()) return;
    const BandLevels levels = ShownBandLevels();
    // The source line of the instruction under the mouse, as the program's debug information has it.
    std::string source;
    const FrameActivity::CpuSpan* span = m_activity->FindCpuSpan(lref);
    // The source line belongs to the instruction at the mouse, not to the start of the function,
    // so it changes along one band. Without a traced instruction there, or without a lookup, it
    // stays empty and its line is left out.
    if (span != nullptr && sourceLineAt) source = sourceLineAt(span->pc);
    const core::FunctionBandTooltip tip =
        core::FunctionBandTooltip::For(frames[index], source, levels.hidden, levels.rows, levels.total);
    ImGui::TextUnformatted(tip.name.c_str());
    if (!tip.source.empty()) ImGui::TextDisabled("%s", tip.source.c_str());
    ImGui::TextDisabled("%s", tip.detail.c_str());
    if (!tip.hidden.empty()) ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.25f, 1.0f), "%s", tip.hidden.c_str());
    m_described += fmt::format("bandtip\t{}\t{}\t{}\t{:08X}\t{}\t{}\t{}\n", frames[index].depth, tip.name, lref,
                               span != nullptr ? span->pc : 0u, tip.source, tip.detail, tip.hidden);
}

// Gives the index into Blits, or -1. A bar is at least 3 pixels wide, as DrawLanes paints it, and
// reacts one pixel further on both sides, so even the shortest blit can be hit. Where bars overlap
// the later one is taken, which is the one painted on top.
int DebuggerFrameScrubberView::BlitAt(const Rows& rows, float mx, float my) const
{
    const float top = rows.LanesTop();
    if (my < top + kBlitTop || my > top + kBlitBottom) return -1;
    const std::vector<core::BlitRecord>& blits = m_activity->Blits();
    int found = -1;
    for (size_t i = 0; i < blits.size(); ++i) {
        const float xs = m_axis.LRefToX(static_cast<float>(blits[i].startLRef));
        const float xe = std::max(m_axis.LRefToX(static_cast<float>(blits[i].endLRef)), xs + 3.0f);
        if (mx >= xs - 1.0f && mx <= xe + 1.0f) found = static_cast<int>(i);
    }
    return found;
}

// Gives the nearest tick within reach, or -1. Ticks can lie closer together than the reach, so the
// first hit is not good enough. At equal distances the earlier event stays, since a later one has
// to be strictly closer.
int DebuggerFrameScrubberView::CopperAt(const Rows& rows, float mx, float my) const
{
    const float top = rows.LanesTop();
    if (my < top + kCopperTop || my > top + kCopperBottom) return -1;
    const auto& events = m_activity->CopperEvents();
    int found = -1;
    float best = kCopperHitPixels;
    for (size_t i = 0; i < events.size(); ++i) {
        const float x = m_axis.LRefToX(static_cast<float>(FrameActivity::LRef(events[i].line, events[i].clock)));
        const float distance = std::abs(x - mx);
        if (distance < best) {
            best = distance;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Paints the blit bars and the Copper ticks below them. The numbers in the description are indexes
// into the full lists, and their limits of 64 and 256 count from the start of the frame, not from
// the left edge of the view.
void DebuggerFrameScrubberView::DrawLanes(const Rows& rows)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float top = rows.LanesTop();
    draw->AddLine(ImVec2(rows.x, top), ImVec2(rows.x + rows.width, top), kRowLine);
    const std::vector<core::BlitRecord>& blits = m_activity->Blits();
    for (size_t i = 0; i < blits.size(); ++i) {
        const core::BlitRecord& blit = blits[i];
        const float xs = m_axis.LRefToX(static_cast<float>(blit.startLRef));
        const float xe = std::max(m_axis.LRefToX(static_cast<float>(blit.endLRef)), xs + 3.0f);
        if (xe < rows.x || xs > rows.x + rows.width) continue;
        const ImU32 colour = BlitBarColour(blit.lineMode, blit.event.byCopper);
        draw->AddRectFilled(ImVec2(xs, top + kBlitTop), ImVec2(xe, top + kBlitBottom), colour);
        // Compared by id, the same value DrawPinnedBlit looks up, so the frame marks the bar whose
        // detail is open.
        if (blit.id == m_pinnedBlit)
            draw->AddRect(ImVec2(xs - 1, top + kBlitTop - 1), ImVec2(xe + 1, top + kBlitBottom + 1), kBlitPinned, 0.0f,
                          0, 2.0f);
        if (i < 64)
            m_described += fmt::format("blit\t{}\t{}\t{:.0f}\t{:.0f}\n", i, blit.id, (xs + xe) * 0.5f,
                                       top + (kBlitTop + kBlitBottom) * 0.5f);
    }
    const auto& events = m_activity->CopperEvents();
    // Far left of any screen position, so the first visible tick is painted.
    float lastX = -1e9f;
    for (size_t i = 0; i < events.size(); ++i) {
        const uint32_t lref = FrameActivity::LRef(events[i].line, events[i].clock);
        const float x = m_axis.LRefToX(static_cast<float>(lref));
        if (x < rows.x || x > rows.x + rows.width) continue;
        if (i < 256)
            m_described +=
                fmt::format("copper\t{}\t{}\t{:.0f}\t{:.0f}\n", i, lref, x, top + (kCopperTop + kCopperBottom) * 0.5f);
        // Ticks on the same pixel draw once.
        if (x - lastX < 1.0f) continue;
        lastX = x;
        draw->AddLine(ImVec2(x, top + kCopperTop), ImVec2(x, top + kCopperBottom), kCopperTick, 1.0f);
    }
}

// Marks what another window points at. A blit is looked up by its start position, and without one
// starting there nothing is painted. The Copper mark needs no matching event: it stands at the
// position it was given as long as that is in view.
void DebuggerFrameScrubberView::DrawHighlights(const Rows& rows)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float top = rows.LanesTop();
    if (m_highlightedBlit != kNone) {
        for (const core::BlitRecord& blit : m_activity->Blits()) {
            if (blit.startLRef != m_highlightedBlit) continue;
            const float xs = m_axis.LRefToX(static_cast<float>(blit.startLRef));
            const float xe = std::max(m_axis.LRefToX(static_cast<float>(blit.endLRef)), xs + 3.0f);
            draw->AddRect(ImVec2(xs - 2, top + kBlitTop - 2), ImVec2(xe + 2, top + kBlitBottom + 2), kBlitHighlighted,
                          0.0f, 0, 2.0f);
            m_described += fmt::format("highlightblit\t{}\t{:.0f}\n", blit.startLRef, (xs + xe) * 0.5f);
            break;
        }
    }
    if (m_highlightedCopper != kNone) {
        const float x = m_axis.LRefToX(static_cast<float>(m_highlightedCopper));
        if (x >= rows.x && x <= rows.x + rows.width) {
            const float bottom = top + kCopperBottom;
            draw->AddLine(ImVec2(x, top + kCopperTop), ImVec2(x, bottom), kCopperSelectedLine, 2.0f);
            draw->AddTriangleFilled(ImVec2(x - 4.0f, bottom), ImVec2(x + 4.0f, bottom), ImVec2(x, bottom - 5.6f),
                                    kCopperSelectedMark);
            m_described += fmt::format("highlightcopper\t{}\t{:.0f}\n", m_highlightedCopper, x);
        }
    }
}

// Shades what lies right of the stop. A stop left of the view puts x at the left edge and shades
// the whole strip; a stop right of the view leaves nothing to shade, and its line stands at the
// right edge.
void DebuggerFrameScrubberView::DrawStop(const Rows& rows)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float right = rows.x + rows.width, bottom = rows.y + rows.Height(), height = rows.Height();
    const float x = std::clamp(m_axis.LRefToX(static_cast<float>(m_stopLRef)), rows.x, right);
    if (right - x > 0.5f) {
        draw->AddRectFilled(ImVec2(x, rows.y), ImVec2(right, bottom), kVoidShade);
        draw->PushClipRect(ImVec2(x, rows.y), ImVec2(right, bottom), true);
        // Each stroke rises as far as it runs, so it climbs at 45 degrees. The first starts one
        // height left of the stop, or the upper left corner would stay bare; the clip cuts off
        // what lies outside the shaded part.
        for (float h = x - height; h < right; h += 9.0f)
            draw->AddLine(ImVec2(h, bottom), ImVec2(h + height, rows.y), kVoidHatch, 1.0f);
        draw->PopClipRect();
        const char* word = "VOID";
        const ImVec2 size = ImGui::CalcTextSize(word);
        // The word is left out when the shaded part is too narrow to hold it with a little room
        // around it.
        if (right - x > size.x + 8.0f)
            draw->AddText(ImVec2((x + right - size.x) * 0.5f, rows.y + (height - size.y) * 0.5f), kVoidText, word);
    }
    draw->AddLine(ImVec2(x, rows.y), ImVec2(x, bottom), kStopLine, 2.0f);
    draw->AddTriangleFilled(ImVec2(x - 6.0f, bottom - 9.6f), ImVec2(x + 6.0f, bottom - 9.6f), ImVec2(x, bottom),
                            kStopLine);
    m_described += fmt::format("stop\t{}\t{:.0f}\n", m_stopLRef, x);
}

std::string DebuggerFrameScrubberView::AxisLabel(float lref) const
{
    switch (m_unit) {
    case Unit::Percent: return fmt::format("{:.0f}%", 100.0f * lref / FrameScrubberAxis::kFrameLRefs);
    case Unit::Microseconds: return fmt::format("{:.0f}", lref / kClocksPerMicrosecond);
    case Unit::Cycles: return fmt::format("{:.0f}", lref * 2.0f);
    case Unit::Lines: break;
    }
    return fmt::format("{}", static_cast<int>(lref / 228.0f + 0.5f));
}

void DebuggerFrameScrubberView::DrawAxis(const Rows& rows)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float y = rows.y + rows.Height();
    draw->AddLine(ImVec2(rows.x, y - 1.0f), ImVec2(rows.x + rows.width, y - 1.0f), kRowLine);
    // Ticks every line count that keeps labels about 80 pixels apart.
    const float linesVisible = m_axis.VisibleSpan() / 228.0f;
    const float wanted = linesVisible * 80.0f / rows.width;
    float step = 1.0f;
    for (float s : {1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 25.0f, 50.0f, 100.0f})
        if (s >= wanted) {
            step = s;
            break;
        }
    if (wanted > 100.0f) step = 100.0f;
    const float firstLine = std::ceil(m_axis.ViewStart() / 228.0f / step) * step;
    for (float line = firstLine; line * 228.0f <= m_axis.ViewStart() + m_axis.VisibleSpan(); line += step) {
        const float x = m_axis.LRefToX(line * 228.0f);
        draw->AddLine(ImVec2(x, y - 5.0f), ImVec2(x, y - 1.0f), kAxisText);
        const std::string label = AxisLabel(line * 228.0f);
        draw->AddText(ImGui::GetFont(), ImGui::GetFontSize() * 0.8f, ImVec2(x + 2.0f, y), kAxisText, label.c_str());
    }
}

// One tooltip with four forms, tried in the order blit, Copper, band and the general one for a
// line. It also tells the other windows what is under the mouse, whichever form is shown.
void DebuggerFrameScrubberView::DrawHoverTooltip(const Rows& rows)
{
    const FrameActivity& a = *m_activity;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const uint32_t lref = static_cast<uint32_t>(m_axis.XToLRef(mouse.x));
    const int blit = BlitAt(rows, mouse.x, mouse.y);
    const int copper = CopperAt(rows, mouse.x, mouse.y);
    const int band = blit < 0 && copper < 0 ? BandAt(rows, mouse.x, mouse.y) : -1;
    // A blit's detail is laid out on a fixed width, wide enough for its rows and preview.
    const bool blitDetail = blit >= 0 && a.Blits()[static_cast<size_t>(blit)].id != m_pinnedBlit;
    // ImGui applies the size to the next window begun, so this has to precede BeginTooltip. A
    // height of 0 leaves the height to the contents.
    if (blitDetail) ImGui::SetNextWindowSize(ImVec2(kBlitTooltipWidth, 0.0f));
    ImGui::BeginTooltip();
    // The instruction of the heat, bus slot or band row under the mouse, and the blit bar, for the
    // windows that mark them.
    const FrameActivity::CpuSpan* hoveredSpan =
        mouse.y >= rows.y && mouse.y < rows.LanesTop() && blit < 0 && copper < 0 ? a.FindCpuSpan(lref) : nullptr;
    // Runs on each draw with the mouse over the canvas, with kNone when there is no instruction,
    // so leaving one clears its mark elsewhere.
    EmitCpuSlotHover(hoveredSpan != nullptr ? hoveredSpan->start : kNone);
    EmitActiveBlit(blit >= 0 ? a.Blits()[static_cast<size_t>(blit)].startLRef : kNone);
    if (blit >= 0) {
        const core::BlitRecord& b = a.Blits()[static_cast<size_t>(blit)];
        if (b.id == m_pinnedBlit) {
            ImGui::TextDisabled("Blit #%d is pinned: its detail stands in its own window (click to unpin)", blit + 1);
        } else {
            // The same detail as pinned, with room at the left for the strip that says where the
            // destination lies.
            const float indent = std::max(0.0f, 16.0f - ImGui::GetStyle().WindowPadding.x);
            if (indent > 0.0f) ImGui::Indent(indent);
            DrawBlitDetailContents(b, blit, false);
            ImGui::Separator();
            ImGui::TextDisabled("Click to pin this detail");
            if (indent > 0.0f) ImGui::Unindent(indent);
            // The strip is painted by the call inside this statement. It reaches down to the
            // current cursor position, so the contents have to come first.
            m_described +=
                fmt::format("blittip\t{}\t{:.0f}\t{}\n", blit, ImGui::GetWindowWidth(), DrawDestinationStrip(b));
        }
    } else if (copper >= 0) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        m_copperRegisters.Load();
        const CopperTickTooltip tip =
            CopperTickTooltip::For(a.CopperEvents()[static_cast<size_t>(copper)], m_copperRegisters.Document());
        ImGui::TextUnformatted(tip.header.c_str());
        ImGui::TextUnformatted(tip.position.c_str());
        ImGui::TextUnformatted(tip.address.c_str());
        ImGui::Separator();
        ImGui::TextUnformatted(tip.instruction.c_str());
        if (!tip.description.empty()) ImGui::TextDisabled("%s", tip.description.c_str());
        if (tip.isColour) {
            ImGui::SameLine();
            ImGui::ColorButton("##copcol", ImVec4(tip.red, tip.green, tip.blue, 1.0f),
                               ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoTooltip |
                                   ImGuiColorEditFlags_NoBorder,
                               ImVec2(14.0f, 14.0f));
        }
        ImGui::Separator();
        ImGui::TextDisabled("Click to open in Copper trace");
        const AmigaEmulator::CopperExecEvent& e = a.CopperEvents()[static_cast<size_t>(copper)];
        m_described += fmt::format("coppertip\t{}\t{:04X}\t{:04X}\t{}\t{}\n", copper, e.first, e.second,
                                   tip.isColour ? 1 : 0, tip.description);
    } else if (band >= 0) {
        DrawBandTooltip(static_cast<size_t>(band), lref);
    } else {
        ImGui::Text("L%07X  line %u clock %u", lref, FrameActivity::LineOf(lref), FrameActivity::ClockOf(lref));
        const uint32_t line = FrameActivity::LineOf(lref);
        if (mouse.y >= rows.HeatTop() && mouse.y < rows.HeatTop() + rows.heat)
            ImGui::TextDisabled("Scanline %u  \xc2\xb7  %u %s", line, HeatLineValue(m_heatMode, static_cast<int>(line)),
                                kHeatMeasures[std::clamp(m_heatMode, 0, 9)].unit);
        // The per-line arrays have kLines entries, and the mouse at the very end of the axis can
        // give a line past the last one.
        if (line < static_cast<uint32_t>(FrameActivity::kLines)) {
            if (a.HadTrace())
                ImGui::TextDisabled("%u instructions, %u CPU cycles, %u lost to the bus", a.LineInstructions()[line],
                                    a.LineCpuCycles()[line], a.LineStallCycles()[line]);
            if (a.HasDma()) {
                std::string slots;
                for (int kind = 1; kind < FrameActivity::kSlotKinds; ++kind)
                    if (a.LineDma()[line][kind] > 0)
                        slots += fmt::format("{}{} {}", slots.empty() ? "" : ", ", a.LineDma()[line][kind],
                                             kSlotNames[kind]);
                ImGui::TextDisabled("slots: %s", slots.empty() ? "all free" : slots.c_str());
            }
        }
        if (mouse.y >= rows.IdleTop() && mouse.y < rows.IdleTop() + rows.idle) {
            for (const FrameActivity::IdleSpan& idle : a.IdleSpans()) {
                // The end does not belong to the region, so where one region ends and another
                // begins the shared position counts for the later one.
                if (lref < idle.start || lref >= idle.end) continue;
                const double length = static_cast<double>(idle.end - idle.start);
                ImGui::Separator();
                ImGui::TextUnformatted("Idle region (debug_start_idle / debug_stop_idle)");
                // For a region of 2280 colour clocks, which is ten lines, this shows 642.8
                // microseconds.
                ImGui::TextDisabled("%.0f CCK  |  %.1f \xc2\xb5s  |  %.1f%% of frame", length,
                                    length / kClocksPerMicrosecond, length / FrameActivity::kFrameLRefs * 100.0);
                const bool clamped = idle.clampedStart || idle.clampedEnd;
                if (clamped) ImGui::TextDisabled("(clamped to frame edge \xe2\x80\x94 spans the vblank boundary)");
                m_described += fmt::format("idletip\t{}\t{}\t{}\n", idle.start, idle.end, clamped ? 1 : 0);
            }
        }
        if (const FrameActivity::CpuSpan* span = a.FindCpuSpan(lref)) {
            ImGui::Separator();
            // FindCpuSpan hands out a pointer into the span list, so subtracting the start of the
            // list gives the index the report needs.
            DrawCpuSlotTooltip(static_cast<size_t>(span - a.CpuSpans().data()));
        }
        for (const core::CallFrame& frame : ShownBands()) {
            // Lists the calls running at this position, indented by two spaces per depth. The star
            // in the format takes the width from the argument before the empty text.
            if (lref >= frame.startLRef && lref < frame.endLRef)
                ImGui::TextDisabled("%*s%s", static_cast<int>(frame.depth) * 2, "",
                                    frame.name.empty() ? "<unresolved>" : frame.name.c_str());
        }
    }
    ImGui::EndTooltip();
}

// Compares how long an instruction should take with how long it took on the bus, and names the
// channel that used the most likely cause of the difference. The report does the reckoning; this
// lays it out in the open tooltip.
void DebuggerFrameScrubberView::DrawCpuSlotTooltip(size_t index)
{
    const FrameActivity& a = *m_activity;
    if (index >= a.CpuSpans().size()) return;
    const FrameActivity::CpuSpan& span = a.CpuSpans()[index];
    const core::CpuSpanReport r = core::CpuSpanReport::For(a, index, span.expected);
    ImGui::Text("#%d", span.index);
    ImGui::SameLine();
    ImGui::TextDisabled("L%07X", span.start);
    const std::string text = disassemble ? disassemble(span.pc) : std::string();
    ImGui::TextDisabled("$%08X", span.pc);
    ImGui::SameLine();
    ImGui::TextUnformatted(text.empty() ? "(instruction unavailable \xe2\x80\x94 enable CPU Trace)" : text.c_str());
    ImGui::TextDisabled("Line %u, Clock %u", FrameActivity::LineOf(span.start), FrameActivity::ClockOf(span.start));
    ImGui::Separator();
    // A negative value means that no expected time is known for the instruction, and a dash stands
    // in its place.
    if (r.expected >= 0)
        ImGui::Text("Expected (68k): %d CPU cyc", r.expected);
    else
        ImGui::TextDisabled("Expected (68k): -");
    // The CPU runs two cycles in one colour clock, so 7 CCK are shown as 14 CPU cycles, the unit
    // of the expected time and the delta.
    ImGui::Text("Measured: %u CCK  =  %d CPU cyc", r.measuredClocks, 2 * static_cast<int>(r.measuredClocks));
    switch (r.verdict) {
    case core::CpuSpanReport::Verdict::Unknown: break;
    case core::CpuSpanReport::Verdict::OnBudget:
        ImGui::TextColored(ImVec4(0.45f, 0.85f, 0.45f, 1.0f), "Delta: %d CPU cyc  (on budget)", r.delta);
        break;
    case core::CpuSpanReport::Verdict::SmallStall:
    case core::CpuSpanReport::Verdict::Stall:
        ImGui::TextColored(r.verdict == core::CpuSpanReport::Verdict::SmallStall ? ImVec4(0.95f, 0.85f, 0.4f, 1.0f)
                                                                                 : ImVec4(0.95f, 0.45f, 0.35f, 1.0f),
                           "Delta: +%d CPU cyc  (bus stall)", r.delta);
        // Kind 0 is a free slot and cannot hold the CPU up, so it stands for no culprit found.
        if (r.culprit > 0) {
            ImGui::TextDisabled("Likely culprit:");
            ImGui::SameLine();
            const ImVec4 colour = ImGui::ColorConvertU32ToFloat4(kSlotColours[r.culprit]);
            ImGui::ColorButton("##cu", colour, ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoBorder,
                               ImVec2(11.0f, 11.0f));
            ImGui::SameLine();
            ImGui::TextColored(colour, "%s (%d slots)", core::CpuSpanReport::KindName(r.culprit),
                               r.slots[static_cast<size_t>(r.culprit)]);
        }
        break;
    }
    ImGui::Separator();
    if (!r.haveSlots) {
        // No slot record was taken of this frame: how the window's slots went is not known.
        ImGui::TextDisabled("Window %u CCK  \xc2\xb7  bus slots not recorded", r.measuredClocks);
        ImGui::TextDisabled("Bus slots by channel: unknown (no slot record was taken)");
    } else {
        // Index 2 is the CPU's own kind in the slot tables, so this gives the clocks the
        // instruction used itself beside those taken by others and those left free.
        ImGui::TextDisabled("Window %u CCK  \xc2\xb7  CPU %d  \xc2\xb7  stolen %d  \xc2\xb7  idle %d", r.measuredClocks,
                            r.slots[2], r.stolen, r.idle);
        ImGui::TextDisabled("Bus slots by channel:");
        if (r.used == 0) ImGui::TextDisabled("  (none recorded)");
        for (int kind = 1; kind < FrameActivity::kSlotKinds; ++kind) {
            const int count = r.slots[static_cast<size_t>(kind)];
            if (count == 0) continue;
            // The colour boxes share one label, and ImGui tells items apart by it. The kind on the
            // ID stack makes them distinct.
            ImGui::PushID(kind);
            ImGui::ColorButton("##k", ImGui::ColorConvertU32ToFloat4(kSlotColours[kind]),
                               ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoBorder, ImVec2(11.0f, 11.0f));
            ImGui::PopID();
            ImGui::SameLine();
            ImGui::Text("%s \xc3\x97 %d", core::CpuSpanReport::KindName(kind), count);
        }
    }
    m_described += fmt::format("cputip\t{}\t{:X}\t{}\t{}\t{}\t{}\t{}\n", span.index, span.pc, r.expected,
                               r.measuredClocks, r.delta, core::CpuSpanReport::KindName(r.culprit), text);
}

// Lays out a blit for the hover tooltip and for the pinned window alike, into whichever window is
// open. pinned adds what needs a window that stands still: address links, and the description
// lines for the values.
void DebuggerFrameScrubberView::DrawBlitDetailContents(const core::BlitRecord& blit, int index, bool pinned)
{
    const BlitDetail d = BlitDetail::For(blit, index);
    // What lights a set flag, term or operation: a soft box behind its name.
    const auto mark = [](const BlitDetail::Mark& m) {
        if (!m.set) {
            ImGui::TextDisabled("%s", m.name.c_str());
            return;
        }
        const ImVec2 at = ImGui::GetCursorScreenPos(), size = ImGui::CalcTextSize(m.name.c_str());
        // Painted before the text, because the draw list paints in the order of the calls and the
        // box would otherwise cover the name.
        ImGui::GetWindowDrawList()->AddRectFilled(
            ImVec2(at.x - 3.0f, at.y - 1.5f), ImVec2(at.x + size.x + 3.0f, at.y + size.y + 1.5f), 0xDCC35A37u, 2.0f);
        ImGui::TextUnformatted(m.name.c_str());
    };
    const auto marks = [&](const auto& list) {
        bool first = true;
        for (const BlitDetail::Mark& m : list) {
            if (!first) ImGui::SameLine(0.0f, 8.0f);
            first = false;
            mark(m);
        }
    };
    const auto row = [](const char* label) {
        ImGui::TextUnformatted(label);
        ImGui::SameLine(210.0f);
    };
    const auto channel = [&](const char* label, const BlitDetail::Channel& ch) {
        row(label);
        if (ch.on) {
            // In the pinned window an address is a link to the memory it names.
            if (pinned && addressContext != nullptr) {
                char id[24];
                std::snprintf(id, sizeof id, "blit_%X", ch.address);
                // Masked to the 24 address bits shown, so an address prints as six digits:
                // 0x01C12340 reads as $C12340.
                DrawAddressLink(id, ch.address & 0xFFFFFFu, "$%06X", *addressContext, AddressLinkHost::DebuggerWindow,
                                AddressDefault::ShowInMemory);
                const auto box = ItemCentre();
                m_described +=
                    fmt::format("blitlink\t{}\t{:06X}\t{}\t{}\n", label, ch.address & 0xFFFFFFu, box[0], box[1]);
            } else {
                ImGui::Text("$%06X", ch.address & 0xFFFFFFu);
            }
            ImGui::SameLine(0.0f, 0.0f);
            ImGui::TextUnformatted(ch.after.c_str());
        } else if (ch.notUsed) {
            ImGui::TextDisabled("%s", ch.text.c_str());
        } else {
            ImGui::TextUnformatted(ch.text.c_str());
        }
    };
    ImGui::TextUnformatted(d.title.c_str());
    ImGui::TextUnformatted(d.trigger.c_str());
    ImGui::TextUnformatted(d.start.c_str());
    ImGui::TextUnformatted(d.end.c_str());
    ImGui::TextUnformatted(d.duration.c_str());
    bool preview = false;
    // Blits without recorded destination words have nothing to picture, and the preview and its
    // separator are left out.
    if (blit.destWords && !blit.destWords->empty()) {
        ImGui::Separator();
        m_blitPreview.Detail(blit, 420.0f, 300.0f);
        preview = true;
    }
    ImGui::Separator();
    row("Size");
    ImGui::TextUnformatted(d.size.c_str());
    row("Blitter Control");
    marks(d.flags);
    channel("Source A", d.a);
    // The masks apply to source A, so they are shown when that channel is on.
    if (d.a.on) {
        row("Masks");
        ImGui::TextUnformatted(d.masks.c_str());
    }
    channel("Source B", d.b);
    channel("Source C", d.c);
    channel("Destination", d.d);
    row("Minterm");
    const ImVec4 link(0.45f, 0.72f, 1.0f, 1.0f);
    if (onOpenMinterm) {
        ImGui::TextColored(link, "%s", d.minterm.c_str());
        if (ImGui::IsItemHovered()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y - 1.0f), ImVec2(max.x, max.y - 1.0f),
                                                ImGui::ColorConvertFloat4ToU32(link), 1.0f);
            // Passes both control registers: the minterm is in the low byte of BLTCON0, and
            // BLTCON1 holds the mode bits that go with it.
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) onOpenMinterm(blit.event.bltcon0, blit.event.bltcon1);
        }
    } else {
        ImGui::TextUnformatted(d.minterm.c_str());
    }
    ImGui::SameLine();
    marks(d.terms);
    row("Common");
    marks(d.operations);
    // The hover tooltip writes its own blittip record, so these lines stand for the pinned detail
    // alone and the two cannot be mixed up.
    if (pinned) {
        // What the detail says, for the program's checks.
        std::string lit;
        for (const BlitDetail::Mark& m : d.flags)
            if (m.set) lit += (lit.empty() ? "" : " ") + m.name;
        std::string terms;
        for (const BlitDetail::Mark& m : d.terms)
            if (m.set) terms += (terms.empty() ? "" : " ") + m.name;
        std::string named;
        for (const BlitDetail::Mark& m : d.operations)
            if (m.set) named += (named.empty() ? "" : " ") + m.name;
        const auto text = [](const BlitDetail::Channel& ch) {
            return ch.on ? fmt::format("${:06X}{}", ch.address & 0xFFFFFFu, ch.after) : ch.text;
        };
        m_described += fmt::format("blitdetail\ttrigger\t{}\n", d.trigger);
        m_described += fmt::format("blitdetail\tsize\t{}\n", d.size);
        m_described += fmt::format("blitdetail\tflags\t{}\n", lit);
        m_described += fmt::format("blitdetail\ta\t{}\n", text(d.a));
        m_described += fmt::format("blitdetail\tmasks\t{}\n", d.masks);
        m_described += fmt::format("blitdetail\tb\t{}\n", text(d.b));
        m_described += fmt::format("blitdetail\tc\t{}\n", text(d.c));
        m_described += fmt::format("blitdetail\td\t{}\n", text(d.d));
        m_described += fmt::format("blitdetail\tminterm\t{}\t{}\n", d.minterm, terms);
        m_described += fmt::format("blitdetail\tcommon\t{}\n", named);
        m_described += fmt::format("blitdetail\tpreview\t{}\n", preview ? 1 : 0);
    }
}

// Paints a coloured strip down the left edge of the current window and returns the class it stands
// for. It has to be called from inside that window, after its contents, because the cursor
// position gives the lower end.
int DebuggerFrameScrubberView::DrawDestinationStrip(const core::BlitRecord& blit) const
{
    core::BlitGeometry geometry;
    geometry.destination = blit.event.dpt;
    geometry.rows = blit.rows;
    geometry.words = blit.words;
    geometry.destinationModulo = blit.event.dmod;
    // Bit 1 of BLTCON1 makes the blitter work downwards through memory, so the destination pointer
    // is then the high end of the area and not its start.
    geometry.descending = (blit.event.bltcon1 & 0x0002) != 0;
    geometry.usesD = blit.useD;
    const int where = core::BlitBoxPlacer::Classify(geometry, m_destLayout);
    // Over the window's left edge, from its top down to the end of what it holds so far.
    const ImVec2 corner = ImGui::GetWindowPos();
    // The foreground list is not cut to the window's contents, so the strip can cover the border
    // and padding. Class 1 is green, class 2 amber, and any other value grey.
    ImGui::GetForegroundDrawList()->AddRectFilled(
        corner, ImVec2(corner.x + 8.0f, ImGui::GetCursorScreenPos().y + ImGui::GetStyle().WindowPadding.y),
        where == 1   ? 0xFF78FF5Au
        : where == 2 ? 0xFF3CBEFFu
                     : 0xE68C8C8Cu);
    return where;
}

// Draws the pinned blit's detail as a window of its own and drops the pin when the frame no longer
// has the blit. The blit is looked up again on each draw because the list behind it changes with
// the frame.
void DebuggerFrameScrubberView::DrawPinnedBlit()
{
    if (m_pinnedBlit == kNone) return;
    int index = 0;
    const core::BlitRecord* blit = m_activity->FindBlit(m_pinnedBlit, &index);
    // A blit is pinned by where it starts: a frame with none starting there closes the detail.
    if (blit == nullptr) {
        m_pinnedBlit = kNone;
        if (onPinBlit) onPinBlit(kNone);
        return;
    }
    if (m_pinnedPlaceFrames > 0) {
        // Beside the mouse; above it when it is in the lower half of the screen, so the detail stays on
        // it. Placed again while the window takes its size from its contents.
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        // The pivot picks the edge that is placed. With the mouse at y 900 on a screen 1080 high,
        // the lower edge goes to 884 and the window grows upwards; in the upper half the top edge
        // goes 16 pixels below the mouse. Once the count is used up, the position is no longer
        // forced and the window can be moved.
        const bool above = m_pinnedAnchor.y > viewport->WorkPos.y + viewport->WorkSize.y * 0.5f;
        ImGui::SetNextWindowPos(ImVec2(m_pinnedAnchor.x + 16.0f, m_pinnedAnchor.y + (above ? -16.0f : 16.0f)),
                                ImGuiCond_Always, ImVec2(0.0f, above ? 1.0f : 0.0f));
        --m_pinnedPlaceFrames;
    }
    // A click on the close box is just noted here and carried out after End, so the window is
    // finished with the blit it began with.
    bool unpin = false;
    // A frame of its own without a title bar: the detail, and a close box in its top right corner.
    if (BeginRootWindow("##scrubberpin_blitdetail", nullptr,
                        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                            ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing |
                            ImGuiWindowFlags_NoNav)) {
        const ImVec2 at = ImGui::GetWindowPos();
        m_described += fmt::format("pinned\t{}\t{:.0f}\t{:.0f}\n", m_pinnedBlit, at.x, at.y);
        // Room at the left for the strip that says where the destination lies.
        const float indent = std::max(0.0f, 16.0f - ImGui::GetStyle().WindowPadding.x);
        if (indent > 0.0f) ImGui::Indent(indent);
        DrawBlitDetailContents(*blit, index, true);
        ImGui::Separator();
        if (ImGui::SmallButton("Playhead to start")) {
            SetPlayhead(blit->startLRef);
            // SetPlayhead does not report the move, so the scrub callback is called here for the
            // windows that follow it.
            if (onScrub) onScrub(blit->startLRef);
        }
        if (indent > 0.0f) ImGui::Unindent(indent);
        m_described += fmt::format("blitstrip\t{}\n", DrawDestinationStrip(*blit));
        const ImVec2 corner = ImGui::GetWindowPos();
        // The close box: a square of the font's size, crossed, red under the mouse.
        const float side = ImGui::GetFontSize();
        const float pad = ImGui::GetStyle().WindowPadding.x;
        const ImVec2 box0(corner.x + ImGui::GetWindowWidth() - side - pad, corner.y + pad);
        const ImVec2 box1(box0.x + side, box0.y + side);
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // The box is painted and not an ImGui item, so hover and click are tested by hand.
        // IsWindowHovered keeps it from reacting when another window lies over it.
        const bool overBox = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                             mouse.x >= box0.x && mouse.x <= box1.x && mouse.y >= box0.y && mouse.y <= box1.y;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        if (overBox) draw->AddRectFilled(box0, box1, 0xFF3C3CC8u, 2.0f);
        const float inset = side * 0.3f;
        const ImU32 cross = overBox ? 0xFFEBEBEBu : 0xAAEBEBEBu;
        draw->AddLine(ImVec2(box0.x + inset, box0.y + inset), ImVec2(box1.x - inset, box1.y - inset), cross, 1.5f);
        draw->AddLine(ImVec2(box1.x - inset, box0.y + inset), ImVec2(box0.x + inset, box1.y - inset), cross, 1.5f);
        m_described += fmt::format("pinclose\t{:.0f}\t{:.0f}\n", (box0.x + box1.x) * 0.5f, (box0.y + box1.y) * 0.5f);
        m_described += fmt::format("pinsize\t{:.0f}\t{:.0f}\n", ImGui::GetWindowWidth(), ImGui::GetWindowHeight());
        unpin = overBox && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    }
    // ImGui wants End after a Begin whether or not that returned true, so this stands outside the
    // block.
    ImGui::End();
    if (unpin) {
        m_pinnedBlit = kNone;
        if (onPinBlit) onPinBlit(kNone);
    }
}

}  // namespace vsl::ui
