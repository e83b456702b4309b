/*
 * Shows the layout of a disk image in five collapsible tables drawn from one cached load, m_load.
 * DrawContents first calls Refresh, which compares the document's path and revision and the
 * image's path, time and size with those of the last load, and loads again only when one differs
 * or the call is forced. A kind clicked in DrawKinds is kept in m_selectedKind and tints the
 * matching rows in DrawRuns and DrawEntries, which come later in the same frame. The text for
 * Describe grows in m_drawn and replaces m_lastDrawn once the frame is complete.
 */
#include "zevrok/views/ZevrokDiskMapView.h"

#include "core/launch/PathText.h"
#include "ui/debugger/ItemCentre.h"
#include "zevrok/ZevrokViewFigures.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

namespace {

const ImVec4 kDiskWarnColour(1.0f, 0.78f, 0.3f, 1.0f);
const ImVec4 kDiskBlockColour(1.0f, 0.4f, 0.35f, 1.0f);

#define ZEV_ICON_DISK_TITLE "\xef\x86\x87"   // U+F187
#define ZEV_ICON_DISK_RELOAD "\xef\x80\x9e"  // U+F01E

constexpr ImGuiTableFlags kDiskTableFlags =
    ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit;

// Acts on the item drawn last, so it must be called before anything else is drawn. Empty text
// shows no tooltip, which lets callers pass "" for a cell that needs none.
void DiskTip(const std::string& text)
{
    if (!text.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text.c_str());
}

// A cell's text, moved right inside the cell when it is narrower.
void RightText(const std::string& text)
{
    // In a cell with 80 pixels left, a text 30 pixels wide moves right by 50. A text wider than
    // the cell gives a negative room and stays at the left edge, so its first digits remain
    // visible.
    const float room = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(text.c_str()).x;
    if (room > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + room);
    ImGui::TextUnformatted(text.c_str());
}

void PackerCell(const std::string& packer, bool ok, const std::string& tooltip)
{
    const std::string name = core::ZevrokPackerName(packer);
    if (ok)
        ImGui::TextUnformatted(name.c_str());
    else
        ImGui::TextColored(kDiskWarnColour, "%s", name.c_str());
    DiskTip(tooltip);
}

// Declares the columns and draws the header row, so it must run before the first row of a table,
// with as many names as BeginTable was given columns. An empty name makes its column stretch over
// the width left, which suits the free text at the end of a row.
void Headers(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        ImGui::TableSetupColumn(name, *name == '\0' ? ImGuiTableColumnFlags_WidthStretch : ImGuiTableColumnFlags_None);
    ImGui::TableHeadersRow();
}

// Tints the current table row, so it must follow TableNextRow. RowBg1 is painted over the
// alternating RowBg0 stripes, and the alpha cut to 45 percent lets them show through.
void MarkSelectedRow(bool selected)
{
    if (!selected) return;
    ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_HeaderActive);
    c.w *= 0.45f;
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::ColorConvertFloat4ToU32(c));
}

}  // namespace

ZevrokDiskMapView::ZevrokDiskMapView(core::ZevrokSession* session)
    : View({kName, kIdentity, ZEV_ICON_DISK_TITLE " Zevrok Disk Map", "Zevrok", ZEV_ICON_DISK_TITLE, ImVec2(820, 640)}),
      m_session(session)
{}

std::string ZevrokDiskMapView::SectorPlace(unsigned sector) const
{
    return core::ZevrokSectorPlace(sector, m_load.spec.sectorsPerTrack);
}

