/*
 * Draws the debugger's Display window: the decoded display registers of the running machine, and
 * the switches that hide layers, draw overlays and block register writes. DrawContents runs the
 * whole frame: it reads the masks and registers from the emulator, stores the decoded state in
 * members, lets each section draw from them, and writes the masks back when a control changed one.
 * Other switches act at once on the emulator, the emulator view or the overlay settings. The
 * drawing helpers also record where headers, switches and lights landed, and Describe turns the
 * last drawn frame's records into tab-separated text. A pixel pick outlives the frame that starts
 * it and reports through a callback into this object.
 */
#include "ui/debugger/DebuggerDisplayView.h"

#include "emulator/BitplaneDecoder.h"
#include "emulator/MachineConfigDecoding.h"
#include "ui/debugger/BitplaneTraceRegions.h"
#include "ui/debugger/PictureOverlays.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

namespace vsl::ui {

namespace {

constexpr const char* kDisplayGlyph = "\xef\x8e\x90";
constexpr const char* kNotInCore =
    "Not available in the loaded emulator core -- rebuild it with scripts/build_puae to enable this.";

// A tooltip for an option the loaded core may lack: its own text, or why it is greyed.
void DisplayOptionTooltip(bool available, const char* text)
{
    // ImGui reports no hover on a disabled item by default. Without this flag a greyed option
    // could not show the text that says why it is greyed.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", available ? text : kNotInCore);
}

// Two line fields "Lines [first] to [last]", each clamped to 0..2047; true when one changed.
bool DisplayLineRange(const char* id, int32_t& first, int32_t& last)
{
    bool changed = false;
    ImGui::TextUnformatted("Lines");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(70.0f);
    // The "##" keeps the text off the screen while it still forms the ImGui ID. The id prefix
    // keeps the two callers' fields apart: "cop" gives "##copstart" and "bpp" gives "##bppstart".
    const std::string start = std::string("##") + id + "start";
    const std::string end = std::string("##") + id + "end";
    int value = first;
    // The field edits a copy, so the caller's value moves only on an edit and is already clamped
    // when stored: typing 5000 stores 2047 and -3 stores 0. The two zero steps remove the plus and
    // minus buttons.
    if (ImGui::InputInt(start.c_str(), &value, 0, 0)) {
        first = std::clamp(value, 0, 2047);
        changed = true;
    }
    ImGui::SameLine();
    ImGui::TextUnformatted("to");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(70.0f);
    value = last;
    if (ImGui::InputInt(end.c_str(), &value, 0, 0)) {
        last = std::clamp(value, 0, 2047);
        changed = true;
    }
    // The hover test applies to the item drawn last, so this tooltip belongs to the second field.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Inclusive scanline range (vpos). The default 52-308 spans roughly the PAL visible display "
                          "window.");
    return changed;
}

}  // namespace

// The emulator view may be null. It is kept as a plain pointer, and the drawing code tests it
// before use.
DebuggerDisplayView::DebuggerDisplayView(EmulatorView* emulatorView)
    : View({kName, kIdentity, std::string(kDisplayGlyph) + " Display", "", kDisplayGlyph, ImVec2(400, 500)}),
      m_emulatorView(emulatorView)
{}

// The callback of a pending pick captures this window, so the pick is withdrawn before the window
// goes away; an empty callback is what the Cancel Pick button passes too. Both flags are tested:
// ours says this window started a pick, the view's says that one is still waiting.
DebuggerDisplayView::~DebuggerDisplayView()
{
    if (m_pickPending && m_emulatorView && m_emulatorView->IsPixelPickPending()) m_emulatorView->BeginPixelPick({});
}

// Draws one frame. The order matters: masks and registers are read first, the sections then draw
// from them and edit m_masks, and the comparison at the end decides whether the emulator is
// written.
void DebuggerDisplayView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    // The middle of the title bar and a point three pixels inside the bottom right corner, in
    // screen coordinates, kept for Describe.
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    m_corner = {at.x + ImGui::GetWindowWidth() - 3.0f, at.y + ImGui::GetWindowHeight() - 3.0f};
    // The sections append to these lists as they draw. Without the clearing they would grow every
    // frame and Describe would report items at old positions.
    m_switches.clear();
    m_lights.clear();
    m_sections.clear();
    // The masks live in the emulator, where the console's BPL, SPR and PF commands change them too.
    AmigaEmulator* emulator = m_emulatorView ? &m_emulatorView->GetEmulator() : nullptr;
    if (emulator) m_masks = emulator->GetDisplayMasks();
    // This section uses neither the masks nor the registers, so it can be drawn before the
    // registers are read.
    DrawOverlaySection();
    // Zeroed, because the sections read register words even when no machine is running; a zero
    // BPLCON0 then gives no planes in use.
    core::Custom registers{};
    // The emulator pointer is non-null whenever m_emulatorView is, so the first test also guards
    // the last call.
    m_valid = m_emulatorView && m_emulatorView->IsRunning() && emulator->GetCustomRegisters(registers);
    // Keeps the registers as the emulator reported them. ShownRegisters may put others in their
    // place for the bitplane and playfield sections, while the sprite section is given this copy.
    const core::Custom boundary = registers;
    std::string from;
    if (m_valid) {
        // Also fills the text in "from", which the bitplane section prints under the status line
        // when it is not empty.
        registers = BitplaneTraceRegions::ShownRegisters(*emulator, boundary, from);
        m_geometry = DisplayGeometry::FromRegisters(registers);
        m_screenMode = core::DescribeScreenMode(registers.regs);
        m_mode = core::ScreenModeSummary(m_screenMode);
    }
    // Taken after the masks were read from the emulator and before any control can edit them, so a
    // difference at the end of the frame comes from this window's own controls.
    const core::DisplayMasks before = m_masks;
    DrawBitplanesSection(registers, from);
    DrawSpritesSection(boundary);
    DrawPlayfieldsSection(registers);
    DrawBlocksSection();
    DrawBlitterSection();
    DrawRasterSection();
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // A default-constructed DisplayMasks shows every layer. The width of -1 stretches the button
    // to the right edge.
    if (ImGui::Button("Show All", ImVec2(-1.0f, 0.0f))) m_masks = core::DisplayMasks{};
    // Must follow the button directly, because it reads the rectangle of the last item. It submits
    // no item itself, so the hover test below still means the button.
    Remember("Show All");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Restore all bitplanes, sprites and playfields");
    const bool changed = m_masks.bitplanes != before.bitplanes || m_masks.sprites != before.sprites ||
                         m_masks.playfields != before.playfields;
    // The sections edit m_masks alone; this is where their edits reach the emulator, at most once
    // per frame.
    if (changed && emulator) emulator->SetDisplayMasks(m_masks);
}

