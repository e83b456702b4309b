// The Disassembly window's source interleave: the program's C source above its instructions, the
// toolbar switches and the "Source paths..." popup, and the menu of a source line.

#include "app/services/Logger.h"
#include "core/debug/EditorLauncher.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/DebuggerDisassemblyView.h"
#include "ui/debugger/MenuItems.h"
#include "ui/shell/ColorManager.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace vsl::ui {

namespace {

const ImVec4 kSourceText(0.85f, 0.85f, 0.70f, 1.0f);
const ImVec4 kSourceHeader(0.55f, 0.75f, 0.95f, 1.0f);
const ImVec4 kSourceMissing(0.95f, 0.55f, 0.45f, 1.0f);
const ImVec4 kSourceComment(0.55f, 0.60f, 0.55f, 1.0f);
const ImVec4 kSourceGutter(0.50f, 0.50f, 0.50f, 1.0f);
const ImU32 kSourceRowTint = IM_COL32(0x8C, 0xBF, 0xF2, 0x26);

// The theme's source colours, else the console's own defaults for them.
ImVec4 SourceTokenColour(core::CTokenType type)
{
    // Indexed by token type less one, so the entries have to stay in the order of core::CTokenType
    // from value 1 on. Colours are 0xRRGGBB.
    static constexpr struct {
        const char* name;
        uint32_t rgb;
    } kColours[] = {{"Src.Keyword", 0xC586C0},  {"Src.Type", 0x4EC9B0},       {"Src.Preproc", 0x9B9B6A},
                    {"Src.String", 0xCE9178},   {"Src.Char", 0xD69D85},       {"Src.Number", 0xB5CEA8},
                    {"Src.Comment", 0x6A9955},  {"Src.Identifier", 0xCFD4D8}, {"Src.Function", 0xDCDCAA},
                    {"Src.Operator", 0xB0B0B0}, {"Src.Punctuation", 0x909090}};
    const int index = int(type) - 1;
    if (index < 0 || index >= int(std::size(kColours))) return ImGui::GetStyleColorVec4(ImGuiCol_Text);
    const ColorManager& colours = ColorManager::Instance();
    if (colours.HasColor(kColours[index].name))
        return ImGui::ColorConvertU32ToFloat4(colours.GetColor(kColours[index].name));
    const uint32_t rgb = kColours[index].rgb;
    // Takes the bytes apart from red down: 0xC586C0 gives 197, 134 and 192 over 255, about 0.77,
    // 0.53 and 0.75.
    return ImVec4(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f,
                  1.0f);
}

bool SameColour(const ImVec4& a, const ImVec4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

std::string SourceDisplayName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void DebuggerDisassemblyView::SetSourceDebugInfo(const core::DebugLines* lines, core::SourceInterleave::ToLink toLink,
                                                 core::SourceInterleave::ToLink toRuntime, const std::string& elfPath)
{
    m_source.SetDebugInfo(lines, std::move(toLink), std::move(toRuntime), elfPath);
    MarkSourceStale();
}

// The pointer is kept and written through by SaveSourcePrefs, so the preferences have to outlive
// the view or be replaced here. Null is accepted: the settings then stay as they are and nothing
// is saved.
void DebuggerDisassemblyView::SetUserPreferences(core::UserPreferences* preferences)
{
    m_preferences = preferences;
    ApplySourcePrefs();
}

// Copies the stored preferences into the working settings; SaveSourcePrefs is the way back, and a
// new setting has to be added to both. The roots go both to m_searchRoots, which the popup edits,
// and to the cache, which resolves with them.
void DebuggerDisassemblyView::ApplySourcePrefs()
{
    if (m_preferences == nullptr) return;
    const core::UserPreferences::Preferences::SourcePrefs& prefs = m_preferences->prefs.source;
    m_sourceSettings.on = prefs.showInDisassembly;
    m_sourceSettings.detail = std::clamp(prefs.detail, 0, 2);
    m_sourceSettings.maxGapLines = std::clamp(prefs.maxGapLines, 1, 200);
    m_sourceSettings.showFileHeaders = prefs.showFileHeaders;
    m_sourceSettings.showLineNumbers = prefs.showLineNumbers;
    m_searchRoots = prefs.searchRoots;
    m_source.Cache().SetTabWidth(prefs.tabWidth);
    m_source.Cache().SetSearchRoots(m_searchRoots);
    MarkSourceStale();
}

void DebuggerDisassemblyView::SaveSourcePrefs()
{
    // Applied before the null test, so a changed root or switch takes effect for this session even
    // when there are no preferences to store it in.
    m_source.Cache().SetSearchRoots(m_searchRoots);
    MarkSourceStale();
    if (m_preferences == nullptr) return;
    core::UserPreferences::Preferences::SourcePrefs& prefs = m_preferences->prefs.source;
    prefs.showInDisassembly = m_sourceSettings.on;
    prefs.detail = m_sourceSettings.detail;
    prefs.maxGapLines = m_sourceSettings.maxGapLines;
    prefs.showFileHeaders = m_sourceSettings.showFileHeaders;
    prefs.showLineNumbers = m_sourceSettings.showLineNumbers;
    prefs.tabWidth = m_source.Cache().TabWidth();
    prefs.searchRoots = m_searchRoots;
    m_preferences->Save();
}

void DebuggerDisassemblyView::DrawSourceSwitches()
{
    const bool haveLines = m_source.HasLines();
    ImGui::SameLine(0.0f, 16.0f);
    // Without line data the switch can't be used but keeps its value. The hover flag below is
    // needed for the tooltip that says why, as ImGui otherwise reports no hover on a disabled
    // item.
    ImGui::BeginDisabled(!haveLines);
    if (ImGui::Checkbox("Source", &m_sourceSettings.on)) SaveSourcePrefs();
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip(haveLines ? "Interleave the C/C++ source lines the DWARF line table names.\nNeeds the source "
                                      "tree present on this machine."
                                    : "No DWARF line info loaded \xe2\x80\x94 open a program built with -g that has\na "
                                      "sibling .elf next to it.");
    ImGui::SameLine();
    ImGui::BeginDisabled(!haveLines || !m_sourceSettings.on);
    ImGui::SetNextItemWidth(160.0f);
    // Entries are separated by a zero byte and the list ends with two, one written and one added
    // by the literal. The entry's index is the detail value that is saved.
    if (ImGui::Combo("##src_detail", &m_sourceSettings.detail, "Statement only\0Code only\0Full\0")) SaveSourcePrefs();
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip(
            "How much source to show between two statements:\n  Statement only \xe2\x80\x94 just the line "
            "each statement maps to\n  Code only      \xe2\x80\x94 fill the gap, minus comment and blank "
            "lines\n  Full           \xe2\x80\x94 every line in the gap (objdump -S)");
    ImGui::SameLine();
    ImGui::BeginDisabled(!haveLines);
    // Only a request is noted. DrawSourcePathsPopup, called below in this same frame, opens the
    // popup next to the BeginPopup that must find the same ID, and outside the disabled block.
    if (ImGui::SmallButton("Source paths...")) m_pathsPopupRequest = true;
    NoteSourceControl("srcpaths");
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Where to look for the source files DWARF names, plus the\nfiner display switches. Useful "
                          "precisely when source is missing.");
    DrawSourcePathsPopup();
}

void DebuggerDisassemblyView::DrawSourcePathsPopup()
{
    if (m_pathsPopupRequest) {
        ImGui::OpenPopup("##src_paths");
        m_pathsPopupRequest = false;
    }
    if (!ImGui::BeginPopup("##src_paths")) return;
    NoteSourceControl("srcpopup");
    core::SourceFileCache& cache = m_source.Cache();
    ImGui::TextDisabled("DWARF records the paths the compiler saw. When those do not exist");
    ImGui::TextDisabled("here, the .elf directory is searched, then these roots.");
    ImGui::Separator();
    if (!cache.ElfPath().empty()) ImGui::TextDisabled("ELF: %s", cache.ElfPath().c_str());
    ImGui::Separator();
    ImGui::TextUnformatted("Search roots");
    // Clicks are noted in the loop and carried out after it, so the list isn't changed while it is
    // being walked.
    int moveUp = -1, remove = -1;
    for (size_t i = 0; i < m_searchRoots.size(); ++i) {
        ImGui::PushID(int(i));
        if (ImGui::SmallButton("^") && i > 0) moveUp = int(i);
        ImGui::SameLine();
        if (ImGui::SmallButton("X")) remove = int(i);
        // Has to follow its button directly, as NoteSourceControl takes the rectangle of the last
        // item drawn. The root's path tells the rows apart.
        NoteSourceControl("srcrootremove", m_searchRoots[i]);
        ImGui::SameLine();
        ImGui::TextUnformatted(m_searchRoots[i].c_str());
        ImGui::PopID();
    }
    if (moveUp > 0) {
        std::swap(m_searchRoots[size_t(moveUp)], m_searchRoots[size_t(moveUp) - 1]);
        SaveSourcePrefs();
    }
    if (remove >= 0) {
        m_searchRoots.erase(m_searchRoots.begin() + remove);
        SaveSourcePrefs();
    }
    ImGui::SetNextItemWidth(360.0f);
    bool add =
        ImGui::InputText("##src_root_input", m_rootInput, sizeof m_rootInput, ImGuiInputTextFlags_EnterReturnsTrue);
    NoteSourceControl("srcrootinput", m_rootInput);
    ImGui::SameLine();
    // The button comes first in the expression: with add on the left, Enter would short-circuit it
    // and the button would be missing for that frame.
    add = ImGui::Button("Add") || add;
    NoteSourceControl("srcrootadd");
    if (add && m_rootInput[0] != '\0') {
        m_searchRoots.emplace_back(m_rootInput);
        m_rootInput[0] = '\0';
        SaveSourcePrefs();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Display");
    // The |= operator calls each widget whatever the ones before returned, and the changes of a
    // frame end in one save.
    bool changed = false;
    ImGui::SetNextItemWidth(120.0f);
    changed |= ImGui::SliderInt("Max gap lines", &m_sourceSettings.maxGapLines, 1, 100, "%d");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Cap on a single gap fill. Only applies in Code only / Full.");
    int tabWidth = cache.TabWidth();
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::SliderInt("Tab width", &tabWidth, 1, 16, "%d")) {
        cache.SetTabWidth(tabWidth);
        changed = true;
    }
    changed |= ImGui::Checkbox("File headers", &m_sourceSettings.showFileHeaders);
    ImGui::SameLine(0.0f, 16.0f);
    changed |= ImGui::Checkbox("Line numbers", &m_sourceSettings.showLineNumbers);
    if (changed) SaveSourcePrefs();
    ImGui::Separator();
    ImGui::TextUnformatted("Files in the line table");
    if (ImGui::SmallButton("Rescan")) {
        cache.Clear();
        MarkSourceStale();
    }
    ImGui::SameLine();
    const core::SourceFileCache::Stats stats = cache.GetStats();
    ImGui::TextDisabled("%zu/%zu resolved", size_t(stats.loaded), size_t(stats.files));
    const core::DebugLines* lines = m_source.Lines();
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollY;
    if (lines != nullptr && ImGui::BeginTable("##src_files", 3, flags, ImVec2(660.0f, 220.0f))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("DWARF path", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Resolved to", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Score", ImGuiTableColumnFlags_WidthFixed, 45.0f);
        ImGui::TableHeadersRow();
        // The clipper steps over only the rows in view, so paths are resolved for these alone and
        // not for a whole line table each frame.
        ImGuiListClipper clipper;
        clipper.Begin(int(lines->files().size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string& recorded = lines->files()[size_t(i)];
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::TextUnformatted(recorded.c_str());
                ImGui::TableSetColumnIndex(1);
                if (core::SourceFileCache::IsPseudoPath(recorded)) {
                    ImGui::TextDisabled("compiler-generated");
                    continue;
                }
                const std::optional<std::string> host = cache.ResolvePath(recorded);
                if (host) {
                    ImGui::TextUnformatted(host->c_str());
                    ImGui::TableSetColumnIndex(2);
                    ImGui::TextDisabled("%d", core::DebugLines::PathScore(recorded, *host));
                } else {
                    ImGui::TextColored(kSourceMissing, "not found");
                    if (ImGui::IsItemHovered()) {
                        ImGui::BeginTooltip();
                        ImGui::TextDisabled("Probed:");
                        for (const std::string& candidate : cache.ProbeCandidates(recorded))
                            ImGui::TextUnformatted(candidate.c_str());
                        ImGui::EndTooltip();
                    }
                }
            }
        }
        ImGui::EndTable();
    }
    ImGui::EndPopup();
}

// Records the centre of the last item drawn as a line of name, x, y and text: a button from (100,
// 20) to (140, 40) gives 120 and 30. Call it right after the item. The text is added outside the
// 64-byte buffer, so a long path isn't cut.
void DebuggerDisassemblyView::NoteSourceControl(const char* name, const std::string& text)
{
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    char line[64];
    std::snprintf(line, sizeof line, "%s\t%d\t%d\t", name, int(0.5f * (min.x + max.x)), int(0.5f * (min.y + max.y)));
    m_sourceControls += line + text + "\n";
}

// To be called after a change to the line data, the settings, the roots or the cached files. Two
// flags are needed as the two readers clear them separately: RemapSource the first,
// MarkTraceSource the second.
void DebuggerDisassemblyView::MarkSourceStale()
{
    m_sourceRemapNeeded = true;
    m_traceSourceStale = true;
}

// Gives the trace rows their source lines through a lookup by program counter. With the interleave
// off or no line data an empty lookup is passed instead, so the trace is told when source is
// switched off too.
void DebuggerDisassemblyView::MarkTraceSource()
{
    m_traceSourceStale = false;
    if (!m_sourceSettings.on || !m_source.HasLines()) {
        m_trace.MarkSource({}, false);
        return;
    }
    m_trace.MarkSource([this](uint32_t pc) { return m_source.LineAt(pc); }, m_sourceSettings.showFileHeaders);
}

void DebuggerDisassemblyView::DrawTraceSourceRow(size_t index, float rowHeight)
{
    const FormattedTraceRow& row = m_trace.Rows()[index];
    if (!m_sourceSettings.on || row.sourceLine == 0 || row.sourceFile < 0) return;
    core::SourceRun run;
    run.path = m_trace.SourceFiles()[size_t(row.sourceFile)];
    run.line = run.first = run.last = row.sourceLine;
    run.header = row.sourceHeader;
    DrawnRow drawn;
    DrawSourceRun(run, row.pc, rowHeight, 4, 8, drawn, false);
    char line[96];
    for (const DrawnRow::SourceAt& at : drawn.sourceAt) {
        std::snprintf(line, sizeof line, "tsrcat\t%zu\t%u\t%d\t%d\n", index, at.line, int(at.x), int(at.y));
        m_traceDrawn += line;
    }
}

// Maps the rows to source again only when their addresses changed or something marked the source
// stale, as it would otherwise be done on every call. m_sourceRuns then matches the rows by index,
// which DrawSourceRows depends on.
void DebuggerDisassemblyView::RemapSource(const std::vector<DisassemblyModel::Row>& rows)
{
    std::vector<uint32_t> addresses;
    addresses.reserve(rows.size());
    for (const DisassemblyModel::Row& row : rows) addresses.push_back(row.address);
    if (!m_sourceRemapNeeded && addresses == m_sourceAddresses) return;
    m_sourceRemapNeeded = false;
    m_sourceAddresses = std::move(addresses);
    m_sourceRuns = m_source.Map(m_sourceAddresses, m_sourceSettings);
}

void DebuggerDisassemblyView::DrawSourceRows(size_t i, uint32_t address, float rowHeight, DrawnRow& drawn)
{
    // i counts in the rows last given to RemapSource. An index past the runs, or a run whose last
    // line is 0, has no source to draw.
    if (i >= m_sourceRuns.size() || m_sourceRuns[i].last == 0) return;
    DrawSourceRun(m_sourceRuns[i], address, rowHeight, 2, 4, drawn, true);
}

bool DebuggerDisassemblyView::InterleavesSource() const
{
    return m_sourceSettings.on && m_source.HasLines();
}

// Draws a 4-pixel bar at the cell's left edge that tells source rows from instruction rows, then
// moves the cursor past it. To be called first in the cell, since the position comes from the
// cursor: at x 100 with a padding of 4 and nothing clipped, the bar runs from 97 to 101 and the
// text starts at 109.
void DebuggerDisassemblyView::DrawLanguageRail(float rowHeight, bool source)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const ColorManager& colours = ColorManager::Instance();
    ImU32 colour = 0;
    if (source) {
        colour = colours.HasColor("Src.Header") ? colours.GetColor("Src.Header") : ImGui::GetColorU32(kSourceHeader);
        // Forces full alpha, so a theme colour with transparency still gives a solid bar;
        // instructions get theirs replaced by 0x96 below, about 59%.
        colour |= IM_COL32(0, 0, 0, 0xFF);
    } else {
        const ImU32 opcode =
            colours.HasColor("Asm.Opcode") ? colours.GetColor("Asm.Opcode") : ImGui::GetColorU32(ImGuiCol_Text);
        colour = (opcode & ~IM_COL32_A_MASK) | IM_COL32(0, 0, 0, 0x96);
    }
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const float left = std::max(cursor.x - style.CellPadding.x, ImGui::GetWindowDrawList()->GetClipRectMin().x) + 1.0f;
    const float top = cursor.y - style.CellPadding.y;
    // Grown by the padding above and below, so the bars of neighbouring rows join into one strip.
    ImGui::GetWindowDrawList()->AddRectFilled(
        ImVec2(left, top), ImVec2(left + 4.0f, top + rowHeight + 2.0f * style.CellPadding.y), colour);
    ImGui::SetCursorScreenPos(ImVec2(left + 12.0f, cursor.y));
}

