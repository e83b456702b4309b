/*
 * Lists the profiler's blits as a table under a line of frame statistics and keeps one row
 * selected. The selection comes from a click, from SetHighlightLRef or from a shared beam
 * position, and the rows after it are dimmed. Clicks and hovering go out through the optional
 * callbacks, which identify a blit by its starting L-Ref. While drawing, the view also records
 * text and item positions in m_drawn, which Describe returns; DrawContents clears that record
 * first, so it covers one frame.
 */
#include "ui/debugger/BlitterView.h"

#include "core/debug/BlitOpPresets.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/ChipLogColours.h"
#include "ui/menu/MenuRows.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>

namespace vsl::ui {

namespace {

// The low alpha lets the row's text stay readable over the tint.
const ImVec4 kLineTint(0.5f, 1.0f, 0.3f, 0.12f);
constexpr const char* kEmDash = "\xE2\x80\x94";

}  // namespace

BlitterView::BlitterView(const core::BlitProfiler* profiler, TextureManager* textures)
    : View({kName, kIdentity, "\xef\x95\xb6 Blitter Operations", "", "\xef\x95\xb6", ImVec2(900, 500)}),
      m_profiler(profiler), m_preview(textures)
{}

// Finds the row for a beam position in two passes: first a blit running at that moment, then the
// one that started most recently before it. A position ahead of every blit gives row 0, and only
// an empty list gives -1.
int BlitterView::RowForLRef(const std::vector<core::BlitRecord>& records, uint32_t lref)
{
    if (records.empty()) return -1;
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t start = records[i].startLRef;
        // Both ends count as inside. A blit starting at 100 with 20 cycles covers 100 to 120, and
        // if the next starts at 120, the earlier row wins because the scan stops at the first
        // match.
        if (start <= lref && lref <= start + records[i].cycles) return int(i);
    }
    // Reached when the blitter was idle. With blits at 100 (20 cycles) and 200, position 130
    // selects the one at 100. All rows are compared, so the records need not be sorted by start.
    int latest = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        // The later record wins on equal starts.
        if (records[i].startLRef <= lref && (latest < 0 || records[i].startLRef >= records[size_t(latest)].startLRef))
            latest = int(i);
    }
    return latest >= 0 ? latest : 0;
}

// Turns the position into a row once, against the records of this moment; it isn't looked up again
// when they change. An empty list clears the selection.
void BlitterView::SetHighlightLRef(uint32_t lref)
{
    m_highlightLRef = lref;
    if (m_profiler == nullptr) return;
    m_selectedRow = RowForLRef(m_profiler->Records(), lref);
}

void BlitterView::FollowBeamPositions(core::BeamPositionService& beam)
{
    using Beam = core::BeamPositionService;
    beam.Subscribe([this](Beam::Change change, const Beam::State& state, Beam::Source from) {
        // Changes that carry the BlitterLog source are ignored, so they can't replace a selection
        // with the row that RowForLRef would pick for the same position, which may differ where
        // blits overlap.
        if (from == Beam::Source::BlitterLog) return;
        if (change == Beam::Change::Position) SetHighlightLRef(state.position);
        if (change == Beam::Change::HighlightedBlit && state.highlightedBlit != Beam::kNone && m_profiler != nullptr) {
            const std::vector<core::BlitRecord>& records = m_profiler->Records();
            // A highlight must match a start exactly. Without a match the selection stays, and if
            // several records share the start, the last one is taken.
            for (size_t i = 0; i < records.size(); ++i)
                if (records[i].startLRef == state.highlightedBlit) m_selectedRow = int(i);
        }
    });
}

// Pads to four digits, so 0x9F0 becomes $09F0 and the words line up in their columns.
std::string BlitterView::FormatHex16(uint16_t value)
{
    return fmt::format("${:04X}", value);
}

std::string BlitterView::OperationName(const core::BlitRecord& record)
{
    // Line mode is tested first, so a line is never looked up among the presets. Words that match
    // no preset get a dash.
    if (record.lineMode) return "line";
    const char* name = core::BlitOpPresets::NameOf(record.event.bltcon0, record.event.bltcon1);
    return name != nullptr ? name : kEmDash;
}