// Builds a key from the document and the image's file data and loads when it differs from the
// stored one. m_revision starts at the largest uint64_t while a missing document counts as
// revision 0, so the first call loads even when there is neither document nor disk.
void ZevrokDiskMapView::Refresh(bool force)
{
    const std::shared_ptr<core::ZevrokPack>& pack = m_session->Pack();
    const std::string packPath = pack ? pack->path : std::string();
    const uint64_t revision = pack ? pack->revision : 0;
    const std::string& diskPath = m_session->DiskPath();
    std::filesystem::file_time_type time{};
    uint64_t size = 0;
    if (!diskPath.empty()) {
        // A file whose time cannot be read keeps one key (the failure's time, size 0) until it is back.
        std::error_code ec;
        time = std::filesystem::last_write_time(diskPath, ec);
        if (ec) {
            time = std::filesystem::file_time_type::min();
        } else {
            // The file can vanish between the two queries; file_size then reports through ec, and
            // the size becomes 0 instead of its error value.
            const uintmax_t bytes = std::filesystem::file_size(diskPath, ec);
            size = ec ? 0 : uint64_t(bytes);
        }
    }
    // Force skips this comparison, so Reload also reads an image whose path, time and size are
    // unchanged.
    if (!force && packPath == m_packPath && revision == m_revision && diskPath == m_diskPath && time == m_diskTime &&
        size == m_diskSize)
        return;
    // The key is stored before the load and whatever its result, so a failing load is not repeated
    // on each frame but waits for a change or a forced call.
    m_packPath = packPath;
    m_revision = revision;
    m_diskPath = diskPath;
    m_diskTime = time;
    m_diskSize = size;
    core::ZevrokDiskMapLoad load = core::LoadZevrokDiskMap(pack.get(), m_session->PackError(), diskPath);
    // The disk layout of an earlier load is kept when this one found none; nothing reads it then.
    if (!load.specParsed) load.spec = m_load.spec;
    m_load = std::move(load);
    ++m_loads;
}

void ZevrokDiskMapView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    m_drawn = fmt::format("window\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    Refresh(false);
    // A forced load happens here, before anything below reads m_load, so the new map shows in the
    // same frame.
    if (ImGui::SmallButton(ZEV_ICON_DISK_RELOAD " Reload")) Refresh(true);
    {
        const auto c = ItemCentre();
        m_drawn += fmt::format("control\treload\t{}\t{}\n", int(c[0]), int(c[1]));
    }
    DiskTip("Read the disk image and the .zevrok's map again");
    ImGui::SameLine();
    const std::string& diskPath = m_diskPath;
    const std::string label =
        diskPath.empty() ? "no disk" : core::pathtext::Utf8(std::filesystem::path(diskPath).filename());
    if (m_load.specParsed && !m_load.spec.name.empty())
        ImGui::Text("%s  -  %s", label.c_str(), m_load.spec.name.c_str());
    else
        ImGui::TextUnformatted(label.c_str());
    DiskTip(m_load.specParsed ? m_load.spec.text : diskPath);

    const core::ZevrokDiskMap& map = m_load.map;
    if (map.ok) {
        const core::ZevrokDiskLayout& spec = m_load.spec;
        // The subtraction is unsigned: 1500 used of 1760 sectors leaves 260, while a map reaching
        // to 1800 would wrap to a huge number, so that case counts as 0 free.
        const uint32_t free = spec.sectors > map.usedEnd ? spec.sectors - map.usedEnd : 0;
        ImGui::SameLine();
        const std::string summary =
            fmt::format("{} blocks, {} of {} sectors used, {} free ({} bytes)", map.entries.size(), map.usedEnd,
                        spec.sectors, free, core::ZevrokBytesText(uint64_t(free) * spec.sectorBytes));
        ImGui::TextDisabled("%s", summary.c_str());
        m_drawn += fmt::format("summary\t{}\n", summary);
        for (const std::string& warning : map.warnings) {
            ImGui::TextColored(kDiskWarnColour, "%s", warning.c_str());
            m_drawn += fmt::format("warning\t{}\n", warning);
        }
        // A collapsed section is not drawn at all, so its lines are also absent from Describe.
        // Entries has no DefaultOpen flag and starts closed.
        if (ImGui::CollapsingHeader("Regions", ImGuiTreeNodeFlags_DefaultOpen)) DrawRegions();
        if (ImGui::CollapsingHeader("Directory header", ImGuiTreeNodeFlags_DefaultOpen)) DrawHeader();
        if (ImGui::CollapsingHeader("Kinds", ImGuiTreeNodeFlags_DefaultOpen)) DrawKinds();
        if (ImGui::CollapsingHeader("Runs", ImGuiTreeNodeFlags_DefaultOpen)) DrawRuns();
        if (ImGui::CollapsingHeader("Entries")) DrawEntries();
    } else {
        // An error of the load goes before one of the map, which is used when the load gave no
        // text.
        const std::string error = !m_load.error.empty() ? m_load.error : map.error;
        // A production without a disk map is no fault: its absence is said in plain, dimmed words.
        if (m_load.noMap)
            ImGui::TextDisabled("%s", error.c_str());
        else
            ImGui::TextColored(kDiskBlockColour, "%s", error.c_str());
        m_drawn += fmt::format("{}\t{}\n", m_load.noMap ? "nomap" : "error", error);
    }
    m_drawn += fmt::format("loads\t{}\n", m_loads);
    m_lastDrawn = m_drawn;
}

