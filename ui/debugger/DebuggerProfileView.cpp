/*
 * Draws CPU profile tables from a recorded instruction trace, one row per program address or, with
 * symbols loaded, one per function. DrawContents offers the trace switch, stops when there is no
 * trace, passes the manual base to the profile service and then draws one of the two tables.
 * Instruction rows are cached until the profiler's version changes, while function rows are
 * fetched and sorted on each draw. A chosen row is reported through a callback after its table is
 * closed, and the draw also writes a text description of itself.
 */
#include "ui/debugger/DebuggerProfileView.h"

#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace vsl::ui {

namespace {

constexpr const char* kProfileGlyph = "\xee\x83\xa3";  // U+E0E3
constexpr const char* kNoTrace = "No trace data \xe2\x80\x94 enable CPU tracing and run the emulator";

// Centres the text in the space left after the cursor. The offsets can't go negative: 400 pixels
// free and 300 of text shift it by 50, while 200 free leave it at the cursor instead of further
// left.
void CentredDisabled(const char* text)
{
    const ImVec2 free = ImGui::GetContentRegionAvail();
    const ImVec2 size = ImGui::CalcTextSize(text);
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max(0.0f, (free.x - size.x) * 0.5f),
                               ImGui::GetCursorPosY() + std::max(0.0f, (free.y - size.y) * 0.5f)));
    ImGui::TextDisabled("%s", text);
}

// The "Manual base" field: hexadecimal digits as far as they go, 0 for none.
uint32_t ParseManualBase(const char* text)
{
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

std::string SourceCellText(const core::SourceLocation& location)
{
    const size_t slash = location.path.find_last_of("/\\");
    return (slash == std::string::npos ? location.path : location.path.substr(slash + 1)) + ":" +
           std::to_string(location.line);
}

}  // namespace

// Neither pointer is owned and either may be null: DrawContents checks them before use, and the
// table methods rely on its check.
DebuggerProfileView::DebuggerProfileView(EmulatorView* emulatorView, core::ProfileService* profile)
    : View({kName, kIdentity, std::string(kProfileGlyph) + " Profile", "", kProfileGlyph, ImVec2(740, 300),
            ImVec2(740, 430)}),
      m_emulatorView(emulatorView), m_profile(profile)
{}