void BlitterView::DrawContents()
{
    m_drawn.Clear();
    if (m_profiler == nullptr) {
        ImGui::TextDisabled("No profiler attached.");
        m_drawn.SetSummary("No profiler attached.");
        return;
    }
    // The scrolling table is a child window, so child windows must count as well. The result is
    // taken before the table is drawn, because DrawTable uses it to decide whether it may scroll
    // by itself.
    m_windowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_RootWindow);
    // Runs before the table asks m_preview for any thumbnail of this frame.
    m_preview.BeginFrame();
    DrawStatsBar(m_profiler->ComputeStats());
    ImGui::Separator();
    PushFontRole(FontRole::Code);
    DrawTable(m_profiler->Records());
    PopFontRole();
}

void BlitterView::DrawStatsBar(const core::BlitProfiler::FrameStats& stats)
{
    if (stats.totalBlits > 0) {
        // The text is stored first and drawn from the store, so the screen and Describe can't
        // disagree.
        m_drawn.SetSummary(fmt::format("{} blits | CPU: {}  Copper: {} | Bus: {:.1f}% ({} / 71,364 CCK)",
                                       stats.totalBlits, stats.cpuBlits, stats.copperBlits, stats.busPercent,
                                       stats.totalDmaCycles));
        ImGui::TextUnformatted(m_drawn.Summary().c_str());
    } else {
        m_drawn.SetSummary("No blits this frame");
        ImGui::TextDisabled("%s", m_drawn.Summary().c_str());
    }
    if (!m_dataCaptureOn) {
        ImGui::SameLine();
        ImGui::TextUnformatted("|");
        ImGui::SameLine();
        ImGui::TextDisabled("Data off");
        HoverTooltip(m_dataCaptureSupported ? "Capture the words each blit writes through its D channel to\nfill the "
                                              "Data column. Turn it on in\nDebugger -> Display -> Blitter."
                                            : "The loaded PuAE core predates destination capture.\nRebuild it with "
                                              "scripts/build_puae to enable this.");
        // The note was drawn as separate items, so it is appended here to give the recorded
        // summary the same text.
        m_drawn.SetSummary(m_drawn.Summary() + " | Data off");
    }
}

