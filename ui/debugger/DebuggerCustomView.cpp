/*
 * Draws a window that lists the custom-chip registers, with a decoder beside the list and
 * documentation below it. DrawContents takes one snapshot of the chips, lays out the panes and
 * hands the snapshot to DrawTable, which refreshes, filters and draws the rows. The panes share
 * the selection, m_selectedOffset and m_selectedDoc: a click or NavigateToRegister sets it,
 * DrawTable feeds the selected row to the decoder, and DrawDocPanel prints its text. DrawTable has
 * to run before the decoder is drawn, since it sets m_decoderOffset and the decoder's value.
 * Describe reports as text what the last drawn frame recorded.
 */
#include "ui/debugger/DebuggerCustomView.h"

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/KeyCodes.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

namespace vsl::ui {

namespace {}  // namespace

DebuggerCustomView::DebuggerCustomView(EmulatorView* emulatorView)
    : View({kName, kIdentity, std::string(icons::kIconSliders) + " Custom Registers", "", icons::kIconSliders,
            ImVec2(800, 500)}),
      m_emulatorView(emulatorView),
      m_chipset([emulatorView]() -> AmigaEmulator* { return emulatorView ? &emulatorView->GetEmulator() : nullptr; }),
      m_registers(core::ChipsetRegisterDescriptions::kCustomRegistersPath),
      m_docs(core::ChipsetRegisterDescriptions::kCustomDocsPath),
      m_bitfields(core::ChipsetRegisterDescriptions::kCustomBitfieldsPath)
{
    // The renderer receives the address of m_selectedDoc. A new name put there is picked up by the
    // next DrawDocPanel, which compares it with m_cachedDocName, and by the row tint in DrawTable;
    // m_selectedOffset is not touched.
    m_renderer.SetNavigationTarget(&m_selectedDoc);
}

bool DebuggerCustomView::WriteDecoderValueToChipset()
{
    // The offset is signed, with -1 for no register. Without this test the cast below would turn
    // -1 into $FFFFFFFF and pass it on as an offset.
    if (!m_emulatorView || m_decoderOffset < 0) return false;
    return m_chipset.WriteCustom(static_cast<uint32_t>(m_decoderOffset), m_decoder.decoder.Value(),
                                 m_decoder.decoder.Width());
}

// Only records what is wanted; later frames do the work. DrawTable scrolls to the row when it
// meets m_scrollTo, and puts the value in the decoder once the selected row has been drawn.
void DebuggerCustomView::NavigateToRegister(unsigned address, bool applyValue, unsigned value)
{
    LoadCustomRegistersDef();
    // Keeps bits 1 to 8, so a full address and a bare offset give the same even offset below $200:
    // $DFF180 and $180 both become $180, and $DFF181 does too.
    const uint32_t offset = address & 0x1FE;
    Open();
    // A filter left from earlier could hide the target row, and then neither the scroll nor the
    // preset value would take effect.
    m_filter.fill(0);
    const auto entry = core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), offset);
    if (!entry.docName.empty()) m_selectedDoc = entry.docName;
    m_selectedOffset = m_scrollTo = static_cast<int>(offset);
    m_focusFrames = 4;
    m_applyNavigation = applyValue;
    m_navigationValue = value;
}