namespace {

// The status lines' colour when the bit they report is set; clear bits are disabled text.
const ImVec4 kStatusOn(0.25f, 0.85f, 0.35f, 1.0f);

// The text goes through "%s" so that a percent sign in it is not taken as a format.
void StatusLine(bool on, const char* text)
{
    if (on)
        ImGui::TextColored(kStatusOn, "%s", text);
    else
        ImGui::TextDisabled("%s", text);
}

// The number of bitplanes that BPLCON0 asks for. Bits 12 to 14 hold the count and bit 4 is the AGA
// bit for eight planes, which overrides them. So $5200 gives 5, $D200 also gives 5 because the
// mask drops bit 15, and $0210 gives 8.
int PlanesInUse(uint16_t bplcon0)
{
    return (bplcon0 & 0x10) ? 8 : (bplcon0 >> 12) & 7;
}

}  // namespace

// Draws a round indicator on the same row as the item before it. The circle is only paint in the
// draw list, which takes no space and cannot be hovered, so an invisible button over it provides
// the tooltip and the layout. The id must be unique within its ID scope.
void DebuggerDisplayView::Light(const char* id, bool lit)
{
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Half a text line plus the frame padding is half the height of a framed item, so the light
    // lines up with the middle of the checkbox beside it.
    const ImVec2 centre(at.x + 6.0f, at.y + ImGui::GetTextLineHeight() * 0.5f + ImGui::GetStyle().FramePadding.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircleFilled(centre, 6.0f, lit ? 0xFF00FF00u : 0xFF003C00u);
    list->AddCircle(centre, 6.0f, 0xFF505050u, 0, 1.0f);
    // Moves the cursor back so that the 16-pixel button surrounds the 12-pixel circle: with the
    // cursor at x = 100 the centre is 106 and the button covers 98 to 114.
    ImGui::SetCursorScreenPos(ImVec2(centre.x - 8.0f, centre.y - 8.0f));
    ImGui::InvisibleButton(id, ImVec2(16.0f, 16.0f));
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", lit ? "Active in hardware registers" : "Not active in hardware registers");
    m_lights.push_back({id, centre.x, centre.y, lit});
}

// Shows one bit of a layer mask as a checkbox and returns true when it was clicked. Unticking bit
// 2 of $FF leaves $FB. The cast narrows the result, since the arithmetic is done in a wider type.
bool DebuggerDisplayView::MaskCheckbox(const char* label, uint8_t& mask, int bit)
{
    bool on = (mask >> bit) & 1;
    if (!Checkbox(label, &on)) return false;
    mask = static_cast<uint8_t>(on ? mask | (1u << bit) : mask & ~(1u << bit));
    return true;
}

void DebuggerDisplayView::AllCheckbox(const char* label, uint8_t& mask, uint8_t all)
{
    // Ticked when every layer shows, mixed when some do; a click shows all, or from all hides all.
    unsigned flags = mask & all;
    // CheckboxFlags needs a full integer, hence the local copy. With $0F out of $FF the box is
    // mixed; a click gives $FF and the next one gives 0. Bits outside "all" were dropped from the
    // copy, so a click clears them in the mask as well.
    if (ImGui::CheckboxFlags(label, &flags, all)) mask = static_cast<uint8_t>(flags);
    Remember(label);
}

// Shows the decoded display registers and one switch with a light for each of the eight bitplanes.
// The switch shows this window's mask and the light shows what the registers say, so the two can
// differ.
void DebuggerDisplayView::DrawBitplanesSection(const core::Custom& registers, const std::string& from)
{
    if (!BeginSection("Bitplanes")) return;
    // The register array holds 16-bit words, so a register's byte offset is halved to index it:
    // BPLCON0 at $100 is word $80.
    const uint16_t bplcon0 = registers.regs[0x100 / 2];
    const int bpu = PlanesInUse(bplcon0);
    // Bit 8 of DMACONR is the bitplane DMA enable. Including m_valid here keeps all the plane
    // lights dark when no registers could be read.
    const bool bplen = m_valid && (registers.regs[0x002 / 2] & 0x100) != 0;
    if (m_valid) {
        char status[32];
        std::snprintf(status, sizeof status, "BPLEN %s  BPU=%d", bplen ? "on" : "off", bpu);
        StatusLine(bplen, status);
        ImGui::SameLine(0.0f, 16.0f);
        ImGui::TextUnformatted(m_mode.c_str());
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Decoded from BPLCON0/DIW/DDF, in the pixels the program draws.\nDDF fetch: %dpx per "
                              "row\n(DIW and DDF registers are in lores units at every resolution.)",
                              m_screenMode.fetchWidth);
        if (!from.empty()) ImGui::TextDisabled("%s", from.c_str());
        const auto& r = registers.regs;
        ImGui::Text("DIWSTRT $%04X  DIWSTOP $%04X", r[0x08E / 2], r[0x090 / 2]);
        ImGui::Text("Display window: (%d,%d) to (%d,%d)", m_geometry.hstart, m_geometry.vstart, m_geometry.hstop,
                    m_geometry.vstop);
        ImGui::TextUnformatted(m_geometry.DiwLabel().c_str());
        ImGui::Text("DDFSTRT $%04X  DDFSTOP $%04X", r[0x092 / 2], r[0x094 / 2]);
        ImGui::Text("Fetch from %d to %d (low-resolution pixels)", m_geometry.ddfStart, m_geometry.ddfStop);
        ImGui::TextUnformatted(m_geometry.DdfLabel().c_str());
        // The modulos are signed words. Without the cast $FFD8 would print as 65496 instead of
        // -40.
        ImGui::Text("BPLCON0 $%04X  BPL1MOD %d  BPL2MOD %d", r[0x100 / 2], static_cast<int16_t>(r[0x108 / 2]),
                    static_cast<int16_t>(r[0x10A / 2]));
    } else {
        ImGui::TextDisabled("No machine is running.");
    }
    ImGui::Spacing();
    // May be null. The lambda below captures it all the same, because OptionCheckbox calls it only
    // when the option is available, and that requires an emulator.
    AmigaEmulator* emulator = m_emulatorView ? &m_emulatorView->GetEmulator() : nullptr;
    OptionCheckbox(
        "BPLCON1 Scroll##bplcon1", emulator != nullptr && emulator->HasBplcon1Scroll(),
        emulator != nullptr && emulator->IsBplcon1ScrollEnabled(),
        "On (default) = hardware behaviour. Off forces the BPLCON1 delay and sub-pixel scroll fields to zero, "
        "so the bitplane shifter stops applying fine horizontal scroll and the raw fetch alignment becomes "
        "visible -- which also makes per-playfield scrolling obvious.\n\nApplied during bitplane fetch, so "
        "it takes effect on the next emulated frame rather than while paused.",
        [emulator](bool on) { emulator->SetBplcon1ScrollEnabled(on); });
    ImGui::Spacing();
    AllCheckbox("All Bitplanes##bplall", m_masks.bitplanes, 0xFF);
    ImGui::Spacing();
    // EndTable may be called only after BeginTable returned true, so a table that is not drawn
    // leaves the method here.
    if (!ImGui::BeginTable("##bpltable", 2, ImGuiTableFlags_SizingStretchSame)) return;
    for (int row = 0; row < 4; ++row) {
        // Pairs each plane with the one four further on, so the left column reads 1 to 4 downwards
        // and the right column 5 to 8.
        for (const int index : {row, row + 4}) {
            ImGui::TableNextColumn();
            char label[24], light[24];
            // The visible name counts planes from 1 while the ID and the mask bit count from 0:
            // "BPL1##bpl0" edits bit 0.
            std::snprintf(label, sizeof label, "BPL%d##bpl%d", index + 1, index);
            std::snprintf(light, sizeof light, "##bplledi%d", index);
            MaskCheckbox(label, m_masks.bitplanes, index);
            // The planes in use are the lowest-numbered ones, so a count of 5 lights BPL1 to BPL5
            // while bitplane DMA is on.
            Light(light, bplen && index < bpu);
        }
    }
    ImGui::EndTable();
}

