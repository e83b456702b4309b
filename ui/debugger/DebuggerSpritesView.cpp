/*
 * Draws the sprite window of the Amiga debugger: a status line, a table of channels or, in trace
 * mode, of single instances, a scanline histogram beside it and a detail pane for the picked row.
 * DrawContents runs one frame: it has m_analysis decode the frame, uploads the textures through
 * RefreshPictures when there is new data, then draws panels that read that same analysis. The
 * order matters, because the tables pair texture slots with analysis rows by index. m_selectedRow
 * is shared by the panels and is a channel number in the channel table but a row index in trace
 * mode. Screen positions noted while drawing are kept for Describe, which prints them as
 * tab-separated text.
 */
#include "ui/debugger/DebuggerSpritesView.h"
#include "ui/debugger/TurboPlaceholder.h"

#include "ui/debugger/AddressLink.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/PictureOverlays.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kSpritesGlyph = "\xef\x9b\xa2";

ImVec4 Colour(uint32_t packed)
{
    return ImGui::ColorConvertU32ToFloat4(packed);
}

}  // namespace

// emulatorView may be null: DrawContents then treats the emulator as not running, and
// DrawEnableCheckbox shows a dead box. The texture manager is handed on to the pictures made here
// and to those RefreshPictures adds later.
DebuggerSpritesView::DebuggerSpritesView(EmulatorView* emulatorView, TextureManager* textures)
    : View({kName, kIdentity, std::string(kSpritesGlyph) + " Sprites", "", kSpritesGlyph, ImVec2(700, 460)}),
      m_emulatorView(emulatorView), m_textures(textures), m_histogram(textures), m_instancePreview(textures)
{
    // Filling the slots here lets RefreshPictures and DrawChannelTable dereference them without a
    // null test.
    for (auto& preview : m_previews) preview = std::make_unique<PictureTexture>(textures);
}

// Needs a non-null m_emulatorView and a finished decode, which DrawContents checks before calling.
// It brings the channel previews, the trace row previews and the histogram up to date together, so
// the panels agree on one frame.
void DebuggerSpritesView::RefreshPictures()
{
    const auto regions = m_emulatorView->GetEmulator().GetMemoryRegions();
    for (int n = 0; n < SpriteAnalysis::kChannels; ++n) {
        // The preview is a flat list of palette indices, 16 to a line, so the height is the size
        // divided by 16: 768 indices make a picture 48 lines high, and an empty list gives height
        // 0.
        const auto indices = m_analysis.ChannelPreview(n, regions);
        m_previews[static_cast<size_t>(n)]->Set(
            SpriteAnalysis::PreviewRgba(indices, m_analysis.Sprites()[static_cast<size_t>(n)].palette), 16,
            static_cast<int>(indices.size() / 16));
    }
    const auto& rows = m_analysis.TraceRows();
    // The loop adds the missing textures before resize trims the surplus; resize alone would grow
    // the list with null pointers. With 3 textures and 5 rows two are added and resize changes
    // nothing; with 2 rows the loop is skipped and the last texture is destroyed. Afterwards slot
    // r belongs to trace row r, which DrawTraceTable relies on.
    while (m_instancePreviews.size() < rows.size())
        m_instancePreviews.push_back(std::make_unique<PictureTexture>(m_textures));
    m_instancePreviews.resize(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& s = m_analysis.Sprites()[static_cast<size_t>(rows[r].sprite)];
        const auto& instance = s.instances[static_cast<size_t>(rows[r].instance)];
        // An instance that carries its own palette is coloured with it, since the channel's
        // palette may differ from the one that instance was shown with. The same choice is made
        // for the swatches and the detail preview.
        const auto indices = m_analysis.InstancePreview(rows[r].sprite, rows[r].instance, regions);
        m_instancePreviews[r]->Set(
            SpriteAnalysis::PreviewRgba(indices, instance.hasPalette ? instance.palette : s.palette), 16,
            static_cast<int>(indices.size() / 16));
    }
    // The size fits the scale DrawHistogram uses: 320 rows, one for each scanline, and 80 columns,
    // ten for each of the eight channels.
    m_histogram.Set(m_analysis.LineHistogram(), 80, 320);
}

void DebuggerSpritesView::RememberRow(const char* kind, int row, ImVec2 cell)
{
    // The row's channel number, where a click picks the row: its selectable spans the whole table,
    // which may run past the window's edge.
    char line[64];
    // The selectable is 32 pixels high, so adding 16 to the cell's top lands in its middle. The
    // line carries its own newline because Describe writes it out unchanged.
    std::snprintf(line, sizeof line, "%s %d\t%g\t%g\n", kind, row, cell.x + 8.0f, cell.y + 16.0f);
    m_rowPlaces.emplace_back(line);
}