// The trace switch needs a running machine but the tables don't, so a trace the profile service
// still holds stays readable after the machine stops. The window's place is described even when
// turbo ends the draw early.
void DebuggerProfileView::DrawContents()
{
    m_described.clear();
    {
        const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        m_described += fmt::format("profilewindow\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    }
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    if (m_emulatorView != nullptr && m_emulatorView->IsRunning()) {
        AmigaEmulator& emulator = m_emulatorView->GetEmulator();
        bool trace = emulator.IsCpuTraceEnabled();
        if (ImGui::Checkbox("CPU Trace", &trace)) emulator.SetCpuTraceEnabled(trace);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Record every M68K instruction per frame\n~14k-17k entries/frame on A500 (~3.7 MB)");
        const auto box = ItemCentre();
        m_described += fmt::format("cputrace\t{}\t{}\t{}\n", trace ? 1 : 0, box[0], box[1]);
        ImGui::Separator();
    }
    if (m_profile == nullptr || m_profile->Trace().empty()) {
        m_described += "empty\n";
        CentredDisabled(kNoTrace);
        return;
    }
    // Grouping needs symbols. Without them the instruction table is drawn whatever
    // m_groupByFunction says, and the flag is kept for when symbols are there again.
    if (m_profile->HaveSymbols()) {
        ImGui::Checkbox("Group by function", &m_groupByFunction);
        const auto group = ItemCentre();
        m_described += fmt::format("groupbox\t{}\t{}\t{}\n", m_groupByFunction ? 1 : 0, group[0], group[1]);
        ImGui::SameLine();
        ImGui::TextDisabled("(?)");
        if (ImGui::IsItemHovered() && !symbolsPath.empty()) ImGui::SetTooltip("Symbols: %s", symbolsPath.c_str());
        if (m_groupByFunction) {
            ImGui::SameLine();
            ImGui::Checkbox("Manual base", &m_manualBase);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("Count the program's functions from this address instead of where\nAmigaDOS "
                                  "loaded it (a demo that took the machine over).");
            if (m_manualBase) {
                ImGui::SameLine();
                ImGui::TextUnformatted("$");
                ImGui::SameLine(0.0f, 2.0f);
                ImGui::SetNextItemWidth(90.0f);
                ImGui::InputText("##manualbase", m_manualBaseText, sizeof m_manualBaseText,
                                 ImGuiInputTextFlags_CharsHexadecimal);
            }
        }
        // Sent on each draw, ahead of the function table, which reads the base from the service.
        // The override needs both boxes ticked: with grouping off it is disabled, even though the
        // hidden "Manual base" box keeps its tick.
        m_profile->SetManualBase(m_groupByFunction && m_manualBase, ParseManualBase(m_manualBaseText));
        ImGui::Separator();
        if (m_groupByFunction) {
            DrawFunctionTable();
            return;
        }
    } else {
        m_profile->SetManualBase(false, 0);
    }
    DrawInstructionTable();
}

// m_sortColumn is the table's column index: 0 address, 1 count, 2 total, 3 average; later columns
// can't be sorted. A double holds 32-bit values exactly, so one key type serves them all. 50
// cycles over 4 runs give 12.5; a count of 0 gives 0, as a NaN from 0/0 would break the ordering.
void DebuggerProfileView::SortInstructions()
{
    auto key = [this](const core::InstructionStats& row) -> double {
        switch (m_sortColumn) {
        case 1: return row.count;
        case 2: return row.totalCycles;
        case 3: return row.count == 0 ? 0.0 : double(row.totalCycles) / row.count;
        default: return row.pc;
        }
    };
    // Both directions use a strict comparison, as the sort requires: with >= two equal rows would
    // each come before the other. Rows with equal keys keep the order they had.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](const auto& a, const auto& b) { return m_sortAscending ? key(a) < key(b) : key(a) > key(b); });
}

void DebuggerProfileView::DrawInstructionTable()
{
    // Rows are fetched again only when the profiler's version differs. They are sorted at once by
    // the remembered column, because ImGui flags a changed sort choice, not changed data.
    if (m_rowsVersion != m_profile->Profiler().Version()) {
        m_rows = m_profile->Instructions(0, 0, 0, nullptr, nullptr);
        m_rowsVersion = m_profile->Profiler().Version();
        SortInstructions();
    }
    const std::string header =
        fmt::format("{} instructions  |  {} unique PCs  |  cycles = elapsed CCKs (not ISA cycles)",
                    m_profile->Trace().size(), m_rows.size());
    ImGui::TextDisabled("%s", header.c_str());
    m_described += "header\t" + header + "\n";
    ImGui::Separator();
    PushFontRole(FontRole::Code);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    // Each callback is tested before it is called. The Source column needs both: line information
    // at hand and a way to look up an address.
    const bool haveLines = haveSourceLines && haveSourceLines() && sourceAt;
    if (ImGui::BeginTable("##profile_table", 7, flags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed, 90.0f);
        ImGui::TableSetupColumn("Count", ImGuiTableColumnFlags_WidthFixed, 52.0f);
        ImGui::TableSetupColumn("Total cy",
                                ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultSort |
                                    ImGuiTableColumnFlags_PreferSortDescending,
                                70.0f);
        ImGui::TableSetupColumn("\xc3\xb8 cy", ImGuiTableColumnFlags_WidthFixed, 56.0f);
        ImGui::TableSetupColumn("Range cy", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoSort, 90.0f);
        ImGui::TableSetupColumn("Instruction", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoSort);
        ImGui::TableSetupColumn("Source",
                                ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoSort |
                                    (haveLines ? ImGuiTableColumnFlags_None : ImGuiTableColumnFlags_Disabled),
                                150.0f);
        ImGui::TableHeadersRow();
        // The user can hide column 6 from the header's menu, so its state is read back from the
        // table; a hidden column then costs no lookups.
        const bool sourceShown = haveLines && (ImGui::TableGetColumnFlags(6) & ImGuiTableColumnFlags_IsEnabled) != 0;
        // The flag is also set on the table's first draw, which brings in the default, Total cy
        // descending. It is left set while there are no rows, so the choice is applied once some
        // arrive. ColumnIndex is the declared position and stays the same when the user reorders
        // columns, as SortInstructions needs.
        if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs != nullptr && specs->SpecsDirty) {
            if (specs->SpecsCount > 0 && !m_rows.empty()) {
                m_sortColumn = specs->Specs[0].ColumnIndex;
                m_sortAscending = specs->Specs[0].SortDirection == ImGuiSortDirection_Ascending;
                SortInstructions();
                specs->SpecsDirty = false;
            }
        }
        // A click is noted here and reported after EndTable, when m_rows is no longer being
        // walked. The separate flag is needed because 0 is a possible address.
        uint32_t chosen = 0;
        bool activated = false;
        // The clipper steps through the rows in view, which keeps long lists quick. The row lines
        // in m_described therefore cover what is scrolled into view, not the whole profile.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(m_rows.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const core::InstructionStats& row = m_rows[static_cast<size_t>(i)];
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                const std::string label = fmt::format("${:08X}##pr{}", row.pc, i);
                if (ImGui::Selectable(label.c_str(), false,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap)) {
                    chosen = row.pc;
                    activated = true;
                }
                const auto centre = ItemCentre();
                ImGui::TableNextColumn();
                ImGui::Text("%u", row.count);
                ImGui::TableNextColumn();
                ImGui::Text("%u", row.totalCycles);
                ImGui::TableNextColumn();
                ImGui::Text("%.1f", row.count == 0 ? 0.0 : double(row.totalCycles) / row.count);
                ImGui::TableNextColumn();
                ImGui::Text("%u-%u", row.minCycles, row.maxCycles);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.text.empty() ? "???" : row.text.c_str());
                std::string source;
                // With the column hidden, neither the lookup nor the cell is made, and the
                // description line ends without a source field. An address with no known line
                // leaves that field empty.
                if (sourceShown) {
                    if (const std::optional<core::SourceLocation> location = sourceAt(row.pc))
                        source = SourceCellText(*location);
                    ImGui::TableNextColumn();
                    ImGui::TextDisabled("%s", source.c_str());
                }
                m_described += fmt::format("row\t{:08X}\t{}\t{}\t{}\t{}\t{}", row.pc, row.count, row.totalCycles,
                                           row.text, centre[0], centre[1]);
                m_described += sourceShown ? "\t" + source + "\n" : "\n";
            }
        }
        ImGui::EndTable();
        if (activated && onInstructionChosen) onInstructionChosen(chosen);
    }
    PopFontRole();
}