// Draws the sprite switches and their lights from the registers as the emulator reported them, not
// from the set chosen for the bitplane section.
void DebuggerDisplayView::DrawSpritesSection(const core::Custom& registers)
{
    if (!BeginSection("Sprites")) return;
    // Bit 5 of DMACONR is the sprite DMA enable.
    const bool spren = m_valid && (registers.regs[0x002 / 2] & 0x20) != 0;
    if (m_valid) {
        StatusLine(spren, spren ? "SPREN on" : "SPREN off");
        ImGui::SameLine(0.0f, 16.0f);
        ImGui::TextDisabled("(dot = non-zero pos/ctl)");
        ImGui::Spacing();
    }
    AllCheckbox("All Sprites##sprall", m_masks.sprites, 0xFF);
    ImGui::Spacing();
    if (!ImGui::BeginTable("##sprtable", 2, ImGuiTableFlags_SizingStretchSame)) return;
    for (int row = 0; row < 4; ++row) {
        for (const int n : {row, row + 4}) {
            ImGui::TableNextColumn();
            char label[24], light[24];
            std::snprintf(label, sizeof label, "SPR%d##spr%d", n, n);
            std::snprintf(light, sizeof light, "##sprledi%d", n);
            MaskCheckbox(label, m_masks.sprites, n);
            // Each sprite has eight bytes of registers from $140 on, its position word first and
            // its control word next. Sprite 3 starts at $158, which is word $AC, and its control
            // word is $AD.
            const size_t pos = (0x140 + 8 * static_cast<size_t>(n)) / 2;
            // Lit when sprite DMA is on and either word is non-zero; a sprite with both words zero
            // counts as not active.
            Light(light, spren && (registers.regs[pos] != 0 || registers.regs[pos + 1] != 0));
        }
    }
    ImGui::EndTable();
}

// Draws the two playfield switches. Their lights report dual-playfield mode, so both stay dark on
// a single-playfield screen while the switches can still be used.
void DebuggerDisplayView::DrawPlayfieldsSection(const core::Custom& registers)
{
    if (!BeginSection("Playfields")) return;
    const uint16_t bplcon0 = registers.regs[0x100 / 2];
    // Bit 10 of BPLCON0 selects dual-playfield mode.
    const bool dual = m_valid && (bplcon0 & 0x400) != 0;
    const bool bplen = m_valid && (registers.regs[0x002 / 2] & 0x100) != 0;
    const int bpu = PlanesInUse(bplcon0);
    if (m_valid) {
        StatusLine(dual, dual ? "DBLPF on" : "DBLPF off (single playfield)");
        ImGui::Spacing();
    }
    // Two playfields, so the full mask is the two lowest bits.
    AllCheckbox("All Playfields##pfall", m_masks.playfields, 3);
    ImGui::Spacing();
    if (!ImGui::BeginTable("##pftable", 2, ImGuiTableFlags_SizingStretchSame)) return;
    ImGui::TableNextColumn();
    MaskCheckbox("Playfield 1##pf1", m_masks.playfields, 0);
    Light("##pfledi0", dual && bplen && bpu >= 1);
    ImGui::TableNextColumn();
    MaskCheckbox("Playfield 2##pf2", m_masks.playfields, 1);
    // In dual-playfield mode the odd-numbered planes form playfield 1 and the even-numbered ones
    // playfield 2, so the second playfield needs at least two planes and the first needs one.
    Light("##pfledi1", dual && bplen && bpu >= 2);
    ImGui::EndTable();
}

// Draws a section header and returns whether its contents should be drawn. No item follows the
// header here, so a caller can still read its rectangle after the call. A collapsing header needs
// no closing call.
bool DebuggerDisplayView::BeginSection(const char* title)
{
    // The stored state is forced every frame, so a workspace loaded while the window is open takes
    // effect at once rather than only for headers ImGui has not seen yet.
    const auto stored = m_sectionStates.find(title);
    // A section with no stored state starts open.
    ImGui::SetNextItemOpen(stored == m_sectionStates.end() || stored->second, ImGuiCond_Always);
    const bool open = ImGui::CollapsingHeader(title);
    // Keeps the state after a click. Since the stored state is forced on the next frame, a click
    // that was not saved here would be undone at once.
    m_sectionStates[title] = open;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    // The recorded point lies one frame height in from the header's left edge and halfway down it.
    m_sections.push_back({title, min.x + ImGui::GetFrameHeight(), (min.y + max.y) * 0.5f, open});
    return open;
}