void DebuggerSpritesView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    // Both points are taken before the turbo return, so Describe has current values in that state
    // too. The corner lies 3 pixels inside the window: at (100, 50) with a size of 700 by 460 it
    // is (797, 507).
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    m_corner = {at.x + ImGui::GetWindowWidth() - 3.0f, at.y + ImGui::GetWindowHeight() - 3.0f};
    // Cleared ahead of the early return, so that Describe does not report rows or a detail line
    // that are no longer on screen while the placeholder is shown.
    m_rowPlaces.clear();
    m_detailLine.clear();
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    // This flag also covers the null test: the later uses of m_emulatorView in this method stand
    // behind it.
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    const uint64_t newest = running ? m_emulatorView->GetEmulator().GetTotalFrames() : 0;
    const uint64_t frame =
        m_shownFrame.Follow(newest, ShownFrame::PaceClock(newest, running && !m_emulatorView->IsPaused()));
    // EnsureDecoded stands first in the condition so that it runs on each pass, with null when
    // nothing is running, and CustomValid then speaks of the state it left behind.
    if (m_analysis.EnsureDecoded(running ? &m_emulatorView->GetEmulator() : nullptr, frame) && m_analysis.CustomValid())
        RefreshPictures();
    DrawStatusLine(running);
    ImGui::Separator();

    const bool live = running && m_analysis.CustomValid();
    const auto& rows = m_analysis.TraceRows();
    // A picked trace row can vanish when a later frame has fewer instances, hence the range tests.
    // With row 5 picked and 4 rows left, the channel stays -1: the detail pane keeps its place but
    // is drawn empty until another row is picked.
    int detailChannel = -1;
    if (m_selectedRow >= 0 && !m_traceMode && m_selectedRow < SpriteAnalysis::kChannels) detailChannel = m_selectedRow;
    if (m_selectedRow >= 0 && m_traceMode && m_selectedRow < static_cast<int>(rows.size()))
        detailChannel = rows[static_cast<size_t>(m_selectedRow)].sprite;
    const bool detail = m_selectedRow >= 0 && live;
    const ImVec2 free = ImGui::GetContentRegionAvail();
    float upper = free.y;
    if (detail) {
        // The upper part keeps 80 pixels where there is room, plus 6 for the gap at the splitter.
        // With 400 available and a wanted height of 350, the pane is cut to 314 and the upper part
        // gets 400 - 314 - 6 = 80. In a very low window the pane's own minimum of 80 wins.
        m_detailHeight = std::max(std::min(m_detailHeight, free.y - 86.0f), 80.0f);
        upper = free.y - m_detailHeight - 6.0f;
    }
    // The same scheme sideways: the table keeps 160 pixels (166 less the gap of 6) unless the
    // histogram's minimum of 50 needs the room.
    m_scanlinesWidth = std::max(std::min(m_scanlinesWidth, free.x - 166.0f), 50.0f);
    const float tableWidth = free.x - m_scanlinesWidth - 6.0f;

    static const core::Custom kNoRegisters{};
    const core::Custom& registers = live ? m_analysis.Registers() : kNoRegisters;
    ImGui::BeginChild("spr_table_area", ImVec2(tableWidth, upper), false, ImGuiWindowFlags_NoScrollbar);
    ImGui::BeginDisabled(!running);
    if (m_traceMode)
        DrawTraceTable(registers);
    else
        DrawChannelTable(registers);
    ImGui::EndDisabled();
    ImGui::EndChild();
    ImGui::SameLine(0.0f, 0.0f);
    // The movement is subtracted because the histogram lies to the right of the splitter: dragging
    // right makes it narrower. The table was already drawn with the old width and follows on the
    // next frame, when the limits above are applied again.
    m_scanlinesWidth -= DrawSplitter("##spr_vsplit", true, upper);
    // ItemCentre takes no argument, so it has to be called right after the item whose place is
    // wanted, before anything else is submitted.
    m_splitter = ItemCentre();
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::BeginChild("spr_hist_area", ImVec2(m_scanlinesWidth, upper));
    DrawHistogram();
    ImGui::EndChild();
    if (detail) {
        m_detailHeight -= DrawSplitter("##spr_hsplit", false, free.x);
        ImGui::BeginChild("spr_detail", ImVec2(0.0f, m_detailHeight));
        if (detailChannel >= 0 && detailChannel < SpriteAnalysis::kChannels) DrawInstanceDetail(detailChannel);
        ImGui::EndChild();
    }
}