void DebuggerCustomView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    m_window = {at.x, at.y, size.x, size.y};
    // Places and row count start afresh before any early return, so a frame that stops early
    // leaves Describe no rows or places of the one before.
    m_places.clear();
    // The title bar's close box, right-aligned inside the frame padding.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = ImGui::GetFontSize();
    m_places["closebox"] = {at.x + size.x - style.FramePadding.x - box * 0.5f,
                            at.y + style.FramePadding.y + box * 0.5f};
    m_rowsShown = 0;
    m_decoder.places = &m_places;
    if (m_focusFrames > 0) {
        ImGui::SetWindowFocus();
        --m_focusFrames;
    }
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && ImGui::IsKeyPressed(kGlfwKeyF1, false))
        m_showDocs = !m_showDocs;
    LoadCustomRegistersDef();
    LoadRegisterDocs();

    // Stays zeroed while no machine runs. The rows are then still listed, but live is false and
    // DrawTable shows dashes in place of values.
    core::Custom snapshot{};
    bool live = false;
    if (m_emulatorView && m_emulatorView->IsRunning()) {
        if (!m_chipset.ReadCustom(snapshot)) {
            DrawCentredDisabled("Custom Registers unavailable");
            return;
        }
        live = true;
    }
    ImGui::Checkbox("Show Documentation", &m_showDocs);
    ImGui::SameLine(0.0f, 20.0f);
    ImGui::Checkbox("Show Decoder", &m_showDecoder);
    ImGui::Spacing();

    const float height = ImGui::GetContentRegionAvail().y;
    // Heights come from the split fraction, with 4 pixels left for the splitter: 600 pixels at 0.5
    // give 300 above and 296 below. Each pane gets at least 50, and with the documentation hidden
    // the table takes the full height.
    const float top = m_showDocs ? std::max(50.0f, m_docSplit * height) : height;
    const float bottom = std::max(50.0f, height - m_docSplit * height - 4.0f);
    ImGui::BeginChild("##CustomRegsTop", ImVec2(0, top));
    const float width = ImGui::GetContentRegionAvail().x;
    // The list gets at least 150 pixels, but the cap of width - 154 wins when the two conflict,
    // which keeps 150 for the decoder and 4 for the splitter. At 800 pixels and 0.62 the list is
    // 496 wide; at 300 it is 146, below its own minimum.
    const float list = m_showDecoder ? std::min(std::max(150.0f, m_decoderSplit * width), width - 154.0f) : width;
    ImGui::BeginChild("##RegList", ImVec2(list, 0));
    DrawTable(snapshot, live);
    ImGui::EndChild();
    if (m_showDecoder) {
        ImGui::SameLine(0.0f, 0.0f);
        const float moved = DrawSplitter("##CustomVSplitter", true, ImGui::GetContentRegionAvail().y);
        if (moved != 0.0f && width > 0.0f) {
            const float next = list + moved;
            // A drag that would leave either side under 150 pixels is dropped whole, not clamped.
            // The split is stored as a fraction, so it keeps its proportion when the window is
            // resized.
            if (next >= 150.0f && width - next - 4.0f >= 150.0f) m_decoderSplit = next / width;
        }
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::BeginChild("##DecoderPanel", ImVec2(0, 0));
        const bool canWrite = m_emulatorView && m_decoderOffset >= 0;
        m_decoder.address = m_decoderOffset >= 0 ? 0xDFF000u + static_cast<uint32_t>(m_decoderOffset) : 0;
        m_decoder.Draw(canWrite ? std::function<bool()>([this] { return WriteDecoderValueToChipset(); })
                                : std::function<bool()>());
        ImGui::EndChild();
    }
    ImGui::EndChild();
    if (m_showDocs) {
        const float moved = DrawSplitter("##CustomSplitter", false, ImGui::GetContentRegionAvail().x);
        if (moved != 0.0f && height > 0.0f && top + moved >= 50.0f && bottom - moved >= 50.0f)
            m_docSplit = (top + moved) / height;
        ImGui::BeginChild("##CustomRegsBottom", ImVec2(0, bottom), false, ImGuiWindowFlags_HorizontalScrollbar);
        DrawDocPanel();
        ImGui::EndChild();
    }
}