// Records the centre of the item drawn last, so it must be called before another item is
// submitted. It is given no state and stores "off", which means the final field of such an entry
// in the dump does not tell whether an All box is ticked.
void DebuggerDisplayView::Remember(const char* label)
{
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    m_switches.push_back({label, (min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, false});
}

// A checkbox that also records itself for Describe. Nothing is submitted after it, so callers can
// test hover or read the item rectangle straight after the call.
bool DebuggerDisplayView::Checkbox(const char* label, bool* value)
{
    const bool changed = ImGui::Checkbox(label, value);
    const ImVec2 min = ImGui::GetItemRectMin();
    const float box = ImGui::GetFrameHeight();
    // Points at the centre of the square box, which is one frame height wide at the item's left,
    // rather than at the middle of box and label. The state is stored after the click was handled,
    // so it is the new one.
    m_switches.push_back({label, min.x + box * 0.5f, min.y + box * 0.5f, *value});
    return changed;
}

// Switches for what is drawn over the emulator's picture. Nothing appears, not even the header,
// until the overlays are set.
void DebuggerDisplayView::DrawOverlaySection()
{
    if (!m_overlays) return;
    if (!BeginSection("Overlays")) return;
    PictureOverlaySettings& s = m_overlays->Settings();
    if (!ImGui::BeginTable("##overlaytable", 2, ImGuiTableFlags_SizingStretchSame)) return;
    ImGui::TableNextColumn();
    // The performance switch is a flag owned elsewhere and reached through a pointer; while that
    // pointer is null the box is unticked and greyed.
    bool performance = m_performance != nullptr && *m_performance;
    ImGui::BeginDisabled(m_performance == nullptr);
    if (Checkbox("Performance##perf", &performance) && m_performance) *m_performance = performance;
    ImGui::EndDisabled();
    ImGui::TableNextColumn();
    Checkbox("Frame Counter##fc", &s.frameCounter);
    ImGui::TableNextColumn();
    Checkbox("Geometry##geo", &s.geometry);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Draw DIW (display window) and DDF (data fetch) boundaries on the emulator screen, with a "
                          "click-to-lock crosshair that reports Denise/Agnus/L-Ref coordinates");
    ImGui::TableNextColumn();
    // The enum value doubles as the index into the list below and is cast back on a choice, so the
    // list's order has to match VideoResolution.
    int resolution = m_emulatorView ? static_cast<int>(m_emulatorView->GetEmulator().GetVideoResolution()) : 0;
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::BeginDisabled(!m_emulatorView);
    // ImGui reads the items up to an empty one: each ends in a zero byte, and the literal's own
    // terminator closes the list.
    if (ImGui::Combo("##videores", &resolution, "Lores\0Hires\0Super Hires\0") && m_emulatorView)
        m_emulatorView->GetEmulator().SetVideoResolution(static_cast<AmigaEmulator::VideoResolution>(resolution));
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Internal render resolution. Anything above Lores also enables vertical doubling and "
                          "progressive interlace handling. Use Super Hires to inspect AGA super-hires screens "
                          "pixel-for-pixel.");
    ImGui::TableNextColumn();
    // The setting holds one bit per sprite, but this box treats it as a whole: it is ticked when
    // any bit is set, and a click writes all eight bits or none. With $04 stored it shows ticked,
    // and a click clears it to 0.
    bool boxes = s.spriteBoxes != 0;
    if (Checkbox("Sprite BBoxes##sbb", &boxes)) s.spriteBoxes = boxes ? 0xFF : 0;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Show bounding box overlays for all sprites on the emulator screen");
    ImGui::TableNextColumn();
    // The magnifier's state belongs to the emulator view, where a toolbar button changes it too,
    // so it is read again each frame and a click is passed on.
    bool magnifier = m_emulatorView && m_emulatorView->IsMagnifierOn();
    ImGui::BeginDisabled(!m_emulatorView);
    if (Checkbox("Magnifier##mag", &magnifier) && m_emulatorView) m_emulatorView->SetMagnifier(magnifier);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Hover the emulator screen to zoom in on individual pixels (also toggled from the magnify "
                          "button in the Amiga Emulator toolbar)");
    ImGui::TableNextColumn();
    {
        AmigaEmulator* emulator = m_emulatorView ? &m_emulatorView->GetEmulator() : nullptr;
        OptionCheckbox("Palette Vis##palvis", emulator != nullptr && emulator->HasPaletteVis(),
                       emulator != nullptr && emulator->IsPaletteVisEnabled(),
                       "Replace the picture with this frame's palette: every scanline becomes one bar per pen "
                       "(2^BPU of them), drawn in that line's colours.\n\nCopper colour splits, fades and raster "
                       "bars show up as changes down the screen. Sprites still draw on top; the program's own "
                       "graphics are hidden while this is on.",
                       [emulator](bool on) { emulator->SetPaletteVisEnabled(on); });
    }
    ImGui::TableNextColumn();
    // Edits the same flag as the box in the Blitter section. The different "##" suffix keeps the
    // two apart in the dump. SettingsChanged tells the overlays of the edit, as that section does.
    if (Checkbox("Blit Overlay##blitovlist", &s.blit.enabled)) m_overlays->SettingsChanged();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Colour every pixel on screen by the blit that last wrote it, and box the destinations "
                          "that never made it to screen.\n\nOpacity, the provenance switch and the rest of its "
                          "settings are in the Blitter section below.");
    ImGui::TableNextColumn();
    if (Checkbox("Raster Overlay##rasterovlist", &s.raster.enabled)) m_overlays->SettingsChanged();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Lay the full beam over the emulator picture and colour every colour clock by what the bus "
                          "did in it.\n\nThe layers, DMA channels and opacity are in the Raster (Beam View) section "
                          "below.");
    ImGui::EndTable();
    // Drawn below the table as a row of its own; the early return above skips it when the table is
    // not drawn.
    DrawPixelPickRow();
}