void ZevrokDiskMapView::DrawRegions()
{
    // ImGui allows EndTable only when BeginTable returned true, so a table that is clipped away
    // leaves here, as in the other sections.
    if (!ImGui::BeginTable("regions", 6, kDiskTableFlags)) return;
    Headers({"Region", "Sectors", "Count", "Bytes", "Cyl.Head", ""});
    for (const core::ZevrokDiskRegion& region : m_load.map.regions) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (region.fromEntries)
            ImGui::TextDisabled("%s", region.name.c_str());
        else
            ImGui::TextUnformatted(region.name.c_str());
        ImGui::TableNextColumn();
        // The last sector is inclusive: first 22 and count 11 give 32. For a count of 0 the value
        // would lie before the region's start, or wrap when first is 0, so each use below tests
        // the count first.
        const uint32_t lastSector = region.first + region.count - 1;
        ImGui::TextUnformatted(region.count == 0 ? "-" : fmt::format("{}-{}", region.first, lastSector).c_str());
        ImGui::TableNextColumn();
        RightText(std::to_string(region.count));
        ImGui::TableNextColumn();
        RightText(core::ZevrokBytesText(uint64_t(region.count) * m_load.spec.sectorBytes));
        ImGui::TableNextColumn();
        if (region.count != 0)
            ImGui::TextUnformatted((SectorPlace(region.first) + " - " + SectorPlace(lastSector)).c_str());
        ImGui::TableNextColumn();
        ImGui::TextDisabled("%s", region.text.c_str());
        m_drawn += fmt::format("region\t{}\t{}\t{}\n", region.name, region.count,
                               region.count != 0 ? SectorPlace(region.first) + " - " + SectorPlace(lastSector) : "");
    }
    ImGui::EndTable();
}