void DebuggerCustomView::DrawTable(const core::Custom& snapshot, bool live)
{
    ImGui::SetNextItemWidth(std::max(50.0f, ImGui::GetContentRegionAvail().x - 70.0f));
    ImGui::InputTextWithHint("##CustomRegFilter", "Filter registers...", m_filter.data(), m_filter.size());
    m_places["filter"] = ItemCentre();
    ImGui::SameLine();
    if (ImGui::Button("Clear")) m_filter.fill(0);
    ImGui::Spacing();
    PushFontRole(FontRole::Code);
    // The values change every frame: while the machine runs on by itself they are taken at a reading
    // pace, the frame a standing machine is at at once.
    const bool standing = live && m_emulatorView->IsPaused();
    const int64_t frame = live ? static_cast<int64_t>(m_reading.Follow(m_chipset.FrameCount(), standing)) : 0;
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY;
    std::string selectedDoc, selectedName;
    int selectedWidth = 16;
    uint32_t selectedValue = 0;
    bool selectedDrawn = false;
    if (ImGui::BeginTable("CustomRegsTable", 6, flags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultSort, 70.0f,
                                CustomRegistersModel::kAddress);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthFixed, 80.0f, CustomRegistersModel::kName);
        ImGui::TableSetupColumn("Value (Hex)", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoSort, 100.0f,
                                CustomRegistersModel::kValue);
        ImGui::TableSetupColumn("R/W", ImGuiTableColumnFlags_WidthFixed, 30.0f, CustomRegistersModel::kAccess);
        ImGui::TableSetupColumn("Chipset", ImGuiTableColumnFlags_WidthFixed, 50.0f, CustomRegistersModel::kChipset);
        ImGui::TableSetupColumn("Description", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoSort, 0.0f,
                                CustomRegistersModel::kDescription);
        ImGui::TableHeadersRow();

        // Only the values change from frame to frame, and no sort is by value: the rows are sorted
        // again when they are built or the order asked changes.
        const size_t rowsBefore = m_model.Rows().size();
        m_model.Refresh(snapshot, live, frame, m_registers.Document());
        const bool built = m_model.Rows().size() != rowsBefore;
        if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs()) {
            if ((specs->SpecsDirty || built) && specs->SpecsCount > 0) {
                m_model.Sort(static_cast<int>(specs->Specs[0].ColumnUserID),
                             specs->Specs[0].SortDirection != ImGuiSortDirection_Descending);
            }
            // ImGui sets this flag when the user changes the order and leaves it to the caller to
            // clear; left set, the rows would be sorted every frame.
            specs->SpecsDirty = false;
        }
        const std::string filter(m_filter.data());
        const float paneTop = ImGui::GetWindowPos().y, paneBottom = paneTop + ImGui::GetWindowHeight();
        // Each row's top on the screen, to measure the height of the rows drawn: a row out of view
        // keeps that height (a description can wrap) without being drawn.
        std::vector<std::pair<uint32_t, float>> tops;
        for (const auto& row : m_model.Rows()) {
            if (!CustomRegistersModel::PassesFilter(row, filter)) continue;
            ImGui::TableNextRow();
            // The request is dropped once its row is met. While the filter hides that row it stays
            // pending.
            if (static_cast<int>(row.offset) == m_scrollTo) {
                ImGui::SetScrollHereY(0.5f);
                m_scrollTo = -1;
            }
            ImGui::TableNextColumn();
            const ImVec2 top = ImGui::GetCursorScreenPos();
            const auto known = m_rowHeights.find(row.offset);
            const float height =
                known != m_rowHeights.end() ? known->second : std::max(ImGui::GetTextLineHeight(), 16.0f);
            const bool selected = static_cast<int>(row.offset) == m_selectedOffset;
            // Rows out of view take a blank item of their known height, so the scroll range and
            // the rows after them stay where they are. They still fill in a ShownRow and the
            // selected values: the decoder keeps following a register that has been scrolled away.
            if (top.y + height < paneTop || top.y > paneBottom) {
                ImGui::Dummy(ImVec2(1.0f, height));
                ShownRow& shown = NextShownRow();
                shown.name = row.name;
                shown.centre = {top.x + ImGui::GetContentRegionAvail().x * 0.5f, top.y + height * 0.5f};
                if (selected) {
                    selectedDrawn = true;
                    selectedDoc = row.docName;
                    selectedName = row.name;
                    selectedWidth = row.bits;
                    selectedValue = row.value;
                }
                std::snprintf(shown.value.data(), shown.value.size(), "--------");
                if (live)
                    std::snprintf(shown.value.data(), shown.value.size(), row.bits == 32 ? "$%08X" : "$%04X",
                                  row.value);
                // -1 marks a row that wasn't laid out, so no height is measured from it or against
                // it.
                tops.emplace_back(row.offset, -1.0f);
                continue;
            }
            tops.emplace_back(row.offset, top.y);
            if (!selected && !row.docName.empty() && row.docName == m_selectedDoc)
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, IM_COL32(60, 85, 75, 110));
            char id[48];
            std::snprintf(id, sizeof id, "##selrow_%s_%03X", row.name.c_str(), static_cast<unsigned>(row.offset));
            if (ImGui::Selectable(id, selected,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap)) {
                m_selectedOffset = static_cast<int>(row.offset);
                m_selectedDoc = row.docName;
            }
            ShownRow& shown = NextShownRow();
            shown.name = row.name;
            shown.centre = ItemCentre();
            // Compares with m_selectedOffset again instead of using selected: a click just above
            // has changed it, and this way the clicked row reaches the decoder in the same frame.
            if (static_cast<int>(row.offset) == m_selectedOffset) {
                selectedDrawn = true;
                selectedDoc = row.docName;
                selectedName = row.name;
                selectedWidth = row.bits;
                selectedValue = row.value;
            }
            ImGui::SameLine();
            ImGui::TextUnformatted(row.address.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.name.c_str());
            ImGui::TableNextColumn();
            char value[16];
            if (live) {
                if (row.isColor) {
                    // Four bits each of red, green and blue, scaled by 15: $0F80 gives 1.0, 0.53
                    // and 0.
                    const ImVec4 colour(((row.value >> 8) & 15) / 15.0f, ((row.value >> 4) & 15) / 15.0f,
                                        (row.value & 15) / 15.0f, 1.0f);
                    ImGui::ColorButton("##Color", colour,
                                       ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoPicker |
                                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop,
                                       ImVec2(16, 16));
                    ImGui::SameLine();
                }
                std::snprintf(value, sizeof value, row.bits == 32 ? "$%08X" : "$%04X", row.value);
                ImGui::TextColored(row.bits == 32 ? ImVec4(0.4f, 1.0f, 0.8f, 1.0f) : ImVec4(0.4f, 1.0f, 0.4f, 1.0f),
                                   "%s", value);
                if (const auto hold = RegisterPanelActions::Covering(m_decoder.locks, 0xDFF000u + row.offset))
                    DrawLockMark(*hold);
            } else {
                std::snprintf(value, sizeof value, "--------");
                ImGui::TextDisabled("%s", value);
            }
            std::memcpy(shown.value.data(), value, sizeof value);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.rw.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.chipset.c_str());
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", row.description.c_str());
        }
        // A drawn row's height is the distance to the next row's top less the cells' padding.
        const float padding = 2.0f * ImGui::GetStyle().CellPadding.y;
        // The last row has no follower to measure against, and pairs with a row out of view are
        // skipped, so those keep their earlier height. Tops at 100 and 120 with a cell padding of
        // 2 give 120 - 100 - 4 = 16.
        for (size_t i = 0; i + 1 < tops.size(); ++i)
            if (tops[i].second >= 0.0f && tops[i + 1].second >= 0.0f)
                m_rowHeights[tops[i].first] = std::max(1.0f, tops[i + 1].second - tops[i].second - padding);
        ImGui::EndTable();
    }
    PopFontRole();
    // When the filter hides the selected register the decoder keeps what it last had, and a
    // pending navigation value waits.
    if (selectedDrawn) {
        LoadBitfieldDefs();
        m_decoderOffset = m_selectedOffset;
        m_decoder.decoder.Update(m_bitfields.Document(), selectedDoc, selectedName, selectedValue, selectedWidth, live);
        if (m_applyNavigation) {
            m_applyNavigation = false;
            // Set after Update, which has just been given the register's own value; before it, the
            // preset could be replaced. A 16-bit register takes the low word only: $12345 becomes
            // $2345.
            m_decoder.decoder.SetValue(selectedWidth == 32 ? m_navigationValue : (m_navigationValue & 0xFFFF));
        }
    }
}