// One button that starts or cancels a pixel pick, followed by a hint while it waits or by the last
// result. The pick ends in a later frame, through the callback given to the emulator view.
void DebuggerDisplayView::DrawPixelPickRow()
{
    if (!m_emulatorView) return;
    // Drops our flag when the view no longer has a pick waiting, so that the button does not stay
    // on "Cancel Pick" after the pick has ended.
    m_pickPending = m_pickPending && m_emulatorView->IsPixelPickPending();
    const bool running = m_emulatorView->IsRunning();
    // A pending pick keeps the button enabled even when the machine has stopped, so that it can
    // still be cancelled.
    ImGui::BeginDisabled(!running && !m_pickPending);
    const bool pressed = ImGui::Button(m_pickPending ? "Cancel Pick##pickpixel" : "Pick Pixel##pickpixel");
    ImGui::EndDisabled();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    m_pickButton = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", m_pickPending ? "Esc, a right click on the picture, or this button cancels."
                                              : "Click a pixel of the emulator's picture to see its colour and where "
                                                "the beam drew it.");
    if (pressed && m_pickPending) {
        // An empty callback withdraws the pick. The flag is cleared here and does not depend on
        // the old callback being run.
        m_emulatorView->BeginPixelPick({});
        m_pickPending = false;
    } else if (pressed) {
        // Set before the call: if the callback ran during BeginPixelPick, setting the flag
        // afterwards would overwrite its reset.
        m_pickPending = true;
        EmulatorView* view = m_emulatorView;
        // Captures this window by pointer, which is why the destructor withdraws a pick that is
        // still waiting.
        m_emulatorView->BeginPixelPick([this, view](bool taken, uint32_t rgba) {
            m_pickPending = false;
            // A cancelled pick leaves the previous result text in place.
            if (!taken) return;
            const EmulatorView::PixelPickResult& pick = view->LastPixelPick();
            // Red is in the top byte and the lowest byte is not used. The text gives the full
            // colour and its upper four bits per component as a 12-bit Amiga colour: $FF8800FF
            // becomes "#FF8800 ($F80)".
            const unsigned r = rgba >> 24, g = (rgba >> 16) & 0xFF, b = (rgba >> 8) & 0xFF;
            char text[160];
            // The beam line and clock are added only when the view could tell them; otherwise the
            // text ends with the picture coordinates.
            if (pick.beamKnown)
                std::snprintf(text, sizeof text, "#%02X%02X%02X ($%X%X%X) at %d,%d  line %d, clock %d", r, g, b, r >> 4,
                              g >> 4, b >> 4, pick.x, pick.y, pick.line, pick.clock);
            else
                std::snprintf(text, sizeof text, "#%02X%02X%02X ($%X%X%X) at %d,%d", r, g, b, r >> 4, g >> 4, b >> 4,
                              pick.x, pick.y);
            m_picked = text;
        });
    }
    if (m_pickPending) {
        ImGui::SameLine();
        ImGui::TextDisabled("Click the emulator's picture");
    } else if (!m_picked.empty()) {
        ImGui::SameLine();
        ImGui::TextUnformatted(m_picked.c_str());
    }
}

void DebuggerDisplayView::OptionsChanged()
{
    // Calling an empty std::function throws, so the listener is optional only because of this
    // test.
    if (onOptionsChanged) onOptionsChanged();
}

// A checkbox for an emulator option that the loaded core may lack. The value is a copy of the
// emulator's state: a click goes out through "apply", and the box shows the emulator's answer when
// the caller reads it again on the next frame.
void DebuggerDisplayView::OptionCheckbox(const char* label, bool available, bool value, const char* tooltip,
                                         const std::function<void(bool)>& apply)
{
    ImGui::BeginDisabled(!available);
    // The second test makes sure that "apply" does not run for an unavailable option; the callers'
    // lambdas use an emulator pointer that can be null in that case.
    const bool changed = Checkbox(label, &value) && available;
    ImGui::EndDisabled();
    DisplayOptionTooltip(available, tooltip);
    if (!changed) return;
    // Applied before the listener is told, so that a listener reading the emulator finds the new
    // value.
    apply(value);
    OptionsChanged();
}

// Controls that drop Copper or Blitter writes to find out what they draw. Each block is read from
// the emulator as a whole, edited as a local copy and written back when one of its controls
// changed.
void DebuggerDisplayView::DrawBlocksSection()
{
    if (!BeginSection("Copper & Bitplane Blocks")) return;
    if (!m_emulatorView || !m_emulatorView->GetEmulator().HasDisplayBlocks()) {
        ImGui::TextDisabled("Not available in the loaded emulator core");
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Rebuild the core with scripts/build_puae to enable these.");
        return;
    }
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    AmigaEmulator::CopperBlock copper = emulator.GetCopperBlock();
    bool changed = Checkbox("Copper Block##copblk", &copper.enabled);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Drop every register write the Copper makes on these lines. The Copper still runs -- WAITs, "
                          "SKIPs and its DMA cycles are unchanged -- so only its effect disappears, and CPU writes "
                          "still land.\n\nSweep the range down the screen: whatever stops changing inside it is what "
                          "the Copper was driving there.");
    ImGui::Indent();
    ImGui::BeginDisabled(!copper.enabled);
    // The "|=" always evaluates its right side. With "||" the line fields would vanish for the
    // frame in which the checkbox was clicked.
    changed |= DisplayLineRange("cop", copper.first, copper.last);
    ImGui::EndDisabled();
    ImGui::Unindent();
    if (changed) {
        emulator.SetCopperBlock(copper);
        OptionsChanged();
    }

    ImGui::Spacing();
    AmigaEmulator::BplPtrBlock block = emulator.GetBplPtrBlock();
    // A row for each plane pointer the chips have: eight on the AGA chips, six on the others.
    const int pointers = core::BitplanePointerCount(emulator.GetMachineConfig());
    // One bit per existing pointer: six pointers give $3F and eight give $FF.
    const uint8_t every = static_cast<uint8_t>((1u << pointers) - 1);
    bool all = (block.planes & every) == every;
    const bool mixed = (block.planes & every) != 0 && !all;
    // Draws the box with the mixed mark when some but not all pointers are blocked. The flag comes
    // from imgui_internal.h and must be popped under the same condition, which holds because
    // "mixed" is const and a click cannot alter it.
    if (mixed) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
    changed = Checkbox("Bitplane Ptr Block##bplptrblk", &all);
    if (mixed) ImGui::PopItemFlag();
    // From the mixed state "all" is false, so a click turns it true and blocks every pointer; the
    // next click releases them all. This replaces the whole mask.
    if (changed) block.planes = all ? every : 0;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Drop Copper writes to the selected BPLxPT pointers on these lines, pinning them at whatever "
                          "the last permitted write left. CPU writes still land.\n\nMid-screen re-pointing is how "
                          "split screens, hardware scrollers and Copper-driven buffer swaps work, so the part of the "
                          "picture a pinned plane feeds visibly repeats -- which tells you which MOVE drives which "
                          "plane, and where.");
    ImGui::Indent();
    // Adds to the flag that the checkbox above has just reset, so an edit of the Copper block does
    // not cause the pointer block to be written.
    changed |= DisplayLineRange("bpp", block.first, block.last);
    if (ImGui::BeginTable("##bplptrblocktable", 2)) {
        for (int plane = 0; plane < pointers; ++plane) {
            ImGui::TableNextColumn();
            char label[32];
            std::snprintf(label, sizeof label, "BPL%dPT##bpp%d", plane + 1, plane);
            bool on = (block.planes >> plane) & 1;
            if (Checkbox(label, &on)) {
                block.planes = static_cast<uint8_t>(on ? block.planes | (1 << plane) : block.planes & ~(1 << plane));
                changed = true;
            }
        }
        ImGui::EndTable();
    }
    ImGui::Unindent();
    // One write covers the main box, the line range and the plane boxes.
    if (changed) {
        emulator.SetBplPtrBlock(block);
        OptionsChanged();
    }

    ImGui::Spacing();
    // The early return above guarantees an emulator here. The lambda may capture it by reference,
    // because it is called within OptionCheckbox and not kept.
    OptionCheckbox("Blitter Writes##blitwr", emulator.HasBlitterWrites(), emulator.IsBlitterWritesEnabled(),
                   "On (default) = normal. Off stops the Blitter's destination (D channel) writes reaching chip "
                   "RAM, so nothing it draws lands -- while the blit itself still runs: BLTSIZE still starts it, its "
                   "DMA cycles are still consumed, and BUSY and the completion interrupt still behave.\n\nWhatever "
                   "stops updating on screen is what the Blitter was drawing. Covers every blit path -- normal, "
                   "descending, fill, line and cycle-exact.",
                   [&emulator](bool on) { emulator.SetBlitterWritesEnabled(on); });
    ImGui::Spacing();
    ImGui::TextDisabled("Applied at write time -- takes effect on the next emulated frame.");
}