void DebuggerSpritesView::DrawStatusLine(bool running)
{
    const ImVec4 on(0.2f, 1.0f, 0.2f, 1.0f), off(1.0f, 0.4f, 0.4f, 1.0f), grey(0.6f, 0.6f, 0.6f, 1.0f);
    if (running && m_analysis.CustomValid()) {
        // The register array holds 16-bit words, so a register's byte offset is halved to index
        // it. Offset $002 is DMACONR, whose bit 5 ($20) enables sprite DMA: a value of $0220 reads
        // as ON, $0200 as OFF.
        const bool spren = (m_analysis.Registers().regs[0x002 / 2] & 0x20) != 0;
        ImGui::TextUnformatted("SPREN:");
        ImGui::SameLine();
        ImGui::TextColored(spren ? on : off, "%s", spren ? "ON" : "OFF");
        int active = 0;
        for (const auto& s : m_analysis.Sprites()) active += s.active ? 1 : 0;
        ImGui::SameLine(0.0f, 16.0f);
        ImGui::Text("Active: %d / 8", active);
        ImGui::SameLine(0.0f, 16.0f);
        // Without pointer writes the instances come from the channels' registers and lists alone.
        if (m_analysis.MuxEventCount() > 0)
            ImGui::TextColored(on, "Mux: %d evt", m_analysis.MuxEventCount());
        else
            ImGui::TextColored(grey, "Mux: no events (instances from the registers)");
    } else {
        ImGui::BeginDisabled(!running);
        ImGui::TextDisabled("SPREN: ---");
        ImGui::SameLine(0.0f, 16.0f);
        ImGui::TextDisabled("Active: ---");
        ImGui::SameLine(0.0f, 16.0f);
        ImGui::TextDisabled("Mux: ---");
        ImGui::EndDisabled();
    }
    // A narrow window wraps the box onto a line of its own rather than cutting it off.
    const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize("Trace").x;
    // The item measured is the last text drawn above, in whichever branch ran. Its edge is in
    // screen coordinates while the content limit is relative to the window, so the window's
    // position is added. If the text ends at 500 and the box needs 70, the limit must be at least
    // 586 for both to share a line.
    if (ImGui::GetItemRectMax().x + 16.0f + box <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x)
        ImGui::SameLine(0.0f, 16.0f);
    // The selection is dropped because its meaning changes with the mode: 3 is channel 3 in one
    // table and the fourth instance in the other.
    if (ImGui::Checkbox("Trace##spr", &m_traceMode)) m_selectedRow = -1;
    m_traceBox = ItemCentre();
    // Attachment is marked on the odd half of a pair, so channels 1, 3, 5 and 7 are enough to
    // count pairs. The loop runs with no emulator as well and so depends on Sprites() holding all
    // channels even then.
    int pairs = 0;
    for (int n = 1; n < SpriteAnalysis::kChannels; n += 2)
        pairs += m_analysis.Sprites()[static_cast<size_t>(n)].attached;
    if (running && pairs > 1) {
        ImGui::SameLine(0.0f, 16.0f);
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.2f, 1.0f), "%s %d attached pairs active (only one supported)",
                           icons::kIconTriangleExclamation, pairs);
    }
}

// The emulator's display mask is read afresh on each call and no copy is kept here, so a change
// made elsewhere shows up at once. In trace mode several rows of one channel show the same bit.
// The label is the same in each row, so the caller must have pushed an ID.
void DebuggerSpritesView::DrawEnableCheckbox(int channel)
{
    if (!m_emulatorView) {
        bool ticked = true;
        ImGui::BeginDisabled();
        ImGui::Checkbox("##en", &ticked);
        ImGui::EndDisabled();
        return;
    }
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    const uint8_t mask = emulator.GetDisplayMasks().sprites;
    bool shown = (mask >> channel) & 1;
    // The checkbox has already flipped the flag when it returns true, so the new value decides
    // between setting and clearing the bit. Unticking channel 3 with mask $FF gives $FF & ~$08 =
    // $F7; the other channels keep their bits.
    if (ImGui::Checkbox("##en", &shown))
        emulator.SetSpriteMask(static_cast<uint8_t>(shown ? mask | (1u << channel) : mask & ~(1u << channel)));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Enable SPR%d rendering (synced with the Display window)", channel);
}

// Zero stands for "no pointer" and is shown as dashes. With an address context the value becomes a
// link whose default action shows it in memory; without one it is plain text.
void DebuggerSpritesView::DrawPointer(const char* id, uint32_t pointer)
{
    if (pointer == 0) {
        ImGui::TextDisabled("---");
        return;
    }
    if (addressContext) {
        DrawAddressLink(id, pointer, "$%06X", *addressContext, AddressLinkHost::DebuggerWindow,
                        AddressDefault::ShowInMemory);
        return;
    }
    ImGui::Text("$%06X", pointer);
}

void DebuggerSpritesView::DrawPreview(const PictureTexture& preview, bool attached, const char* attachedText)
{
    if (attached) {
        ImGui::TextDisabled("%s", attachedText);
    } else if (preview.Width() > 0 && preview.Height() > 0) {
        // Pictures are fitted into 30 pixels of height and enlarged at most four times. One of 16
        // by 8 is scaled by 3.75 to 60 by 30, one of 16 by 60 by 0.5 to 8 by 30. At 256 lines the
        // width would fall below 2 pixels, so it is held at 4.
        const float scale = std::min(4.0f, 30.0f / static_cast<float>(preview.Height()));
        preview.DrawSized(ImVec2(std::max(4.0f, static_cast<float>(preview.Width()) * scale),
                                 std::min(30.0f, static_cast<float>(preview.Height()) * scale)));
    } else {
        ImGui::TextDisabled("---");
    }
}