// Draws each row a run expands to: a selectable over the full width, placed in selectColumn, for
// hover and clicks, and the text in textColumn. Only Line rows react to clicks and are coloured by
// token; headers, missing files and skipped stretches are plain text. Positions and texts are
// added to drawn for the caller.
void DebuggerDisassemblyView::DrawSourceRun(const core::SourceRun& run, uint32_t address, float rowHeight,
                                            int selectColumn, int textColumn, DrawnRow& drawn, bool rail)
{
    const core::SourceFile& file = m_source.Cache().Get(run.path);
    for (const core::SourceRow& row : m_source.Rows(run, m_sourceSettings)) {
        ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kSourceRowTint);
        ImGui::TableSetColumnIndex(selectColumn);
        char id[48];
        // Address, line and kind together keep the IDs apart, even if two kinds of row carry the
        // same line number at the same address.
        std::snprintf(id, sizeof id, "##src_%08X_%u_%d", address, row.line, int(row.kind));
        ImGui::Selectable(id, false,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                              ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0.0f, rowHeight));
        // Read now, because the tooltip and the line number drawn later would become the last
        // item.
        const bool hovered = ImGui::IsItemHovered();
        const ImVec2 itemMin = ImGui::GetItemRectMin(), itemMax = ImGui::GetItemRectMax();
        drawn.sourceAt.push_back({row.line, 0.5f * (itemMin.x + itemMax.x), 0.5f * (itemMin.y + itemMax.y)});
        if (hovered) {
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(file.resolvedPath.empty() ? run.path.c_str() : file.resolvedPath.c_str());
            if (!file.resolvedPath.empty() && file.resolvedPath != run.path)
                ImGui::TextDisabled("DWARF: %s", run.path.c_str());
            if (row.line != 0) ImGui::TextDisabled("line %u", row.line);
            ImGui::EndTooltip();
        }
        if (row.kind == core::SourceRow::Kind::Line) {
            if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) OpenSourceInEditor(run.path, row.line);
            // The lookup is made once, at the click, and kept for as long as the menu is up. The
            // popup is only requested: its ID depends on the ID stack, and inside the table that
            // differs from the one DrawSourceContextMenu uses.
            if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && m_source.HasLines()) {
                m_sourceMenuPath = run.path;
                m_sourceMenuLine = row.line;
                m_sourceMenuAddress = address;
                m_sourceMenuLookup = m_source.Lines()->ResolveLineToAddresses(run.path, row.line, true, 25);
                m_sourceMenuRequest = true;
            }
            if (m_sourceSettings.showLineNumbers) {
                ImGui::SameLine(0.0f, 0.0f);
                ImGui::TextColored(kSourceGutter, "%u", row.line);
            }
        }
        ImGui::TableSetColumnIndex(textColumn);
        if (rail) DrawLanguageRail(rowHeight, true);
        const ImVec4 colour = row.kind == core::SourceRow::Kind::Header    ? kSourceHeader
                              : row.kind == core::SourceRow::Kind::Missing ? kSourceMissing
                              : row.kind == core::SourceRow::Kind::Skipped ? kSourceComment
                                                                           : kSourceText;
        if (row.kind == core::SourceRow::Kind::Line) {
            // Runs of tokens of one colour side by side, without gaps.
            const std::vector<core::CToken> tokens = m_source.Tokens(run.path, row.line);
            // An empty item gives SameLine something to follow in this cell; without it the first
            // piece of text would be put beside the item before. It also leaves an item in a line
            // without tokens.
            ImGui::TextUnformatted("");
            for (size_t t = 0; t < tokens.size();) {
                // end goes past the last token of the same colour. Tokens of one colour at 0
                // (length 3) and 4 (length 2) give bytes 0 to 6, with the byte between them
                // included.
                size_t end = t + 1;
                const ImVec4 tokenColour = SourceTokenColour(tokens[t].type);
                while (end < tokens.size() && SameColour(SourceTokenColour(tokens[end].type), tokenColour)) ++end;
                const size_t from = size_t(tokens[t].start);
                const size_t to = size_t(tokens[end - 1].start + tokens[end - 1].length);
                ImGui::SameLine(0.0f, 0.0f);
                ImGui::PushStyleColor(ImGuiCol_Text, tokenColour);
                ImGui::TextUnformatted(row.text.data() + from, row.text.data() + std::min(to, row.text.size()));
                ImGui::PopStyleColor();
                t = end;
            }
        } else {
            ImGui::TextColored(colour, "%s", row.text.c_str());
        }
        drawn.source.push_back(std::to_string(row.line) + "\t" + row.text);
    }
}

