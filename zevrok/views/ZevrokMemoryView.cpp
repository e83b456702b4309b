/*
 * Draws the running program's memory as one bar per region, a colour legend and a sortable table
 * of allocations. The state comes from the session's getMemory hook on each frame; without a map
 * an empty placeholder goes through the same drawing, disabled and with a tooltip giving the
 * reason. Bars and table are tied by block address: a click in either sets m_selectedAddress, and
 * the block under the mouse is gathered in a local and stored in m_hoveredAddress at the end, so
 * the bars frame it in white on the next frame. An address of 0 means no block.
 */
#include "zevrok/views/ZevrokMemoryView.h"

#include "ui/shell/FontRoles.h"
#include "zevrok/ZevrokMemoryOwner.h"
#include "zevrok/ZevrokViewFigures.h"
#include "zevrok/views/ZevrokDrawing.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

namespace {

const ImVec4 kMemoryWarnColour(1.0f, 0.78f, 0.3f, 1.0f);
const ImVec4 kMemoryBlockColour(1.0f, 0.4f, 0.35f, 1.0f);
const ImU32 kUntrackedColour = IM_COL32(95, 95, 100, 255);

#define ZEV_ICON_MEMORY_TITLE "\xef\x94\xb8"  // U+F538

const char* const kNoMemoryMap =
    "No memory map: the running program was not built with one (ENGINE_MEMMAP, a diagnostic build; Zevrok block "
    "version 2), or has not got that far.";

// The map shown while there is none: nothing in the table, an empty chip and an empty fast region.
const core::ZevrokMemoryState& NoMemoryState()
{
    // Built once on first use and kept until the program ends, so DrawContents can hold a
    // reference to it.
    static const core::ZevrokMemoryState none = [] {
        core::ZevrokMemoryState state;
        state.layout.resize(2);
        state.layout[0].chip = true;
        state.layout[0].name = "Chip";
        state.layout[1].name = "Fast";
        return state;
    }();
    return none;
}

ImU32 OwnerColour(const core::ZevrokMemoryOwner& owner)
{
    return IM_COL32(owner.red, owner.green, owner.blue, 255);
}

// The square is three quarters of the text line and centred on its height: a 16-pixel line gives a
// 12-pixel square 2 pixels down. The draw list takes no room in the layout, so the Dummy reserves
// it, and SameLine leaves the cursor ready for the label.
void Swatch(ImU32 colour)
{
    const float line = ImGui::GetTextLineHeight(), side = 0.75f * line;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float y = at.y + (line - side) * 0.5f;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, y), ImVec2(at.x + side, y + side), colour);
    ImGui::Dummy(ImVec2(line, line));
    ImGui::SameLine();
}

}  // namespace

ZevrokMemoryView::ZevrokMemoryView(core::ZevrokSession* session)
    : View({kName, kIdentity, ZEV_ICON_MEMORY_TITLE " Zevrok Memory", "Zevrok", ZEV_ICON_MEMORY_TITLE,
            ImVec2(760, 560)}),
      m_session(session)
{}

void ZevrokMemoryView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    m_drawn = fmt::format("window\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    DrawContents(true);
    m_lastDrawn = m_drawn;
}