// Joins two lists: the map's header holds the values read, and each refers by index to the layout
// field that gives its offset, type, name, unit and text.
void ZevrokDiskMapView::DrawHeader()
{
    const core::ZevrokDiskLayout& spec = m_load.spec;
    ImGui::TextDisabled("Sector %u, %u sectors; header %zu bytes, then %zu-byte entries", spec.directorySector,
                        spec.directorySectors, size_t(spec.headerBytes), size_t(spec.entryBytes));
    if (!ImGui::BeginTable("header", 6, kDiskTableFlags)) return;
    Headers({"Offset", "Type", "Field", "Value", "Hex", ""});
    for (const core::ZevrokDiskHeaderValue& value : m_load.map.header) {
        // An index past the layout's fields is skipped, since the lookup below would read out of
        // bounds.
        if (value.field >= spec.header.size()) continue;
        const core::ZevrokDiskField& field = spec.header[value.field];
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        RightText(std::to_string(field.offset));
        ImGui::TableNextColumn();
        ImGui::TextDisabled("%s", field.type.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(field.name.c_str());
        ImGui::TableNextColumn();
        if (field.isText)
            ImGui::TextUnformatted(value.text.c_str());
        else
            RightText(field.unit == "bytes" ? core::ZevrokBytesText(value.value) : std::to_string(value.value));
        ImGui::TableNextColumn();
        // Two hex digits for each byte of the field, zero-filled: a 2-byte field holding 300 shows
        // as $012C. A text field leaves the cell empty.
        if (!field.isText) ImGui::Text("$%0*X", int(field.size * 2), value.value);
        ImGui::TableNextColumn();
        ImGui::TextDisabled("%s", field.text.c_str());
    }
    ImGui::EndTable();
}

void ZevrokDiskMapView::DrawKinds()
{
    if (!ImGui::BeginTable("kinds", 9, kDiskTableFlags)) return;
    Headers({"Kind", "Name", "Packer", "Blocks", "Sectors", "Packed", "Unpacked", "Ratio", ""});
    int64_t blocks = 0;
    uint64_t sectors = 0, packed = 0, unpacked = 0;
    for (const core::ZevrokDiskKindTotal& kind : m_load.map.kinds) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // The label is also the row's ImGui ID, so two rows must not share a kind number. Clicking
        // the selected kind clears the choice: with 3 selected, a click on 3 stores -1, which
        // stands for none, and a click on 5 stores 5.
        if (ImGui::Selectable(std::to_string(kind.kind).c_str(), kind.kind == m_selectedKind,
                              ImGuiSelectableFlags_SpanAllColumns))
            m_selectedKind = kind.kind == m_selectedKind ? -1 : kind.kind;
        DiskTip("Mark this kind's runs and entries");
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(kind.label.c_str());
        ImGui::TableNextColumn();
        const std::string &a = kind.declaredPacker, &b = kind.foundPacker;
        std::string cell;
        // Three cases: the map declares no packer, so the one found on the disk is shown; nothing
        // was found or both agree, so the declared one is shown; or they differ, and the cell
        // names both in amber. The variable cell keeps the choice for the Describe line further
        // down.
        if (a.empty()) {
            PackerCell(cell = b, true, m_load.spec.slicesText);
        } else if (b.empty() || a == b) {
            PackerCell(cell = a, true, m_load.spec.slicesText);
        } else {
            cell = a + " (disk: " + core::ZevrokPackerName(b) + ")";
            PackerCell(cell, false,
                       "The map says " + core::ZevrokPackerName(a) + "; its blocks on the disk are " +
                           core::ZevrokPackerName(b));
        }
        const std::string ratio = core::ZevrokRatioText(kind.packed, kind.unpacked);
        for (const std::string& text :
             {std::to_string(kind.entries), std::to_string(kind.sectors), core::ZevrokBytesText(kind.packed),
              core::ZevrokBytesText(kind.unpacked), ratio}) {
            ImGui::TableNextColumn();
            RightText(text);
        }
        ImGui::TableNextColumn();
        ImGui::TextDisabled("%s", kind.text.c_str());
        blocks += kind.entries;
        sectors += kind.sectors;
        packed += kind.packed;
        unpacked += kind.unpacked;
        m_drawn += fmt::format("kind\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", kind.kind, kind.label,
                               core::ZevrokPackerName(cell), kind.entries, kind.sectors,
                               core::ZevrokBytesText(kind.packed), core::ZevrokBytesText(kind.unpacked), ratio);
    }
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
    ImGui::TextDisabled("all");
    ImGui::TableNextColumn();
    // The ratio comes from the sums, not from the rows' ratios: 10 of 100 bytes and 150 of 200
    // bytes count as 160 of 300.
    const std::string ratio = core::ZevrokRatioText(packed, unpacked);
    for (const std::string& text : {std::to_string(blocks), std::to_string(sectors), core::ZevrokBytesText(packed),
                                    core::ZevrokBytesText(unpacked), ratio}) {
        ImGui::TableNextColumn();
        RightText(text);
    }
    // This line has no label or packer field, so its five figures start right after "all"; a
    // reader of Describe has to tell it from a kind's line by that word.
    m_drawn += fmt::format("kind\tall\t{}\t{}\t{}\t{}\t{}\n", blocks, sectors, core::ZevrokBytesText(packed),
                           core::ZevrokBytesText(unpacked), ratio);
    ImGui::EndTable();
}