void BlitterView::DrawTable(const std::vector<core::BlitRecord>& records)
{
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                      ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH |
                                      ImGuiTableFlags_BordersV | ImGuiTableFlags_SizingFixedFit |
                                      ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("##blits", 22, flags, ImVec2(0.0f, ImGui::GetContentRegionAvail().y))) return;
    const struct {
        const char* name;
        float width;
    } columns[] = {{"L-Ref", 78},   {"#", 30},     {"VLine", 40}, {"Clock", 40}, {"Trigger", 55}, {"Op", 45},
                   {"Size", 75},    {"Data", 150}, {"A", 60},     {"Amod", 45},  {"B", 60},       {"Bmod", 45},
                   {"C", 60},       {"Cmod", 45},  {"D", 60},     {"Dmod", 45},  {"Mint", 40},    {"BLTCON0", 70},
                   {"BLTCON1", 70}, {"Rows", 45},  {"Words", 45}, {"Cycles", 55}};
    for (int i = 0; i < 22; ++i) {
        ImGuiTableColumnFlags columnFlags = ImGuiTableColumnFlags_WidthFixed;
        // Index 7 is the Data column. Moving it in the list above means changing this number and
        // the order of the cells below.
        if (i == 7 && !m_dataCaptureOn) columnFlags |= ImGuiTableColumnFlags_DefaultHide;
        ImGui::TableSetupColumn(columns[i].name, columnFlags, columns[i].width);
    }
    // Keeps the header row and the first column, the L-Ref, in view while the rest scrolls.
    ImGui::TableSetupScrollFreeze(1, 1);
    ImGui::TableHeadersRow();

    int activeRow = -1;
    if (m_activeBlitLRef != kNone) {
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].startLRef == m_activeBlitLRef) {
                activeRow = int(i);
                break;
            }
        }
    }
    int scrollTo = -1;
    // Scrolls only when the selection has changed since the last scroll. Doing it every frame
    // would pin the table to that row and defeat the user's own scrolling.
    if (m_selectedRow != m_lastScrolledRow) {
        m_lastScrolledRow = m_selectedRow;
        scrollTo = m_selectedRow;
    }
    if (m_activeBlitLRef != m_lastActiveBlitLRef) {
        // Noted even when the pointer is over the window and no scroll follows, so the table
        // doesn't jump later when the pointer leaves. When both changed, the active blit wins over
        // the selection.
        m_lastActiveBlitLRef = m_activeBlitLRef;
        if (activeRow >= 0 && !m_windowHovered) scrollTo = activeRow;
    }
    uint32_t hovered = kNone;
    // With capture on, every row gets the same height, enough for a 40-pixel thumbnail. The
    // clipper depends on equal heights to work out which rows are visible.
    const float rowHeight = m_dataCaptureOn ? 44.0f : 0.0f;
    ImGuiListClipper clipper;
    clipper.Begin(int(records.size()));
    // The clipper would skip an off-screen row, yet SetScrollHereY has to be called from inside
    // the target row. The end index is exclusive, so this adds exactly one row.
    if (scrollTo >= 0 && scrollTo < int(records.size())) clipper.ForceDisplayRangeByIndices(scrollTo, scrollTo + 1);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const core::BlitRecord& r = records[size_t(row)];
            const AmigaEmulator::BlitEvent& e = r.event;
            // Fixed before the row is drawn, because a click below changes m_selectedRow; testing
            // it anew could leave the colour push and pop unbalanced. With row 4 selected, rows 5
            // and up are dimmed, and with -1 none are.
            const bool dimmed = m_selectedRow >= 0 && row > m_selectedRow;
            ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
            // Line mode takes precedence over the trigger, so a line started by the Copper still
            // gets the line tint.
            const ImVec4 tint = r.lineMode ? kLineTint : e.byCopper ? kCopperTint : kCpuTint;
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(tint));
            // The second background layer is drawn over the first, so the active row is brightened
            // and keeps its tint.
            if (row == activeRow) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, IM_COL32(255, 255, 255, 0x38));
            if (dimmed) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            const std::string n = std::to_string(row + 1);
            ImGui::TableNextColumn();
            const std::string lrefText = fmt::format("L{:07X}", r.startLRef);
            // Blits may share a start and thus a label, so the row number keeps their widgets
            // apart.
            ImGui::PushID(row);
            if (ImGui::Selectable(lrefText.c_str(), row == m_selectedRow, ImGuiSelectableFlags_SpanAllColumns)) {
                // The selection is stored before the callback runs, so a handler that reads or
                // changes it sees the new row.
                m_selectedRow = row;
                if (onSelectBlit) onSelectBlit(r.startLRef);
            }
            m_drawn.PlaceLastItem("select " + n);
            if (ImGui::IsItemHovered()) hovered = r.startLRef;
            if (row == scrollTo) ImGui::SetScrollHereY(0.5f);
            ImGui::TableNextColumn();
            ImGui::Text("%d", row + 1);
            ImGui::TableNextColumn();
            ImGui::Text("%u", unsigned(r.startLine));
            ImGui::TableNextColumn();
            ImGui::Text("%u", unsigned(r.startClock));
            ImGui::TableNextColumn();
            // TextColored would override the dimmed text colour pushed above, so dimmed rows use
            // plain text.
            if (dimmed) {
                ImGui::TextUnformatted(e.byCopper ? "Copper" : "CPU");
            } else {
                ImGui::TextColored(e.byCopper ? kCopperText : kCpuText, "%s", e.byCopper ? "Copper" : "CPU");
            }
            const std::string op = OperationName(r);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(op.c_str());
            // A blitter word holds 16 pixels, so 20 words show as 320 across.
            const unsigned width = unsigned(r.words) * 16u;
            ImGui::TableNextColumn();
            ImGui::Text("%ux%upx", width, unsigned(r.rows));
            ImGui::TableNextColumn();
            // Captured words may be absent or empty; neither gives a picture. With capture on, a
            // dash then marks a blit that uses D, and "no D" one that doesn't.
            if (r.destWords && !r.destWords->empty()) {
                if (m_preview.Thumbnail(r, 146, 40) && ImGui::IsItemHovered()) {
                    hovered = r.startLRef;
                    ImGui::BeginTooltip();
                    m_preview.Detail(r, 640, 640);
                    ImGui::EndTooltip();
                }
            } else if (m_dataCaptureOn) {
                ImGui::TextDisabled("%s", r.useD ? kEmDash : "no D");
            }
            const struct {
                uint32_t pointer;
                int16_t modulo;
                bool used;
                const char* name;
            } channels[] = {{e.apt, e.amod, r.useA, "A"},
                            {e.bpt, e.bmod, r.useB, "B"},
                            {e.cpt, e.cmod, r.useC, "C"},
                            {e.dpt, e.dmod, r.useD, "D"}};
            for (const auto& channel : channels) {
                ImGui::TableNextColumn();
                const std::string pointer = fmt::format("${:06X}", channel.pointer);
                // A pointer is a link only if its channel took part, the row isn't dimmed and a
                // handler is set. Otherwise it is still shown, but greyed, and gets no recorded
                // position.
                if (channel.used && !dimmed && onAddressLink) {
                    if (DrawLinkText(pointer.c_str()) && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                        onAddressLink(channel.pointer, 16);
                    m_drawn.PlaceLastItem("pointer " + n + " " + channel.name);
                } else {
                    ImGui::TextDisabled("%s", pointer.c_str());
                }
                ImGui::TableNextColumn();
                ImGui::Text("%d", int(channel.modulo));
            }
            ImGui::TableNextColumn();
            const std::string minterm = fmt::format("${:02X}", r.minterm);
            if (!dimmed && onMintermLink) {
                // Passes both control words, not just the minterm, so the receiver also gets the
                // channels, shifts and mode bits.
                if (DrawLinkText(minterm.c_str()) && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                    onMintermLink(e.bltcon0, e.bltcon1);
                m_drawn.PlaceLastItem("minterm " + n);
            } else {
                ImGui::TextUnformatted(minterm.c_str());
            }
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(FormatHex16(e.bltcon0).c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(FormatHex16(e.bltcon1).c_str());
            ImGui::TableNextColumn();
            ImGui::Text("%u", unsigned(r.rows));
            ImGui::TableNextColumn();
            ImGui::Text("%u", unsigned(r.words));
            ImGui::TableNextColumn();
            ImGui::Text("%u", unsigned(r.cycles));
            ImGui::PopID();
            if (dimmed) ImGui::PopStyleColor();
            // Sits inside the clipper loop, so the record holds the rows drawn in this frame and
            // not the whole list.
            m_drawn.AddLine(fmt::format("row\t{}\t{}\t{}\t{}\t{}\t{}x{}\t${:06X}\t${:06X}", n, lrefText, r.startLine,
                                        e.byCopper ? "Copper" : "CPU", op, width, r.rows, e.apt, e.dpt));
        }
    }
    ImGui::EndTable();
    // Reports only changes, not every frame. Moving off the rows sends kNone, which tells the
    // listener to drop its highlight.
    if (hovered != m_lastHoverLRef) {
        m_lastHoverLRef = hovered;
        if (onHoverBlit) onHoverBlit(hovered);
    }
}

std::string BlitterView::Describe() const
{
    if (!IsOpen()) return {};
    std::string text = m_drawn.Text();
    // The records can be fewer now than when the row was chosen, so the index is checked before
    // use. It counts from 0 and the L-Ref is decimal here, whereas the row lines count from 1 and
    // give it in hexadecimal.
    if (m_profiler != nullptr && m_selectedRow >= 0 && size_t(m_selectedRow) < m_profiler->Records().size())
        text +=
            fmt::format("selected\t{}\t{}\n", m_selectedRow, m_profiler->Records()[size_t(m_selectedRow)].startLRef);
    return text;
}

}  // namespace vsl::ui