// Appends to m_drawn without clearing it; the overload above starts the text with the window line.
// With table false the bars and the legend are drawn and the table is left out.
void ZevrokMemoryView::DrawContents(bool table)
{
    const core::ZevrokMemoryState* live =
        m_session != nullptr && m_session->hooks.getMemory ? m_session->hooks.getMemory() : nullptr;
    const bool present = live != nullptr && live->present;
    const core::ZevrokMemoryState& state = present ? *live : NoMemoryState();
    const std::string reason = present ? std::string() : kNoMemoryMap;
    // The contents sit inside BeginDisabled when there is no map, and ImGui reports no hover on a
    // disabled item without AllowWhenDisabled.
    const auto reasonTip = [&reason] {
        if (!reason.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", reason.c_str());
    };
    const core::DroskMemMapTable& map = state.table;
    uint32_t hovered = 0;
    ImGui::BeginDisabled(!present);

    ImGui::Text("Table %u of %u", unsigned(map.count), unsigned(map.capacity));
    reasonTip();
    ImGui::SameLine();
    ImGui::TextDisabled("most %u, %u changes", unsigned(map.peak), unsigned(map.changes));
    if (map.dropped != 0) {
        ImGui::SameLine();
        ImGui::TextColored(kMemoryWarnColour, "%u not recorded: the table was full", unsigned(map.dropped));
    }
    if (map.changing) {
        ImGui::SameLine();
        ImGui::TextColored(kMemoryWarnColour, "changing");
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("The machine stopped while the program was changing the table: it is shown as it "
                              "stood, and one entry may be half written.");
    }
    m_drawn += fmt::format("table\t{}\t{}\t{}\n", map.count, map.capacity, present ? "present" : "none");

    for (size_t r = 0; r < state.layout.size(); ++r) {
        const core::DroskMemRegion& region = state.layout[r];
        ImGui::TextUnformatted(region.chip ? "Chip" : "Fast");
        ImGui::SameLine();
        if (present) {
            ImGui::TextDisabled("$%06X-$%06X", region.lower, region.upper);
            ImGui::SameLine();
            ImGui::Text("%s free, largest %s", core::ZevrokBytesText(region.free).c_str(),
                        core::ZevrokBytesText(region.largestFree).c_str());
            ImGui::SameLine();
            ImGui::TextDisabled("%u pieces, %s untracked", region.freeChunks,
                                core::ZevrokBytesText(region.untracked).c_str());
            if (region.overlaps != 0) {
                ImGui::SameLine();
                ImGui::TextColored(kMemoryBlockColour, "%d over free memory", int(region.overlaps));
            }
        } else {
            ImGui::TextDisabled("- free, largest -");
        }
        ImGui::PushID(int(r));
        // The floor of 40 pixels keeps the width positive in a narrow window, since ImGui does not
        // accept a zero-wide InvisibleButton.
        const float width = std::max(40.0f, ImGui::GetContentRegionAvail().x);
        const float height = ImGui::GetFrameHeight();
        ImGui::InvisibleButton("##bar", ImVec2(width, height));
        const bool barHovered = ImGui::IsItemHovered();
        const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
        reasonTip();
        ImGui::PopID();
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg));
        const double size = region.upper > region.lower ? double(region.upper - region.lower) : 0.0;
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        bool tipShown = false;
        for (const core::DroskMemSpan& span : region.spans) {
            float x0 = min.x, x1 = min.x;
            // Maps addresses to pixels: in a region from $000000 to $200000 drawn 400 pixels wide,
            // a span from $080000 to $100000 covers pixels 100 to 200. The conversion to double
            // comes before the subtraction, so the result cannot wrap. A region without extent
            // skips this and the division by zero.
            if (size > 0) {
                x0 = min.x + float((double(span.start) - region.lower) / size * width);
                x1 = min.x + float((double(span.end) - region.lower) / size * width);
            }
            // A span smaller than a pixel is widened to one, so it can be seen and hovered; it may
            // then overlap its neighbour.
            x1 = std::max(x1, x0 + 1);
            // Kind 0 is free memory and kind 1 a block of the table, with owner as its index in
            // map.entries. A kind 1 span whose index is out of range is drawn as in use but
            // untracked.
            const bool entry = span.kind == 1 && span.owner >= 0 && size_t(span.owner) < map.entries.size();
            if (span.kind != 0) {
                const ImU32 colour =
                    entry ? OwnerColour(core::ZevrokMemoryOwner::Of(state, map.entries[size_t(span.owner)].owner))
                          : kUntrackedColour;
                // Spans 3 or more pixels wide give up their last pixel as a gap to the next: 10 to
                // 14 fills up to 13, while 10 to 12 is filled whole.
                dl->AddRectFilled(ImVec2(x0, min.y + 2), ImVec2(x1 - (x1 - x0 >= 3 ? 1 : 0), max.y - 2), colour);
            }
            if (entry) {
                const uint32_t address = map.entries[size_t(span.owner)].address;
                // m_hoveredAddress still holds the last frame's block here, because the table that
                // may set it is drawn after the bars.
                if (address == m_selectedAddress || address == m_hoveredAddress)
                    dl->AddRect(ImVec2(x0 - 1, min.y), ImVec2(x1 + 1, max.y), IM_COL32(255, 255, 255, 255), 0, 0, 2);
            }
            // The first span under the mouse takes the tooltip, and tipShown stops a widened
            // neighbour from replacing it. The right edge is exclusive, so touching spans do not
            // both match.
            if (!barHovered || tipShown || mouse.x < x0 || mouse.x >= x1) continue;
            tipShown = true;
            const uint32_t length = span.end - span.start;
            if (span.kind == 0) {
                ImGui::SetTooltip("Free: %s bytes at $%06X", core::ZevrokBytesText(length).c_str(), span.start);
            } else if (!entry) {
                ImGui::SetTooltip("In use, not in the table: %s bytes at $%06X\n(exec, the OS, trackdisk, or a block "
                                  "made before the map was)",
                                  core::ZevrokBytesText(length).c_str(), span.start);
            } else {
                const core::DroskMemMapEntry& e = map.entries[size_t(span.owner)];
                ImGui::SetTooltip("%s\n%s, $%06X, %s bytes%s", e.Label().c_str(),
                                  core::ZevrokMemoryOwner::Of(state, e.owner).DisplayName().c_str(), e.address,
                                  core::ZevrokBytesText(e.size).c_str(), e.Chip() ? ", chip asked for" : "");
                hovered = e.address;
                // A click here selects but does not toggle, unlike one in the table; a click on
                // free or untracked memory leaves the selection as it was.
                if (clicked) m_selectedAddress = e.address;
            }
        }
        m_drawn += fmt::format("region\t{}\t{}\t{}\t{}\t{}\t{}\n", region.chip ? "Chip" : "Fast", int(min.x),
                               int(min.y), int(width), region.spans.size(), region.overlaps);
    }

    // The legend: every program of the list, then the untracked colour.
    for (const core::ZevrokMemoryOwner& owner : core::ZevrokMemoryOwner::Listed(state)) {
        Swatch(OwnerColour(owner));
        ImGui::TextUnformatted(owner.DisplayName().c_str());
        ImGui::SameLine();
        m_drawn +=
            fmt::format("legend\t{}\t{:02X}{:02X}{:02X}\n", owner.DisplayName(), owner.red, owner.green, owner.blue);
    }
    Swatch(kUntrackedColour);
    ImGui::TextUnformatted("untracked");

    if (table) {
        // Pushed before the column widths are measured, so they suit the table's font; the pop
        // stands outside the BeginTable test and so runs when the table is clipped too.
        PushFontRole(FontRole::Memory);
        const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg |
                                      ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingFixedFit |
                                      ImGuiTableFlags_ScrollY;
        if (ImGui::BeginTable("##memory", 5, flags)) {
            ImGui::TableSetupScrollFreeze(0, 1);
            ImGui::TableSetupColumn("Program", ImGuiTableColumnFlags_WidthFixed,
                                    ImGui::CalcTextSize("scroller").x + ImGui::GetTextLineHeight() +
                                        ImGui::GetStyle().ItemSpacing.x);
            ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_DefaultSort);
            ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_PreferSortDescending);
            ImGui::TableSetupColumn("Memory");
            ImGui::TableHeadersRow();
            core::ZevrokMemoryColumn column = core::ZevrokMemoryColumn::Address;
            bool descending = false;
            if (const ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
                specs != nullptr && specs->SpecsCount > 0) {
                // The column's number is cast straight to ZevrokMemoryColumn, so the order of the
                // TableSetupColumn calls must match that enum. The clamp holds it to the five
                // columns.
                column = core::ZevrokMemoryColumn(std::clamp(int(specs->Specs[0].ColumnIndex), 0, 4));
                descending = specs->Specs[0].SortDirection == ImGuiSortDirection_Descending;
            }
            // Yields indices into map.entries, which keeps its own order because the spans refer
            // to its entries by index.
            for (size_t i : core::ZevrokSortAllocations(map.entries, column, descending)) {
                const core::DroskMemMapEntry& e = map.entries[i];
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                const core::ZevrokMemoryOwner owner = core::ZevrokMemoryOwner::Of(state, e.owner);
                Swatch(OwnerColour(owner));
                // ImGui hides what follows ## but uses it for the ID, so rows of one program stay
                // distinct. i is the entry's index, not its row, so the number does not change
                // with the sort order.
                const std::string label = fmt::format("{}##m{}", owner.DisplayName(), i);
                if (ImGui::Selectable(label.c_str(), e.address == m_selectedAddress,
                                      ImGuiSelectableFlags_SpanAllColumns))
                    m_selectedAddress = e.address == m_selectedAddress ? 0 : e.address;
                if (ImGui::IsItemHovered()) hovered = e.address;
                ImGui::TableNextColumn();
                if (e.Named())
                    ImGui::TextUnformatted(e.Label().c_str());
                else
                    ImGui::TextDisabled("%s", e.Label().c_str());
                ImGui::TableNextColumn();
                ImGui::Text("$%06X", e.address);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(core::ZevrokBytesText(e.size).c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(core::ZevrokMemoryKind(e.address));
                // Without a clipper the loop also covers rows scrolled out of view, so Describe
                // lists the whole table.
                m_drawn += fmt::format("row\t{}\t${:06X}\t{}\t{}\t{}\t{:02X}{:02X}{:02X}\n", e.Label(), e.address,
                                       e.size, core::ZevrokMemoryKind(e.address), owner.DisplayName(), owner.red,
                                       owner.green, owner.blue);
            }
            ImGui::EndTable();
        }
        reasonTip();
        PopFontRole();
    }
    ImGui::EndDisabled();
    m_hoveredAddress = hovered;
}

}  // namespace vsl::ui