namespace {

// Colour swatches at the cursor: entries 1..count of the palette, and, unless the channel is the odd
// half of a pair, one crossed box for the transparent colour.
void DrawSpriteSwatches(const SpriteAnalysis::Palette& palette, int count, bool attached)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The cap keeps k + 1 at 15 or less, the last entry of a 16-colour palette. Entry 0 is skipped
    // because it is the transparent one, which the crossed box represents.
    const int shown = std::min(count, 15);
    for (int k = 0; k < shown; ++k) {
        const ImVec2 a(at.x + 9.0f * static_cast<float>(k), at.y + 1.0f), b(a.x + 8.0f, at.y + 13.0f);
        list->AddRectFilled(a, b, palette[static_cast<size_t>(k + 1)]);
        list->AddRect(a, b, IM_COL32(80, 80, 80, 200));
    }
    if (!attached) {
        const ImVec2 a(at.x + 9.0f * static_cast<float>(count), at.y + 1.0f), b(a.x + 8.0f, at.y + 13.0f);
        list->AddRectFilled(a, b, IM_COL32(60, 60, 60, 255));
        list->AddLine(a, b, IM_COL32(180, 180, 180, 180));
        list->AddRect(a, b, IM_COL32(80, 80, 80, 200));
    }
    // Shapes put in the draw list take up no layout space, so this reserves it: 36 pixels for 3
    // colours, 144 for 15. The place of the crossed box is included even when it is not drawn.
    ImGui::Dummy(ImVec2(static_cast<float>(count + 1) * 9.0f, 14.0f));
}

// The header row frozen in SetupSpriteColumns and the inner width from SpriteTableWidth both
// depend on the two scroll flags here.
constexpr ImGuiTableFlags kSpriteTableFlags =
    ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg |
    ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX;

// A narrow window scrolls the table sideways instead of crushing its columns: the table is at least
// as wide as its fixed columns and fifteen swatches.
float SpriteTableWidth()
{
    // Passed to BeginTable as the inner width. With sideways scrolling on, the stretching "Colors"
    // column needs such a definite width to divide up.
    return std::max(ImGui::GetContentRegionAvail().x, 560.0f);
}

// A width of 0 marks the column that takes the remaining space. Call it straight after BeginTable
// and before the first row, with as many entries as the table was given columns: 11 for channels,
// 10 for the trace.
void SetupSpriteColumns(std::initializer_list<std::pair<const char*, float>> columns)
{
    for (const auto& [name, width] : columns) {
        if (width > 0.0f)
            ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, width);
        else
            ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthStretch);
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableHeadersRow();
}

void DrawPositionCell(bool known, int value)
{
    if (known)
        ImGui::Text("%d", value);
    else
        ImGui::TextDisabled("---");
}

}  // namespace

// Fills the first three columns of a row and returns whether the row was clicked; the caller
// changes the selection. The caller must have started the row and pushed a unique ID, because the
// label is just the channel number, which can repeat in the trace table.
bool DebuggerSpritesView::DrawRowStart(const char* kind, int row, int channel, bool selected, int instance,
                                       const char* boxTooltip)
{
    // Column 2 comes before columns 0 and 1 on purpose. Its selectable covers the whole row, and
    // allowing overlap lets the checkboxes submitted after it still receive their own clicks.
    ImGui::TableSetColumnIndex(2);
    const ImVec2 cell = ImGui::GetCursorScreenPos();
    char label[8];
    std::snprintf(label, sizeof label, "%d", channel);
    ImGui::PushStyleColor(ImGuiCol_Text,
                          Colour(SpriteAnalysis::kSpriteColors[static_cast<size_t>(channel)] | 0xFF000000u));
    const bool clicked =
        ImGui::Selectable(label, selected, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0.0f, 32.0f));
    ImGui::PopStyleColor();
    // The hover test refers to the last item submitted, so it has to stay ahead of the checkboxes.
    // The channel table passes -1 as the instance, the trace table the row's real index.
    if (m_overlays && ImGui::IsItemHovered()) m_overlays->HoverSprite(channel, instance);
    RememberRow(kind, row, cell);
    ImGui::TableSetColumnIndex(0);
    DrawEnableCheckbox(channel);
    ImGui::TableSetColumnIndex(1);
    if (m_overlays) {
        // The mask is a reference into the overlay settings, so ticking the box changes them
        // directly with no call to pass it on. Without overlays the cell stays empty.
        uint8_t& mask = m_overlays->Settings().spriteBoxes;
        bool boxed = (mask >> channel) & 1;
        if (ImGui::Checkbox("##bb", &boxed))
            mask = static_cast<uint8_t>(boxed ? mask | (1u << channel) : mask & ~(1u << channel));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", boxTooltip);
    }
    return clicked;
}