void ZevrokDiskMapView::DrawRuns()
{
    ImGui::TextDisabled("The blocks as they lie on the disk: entries of one kind, sector after sector, as one row");
    if (!ImGui::BeginTable("runs", 10, kDiskTableFlags)) return;
    Headers({"Entries", "Kind", "Packer", "Sectors", "Count", "Cyl.Head", "Blocks", "Packed", "Unpacked", "Ratio"});
    for (const core::ZevrokDiskRun& run : m_load.map.runs) {
        ImGui::TableNextRow();
        // Compared with the kind picked in the Kinds table; the choice stays in force while that
        // section is collapsed.
        MarkSelectedRow(run.kind == m_selectedKind);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(run.firstEntry == run.lastEntry
                                   ? std::to_string(run.firstEntry).c_str()
                                   : fmt::format("{}-{}", run.firstEntry, run.lastEntry).c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(run.label.c_str());
        if (const core::ZevrokDiskKind* kind = m_load.spec.FindKind(run.kind)) DiskTip(kind->text);
        ImGui::TableNextColumn();
        PackerCell(run.packer, run.packerOk, run.packerOk ? "" : "Not the packer the map gives this kind");
        // endSector is exclusive: a run from 40 with endSector 52 shows 40-51 and a count of 12.
        // The test keeps an endSector of 0 from wrapping.
        const uint32_t lastSector = run.endSector > 0 ? run.endSector - 1 : 0;
        ImGui::TableNextColumn();
        ImGui::Text("%u-%u", run.firstSector, lastSector);
        ImGui::TableNextColumn();
        RightText(std::to_string(run.endSector - run.firstSector));
        ImGui::TableNextColumn();
        ImGui::TextUnformatted((SectorPlace(run.firstSector) + " - " + SectorPlace(lastSector)).c_str());
        for (const std::string& text :
             {std::to_string(run.entries), core::ZevrokBytesText(run.packed), core::ZevrokBytesText(run.unpacked),
              core::ZevrokRatioText(run.packed, run.unpacked)}) {
            ImGui::TableNextColumn();
            RightText(text);
        }
    }
    ImGui::EndTable();
}

void ZevrokDiskMapView::DrawEntries()
{
    const std::vector<core::ZevrokDiskEntry>& entries = m_load.map.entries;
    // One line for the header and one per entry, at most 24 together, plus half a line: 5 entries
    // give 6.5 lines and 100 give 24.5, beyond which the table scrolls.
    const float height =
        (float(std::min<size_t>(entries.size() + 1, 24)) + 0.5f) * ImGui::GetTextLineHeightWithSpacing();
    if (!ImGui::BeginTable("entries", 11, kDiskTableFlags | ImGuiTableFlags_ScrollY, ImVec2(0, height))) return;
    // Keeps the header row in view while the entries scroll; ImGui wants this set before the first
    // row.
    ImGui::TableSetupScrollFreeze(0, 1);
    Headers({"#", "Kind", "Packer", "Slices", "Sector", "Sectors", "Cyl.Head", "Packed", "Unpacked", "Ratio",
             "Stream offset"});
    ImGuiListClipper clipper;
    // The clipper runs the loop only for rows in or near view and assumes they are equally high,
    // so a cell must stay one line tall.
    clipper.Begin(int(entries.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const core::ZevrokDiskEntry& e = entries[size_t(i)];
            ImGui::TableNextRow();
            MarkSelectedRow(e.kind == m_selectedKind);
            ImGui::TableNextColumn();
            RightText(std::to_string(e.index));
            ImGui::TableNextColumn();
            if (e.fits)
                ImGui::TextUnformatted(e.label.c_str());
            else
                ImGui::TextColored(kDiskWarnColour, "%s", e.label.c_str());
            ImGui::TableNextColumn();
            PackerCell(e.packer, e.packerOk, e.packerOk ? "" : "Not the packer the map gives this kind");
            ImGui::TableNextColumn();
            // Zero slices leave the cell empty; the column was already entered, so the cells after
            // it stay in place.
            if (e.slices != 0) RightText(std::to_string(e.slices));
            ImGui::TableNextColumn();
            RightText(std::to_string(e.sector));
            ImGui::TableNextColumn();
            RightText(std::to_string(e.sectors));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(SectorPlace(e.sector).c_str());
            for (const std::string& text :
                 {core::ZevrokBytesText(e.packed), core::ZevrokBytesText(e.unpacked),
                  core::ZevrokRatioText(e.packed, e.unpacked), core::ZevrokBytesText(e.streamOffset)}) {
                ImGui::TableNextColumn();
                RightText(text);
            }
        }
    ImGui::EndTable();
}

}  // namespace vsl::ui