void DebuggerCustomView::DrawDocPanel()
{
    if (m_selectedDoc.empty()) {
        DrawCentredDisabled("Select a register above to view documentation");
        return;
    }
    if (m_selectedDoc != m_cachedDocName) {
        const auto text = core::ChipsetRegisterDescriptions::LookupDoc(m_docs.Document(), m_selectedDoc);
        // A name is cached only when its text was found. Caching a failed name would make the next
        // frame skip the lookup and print an empty text instead of the message; as it is, the
        // lookup is repeated each frame.
        m_cachedDocName = text ? m_selectedDoc : std::string();
        m_cachedDoc = text.value_or("");
        if (!text) {
            ImGui::TextDisabled("No documentation found for '%s'", m_selectedDoc.c_str());
            return;
        }
    }
    m_renderer.Print(m_cachedDoc);
    ImGui::Dummy(ImVec2(0, 20));
}

std::string DebuggerCustomView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "window\t" << m_window[0] << "\t" << m_window[1] << "\t" << m_window[2] << "\t" << m_window[3] << "\n";
    // The window's places and its rows', by name.
    std::map<std::string, std::array<float, 2>> places = m_places;
    for (size_t i = 0; i < m_rowsShown; ++i) places["row " + m_shownRows[i].name] = m_shownRows[i].centre;
    for (const auto& [name, centre] : places) out << name << "\t" << centre[0] << "\t" << centre[1] << "\n";
    char value[16];
    // Written with eight digits whatever the register's width, so $8200 appears as 00008200.
    std::snprintf(value, sizeof value, "%08X", m_decoder.decoder.Value());
    out << "decoder\t" << m_decoder.decoder.Name() << "\t" << value << "\t" << m_decoder.status.text << "\n";
    out << "doc\t" << m_selectedDoc << "\n";
    for (size_t i = 0; i < m_rowsShown; ++i) out << m_shownRows[i].name << "\t" << m_shownRows[i].value.data() << "\n";
    return out.str();
}

DebuggerCustomView::ShownRow& DebuggerCustomView::NextShownRow()
{
    // Grows the list only when it is full. A reused entry still holds an older frame's contents,
    // so the caller fills in every field; and growing can move the entries, so the reference is
    // good only until the next call.
    if (m_rowsShown == m_shownRows.size()) m_shownRows.emplace_back();
    return m_shownRows[m_rowsShown++];
}

}  // namespace vsl::ui