// Settings of the blit overlay, with counts of how this frame's blits are shown, and the separate
// switch for capturing the data they write. Overlay edits are gathered in "changed" and reported
// once.
void DebuggerDisplayView::DrawBlitterSection()
{
    if (!m_overlays) return;
    const bool open = BeginSection("Blitter");
    // Listed with the switches: a click on it opens or closes the section.
    const ImVec2 header = ImGui::GetItemRectMin();
    // This entry is added even when the section is closed, so the dump has a point to click that
    // opens it again.
    m_switches.push_back(
        {"Blitter##header", header.x + ImGui::GetFrameHeight(), header.y + ImGui::GetFrameHeight() * 0.5f, open});
    if (!open) return;
    BlitOverlaySettings& s = m_overlays->Settings().blit;
    AmigaEmulator* emulator = m_emulatorView ? &m_emulatorView->GetEmulator() : nullptr;
    const bool provenanceAvailable = emulator != nullptr && emulator->HasBlitterVis();
    bool changed = Checkbox("Blit Overlay##blitovl", &s.enabled);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Colour every pixel on screen by the blit that last wrote it, and box the destinations "
                          "that never made it to screen.\n\nHover anywhere the overlay is showing to identify the "
                          "blit that wrote it and highlight it in the Frame Scrubber; Alt+click to pin it and sync "
                          "the trace windows to it. Selecting a blit elsewhere dims every other one here.");
    ImGui::SameLine();
    const int unplaced = m_overlays->BlitsUnplaced();
    // The counts are worded by what is in effect: with pixel provenance they list spans, pixels
    // and boxes, otherwise boxes alone. Unplaced blits are mentioned only when there are some.
    if (provenanceAvailable && s.useProvenance) {
        const int spans = m_overlays->Provenance().SpanCount();
        if (unplaced > 0)
            ImGui::TextDisabled("(%d spans \xc2\xb7 %d as pixels, %d as boxes, %d unplaced)", spans,
                                m_overlays->BlitsAsPixels(), m_overlays->BlitBoxes(), unplaced);
        else
            ImGui::TextDisabled("(%d spans \xc2\xb7 %d as pixels, %d as boxes)", spans, m_overlays->BlitsAsPixels(),
                                m_overlays->BlitBoxes());
        // Tests whichever of the two count lines was drawn, as that is the last item.
        if (ImGui::IsItemHovered() && unplaced > 0)
            ImGui::SetTooltip("%d blit(s) this frame are drawn by neither layer: nothing tagged their pixels, and "
                              "their destination did not resolve to a bitplane buffer. Line-mode blits, and copies "
                              "into memory that is not a display buffer, land here. With Outline all off the three "
                              "counts account for every blit in the frame.",
                              unplaced);
        else if (ImGui::IsItemHovered() && spans == 0)
            ImGui::SetTooltip("No pixels tagged yet. Either nothing has blitted since the overlay was switched on, or "
                              "every destination is off-screen -- the box count tells you which.");
    } else if (unplaced > 0) {
        ImGui::TextDisabled("(geometry only \xc2\xb7 %d boxes, %d unplaced)", m_overlays->BlitBoxes(), unplaced);
    } else {
        ImGui::TextDisabled("(geometry only \xc2\xb7 %d boxes)", m_overlays->BlitBoxes());
    }
    // A second set of counts, from the emulator itself, added to the same row while its blit
    // tagging is applied.
    if (emulator != nullptr && emulator->IsBlitterVisApplied()) {
        const AmigaEmulator::BlitVisStats stats = emulator->GetBlitVisStats();
        ImGui::SameLine();
        ImGui::TextDisabled("(%d spans \xc2\xb7 %d words of %d blits)", stats.counters[0], stats.counters[1],
                            stats.counters[2]);
    }
    ImGui::SetNextItemWidth(180.0f);
    changed |= ImGui::SliderFloat("Opacity##blitopacity", &s.opacity, 0.0f, 1.0f, "%.2f");
    ImGui::SetNextItemWidth(180.0f);
    changed |= ImGui::SliderInt("Decay##blitdecay", &s.decayFrames, 1, 30, "%d frames");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("How long a tagged pixel keeps fading for. 1 frame makes a one-shot blit a single-frame "
                          "flicker; trailing it over a few frames is what lets the eye catch it.");
    if (ImGui::BeginTable("##blitlayers", 2, ImGuiTableFlags_SizingStretchSame)) {
        ImGui::TableNextColumn();
        // A core without pixel tags shows the box unticked, whatever the stored setting says.
        bool provenance = provenanceAvailable && s.useProvenance;
        ImGui::BeginDisabled(!provenanceAvailable);
        // The box works on a local copy, so a core without the feature shows it unticked while the
        // stored setting stays as it was and returns with a core that has it.
        if (Checkbox("Pixel provenance##blitprov", &provenance) && provenanceAvailable) {
            s.useProvenance = provenance;
            changed = true;
        }
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip(
                "%s", provenanceAvailable
                          ? "Tag pixels in the core as the display fetches them, so the overlay is exact rather than "
                            "inferred from bltdpt geometry.\n\nCosts a per-fetch lookup and roughly 50 MB of tables "
                            "while it is on. Turn it off to fall back to geometry boxes for every blit, which costs "
                            "nothing."
                          : "Not available in the loaded emulator core -- rebuild it with scripts/build_puae to enable "
                            "this. Until then the overlay draws geometry boxes only.");
        ImGui::TableNextColumn();
        changed |= Checkbox("Outline all##blitoutline", &s.outlineAll);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Also outline the destinations the provenance fill already covers, so every blit in the "
                              "frame gets a box.\n\nOff by default: the fill says the same thing more precisely, and "
                              "a box per blit buries the picture on a busy frame. Green = an on-screen buffer, yellow "
                              "= an off-screen buffer of the same geometry.");
        ImGui::EndTable();
    }
    // One notification for all overlay edits of this frame. The capture switch below is not an
    // overlay setting and goes straight to the emulator.
    if (changed) m_overlays->SettingsChanged();
    // The words each blit writes, for the Blitter Operations window's Data column.
    ImGui::Separator();
    const bool captureSupported = emulator != nullptr;
    // The left operand guards the call, as the emulator pointer can be null.
    bool capture = captureSupported && emulator->IsBlitDataCaptureEnabled();
    ImGui::BeginDisabled(!captureSupported);
    if (Checkbox("Capture destination data##blitcap", &capture) && captureSupported)
        emulator->SetBlitDataCaptureEnabled(capture);
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", captureSupported
                                    ? "Capture the words each blit writes through its D channel and show them as a "
                                      "picture in the Blitter Operations window's Data column.\n\nThis is \"what the "
                                      "blit drew\" where the overlay above is \"where it went\". Costs ~4 MB in the "
                                      "core while on."
                                    : "The loaded PuAE core predates destination capture.\nRebuild it with "
                                      "scripts/build_puae to enable this.");
}

