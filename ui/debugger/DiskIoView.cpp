/*
 * Draws a profiler's log of disk transfers as a stats bar, a table and, for the selected transfer,
 * a detail pane with its sectors and raw bytes. DrawContents runs these in that order and notes in
 * m_drawn what was drawn, which Describe returns as text. The table sets m_selectedIndex, an index
 * into the profiler's records, and the detail pane reads it later in the same frame. Clicks on
 * rows, code addresses and memory addresses leave through callbacks, which are called only when
 * set.
 */
#include "ui/debugger/DiskIoView.h"

#include "ui/debugger/AddressLink.h"
#include "ui/menu/MenuRows.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>
#include <imgui.h>

namespace vsl::ui {

namespace {

const ImVec4 kReadTint(0.2f, 0.6f, 1.0f, 0.1f);
const ImVec4 kWriteTint(1.0f, 0.35f, 0.25f, 0.16f);
const ImVec4 kWriteText(1.0f, 0.55f, 0.45f, 1.0f);
const ImVec4 kWriteSummary(1.0f, 0.45f, 0.35f, 1.0f);
const ImVec4 kGapText(1.0f, 0.8f, 0.1f, 1.0f);
const ImVec4 kBadText(1.0f, 0.5f, 0.4f, 1.0f);

bool IsWrite(const core::DiskRecord& record)
{
    // Every other direction value is treated as a read, in the row tint, the filter and the texts
    // alike.
    return record.event.direction == 3;
}

}  // namespace

// The profiler may be null, which DrawContents reports. Otherwise it is kept as a plain pointer
// and read again on each draw, so it must outlive the view.
DiskIoView::DiskIoView(const core::DiskProfiler* profiler)
    : View({kName, kIdentity, "\xef\x83\x87 Disk I/O", "", "\xef\x83\x87", ImVec2(1000, 560)}), m_profiler(profiler)
{}

// With 11 sectors this gives "11 ok" for a standard track, and "9/11" for another track where 9
// checksums matched. The dash means that no sector was decoded.
std::string DiskIoView::SectorsText(const core::DiskRecord& record)
{
    if (record.sectors.empty()) return "-";
    if (record.standardTrack) return fmt::format("{} ok", record.sectors.size());
    return fmt::format("{}/{}", record.sectorsChecksumOk, record.sectors.size());
}

// Each flag ends in a blank, so they can be joined without separators: a saved write whose bytes
// were dropped gives "persisted payload-evicted ". Reads never get a persisted flag, and a read
// with its payload still held gives an empty string.
std::string DiskIoView::FlagsText(const core::DiskRecord& record)
{
    std::string flags;
    if (IsWrite(record)) flags += record.persisted ? "persisted " : "not-persisted ";
    if (record.payloadEvicted) flags += "payload-evicted ";
    return flags;
}

void DiskIoView::DrawContents()
{
    // The notes are rebuilt from nothing on each draw, so they describe one frame only.
    m_drawn.Clear();
    if (m_profiler == nullptr) {
        ImGui::TextDisabled("No profiler attached.");
        m_drawn.SetSummary("No profiler attached.");
        return;
    }
    DrawStatsBar(m_profiler->ComputeStats());
    // The stats bar has already shown the hint for an empty log. Leaving here, before the font is
    // pushed, keeps PushFontRole and PopFontRole paired.
    if (m_profiler->Records().empty()) return;
    ImGui::Separator();
    PushFontRole(FontRole::Code);
    DrawTable();
    const auto& records = m_profiler->Records();
    // Checked after DrawTable, so a click shows or hides the details in the same frame. The range
    // test covers both -1, for no selection, and an index past the end of the log.
    if (m_selectedIndex >= 0 && size_t(m_selectedIndex) < records.size()) {
        ImGui::Separator();
        DrawDetail(records[size_t(m_selectedIndex)]);
    }
    PopFontRole();
}

void DiskIoView::DrawStatsBar(const core::DiskProfiler::Stats& stats)
{
    if (stats.transfers == 0) {
        // The summary is set first and then drawn from m_drawn, so the noted text and the text on
        // screen cannot differ.
        m_drawn.SetSummary("No disk transfers recorded. Run the emulator and load something.");
        ImGui::TextDisabled("%s", m_drawn.Summary().c_str());
        ImGui::TextDisabled("(Requires a core built from PuAE 1.19.0 or later.)");
        return;
    }
    // The summary grows in steps because its parts are drawn as separate items in different
    // colours. The whole may read "5 transfers | 3 read (300 B) | 2 WRITE (100 B)".
    m_drawn.SetSummary(fmt::format("{} transfers | {} read ({} B)", stats.transfers, stats.reads, stats.bytesRead));
    ImGui::TextUnformatted(m_drawn.Summary().c_str());
    ImGui::SameLine();
    if (stats.writes == 0) {
        ImGui::TextDisabled("| no writes");
        m_drawn.SetSummary(m_drawn.Summary() + " | no writes");
    } else {
        const std::string writes = fmt::format("| {} WRITE ({} B)", stats.writes, stats.bytesWritten);
        ImGui::TextColored(kWriteSummary, "%s", writes.c_str());
        m_drawn.SetSummary(m_drawn.Summary() + " " + writes);
    }
    // m_profiler is used without a test here, as DrawContents calls this method only after its
    // null check.
    if (m_profiler->HasGap()) {
        ImGui::SameLine();
        ImGui::TextColored(kGapText, "| ring overflow: log has gaps");
        m_drawn.SetSummary(m_drawn.Summary() + " | ring overflow: log has gaps");
    }
    ImGui::Checkbox("Follow", &m_follow);
    HoverTooltip("Keep the newest transfer in view.");
    ImGui::SameLine();
    ImGui::Checkbox("Writes only", &m_writesOnly);
}

void DiskIoView::DrawTable()
{
    const auto& records = m_profiler->Records();
    const bool detail = m_selectedIndex >= 0 && size_t(m_selectedIndex) < records.size();
    // A selection reserves 260 pixels for the detail pane: of 600 available the table gets 340,
    // and of 300 it gets the minimum of 80. The minimum also keeps the height above zero, since
    // ImGui reads zero or negative sizes as relative to the space left.
    const float height = std::max(80.0f, ImGui::GetContentRegionAvail().y - (detail ? 260.0f : 0.0f));
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                      ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH |
                                      ImGuiTableFlags_BordersV | ImGuiTableFlags_SizingFixedFit |
                                      ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    // The 13 must match the twelve entries of the array below plus the stretched Flags column set
    // up after them.
    if (!ImGui::BeginTable("##diskio", 13, flags, ImVec2(0.0f, height))) return;
    const struct {
        const char* name;
        float width;
    } columns[] = {{"Seq", 46},    {"Frame", 52}, {"Dir", 44},    {"Trig", 48},  {"PC", 66},      {"Drv", 34},
                   {"Cyl/Sd", 52}, {"DSKPT", 66}, {"DSKLEN", 56}, {"Bytes", 52}, {"Sectors", 62}, {"SHA-1", 106}};
    for (const auto& column : columns)
        ImGui::TableSetupColumn(column.name, ImGuiTableColumnFlags_WidthFixed, column.width);
    ImGui::TableSetupColumn("Flags", ImGuiTableColumnFlags_WidthStretch);
    // Keeps the header row and the Seq column in place while the rest scrolls; like the column
    // setup, it has to come before the first row.
    ImGui::TableSetupScrollFreeze(1, 1);
    ImGui::TableHeadersRow();
    for (size_t index = 0; index < records.size(); ++index) {
        const core::DiskRecord& r = records[index];
        const AmigaEmulator::DiskDmaEvent& e = r.event;
        const bool write = IsWrite(r);
        // Filtered records are left out of the notes as well. Item names use the index in the log,
        // not the visible row, so they stay the same when the filter changes.
        if (m_writesOnly && !write) continue;
        const std::string n = std::to_string(index);
        ImGui::TableNextRow();
        // Replaces the alternating background that the RowBg flag would give this row.
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(write ? kWriteTint : kReadTint));
        ImGui::TableNextColumn();
        // Only the part before "##" is shown, but the whole label forms the id. The index makes it
        // unique even when two records carry the same sequence number.
        const std::string label = fmt::format("{}##r{}", e.sequence, index);
        // The selectable covers the whole row, so it must allow overlap for the address links in
        // later columns to receive the mouse.
        if (ImGui::Selectable(label.c_str(), int(index) == m_selectedIndex,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap)) {
            // Following ends on a click, so that new transfers do not scroll the chosen row away.
            m_follow = false;
            // A click on the selected row goes back to -1, which closes the detail pane.
            m_selectedIndex = int(index) == m_selectedIndex ? -1 : int(index);
            if (onJumpToLRef && r.lRef != 0) onJumpToLRef(r.lRef);
        }
        // Must directly follow the selectable, since it refers to the item drawn last; the same
        // holds for the two links further on.
        m_drawn.PlaceLastItem("seq " + n);
        ImGui::TableNextColumn();
        ImGui::Text("%u", unsigned(r.frame));
        ImGui::TableNextColumn();
        if (write) {
            ImGui::TextColored(kWriteText, "write");
        } else {
            ImGui::TextUnformatted("read");
        }
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(e.byCopper ? "copper" : "cpu");
        ImGui::TableNextColumn();
        const std::string pc = fmt::format("{:06X}", e.pc);
        // IsMouseClicked is true only in the frame the button goes down, so holding it does not
        // repeat the call.
        if (DrawLinkText(pc.c_str()) && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && onShowCode) onShowCode(e.pc);
        m_drawn.PlaceLastItem("pc " + n);
        ImGui::TableNextColumn();
        // 255 stands for no drive here and is shown as a dash instead of a drive name.
        if (e.drive == 255) {
            ImGui::TextDisabled("-");
        } else {
            ImGui::Text("df%u", unsigned(e.drive));
        }
        ImGui::TableNextColumn();
        ImGui::Text("%u/%u", unsigned(e.cylinder), unsigned(e.side));
        ImGui::TableNextColumn();
        const std::string dskpt = fmt::format("${:06X}", e.startPointer);
        // A transfer of 0 bytes still asks for 16, so the memory callback gets a range that is not
        // empty.
        if (DrawLinkText(dskpt.c_str()) && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && onShowMemory)
            onShowMemory(e.startPointer, Bytes(r) != 0 ? Bytes(r) : 16u);
        m_drawn.PlaceLastItem("dskpt " + n);
        ImGui::TableNextColumn();
        ImGui::Text("$%04X", unsigned(e.dsklen));
        ImGui::TableNextColumn();
        ImGui::Text("%u", Bytes(r));
        const std::string sectors = SectorsText(r);
        ImGui::TableNextColumn();
        if (r.sectors.empty()) {
            ImGui::TextDisabled("-");
        } else {
            ImGui::TextUnformatted(sectors.c_str());
        }
        ImGui::TableNextColumn();
        // The temporary from substr lives until the end of this statement, so its c_str() stays
        // valid for the call. The tooltip holds the full hash.
        ImGui::TextUnformatted(r.sha1.empty() ? "-" : r.sha1.substr(0, 12).c_str());
        if (!r.sha1.empty()) HoverTooltip(r.sha1.c_str());
        ImGui::TableNextColumn();
        const std::string flagsText = FlagsText(r);
        if (!flagsText.empty()) ImGui::TextUnformatted(flagsText.c_str());
        // One tab-separated line per drawn row, with index, sequence, direction, track and
        // sectors, so these values can be read without looking at pixels.
        m_drawn.AddLine(
            fmt::format("row\t{}\t{}\t{}\t{}\t{}", index, e.sequence, write ? "write" : "read", r.Track(), sectors));
    }
    // New transfers stay in view while the table stands at its end.
    if (m_follow && ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f) ImGui::SetScrollHereY(1.0f);
    // The rows lie in the table's own scrolling child window, so the scroll calls above act on it
    // only before EndTable. Scrolling up pauses the following without clearing the checkbox, and
    // returning to within a pixel of the end resumes it.
    ImGui::EndTable();
}