// Draws the menu for the source line stored by DrawSourceRun at the right click, and must be
// called every frame for the menu to stay up. The breakpoint part depends on the lookup's status:
// sites to set, a disabled entry with nearby lines, or a reason why there are none.
void DebuggerDisassemblyView::DrawSourceContextMenu()
{
    if (m_sourceMenuRequest) {
        ImGui::OpenPopup("##src_ctx");
        m_sourceMenuRequest = false;
    }
    if (!ImGui::BeginPopup("##src_ctx")) return;
    ImGui::TextDisabled("%s:%u", SourceDisplayName(m_sourceMenuPath).c_str(), m_sourceMenuLine);
    ImGui::Separator();
    const core::LineLookup& lookup = m_sourceMenuLookup;
    // The sites are link-time stretches; the breakpoints go where the program runs.
    std::vector<uint32_t> sites;
    // Sites that can't be turned into a runtime address are left out. Of three sites with none
    // placed, sites is empty: the note appears and no breakpoint entry is offered.
    for (const core::LineSite& site : lookup.sites)
        if (const std::optional<uint32_t> runtime = m_source.ToRuntime(site.lo)) sites.push_back(*runtime);
    if (lookup.sites.size() > sites.size()) ImGui::TextDisabled("the program is not placed yet");
    using Status = core::LineLookup::Status;
    if (lookup.status == Status::Moved)
        ImGui::TextDisabled("line %u generated no code; nearest is %u", lookup.requestedLine, lookup.resolvedLine);
    if (lookup.status == Status::Exact || lookup.status == Status::Moved) {
        // One site gets the usual breakpoint entries; several get a submenu, as one source line
        // can have code in more than one place, for example when it is inlined.
        if (sites.size() == 1) {
            DrawBreakpointMenuItems(m_breakpoints, sites.front(), {});
        } else if (sites.size() > 1) {
            char label[64];
            std::snprintf(label, sizeof label, "Set breakpoint here (%zu sites)", sites.size());
            if (ImGui::BeginMenu(label)) {
                for (const uint32_t site : sites) {
                    char item[16];
                    std::snprintf(item, sizeof item, "$%08X", site);
                    const bool on = m_breakpoints != nullptr && m_breakpoints->IsBreakpointAt(site);
                    if (ImGui::MenuItem(item, nullptr, on) && m_breakpoints != nullptr)
                        m_breakpoints->ToggleBreakpointAt(site);
                }
                ImGui::Separator();
                // Only sets: the test skips sites that have a breakpoint, which a toggle would
                // remove.
                if (ImGui::MenuItem("All sites") && m_breakpoints != nullptr)
                    for (const uint32_t site : sites)
                        if (!m_breakpoints->IsBreakpointAt(site)) m_breakpoints->ToggleBreakpointAt(site);
                ImGui::EndMenu();
            }
        }
    } else {
        ImGui::BeginDisabled();
        ImGui::MenuItem("Set breakpoint here");
        ImGui::EndDisabled();
        if (lookup.status == Status::None) {
            ImGui::TextDisabled("line %u generated no code", lookup.requestedLine);
            if (!lookup.nearbyLines.empty() && ImGui::BeginMenu("Nearest lines with code")) {
                for (const uint32_t line : lookup.nearbyLines) {
                    char item[24];
                    std::snprintf(item, sizeof item, "line %u", line);
                    if (!ImGui::MenuItem(item) || m_source.Lines() == nullptr || m_breakpoints == nullptr) continue;
                    const core::LineLookup near =
                        m_source.Lines()->ResolveLineToAddresses(m_sourceMenuPath, line, true, 25);
                    if (near.sites.empty()) continue;
                    // Just the first site of the chosen line is toggled, and only if it has a
                    // runtime address. The line is looked up afresh, since the stored lookup is
                    // for the line clicked.
                    if (const std::optional<uint32_t> runtime = m_source.ToRuntime(near.sites.front().lo))
                        m_breakpoints->ToggleBreakpointAt(*runtime);
                }
                ImGui::EndMenu();
            }
        } else {
            ImGui::TextDisabled(lookup.status == Status::FileUnknown ? "file is not in this ELF's line table"
                                                                     : "this file's compilation unit was not parsed");
        }
    }
    ImGui::Separator();
    const std::string path = m_sourceMenuPath;
    const uint32_t line = m_sourceMenuLine, address = m_sourceMenuAddress;
    // Following leads to the address of the row the source line was drawn for. Reloading forgets
    // the file and the lexer states, then marks the source stale so the rows are mapped again with
    // the new text.
    DrawMenuItems(
        {MenuItem::Action("Open in VS Code", [this, path, line] { OpenSourceInEditor(path, line); }),
         MenuItem::Action("Copy file:line",
                          [path, line] { ImGui::SetClipboardText((path + ":" + std::to_string(line)).c_str()); }),
         MenuItem::Action("Copy source path", [path] { ImGui::SetClipboardText(path.c_str()); }),
         MenuItem::Action("Follow in disassembly",
                          [this, address] {
                              m_mode = 0;
                              m_model.Cache().NavigateToAddress(address, true);
                          }),
         MenuItem::Action("Reload source file", [this, path] {
             m_source.Cache().Forget(path);
             m_source.ForgetLexStates();
             MarkSourceStale();
         })});
    ImGui::EndPopup();
}

void DebuggerDisassemblyView::OpenSourceInEditor(const std::string& path, uint32_t line)
{
    const core::SourceFile& file = m_source.Cache().Get(path);
    // The file found on this machine is preferred; without one the recorded path is tried. A
    // failure is written to the log only.
    const std::string target = file.resolvedPath.empty() ? path : file.resolvedPath;
    std::string error;
    if (!core::EditorLauncher::OpenInVsCode(target, line, error))
        core::Logger::Log(core::LogLevel::Error, "Open in VS Code failed: {}", error);
}

}  // namespace vsl::ui