// Settings of the raster overlay: its layers, its DMA channels and a colour key. Apart from the
// opacity, an edit sets "changed" in the frame it is made.
void DebuggerDisplayView::DrawRasterSection()
{
    // The overlays are tested first, so without them no header is drawn or recorded.
    if (!m_overlays || !BeginSection("Raster (Beam View)")) return;
    RasterSettings& s = m_overlays->Settings().raster;
    bool changed = Checkbox("Show Raster##raster", &s.enabled);
    if (ImGui::IsItemHovered())
        // The beam is laid over the picture and clipped to it, not the picture shrunk into the beam.
        ImGui::SetTooltip("Lay the full beam over the emulator picture and colour every colour clock by what the bus "
                          "did in it.\n\nThe Copper trace tells you what ran and the Frame Scrubber "
                          "tells you when; this is the missing dimension -- where on the raster. A colour split is a "
                          "horizontal line, a stalled WAIT is a horizontal bar, and a Copper that misses its slot has "
                          "the culprit sitting right next to it.\n\nClick a cell to jump every debugger window to "
                          "that colour clock.");
    ImGui::SameLine();
    ImGui::TextDisabled("(%u copper, %u DMA)", m_overlays->RasterCopperCells(), m_overlays->RasterDmaCells());
    if (ImGui::IsItemHovered() && m_overlays->RasterDmaCells() == 0)
        ImGui::SetTooltip("No DMA slots recorded yet. Recording is armed automatically while this overlay is open; "
                          "run a frame to populate it.");
    const core::RasterFrameMap& g = m_overlays->RasterGeometry();
    if (g.valid) {
        // The beam's width relative to the picture's, with 1 standing in when the picture has no
        // width: 200 clocks over an image 160 clocks wide prints as x1.25. The next line does the
        // same for the height.
        const float rx = g.imageWidth > 0.0f ? static_cast<float>(g.width) / g.imageWidth : 1.0f;
        const float ry = g.imageHeight > 0.0f ? static_cast<float>(g.height) / g.imageHeight : 1.0f;
        ImGui::TextDisabled("Beam %dx%d cc  \xc2\xb7  image %.0fx%.0f cc @ (%.0f,%.0f)  \xc2\xb7  x%.2f/%.2f", g.width,
                            g.height, g.imageWidth, g.imageHeight, g.imageLeft, g.imageTop, rx, ry);
    }
    ImGui::SetNextItemWidth(180.0f);
    ImGui::SliderFloat("Opacity##rasteropacity", &s.opacity, 0.0f, 1.0f, "%.2f");
    // The slider writes the opacity while it is dragged, but the change is reported on release, so
    // one drag causes one SettingsChanged. The Blitter section's slider reports every step.
    changed |= ImGui::IsItemDeactivatedAfterEdit();
    struct Layer {
        const char* label;
        // A pointer to the setting's member lets one loop draw every layer's box; a new layer
        // needs only a row in the table below.
        bool RasterSettings::*field;
        const char* tooltip;
    };
    static constexpr Layer kLayers[] = {
        {"Copper##rcop", &RasterSettings::showCopper,
         "Colour each Copper instruction by what it targets: WAIT, SKIP, and MOVEs to sprite / blitter / bitplane "
         "pointer / colour / other registers."},
        {"WAIT Stalls##rwait", &RasterSettings::showWaitSpans,
         "Shade the run between a WAIT and the cycle the Copper actually woke up on. This is the time the Copper "
         "spent blocked -- a bar the one-dimensional trace cannot show."},
        {"Bus Denied##rwant", &RasterSettings::showCopperWanted,
         "Mark cycles where the Copper asked for the bus and did not get it. This is what makes a colour split "
         "jitter, and it is not visible anywhere else in the debugger."},
        {"Blanking##rblank", &RasterSettings::showBlanking,
         "Shade the horizontal/vertical blanking and sync regions, so the offscreen margin reads as structure rather "
         "than empty space."},
        {"Per-line DDF/DIW##rgeo", &RasterSettings::showGeometryEvents,
         "Mark where DDFSTRT/DDFSTOP and the display window actually fired on each line.\n\nThe Geometry overlay "
         "draws one box from the current register values -- the end-of-frame state flattened over the whole screen. "
         "These are per line, so a Copper-driven change shows up as a stepped edge instead."},
    };
    if (ImGui::BeginTable("##rasterlayers", 2, ImGuiTableFlags_SizingStretchSame)) {
        for (const Layer& layer : kLayers) {
            ImGui::TableNextColumn();
            changed |= Checkbox(layer.label, &(s.*layer.field));
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", layer.tooltip);
        }
        ImGui::EndTable();
    }
    // The DMA channels as the frame scrubber and the DMA statistics colour them.
    ImGui::Spacing();
    constexpr uint16_t kAllChannels = 0x3FE;  // channels 1 to 9
    // Ticked when all nine channel bits are set, and mixed when some are. With one of them
    // cleared, a click sets all nine again and the next click clears the mask.
    bool all = (s.channelMask & kAllChannels) == kAllChannels;
    const bool mixed = !all && (s.channelMask & kAllChannels) != 0;
    if (mixed) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
    if (Checkbox("All DMA Channels##rchall", &all)) {
        s.channelMask = all ? kAllChannels : 0;
        changed = true;
    }
    // Popped after the box was drawn, under the same constant condition as the push.
    if (mixed) ImGui::PopItemFlag();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Paint DMA slots on the raster, using the same channel colours as the Frame Scrubber's DMA "
                          "row and the DMA Stats window.\n\nDense: a slot lands on nearly every colour clock, so this "
                          "is off by default and the picture stays readable underneath.");
    ImGui::Spacing();
    // Channel numbers in the order they are drawn. The list pairs by position with kLabels, so
    // both must keep the same order and length: the first entry draws channel 6 as "Bitplane". The
    // number is the bit in the channel mask as well as the index of the swatch's colour.
    static constexpr int kChannels[] = {6, 3, 5, 7, 2, 4, 8, 1, 9};
    static constexpr const char* kLabels[] = {"Bitplane", "Copper", "Blitter", "Sprite",  "CPU",
                                              "Audio",    "Disk",   "Refresh", "Conflict"};
    if (ImGui::BeginTable("##rchtable", 2, ImGuiTableFlags_SizingStretchSame)) {
        for (size_t i = 0; i < std::size(kChannels); ++i) {
            const int channel = kChannels[i];
            ImGui::TableNextColumn();
            // Every swatch has the same "##swatch" ID, so the channel number is pushed to tell
            // them apart.
            ImGui::PushID(channel);
            ImGui::ColorButton(
                "##swatch",
                ImGui::ColorConvertU32ToFloat4(CopperRasterOverlay::kOwnerColours[static_cast<size_t>(channel)]),
                ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoBorder, ImVec2(12, 12));
            ImGui::SameLine();
            bool on = (s.channelMask >> channel) & 1;
            // Calls ImGui directly rather than this class's Checkbox, so the channel boxes are not
            // listed in the dump.
            if (ImGui::Checkbox(kLabels[i], &on)) {
                s.channelMask = on ? s.channelMask | (1 << channel) : s.channelMask & ~(1 << channel);
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // What the copper layer's colours mean, while it is shown.
    if (s.showCopper && ImGui::TreeNode("Copper Key##rkey")) {
        struct KeyEntry {
            const char* label;
            // Index into the palette's Copper colours. The rows follow reading order, not class
            // order, so each carries its own number.
            int copperClass;
        };
        static constexpr KeyEntry kKey[] = {{"WAIT", 1},        {"SKIP", 2},        {"MOVE COLORxx", 6},
                                            {"MOVE BPLxPT", 5}, {"MOVE SPRxxx", 3}, {"MOVE BLTxxx", 4},
                                            {"MOVE other", 7}};
        const core::copraster::Palette palette = core::copraster::Palette::Default();
        if (ImGui::BeginTable("##rkeytable", 2, ImGuiTableFlags_SizingStretchSame)) {
            for (const KeyEntry& entry : kKey) {
                ImGui::TableNextColumn();
                ImGui::ColorButton(
                    entry.label, ImGui::ColorConvertU32ToFloat4(palette.copper[static_cast<size_t>(entry.copperClass)]),
                    ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoBorder, ImVec2(12, 12));
                ImGui::SameLine();
                ImGui::TextUnformatted(entry.label);
            }
            ImGui::EndTable();
        }
        // Needed only when TreeNode returned true, so it stays inside the block.
        ImGui::TreePop();
    }
    // Reports all edits of this section at once, after its last control.
    if (changed) m_overlays->SettingsChanged();
}

// Writes out what the last drawn frame recorded, one item per line: a keyword followed by its
// fields, separated by tabs. A closed window gives an empty string, since its recorded positions
// no longer match the screen.
std::string DebuggerDisplayView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "displaytitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    out << "displaycorner\t" << m_corner[0] << "\t" << m_corner[1] << "\n";
    // The final field of these entries is 1 for an open section; for the switches below it is 1
    // for a ticked box.
    for (const Switch& s : m_sections)
        out << "section\t" << s.id << "\t" << s.x << "\t" << s.y << "\t" << (s.on ? 1 : 0) << "\n";
    for (const Switch& s : m_switches)
        out << "overlaycheck\t" << s.id << "\t" << s.x << "\t" << s.y << "\t" << (s.on ? 1 : 0) << "\n";
    out << "pickbutton\t" << (m_pickPending ? "pending" : "idle") << "\t" << m_pickButton[0] << "\t" << m_pickButton[1]
        << "\n";
    if (!m_picked.empty()) out << "picked\t" << m_picked << "\n";
    for (const Switch& s : m_lights) out << "light\t" << s.id << "\t" << (s.on ? 1 : 0) << "\n";
    char masks[48];
    std::snprintf(masks, sizeof masks, "masks\t$%02X\t$%02X\t%d\n", m_masks.bitplanes, m_masks.sprites,
                  m_masks.playfields);
    out << masks;
    // The display lines need registers read in the last frame. Without them the members still hold
    // the values of an earlier frame, so the dump ends here.
    if (!m_valid) return out.str();
    const auto& g = m_geometry;
    out << "diw\t" << g.hstart << "\t" << g.vstart << "\t" << g.hstop << "\t" << g.vstop << "\t" << g.DiwLabel()
        << "\n";
    out << "ddf\t" << g.ddfStart << "\t" << g.ddfStop << "\t" << g.DdfLabel() << "\n";
    out << "screenmode\t" << m_mode << "\n";
    return out.str();
}

}  // namespace vsl::ui