void DiskIoView::DrawDetail(const core::DiskRecord& record)
{
    const AmigaEmulator::DiskDmaEvent& e = record.event;
    const bool write = IsWrite(record);
    // Noted before the child window begins, so the selection is recorded even when the pane is
    // clipped.
    m_drawn.AddLine("selected\t" + std::to_string(m_selectedIndex));
    // EndChild is required even when BeginChild returns false, unlike the tables and tabs below,
    // which are ended only when their begin call returned true.
    if (!ImGui::BeginChild("##diskdetail")) {
        ImGui::EndChild();
        return;
    }
    ImGui::Text("Transfer #%u \xE2\x80\x94 %s, df%u cyl %u side %u (track %d), %u bytes", unsigned(e.sequence),
                write ? "WRITE" : "read", unsigned(e.drive), unsigned(e.cylinder), unsigned(e.side), record.Track(),
                Bytes(record));
    ImGui::Text("Armed by PC $%06X (%s) at cycle %u; DSKPT $%06X..$%06X, DSKLEN $%04X (%u words)", unsigned(e.pc),
                e.byCopper ? "copper" : "cpu", unsigned(e.armedCycle), unsigned(e.startPointer), unsigned(e.endPointer),
                unsigned(e.dsklen), unsigned(e.words));
    if (!record.sha1.empty()) ImGui::Text("SHA-1 %s", record.sha1.c_str());
    if (ImGui::BeginTabBar("##diskdetailtabs")) {
        // The result is kept so that the tab's position can be noted before its contents are
        // drawn, while the tab is still the last item. Both tabs are noted this way, whichever is
        // open.
        const bool sectorsTab = ImGui::BeginTabItem("Sectors");
        m_drawn.PlaceLastItem("tab Sectors");
        if (sectorsTab) {
            if (record.sectors.empty()) {
                ImGui::TextDisabled("No standard AmigaDOS sectors decoded from this transfer's MFM data.");
                ImGui::TextDisabled("That is expected for custom trackloaders and copy-protected formats.");
            } else if (ImGui::BeginTable("##secs", 4,
                                         ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                             ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg |
                                             ImGuiTableFlags_BordersOuter | ImGuiTableFlags_SizingFixedFit |
                                             ImGuiTableFlags_ScrollY)) {
                ImGui::TableSetupColumn("Track", ImGuiTableColumnFlags_WidthFixed, 50);
                ImGui::TableSetupColumn("Sector", ImGuiTableColumnFlags_WidthFixed, 55);
                ImGui::TableSetupColumn("Checksum", ImGuiTableColumnFlags_WidthFixed, 70);
                ImGui::TableSetupColumn("SHA-1 (decoded 512 B)", ImGuiTableColumnFlags_WidthStretch);
                ImGui::TableHeadersRow();
                for (size_t s = 0; s < record.sectors.size(); ++s) {
                    const auto& sector = record.sectors[s];
                    // The list of hashes may be shorter than the list of sectors; a sector without
                    // one shows a dash.
                    const std::string sha1 = s < record.sectorSha1.size() ? record.sectorSha1[s] : "-";
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::Text("%u", unsigned(sector.track));
                    ImGui::TableNextColumn();
                    ImGui::Text("%u", unsigned(sector.sector));
                    ImGui::TableNextColumn();
                    if (sector.valid) {
                        ImGui::TextUnformatted("ok");
                    } else {
                        ImGui::TextColored(kBadText, "BAD");
                    }
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(sha1.c_str());
                    m_drawn.AddLine(fmt::format("sector\t{}\t{}\t{}\t{}", sector.track, sector.sector,
                                                sector.valid ? "ok" : "BAD", sha1));
                }
                ImGui::EndTable();
            }
            ImGui::EndTabItem();
        }
        const bool dataTab = ImGui::BeginTabItem("Data");
        m_drawn.PlaceLastItem("tab Data");
        if (dataTab) {
            // An empty payload has two causes, told apart by payloadEvicted: the bytes were held
            // and dropped later, or there were none to show.
            if (record.payload.empty()) {
                ImGui::TextDisabled(
                    "%s", record.payloadEvicted
                              ? "Payload evicted \xE2\x80\x94 only the most recent transfers keep their raw bytes."
                              : "No payload captured for this transfer.");
            } else {
                ImGui::TextDisabled("Raw MFM payload, %zu bytes", record.payload.size());
                if (ImGui::BeginChild("##hex")) {
                    // Rounds up to whole lines of 16 bytes: 32 bytes give 2 lines, 33 give 3.
                    const int lines = int((record.payload.size() + 15) / 16);
                    // The clipper steps through the visible lines only, so a large payload is not
                    // formatted in full on each frame.
                    ImGuiListClipper clipper;
                    clipper.Begin(lines);
                    while (clipper.Step()) {
                        for (int line = clipper.DisplayStart; line < clipper.DisplayEnd; ++line) {
                            const size_t at = size_t(line) * 16;
                            std::string bytes;
                            for (size_t i = at; i < std::min(at + 16, record.payload.size()); ++i)
                                bytes += fmt::format("{:02X} ", record.payload[i]);
                            ImGui::Text("%06zX  %s", at, bytes.c_str());
                        }
                    }
                }
                // Stands outside the if, because the child must be ended whether or not it was
                // visible.
                ImGui::EndChild();
            }
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::EndChild();
}

std::string DiskIoView::Describe() const
{
    // m_drawn keeps the last frame after the view closes, so a closed view has to answer with an
    // empty text itself.
    if (!IsOpen()) return {};
    return m_drawn.Text();
}

}  // namespace vsl::ui