void DebuggerSpritesView::DrawChannelTable(const core::Custom& registers)
{
    const bool spren = (registers.regs[0x002 / 2] & 0x20) != 0;
    if (!ImGui::BeginTable("spr_tbl", 11, kSpriteTableFlags, ImVec2(0.0f, 0.0f), SpriteTableWidth())) return;
    SetupSpriteColumns({{"On", 24},
                        {"BBox", 28},
                        {"Ch", 24},
                        {"Preview", 36},
                        {"HSTRT", 44},
                        {"VSTRT", 44},
                        {"VSTOP", 44},
                        {"Mode", 90},
                        {"DMA", 24},
                        {"Pointer", 60},
                        {"Colors", 0}});
    for (const auto& s : m_analysis.Sprites()) {
        const int n = s.index;
        ImGui::PushID(n);
        ImGui::TableNextRow(0, 34.0f);
        // Clicking the picked row again clears the selection. The instance goes back to 0 because
        // the old index counted within whichever channel was picked before.
        if (DrawRowStart("channelrow", n, n, m_selectedRow == n, -1, "Show bounding box overlay on emulator screen")) {
            m_selectedInstance = 0;
            m_selectedRow = m_selectedRow == n ? -1 : n;
        }
        ImGui::TableSetColumnIndex(3);
        char partner[16];
        std::snprintf(partner, sizeof partner, "\xe2\x86\x91%d", n - 1);
        DrawPreview(*m_previews[static_cast<size_t>(n)], s.attached, partner);
        // With neither a height nor a pointer the position fields say nothing, and dashes keep
        // their zeros from being read as real coordinates.
        const bool known = s.height > 0 || s.pointer != 0;
        ImGui::TableSetColumnIndex(4);
        DrawPositionCell(known, s.hstart);
        ImGui::TableSetColumnIndex(5);
        DrawPositionCell(known, s.vstart);
        ImGui::TableSetColumnIndex(6);
        DrawPositionCell(known, s.vstop);
        ImGui::TableSetColumnIndex(7);
        // The odd half of a pair is tested first, then its even partner; what remains is an
        // ordinary sprite with three colours.
        if (s.attached)
            ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "ATTACHED");
        else if (s.evenOfPair)
            ImGui::TextColored(ImVec4(0.8f, 0.9f, 0.3f, 1.0f), "15-colour");
        else
            ImGui::TextDisabled("3-colour");
        ImGui::TableSetColumnIndex(8);
        {
            // The lamp is drawn: the shipped text font has no filled circle.
            const ImVec2 lamp = ImGui::GetCursorScreenPos();
            const float r = ImGui::GetTextLineHeight() * 0.3f;
            // The lamp needs both conditions: an active channel stays grey while SPREN is 0.
            ImGui::GetWindowDrawList()->AddCircleFilled(
                ImVec2(lamp.x + r + 2.0f, lamp.y + ImGui::GetTextLineHeight() * 0.5f), r,
                s.active && spren ? IM_COL32(51, 255, 51, 255) : IM_COL32(102, 102, 102, 255));
            ImGui::Dummy(ImVec2(2.0f * r + 4.0f, ImGui::GetTextLineHeight()));
        }
        ImGui::TableSetColumnIndex(9);
        if (s.attached)
            ImGui::TextDisabled("---");
        else
            DrawPointer("sprptr", s.pointer);
        ImGui::TableSetColumnIndex(10);
        DrawSpriteSwatches(s.palette, s.colorCount, s.attached);
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// Takes the registers to match DrawChannelTable but does not read them. Each row names a channel
// and an instance within it, and both indices lead back into m_analysis.
void DebuggerSpritesView::DrawTraceTable(const core::Custom&)
{
    const auto& rows = m_analysis.TraceRows();
    if (rows.empty()) {
        ImGui::TextDisabled("No sprite instances detected this frame.");
        ImGui::TextDisabled("Enable sprite DMA and point a sprite at its data.");
        return;
    }
    if (!ImGui::BeginTable("spr_trace_tbl", 10, kSpriteTableFlags, ImVec2(0.0f, 0.0f), SpriteTableWidth())) return;
    SetupSpriteColumns({{"On", 24},
                        {"BBox", 28},
                        {"Ch", 24},
                        {"Armed", 48},
                        {"Preview", 36},
                        {"HSTRT", 44},
                        {"VSTRT", 44},
                        {"VSTOP", 44},
                        {"Pointer", 60},
                        {"Colors", 0}});
    for (size_t r = 0; r < rows.size(); ++r) {
        const int c = rows[r].sprite;
        const auto& s = m_analysis.Sprites()[static_cast<size_t>(c)];
        const auto& i = s.instances[static_cast<size_t>(rows[r].instance)];
        // The row index serves as ID, not the channel, because a channel with several instances
        // has several rows and their widgets would otherwise share one ID.
        ImGui::PushID(static_cast<int>(r));
        ImGui::TableNextRow(0, 34.0f);
        char tip[48];
        std::snprintf(tip, sizeof tip, "Show bounding box overlay for SPR%d", c);
        if (DrawRowStart("instancerow", static_cast<int>(r), c, m_selectedRow == static_cast<int>(r), rows[r].instance,
                         tip)) {
            m_selectedInstance = rows[r].instance;
            m_selectedRow = m_selectedRow == static_cast<int>(r) ? -1 : static_cast<int>(r);
        }
        ImGui::TableSetColumnIndex(3);
        // An arm line of 0 means that none is known. The detail pane follows the same rule and
        // leaves out its "armed" note.
        DrawPositionCell(i.armLine != 0, i.armLine);
        ImGui::TableSetColumnIndex(4);
        DrawPreview(*m_instancePreviews[r], s.attached, "ATT");
        ImGui::TableSetColumnIndex(5);
        ImGui::Text("%d", i.hstart);
        ImGui::TableSetColumnIndex(6);
        ImGui::Text("%d", i.vstart);
        ImGui::TableSetColumnIndex(7);
        ImGui::Text("%d", i.vstop);
        ImGui::TableSetColumnIndex(8);
        if (s.attached)
            ImGui::TextDisabled("---");
        else
            DrawPointer("insptr", i.pointer);
        ImGui::TableSetColumnIndex(9);
        DrawSpriteSwatches(i.hasPalette ? i.palette : s.palette, s.colorCount, s.attached);
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void DebuggerSpritesView::DrawHistogram()
{
    ImGui::TextUnformatted("Scanlines");
    // The width stays 0 until RefreshPictures has uploaded a histogram.
    if (m_histogram.Width() == 0) {
        ImGui::TextDisabled("(waiting)");
        return;
    }
    const ImVec2 free = ImGui::GetContentRegionAvail();
    // The minimum of 16 also keeps the two scale factors below above zero, since the mouse
    // position is divided by them.
    const ImVec2 size(std::max(free.x, 16.0f), std::max(free.y, 16.0f));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    m_histogram.DrawSized(size);
    const float cw = size.x / 8.0f, lh = size.y / 320.0f;
    if (ImGui::IsItemHovered()) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const int line = static_cast<int>((mouse.y - top.y) / lh);
        const int channel = static_cast<int>((mouse.x - top.x) / cw);
        if (line >= 0 && line < 320 && channel >= 0 && channel < 8)
            ImGui::SetTooltip("SPR%d  scanline %d", channel, line);
    }
    if (m_selectedRow < 0) return;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const auto dimOthers = [&](int keep) {
        for (int k = 0; k < 8; ++k) {
            if (k == keep) continue;
            const float x = top.x + static_cast<float>(k) * cw;
            list->AddRectFilled(ImVec2(x, top.y), ImVec2(x + 0.9f * cw, top.y + size.y), IM_COL32(0, 0, 0, 100));
        }
    };
    const auto band = [&](int channel, int vstart, int vstop) {
        const float x = top.x + static_cast<float>(channel) * cw;
        return std::make_pair(ImVec2(x, top.y + static_cast<float>(vstart) * lh),
                              ImVec2(x + 0.9f * cw, top.y + static_cast<float>(vstop) * lh));
    };
    const auto& rows = m_analysis.TraceRows();
    if (m_traceMode) {
        // The picked row may be gone in the current frame; then nothing is dimmed or marked.
        if (m_selectedRow >= static_cast<int>(rows.size())) return;
        const auto& row = rows[static_cast<size_t>(m_selectedRow)];
        const auto& i =
            m_analysis.Sprites()[static_cast<size_t>(row.sprite)].instances[static_cast<size_t>(row.instance)];
        dimOthers(row.sprite);
        const auto [a, b] = band(row.sprite, i.vstart, i.vstop);
        list->AddRectFilled(a, b, IM_COL32(255, 255, 255, 100));
        list->AddRect(a, b, IM_COL32(255, 255, 255, 255), 0.0f, 0, 2.0f);
    } else if (m_selectedRow < SpriteAnalysis::kChannels) {
        const int c = m_selectedRow;
        dimOthers(c);
        const float x = top.x + static_cast<float>(c) * cw;
        list->AddRect(ImVec2(x, top.y), ImVec2(x + 0.9f * cw, top.y + size.y), IM_COL32(255, 255, 255, 200), 0.0f, 0,
                      1.5f);
        // In channel mode the whole column is outlined and all the channel's instances are tinted,
        // whereas trace mode marks the one instance of the picked row.
        for (const auto& i : m_analysis.Sprites()[static_cast<size_t>(c)].instances) {
            const auto [a, b] = band(c, i.vstart, i.vstop);
            list->AddRectFilled(a, b, IM_COL32(255, 255, 255, 80));
        }
    }
}

// Needs a channel in range and a non-null m_emulatorView; DrawContents calls it on those terms. It
// lays out three panes from left to right: the instance list, the decoded fields and the enlarged
// preview.
void DebuggerSpritesView::DrawInstanceDetail(int channel)
{
    const auto& s = m_analysis.Sprites()[static_cast<size_t>(channel)];
    const int count = static_cast<int>(s.instances.size());
    ImGui::TextColored(Colour(SpriteAnalysis::kSpriteColors[static_cast<size_t>(channel)] | 0xFF000000u), "SPR%d",
                       channel);
    ImGui::SameLine(0.0f, 10.0f);
    ImGui::TextDisabled("%d instance%s this frame", count, count == 1 ? "" : "s");
    ImGui::Separator();
    if (count == 0) {
        ImGui::TextDisabled("No instances this frame.");
        return;
    }
    // The number of instances changes from frame to frame, so an old index is pulled back: 4
    // becomes 1 when two are left. The return on zero above must come first, as the upper bound
    // would otherwise be -1.
    m_selectedInstance = std::clamp(m_selectedInstance, 0, count - 1);
    // Copied before the list is drawn, because a click there changes m_selectedInstance. The other
    // panes finish this frame with the old instance and switch together on the next.
    const int index = m_selectedInstance;
    const auto& instance = s.instances[static_cast<size_t>(index)];

    const ImVec2 free = ImGui::GetContentRegionAvail();
    float left = std::max(std::min(m_detailLeft, 0.4f * free.x), 80.0f);
    float right = std::max(std::min(m_detailRight, 0.55f * free.x), 120.0f);
    // When less than 120 pixels would be left for the middle, the right pane gives way first and
    // the left one after it. At 400 wide with 200 and 300 wanted, the caps make them 160 and 220,
    // the right then drops to 120, and the middle gets 400 - 160 - 120 - 12 = 108.
    if (left + right > free.x - 120.0f) {
        right = std::max(free.x - 120.0f - left, 120.0f);
        if (left + right > free.x - 80.0f) left = std::max(free.x - 80.0f - right, 80.0f);
    }
    const float middle = std::max(free.x - left - right - 12.0f, 60.0f);

    ImGui::BeginChild("spr_det_left", ImVec2(left, free.y), true);
    ImGui::TextDisabled("Instances");
    ImGui::Separator();
    for (int k = 0; k < count; ++k) {
        const auto& each = s.instances[static_cast<size_t>(k)];
        char label[48];
        std::snprintf(label, sizeof label, "#%d  v%d-%d", k, each.vstart, each.vstop);
        if (ImGui::Selectable(label, k == m_selectedInstance)) m_selectedInstance = k;
        if (each.armLine != 0 && ImGui::IsItemHovered())
            ImGui::SetTooltip("Armed at vpos %d  ptr=$%06X", each.armLine, each.pointer);
    }
    ImGui::EndChild();
    ImGui::SameLine(0.0f, 0.0f);
    // What is stored is the limited width plus the movement, so a pane squeezed by a narrow window
    // keeps the smaller width when the window grows again.
    m_detailLeft = left + DrawSplitter("##det_lsplit", true, free.y);
    ImGui::SameLine(0.0f, 0.0f);

    const uint16_t pos = SpriteAnalysis::PosWord(instance), ctl = SpriteAnalysis::CtlWord(instance, s.attached);
    char line[96];
    std::snprintf(line, sizeof line, "spritedetail\t%d\t%d\t$%04X\t$%04X\n", channel, index, pos, ctl);
    m_detailLine = line;
    ImGui::BeginChild("spr_det_mid", ImVec2(middle, free.y));
    ImGui::Indent(8.0f);
    ImGui::Text("Instance %d / %d", index, count - 1);
    ImGui::SameLine(0.0f, 14.0f);
    ImGui::TextDisabled("ptr");
    ImGui::SameLine(0.0f, 4.0f);
    DrawPointer("detptr", instance.pointer);
    if (instance.armLine != 0) {
        ImGui::SameLine(0.0f, 14.0f);
        ImGui::TextDisabled("armed vpos %d", instance.armLine);
    }
    ImGui::Text("pos=$%04X", pos);
    ImGui::SameLine(0.0f, 16.0f);
    ImGui::Text("ctl=$%04X", ctl);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::BeginGroup();
    if (ImGui::BeginTable("spr_bits", 2,
                          ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuter,
                          ImVec2(200.0f, 0.0f))) {
        ImGui::TableSetupColumn("Field", ImGuiTableColumnFlags_WidthFixed, 90.0f);
        ImGui::TableSetupColumn("Value", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        const int att = s.attached ? 1 : 0;
        // Vertical positions have nine bits, split into a low byte and a separate top bit: a VSTOP
        // of 300 ($12C) shows as 44 in VSTOP[7:0] and 1 in EV8. The horizontal start is split at
        // the bottom instead: 129 gives 64 in SH[8:1] and 1 in SH0.
        const std::pair<const char*, int> fields[] = {{"VSTRT[7:0]", instance.vstart & 0xFF},
                                                      {"SH[8:1]", (instance.hstart >> 1) & 0xFF},
                                                      {"VSTOP[7:0]", instance.vstop & 0xFF},
                                                      {"ATT", att},
                                                      {"SV8", (instance.vstart >> 8) & 1},
                                                      {"EV8", (instance.vstop >> 8) & 1},
                                                      {"SH0", instance.hstart & 1}};
        for (const auto& [name, value] : fields) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (std::string(name) == "ATT" && (channel & 1) && att)
                ImGui::TextColored(ImVec4(1.0f, 0.7f, 0.2f, 1.0f), "%s", name);
            else
                ImGui::Text("%s", name);
            ImGui::TableNextColumn();
            ImGui::Text("%d ($%X)", value, value);
        }
        ImGui::EndTable();
    }
    ImGui::EndGroup();
    ImGui::SameLine(0.0f, 24.0f);
    ImGui::BeginGroup();
    ImGui::Text("HSTART: %d (lores px)", instance.hstart);
    ImGui::Text("VSTART: %d", instance.vstart);
    ImGui::Text("VSTOP:  %d", instance.vstop);
    // A stop line above the start would give a negative height, so start 100 with stop 90 is shown
    // as 0 lines, together with the "Invisible sprite" notice below.
    ImGui::Text("Height: %d lines", std::max(instance.vstop - instance.vstart, 0));
    // The first colour register of the bank is left out because its pixels are transparent: base
    // 16 with 3 colours reads COLOR[17..19].
    ImGui::Text("Color base: COLOR[%d..%d]", s.colorBase + 1, s.colorBase + s.colorCount);
    if ((m_analysis.Registers().regs[0x002 / 2] & 0x20) == 0)
        ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s Sprite DMA disabled (SPREN=0)",
                           icons::kIconTriangleExclamation);
    if (instance.vstop <= instance.vstart)
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "%s Invisible sprite (vstop <= vstart)",
                           icons::kIconTriangleExclamation);
    if (s.attached) {
        ImGui::Separator();
        ImGui::TextColored(ImVec4(0.7f, 0.9f, 0.5f, 1.0f), "Odd sprite of attached pair");
        ImGui::TextDisabled("Preview rendered on the even partner (SPR%d).", channel - 1);
    } else if (s.evenOfPair) {
        ImGui::Separator();
        ImGui::TextColored(ImVec4(0.7f, 0.9f, 0.5f, 1.0f), "Even sprite of attached pair (15-colour mode)");
    }
    ImGui::EndGroup();
    ImGui::Unindent(8.0f);
    ImGui::EndChild();
    ImGui::SameLine(0.0f, 0.0f);
    // Subtracted where the left splitter adds, because this pane lies to the right of its handle.
    m_detailRight = right - DrawSplitter("##det_rsplit", true, free.y);
    ImGui::SameLine(0.0f, 0.0f);

    ImGui::BeginChild("spr_det_right", ImVec2(right, free.y));
    ImGui::Indent(8.0f);
    ImGui::TextDisabled("Preview");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::SliderFloat("##zoom", &m_previewZoom, 1.0f, 16.0f, "%.0fx");
    const uint64_t frame = m_emulatorView->GetEmulator().GetTotalFrames();
    // The texture is rebuilt when the channel, the instance or the emulator's frame count differs
    // from the last upload; redraws in between reuse it. Zooming changes just the drawn size and
    // needs no upload.
    if (m_previewedChannel != channel || m_previewedInstance != index || m_previewedFrame != frame) {
        m_previewedChannel = channel;
        m_previewedInstance = index;
        m_previewedFrame = frame;
        const auto indices =
            m_analysis.InstancePreview(channel, index, m_emulatorView->GetEmulator().GetMemoryRegions());
        m_instancePreview.Set(SpriteAnalysis::PreviewRgba(indices, instance.hasPalette ? instance.palette : s.palette),
                              16, static_cast<int>(indices.size() / 16));
    }
    // The 44 pixels held back are for the palette caption and swatches below the picture. At zoom
    // 16 a sprite is 256 pixels wide, which the horizontal scrollbar makes reachable in a narrow
    // pane.
    ImGui::BeginChild("spr_det_prev", ImVec2(0.0f, std::max(ImGui::GetContentRegionAvail().y - 44.0f, 40.0f)), true,
                      ImGuiWindowFlags_HorizontalScrollbar);
    if (m_instancePreview.Width() > 0 && m_instancePreview.Height() > 0)
        m_instancePreview.DrawSized(ImVec2(static_cast<float>(m_instancePreview.Width()) * m_previewZoom,
                                           static_cast<float>(m_instancePreview.Height()) * m_previewZoom));
    else
        ImGui::TextDisabled(s.attached ? "(shown on even partner)" : "(no image)");
    ImGui::EndChild();
    ImGui::TextDisabled(instance.hasPalette ? "Palette (arm time)" : "Palette (end-frame)");
    // The same choice as for the preview texture above, so that swatches and picture agree; the
    // caption says which palette it is.
    const auto& palette = instance.hasPalette ? instance.palette : s.palette;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 swatch = ImGui::GetCursorScreenPos();
    for (int j = 1; j <= std::min(s.colorCount, 15); ++j) {
        const ImVec2 a(swatch.x + 16.0f * static_cast<float>(j - 1), swatch.y), b(a.x + 14.0f, a.y + 18.0f);
        list->AddRectFilled(a, b, palette[static_cast<size_t>(j)]);
        list->AddRect(a, b, IM_COL32(120, 120, 120, 200));
    }
    ImGui::Dummy(ImVec2(static_cast<float>(s.colorCount) * 16.0f, 20.0f));
    ImGui::Unindent(8.0f);
    ImGui::EndChild();
}

// Prints one tagged, tab-separated line for each item, and nothing while the window is closed. The
// positions are those of the latest DrawContents, so they lag behind until the window is drawn
// again.
std::string DebuggerSpritesView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "spritestitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    out << "spritetrace\t" << m_traceBox[0] << "\t" << m_traceBox[1] << "\t" << (m_traceMode ? 1 : 0) << "\n";
    out << "spritescorner\t" << m_corner[0] << "\t" << m_corner[1] << "\n";
    out << "spritespanels\t" << m_scanlinesWidth << "\t" << m_detailHeight << "\t" << m_splitter[0] << "\t"
        << m_splitter[1] << "\n";
    for (const std::string& row : m_rowPlaces) out << row;
    out << m_detailLine;
    // These lines come from the analysis, not from what was drawn, so they list the instances in
    // channel mode too, and while the turbo placeholder has left the row places empty.
    for (const auto& row : m_analysis.TraceRows()) {
        const auto& i =
            m_analysis.Sprites()[static_cast<size_t>(row.sprite)].instances[static_cast<size_t>(row.instance)];
        out << "sprite\t" << row.sprite << "\t" << i.vstart << "\t" << i.vstop << "\t" << i.hstart << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