// Column 0 compares names byte by byte, 3 is the count and 4 the average. The other two, % frame
// and Total cy, both sort by total cycles.
void DebuggerProfileView::SortFunctions(std::vector<core::FunctionStats>& rows) const
{
    const int column = m_functionSortColumn;
    const bool ascending = m_functionSortAscending;
    auto key = [column](const core::FunctionStats& row) -> double {
        switch (column) {
        case 3: return row.count;
        case 4: return row.count == 0 ? 0.0 : double(row.totalCycles) / row.count;
        default: return row.totalCycles;
        }
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        if (column == 0) return ascending ? a.name < b.name : a.name > b.name;
        return ascending ? key(a) < key(b) : key(a) > key(b);
    });
}

void DebuggerProfileView::DrawFunctionTable()
{
    uint32_t resolved = 0, unresolved = 0;
    m_profile->CycleSplit(resolved, unresolved);
    std::vector<core::FunctionStats> rows = m_profile->Functions(0, nullptr, nullptr);
    // Added as doubles, so two large 32-bit totals can't wrap. 3000 resolved and 1000 unresolved
    // cycles give 75.0% and 25.0%; a total of 0 gives 0 rather than a division by zero.
    const double all = double(resolved) + unresolved;
    const double percent = all == 0 ? 0.0 : resolved * 100.0 / all;
    std::string header;
    // The order of the cases matters. Without results, a known segment or a manual base means the
    // program's place is known but no sample fell there; with neither, the place itself is unknown
    // and the text points to the manual base.
    if (!rows.empty() || resolved != 0)
        header = fmt::format("{} functions  |  {:.1f}% resolved ({} cy)  |  {:.1f}% in ROM/library/gaps", rows.size(),
                             percent, resolved, 100.0 - percent);
    else if (!m_profile->Segments().empty() || m_profile->ManualBaseEnabled())
        header = "No sampled PCs fell inside the program's code segment this frame.";
    else
        header = "Program base not found (no AmigaDOS process running). Tick 'Manual base' if the demo took over "
                 "the machine.";
    ImGui::TextDisabled("%s", header.c_str());
    m_described += "header\t" + header + "\n";
    ImGui::Separator();
    const uint32_t base = m_profile->ProgramBase();
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    // ImGui wants EndTable only after a BeginTable that returned true, so this exit skips it.
    if (!ImGui::BeginTable("##func_table", 5, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Function", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("% frame",
                            ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultSort |
                                ImGuiTableColumnFlags_PreferSortDescending,
                            64.0f);
    ImGui::TableSetupColumn("Total cy", ImGuiTableColumnFlags_WidthFixed, 70.0f);
    ImGui::TableSetupColumn("Count", ImGuiTableColumnFlags_WidthFixed, 60.0f);
    ImGui::TableSetupColumn("\xc3\xb8 cy", ImGuiTableColumnFlags_WidthFixed, 56.0f);
    ImGui::TableHeadersRow();
    // This only stores the choice. The sort below runs regardless, because rows is a new list on
    // each draw.
    if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs != nullptr && specs->SpecsDirty) {
        if (specs->SpecsCount > 0 && !rows.empty()) {
            m_functionSortColumn = specs->Specs[0].ColumnIndex;
            m_functionSortAscending = specs->Specs[0].SortDirection == ImGuiSortDirection_Ascending;
            specs->SpecsDirty = false;
        }
    }
    SortFunctions(rows);
    int chosen = -1;
    // There is no clipper here, so functions outside the visible part are submitted and described
    // as well.
    for (size_t i = 0; i < rows.size(); ++i) {
        const core::FunctionStats& row = rows[i];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // Long names are cut to 159 bytes. The index after ## is not shown and keeps functions
        // apart whose names are equal, or equal up to the cut.
        const std::string label = fmt::format("{}##fn{}", row.name.substr(0, 159), i);
        if (ImGui::Selectable(label.c_str(), false,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
            chosen = static_cast<int>(i);
        const auto centre = ItemCentre();
        ImGui::TableNextColumn();
        // pctFrame is a fraction: 0.25 shows as 25.0%, while the description line below carries it
        // as 0.250.
        ImGui::Text("%.1f%%", row.pctFrame * 100.0);
        ImGui::TableNextColumn();
        ImGui::Text("%u", row.totalCycles);
        ImGui::TableNextColumn();
        ImGui::Text("%u", row.count);
        ImGui::TableNextColumn();
        ImGui::Text("%.1f", row.count == 0 ? 0.0 : double(row.totalCycles) / row.count);
        m_described += fmt::format("function\t{}\t{:.3f}\t{}\t{}\t{}\n", row.name, row.pctFrame, row.totalCycles,
                                   centre[0], centre[1]);
    }
    ImGui::EndTable();
    // A function's place is only known once the program's base is.
    if (chosen >= 0 && base != 0 && onFunctionChosen)
        onFunctionChosen(base + rows[static_cast<size_t>(chosen)].address);
}

}  // namespace vsl::ui
