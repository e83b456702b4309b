#include "zevrok/views/ZevrokView.h"

#include "zevrok/views/ZevrokDrawing.h"
#include "zevrok/views/ZevrokToolbarFlow.h"

#include "ui/debugger/ItemCentre.h"
#include "ui/shell/KeyboardOwner.h"
#include "zevrok/ZevrokGridText.h"
#include "zevrok/ZevrokKey.h"
#include "zevrok/ZevrokPlace.h"
#include "zevrok/ZevrokText.h"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

namespace vsl::ui {

namespace {

using Column = ZevrokGrid::Column;
using core::ZevrokType;

const ImVec4 kGridOk(0.45f, 0.85f, 0.45f, 1.0f);
const ImVec4 kGridInfo(0.6f, 0.75f, 1.0f, 1.0f);
const ImVec4 kGridWarn(1.0f, 0.78f, 0.3f, 1.0f);
const ImVec4 kGridBlock(1.0f, 0.4f, 0.35f, 1.0f);
const ImVec4 kGridKey(1.0f, 0.92f, 0.55f, 1.0f);
const ImVec4 kGridEdit(1.0f, 0.6f, 0.2f, 1.0f);
const ImVec4 kGridPlayTint(0.20f, 0.75f, 0.35f, 0.30f);
const ImVec4 kGridHitTint(1.00f, 0.80f, 0.20f, 0.14f);
const ImVec4 kGridPatternTint(1.00f, 1.00f, 1.00f, 0.05f);
const ImVec4 kGridSelRowTint(0.30f, 0.55f, 1.00f, 0.13f);
const ImVec4 kGridSelTint(0.30f, 0.55f, 1.00f, 0.28f);
const ImVec4 kGridRangeTint(0.30f, 0.55f, 1.00f, 0.18f);
const ImVec4 kGridSelFrame(0.45f, 0.70f, 1.00f, 1.00f);
const ImVec4 kGridChangeColours[3] = {{0.4f, 0.9f, 0.45f, 1}, {1.0f, 0.72f, 0.25f, 1}, {1.0f, 0.35f, 0.35f, 1}};

#define ZEV_GRID_ICON "\xef\x80\x8a"    // U+F00A
#define ZEV_UNDO_ICON "\xef\x8b\xaa"    // U+F2EA
#define ZEV_REDO_ICON "\xef\x8b\xb9"    // U+F2F9
#define ZEV_UPLOAD_ICON "\xef\x82\x93"  // U+F093
#define ZEV_LIVE_ICON "\xef\x86\x92"    // U+F192
#define ZEV_FOLDED_ICON "\xef\x81\x94"  // U+F054
#define ZEV_OPEN_ICON "\xef\x81\xb8"    // U+F078
#define ZEV_BLOCK_ICON "\xef\x81\x97"   // U+F057
#define ZEV_WARN_ICON "\xef\x81\xb1"    // U+F071
#define ZEV_INFO_ICON "\xef\x81\x9a"    // U+F05A

// A stored 0xRRGGBBAA colour in the drawing library's byte order.
ImU32 GridSwatchColour(uint32_t rgba)
{
    return IM_COL32(rgba >> 24, (rgba >> 16) & 0xff, (rgba >> 8) & 0xff, rgba & 0xff);
}

// The corner of a cell whose keys changed since the save, in the colour of the kind of change.
void GridChangeCorner(ImVec2 min, ImVec2 max, int kind)
{
    const float leg = ImGui::GetTextLineHeight() / 2;
    const ImVec2 corner(max.x + ImGui::GetStyle().CellPadding.x, min.y - ImGui::GetStyle().CellPadding.y);
    ImGui::GetWindowDrawList()->AddTriangleFilled(corner, ImVec2(corner.x - leg, corner.y),
                                                  ImVec2(corner.x, corner.y + leg),
                                                  ImGui::GetColorU32(kGridChangeColours[std::clamp(kind, 0, 2)]));
}

}  // namespace

ZevrokView::ZevrokView(core::ZevrokSession* session)
    : View({kName, kIdentity, ZEV_GRID_ICON " Zevrok Grid", "Zevrok", ZEV_GRID_ICON, ImVec2(1100, 720)}),
      m_session(session), m_grid(session)
{
    m_grid.togglePause = [this] {
        if (togglePause) togglePause();
    };
    m_grid.getClipboard = [] {
        const char* text = ImGui::GetClipboardText();
        return std::string(text != nullptr ? text : "");
    };
    m_grid.setClipboard = [](const std::string& text) { ImGui::SetClipboardText(text.c_str()); };
}

void ZevrokView::ShowRow(int row)
{
    if (row < 0) return;
    m_grid.ShowRow(row);
    Focus();
    m_focusFrames = 3;
    // A panel draws only its selected tab, so the jump selects this one before the window can take focus.
    if (bringForward) bringForward();
}

void ZevrokView::Note(const char* name)
{
    const auto c = ItemCentre();
    m_drawn += fmt::format("control\t{}\t{}\t{}\n", name, int(c[0]), int(c[1]));
}

void ZevrokView::Tip(const std::string& text)
{
    if (text.empty() || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::SetTooltip("%s", text.c_str());
    m_drawn += fmt::format("tooltip\t{}\n", text);
}

void ZevrokView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    m_drawn = fmt::format("window\t{}\t{}\t{}\t{}\n", int(at.x), int(at.y), int(size.x), int(size.y));
    m_grid.ClampSelection();
    if (m_focusFrames > 0) {
        --m_focusFrames;
        ImGui::SetWindowFocus();
        if (bringForward) bringForward();
        m_grid.scrollRow = m_grid.cursorRow, m_grid.scrollTick = m_grid.cursorTick;
    }
    DrawToolbar();
    DrawStatus();

    const ImGuiStyle& style = ImGui::GetStyle();
    const float room = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing();
    const float gridHeight = std::clamp(room * m_splitRatio, 80.0f, std::max(80.0f, room - 4 - 80));
    if (ImGui::BeginChild("##grid_area", ImVec2(0, gridHeight), false, ImGuiWindowFlags_NoNavInputs)) DrawGrid();
    ImGui::EndChild();
    DrawGridOptions();

    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.3f, 0.3f, 0.3f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.5f, 0.5f, 0.5f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.6f, 0.6f, 0.6f, 1));
    ImGui::Button("##ZevrokGridSplitter", ImVec2(-1, 4));
    ImGui::PopStyleColor(3);
    if (ImGui::IsItemActive() && room > 0) {
        const float candidate = gridHeight + ImGui::GetIO().MouseDelta.y;
        if (candidate >= 80 && room - 4 - candidate >= 80) m_splitRatio = candidate / room;
    }
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    (void)style;

    if (ImGui::BeginTable("##below", 2, ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV)) {
        ImGui::TableSetupColumn("detail", ImGuiTableColumnFlags_WidthStretch, 0.55f);
        ImGui::TableSetupColumn("proof", ImGuiTableColumnFlags_WidthStretch, 0.45f);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        if (ImGui::BeginChild("##detail")) DrawDetail();
        ImGui::EndChild();
        ImGui::TableSetColumnIndex(1);
        if (ImGui::BeginChild("##proof")) {
            DrawProof();
            DrawIssues();
        }
        ImGui::EndChild();
        ImGui::EndTable();
    }
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
        // Delete, Ctrl+S, Ctrl+C and the rest are the grid's own here: the menu's shortcuts (which would
        // delete the selected files of the disk, or save the disk image) keep off them.
        ClaimKeyboard();
        if (!ImGui::IsAnyItemActive()) HandleKeys();
    }

    const ZevrokGrid& g = m_grid;
    m_drawn += fmt::format("cursor\t{}\t{}\t{}\n", g.cursorRow, g.cursorTick, g.cursorTrack);
    m_drawn += fmt::format("edit\t{}\t{}\n", g.editing ? "on" : "off", g.editText);
    m_drawn += fmt::format("message\t{}\n", g.message);
    m_drawn += fmt::format("picking\t{}\n", m_pickPending ? "on" : "off");
    m_lastDrawn = m_drawn;
}

void ZevrokView::DrawToolbar()
{
    core::ZevrokSession& session = *m_session;
    zev::ToolbarFlow flow(ImGui::GetFrameHeight());
    flow.Begin("##tb_edit");
    ImGui::BeginDisabled(!session.CanUndo());
    if (ImGui::Button(ZEV_UNDO_ICON "##undo")) m_grid.Undo(false);
    ImGui::EndDisabled();
    Note("undo");
    Tip("Undo (Ctrl+Z)");
    ImGui::SameLine();
    ImGui::BeginDisabled(!session.CanRedo());
    if (ImGui::Button(ZEV_REDO_ICON "##redo")) m_grid.Undo(true);
    ImGui::EndDisabled();
    Tip("Redo (Ctrl+Y, Ctrl+Shift+Z)");
    flow.End();
    flow.Begin("##tb_push");
    const std::string pushReason = session.PushBlockedReason();
    ImGui::BeginDisabled(!pushReason.empty());
    if (ImGui::Button(ZEV_UPLOAD_ICON " Push")) session.Push();
    ImGui::EndDisabled();
    Note("push");
    Tip(pushReason.empty() ? "Pack the keys with the kit and write them into the running demo; clears the frame history"
                           : pushReason);
    flow.End();
    flow.Begin("##tb_sample");

    const core::ZevrokCheck& check = session.Check();
    std::string preview = "Sample: none";
    for (const core::ZevrokSampleInfo& sample : check.samples)
        if (m_grid.hitSample != 0 && sample.index == m_grid.hitSample)
            preview = fmt::format("{:02X} {}", sample.index, sample.name);
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 10);
    if (ImGui::BeginCombo("##sample", preview.c_str())) {
        if (ImGui::Selectable("none", m_grid.hitSample == 0)) m_grid.hitSample = 0;
        for (const core::ZevrokSampleInfo& sample : check.samples) {
            if (sample.bytes == 0) continue;
            const std::string label = fmt::format("{:02X} {}", sample.index, sample.name);
            if (ImGui::Selectable(label.c_str(), m_grid.hitSample == sample.index)) m_grid.hitSample = sample.index;
        }
        ImGui::EndCombo();
    }
    Tip("Highlight every row that triggers a sample");
    ImGui::SameLine();
    const core::ZevrokTrackInfo* track = m_grid.Track(m_grid.cursorTrack);
    std::string hitReason;
    if (m_grid.hitSample == 0)
        hitReason = "Pick a sample first";
    else if (track == nullptr || m_grid.cursorRow < 0)
        hitReason = "Select the key to copy, on a row that triggers the sample";
    ImGui::BeginDisabled(!hitReason.empty());
    if (ImGui::Button(ZEV_GRID_ICON " Key every hit") && track != nullptr) {
        m_grid.message.clear();
        const int count = session.KeyEveryHit(track->name, m_grid.hitSample, m_grid.cursorRow, &m_grid.message);
        if (count != 0 && m_grid.message.empty())
            m_grid.message = m_grid.doneMessage = fmt::format("{} keys set", count);
    }
    ImGui::EndDisabled();
    Tip(hitReason.empty() ? "Copy the selected key - and the keys after it, up to the sample's next hit - onto every "
                            "hit of the sample"
                          : hitReason);
    flow.End();
}

void ZevrokView::DrawStatus()
{
    core::ZevrokSession& session = *m_session;
    const core::ZevrokBlockState& block = session.Block();
    // Its parts flow onto the next line, each as a whole, when the window is too narrow for them.
    zev::ToolbarFlow flow(ImGui::GetTextLineHeight());
    flow.Begin("##st_live");
    const bool matches = block.found && session.ManifestMatches();
    if (!block.found) {
        ImGui::TextDisabled(ZEV_LIVE_ICON " No Zevrok block - the live parts are idle");
    } else {
        // Red only for a production whose build the demo is not; with none open there is nothing to differ.
        if (!session.Pack())
            ImGui::TextDisabled(ZEV_LIVE_ICON " Live");
        else
            ImGui::TextColored(matches ? kGridOk : kGridBlock, ZEV_LIVE_ICON " Live");
        ImGui::SameLine();
        ImGui::Text("row %u +%.2f  frame %u", unsigned(block.row), block.frac / 65536.0, unsigned(block.frame));
        if (matches) {
            const std::vector<ZevrokGrid::Part> parts = m_grid.Parts();
            const int part = m_grid.PartOf(parts, block.row, m_grid.PlayTick());
            if (part >= 0) {
                ImGui::SameLine(0, 0);
                ImGui::Text(" in %s", parts[size_t(part)].name.c_str());
            }
        }
    }
    flow.End();
    Note("st_live");
    if (block.found) {
        flow.Begin("##st_clock");
        ImGui::Text("%s  generation %u/%u", block.clock != 0 ? "frame clock" : "music clock",
                    unsigned(block.generation), unsigned(block.seen));
        if (block.clock != 0) Tip("The fallback frame clock: the music is off, or it is another song");
        flow.End();
        Note("st_clock");
        if (!matches && !session.Pack()) {
            // Nothing to compare the demo with: the production was closed (or never opened) while it runs.
            flow.Begin("##st_closed");
            ImGui::TextDisabled("No production open: the demo runs without its .zevrok");
            flow.End();
            Note("st_closed");
        } else if (!matches) {
            flow.Begin("##st_manifest");
            ImGui::TextColored(kGridBlock, "manifest 0x%08X, not the .zevrok's", unsigned(block.manifest));
            flow.End();
            Note("st_manifest");
        }
    }
    if (!session.PushStatus().empty()) {
        flow.Place(ImGui::CalcTextSize(session.PushStatus().c_str()).x);
        ImGui::PushTextWrapPos(0);
        ImGui::TextDisabled("%s", session.PushStatus().c_str());
        ImGui::PopTextWrapPos();
        Note("st_push");
    }
    if (!session.SaveError().empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kGridBlock);
        ImGui::TextWrapped("Save failed: %s", session.SaveError().c_str());
        ImGui::PopStyleColor();
    }
}

bool ZevrokView::SeekableFrame(uint32_t songFrame, uint64_t* machineFrame) const
{
    if (!m_historyValid) return false;
    const auto& map = m_session->FrameMap();
    const auto found = map.find(songFrame);
    if (found == map.end()) return false;
    *machineFrame = found->second;
    return m_historyFirst <= found->second && found->second <= m_historyLast;
}

void ZevrokView::DrawSeekCell(const std::string& text, uint32_t songFrame)
{
    uint64_t machineFrame = 0;
    if (!SeekableFrame(songFrame, &machineFrame)) {
        ImGui::TextDisabled("%s", text.c_str());
        return;
    }
    ImGui::TextColored(kGridInfo, "%s", text.c_str());
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("In the frame history: click to rewind to it (machine frame %llu)",
                          static_cast<unsigned long long>(machineFrame));
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && seekToFrame) seekToFrame(machineFrame);
    }
}

void ZevrokView::DrawGrid()
{
    core::ZevrokSession& session = *m_session;
    const auto& pack = session.Pack();
    const core::ZevrokCheck& check = session.Check();
    const std::vector<Column> columns = m_grid.Columns();
    const int channels = m_grid.showChannels && check.ok && check.channels > 0 ? check.channels : 0;
    const int channelColumns = channels == 0 ? 0 : m_grid.musicFolded ? 1 : channels;
    const int director = session.DirectorIndex();
    const int fixed = director >= 0 ? 5 : 4;
    m_grid.BuildLines();
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) m_dragging = false;
    const std::vector<ZevrokGrid::Part> parts = m_grid.Parts();
    // The selection, once a frame for every line drawn.
    m_hasRange = m_grid.HasRange();
    m_rangeLines = m_grid.RangeLines();
    m_rangeTracks = m_grid.RangeTracks();
    m_historyValid = seekableFrame && seekableFrame(&m_historyFirst, &m_historyLast);

    const core::ZevrokBlockState& block = session.Block();
    const bool live = block.found && session.ManifestMatches();
    // Following waits while the pointer is over the lines or a cell is being edited, so that the row
    // aimed at stays under the pointer until the click and the keys typed after it.
    const bool followWaits = m_pointerOverLines || m_grid.editing;
    if (m_grid.follow && live && !followWaits && int(block.row) != m_grid.followedRow) {
        m_grid.followedRow = block.row;
        m_grid.scrollRow = block.row, m_grid.scrollTick = 0;
    }
    const int rows = m_grid.RowCount();
    m_wideGutter = false;
    for (const auto& [markRow, mark] : session.BookmarkRows()) m_wideGutter = m_wideGutter || session.RowBreak(markRow);
    const int playLine = live && int(block.row) < rows ? m_grid.LineOf(block.row, m_grid.PlayTick()) : -1;
    m_drawn += fmt::format("playhead\t{}\n", live ? int(block.row) : -1);

    uint64_t hash = (uint64_t(m_grid.musicFolded) << 40) ^ (uint64_t(m_wideGutter) << 41) ^ uint64_t(channelColumns) ^
                    (uint64_t(fixed) << 32) ^ 0x14650fb0739d0383ull;
    for (const Column& column : columns) {
        hash ^= uint64_t(int64_t(column.track + 1) * 4096 + column.group + 1);
        hash *= 0x100000001b3ull;
    }
    if (hash != m_layoutHash) {
        // The table's id changes with its columns: the new one takes over the old scroll.
        if (m_layoutHash != 0) m_restoreFrames = 3, m_restoreY = true;
        m_layoutHash = hash;
    }

    ImGui::BeginDisabled(!check.ok);
    const int count = fixed + channelColumns + std::max(int(columns.size()), 1);
    const std::string id = fmt::format("##zevrok_grid_{:x}", hash);
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_NoSavedSettings |
                                  ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit |
                                  ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable(id.c_str(), count, flags)) {
        const float pad = 2 * ImGui::GetStyle().CellPadding.x + 2;
        const float line = ImGui::GetTextLineHeight();
        const auto width = [](const char* text) { return ImGui::CalcTextSize(text).x; };
        ImGui::TableSetupScrollFreeze(fixed + (m_grid.freezeMusic ? channelColumns : 0), 2);
        ImGui::TableSetupColumn("Row", 0, width("00:00.0") + line * (m_wideGutter ? 2 : 1) + 2 + pad);
        ImGui::TableSetupColumn("Pat", 0, std::max(width("00"), width("Pat")) + pad);
        ImGui::TableSetupColumn("Frame", 0, width("00000") + pad);
        ImGui::TableSetupColumn("Time", 0, width("00:00.00") + pad);
        if (director >= 0) {
            float widest = width("Part");
            for (const ZevrokGrid::Part& part : parts) widest = std::max(widest, width(part.name.c_str()));
            ImGui::TableSetupColumn("Part", 0,
                                    ImGui::GetFontSize() / 2 + std::min(width("MMMMMMMMMMMM"), widest) + pad);
        }
        std::vector<std::string> names;
        if (channelColumns == 1) {
            names.push_back(fmt::format("{} ch", channels));
            ImGui::TableSetupColumn(names.back().c_str(), 0,
                                    std::max(width(names.back().c_str()), width("Music")) + pad);
        } else {
            for (int c = 0; c < channelColumns; ++c) {
                names.push_back(fmt::format("Ch {}", c + 1));
                ImGui::TableSetupColumn(names.back().c_str(), 0, width("C-3 05 A0F") + pad);
            }
        }
        if (columns.empty()) {
            ImGui::TableSetupColumn(pack ? "(no tracks shown)" : "(no .zevrok)", 0, width("(no tracks shown)") + pad);
        } else {
            for (const Column& column : columns) {
                if (column.track < 0) {
                    const std::string& group = pack->groups[size_t(column.group)].name;
                    int n = 0;
                    for (const core::ZevrokTrackInfo& t : pack->tracks) n += t.group == group ? 1 : 0;
                    names.push_back(fmt::format("{} track{}", n, n == 1 ? "" : "s"));
                    const std::string band = std::string(ZEV_FOLDED_ICON " ") + group + " *";
                    ImGui::TableSetupColumn(names.back().c_str(), 0,
                                            std::max(width(names.back().c_str()), width(band.c_str())) + pad);
                } else {
                    const std::string& name = pack->tracks[size_t(column.track)].name;
                    ImGui::TableSetupColumn(name.c_str(), 0, std::max(width(name.c_str()), width("-0000.000 ~")) + pad);
                }
            }
        }

        const auto activityLine = [&session](const std::string& group) {
            const core::ZevrokActivity& activity = session.Activity();
            return activity.seenCount > 0 ? fmt::format("Enabled on {} of the {} rows seen.",
                                                        activity.ActiveRows(group), activity.seenCount)
                                          : std::string("Not seen running yet.");
        };
        // The group bands.
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        for (int c = 0; c < fixed + channelColumns; ++c) {
            ImGui::TableSetColumnIndex(c);
            if (c == fixed) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, IM_COL32(176, 180, 196, 255));
                ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(20, 20, 24, 255));
                const std::string label = std::string(m_grid.musicFolded ? ZEV_FOLDED_ICON : ZEV_OPEN_ICON) + " Music";
                if (ImGui::Selectable(label.c_str(), false, 0, ImVec2(width(label.c_str()), 0)))
                    m_grid.musicFolded = !m_grid.musicFolded;
                ImGui::PopStyleColor();
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("Music: the song's channels, read-only.\nClick to %s them.",
                                      m_grid.musicFolded ? "open" : "fold");
            } else if (c == fixed + channelColumns - 1 && c > fixed) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, IM_COL32(176, 180, 196, 255));
                ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(20, 20, 24, 255));
                ImGui::Checkbox("Freeze", &m_grid.freezeMusic);
                ImGui::PopStyleColor();
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip(
                        "Keep the music's columns in view, with Row to Time, as the grid scrolls sideways");
            } else if (c > fixed) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, IM_COL32(176, 180, 196, 255));
            }
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            ImGui::TableSetColumnIndex(fixed + channelColumns + int(i));
            const std::string& group = pack->groups[size_t(columns[i].group)].name;
            ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, m_grid.GroupColour(group, 255));
            if (i > 0 && columns[i - 1].group == columns[i].group) continue;
            const std::string label =
                fmt::format("{} {}{}##group", columns[i].track < 0 ? ZEV_FOLDED_ICON : ZEV_OPEN_ICON, group,
                            m_grid.ModeOf(group) != ZevrokGrid::GroupMode::Auto ? " *" : "");
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(20, 20, 24, 255));
            ImGui::PushStyleColor(ImGuiCol_HeaderHovered, IM_COL32(255, 255, 255, 60));
            ImGui::PushStyleColor(ImGuiCol_HeaderActive, IM_COL32(255, 255, 255, 90));
            if (ImGui::Selectable(label.c_str(), false) &&
                ImGui::GetIO().MouseDragMaxDistanceSqr[0] <
                    ImGui::GetIO().MouseDragThreshold * ImGui::GetIO().MouseDragThreshold)
                m_grid.ToggleGroup(group);
            ImGui::PopStyleColor(3);
            if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
                m_menuGroup = group, m_menuTrack = -1;
                m_openGroupMenu = true;
            }
            const auto band = ItemCentre();
            m_drawn += fmt::format("group\t{}\t{}\t{}\n", group, int(band[0]), int(band[1]));
            if (ImGui::BeginDragDropSource()) {
                ImGui::SetDragDropPayload("ZEVROK_GROUP", group.c_str(), group.size() + 1);
                ImGui::Text("\xef\x97\xbd %s", group.c_str());
                ImGui::EndDragDropSource();
            }
            if (ImGui::BeginDragDropTarget()) {
                if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("ZEVROK_GROUP"))
                    m_grid.MoveGroup(static_cast<const char*>(payload->Data), group);
                ImGui::EndDragDropTarget();
            }
            if (ImGui::IsItemHovered()) {
                const bool pinned = m_grid.ModeOf(group) != ZevrokGrid::GroupMode::Auto;
                ImGui::SetTooltip("%s: %s\n%s\n%s\nClick to %s it, drag to move it.", group.c_str(),
                                  pack->groups[size_t(columns[i].group)].text.c_str(), activityLine(group).c_str(),
                                  pinned ? "* pinned: right-click, Auto to follow the demo again."
                                         : "Auto: open while the demo runs it.",
                                  columns[i].track < 0 ? "open" : "fold");
            }
        }
        // The column names.
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        for (int c = 0; c < count; ++c) {
            ImGui::TableSetColumnIndex(c);
            ImGui::TableHeader(ImGui::TableGetColumnName(c));
            if (channelColumns == channels && c >= fixed && c < fixed + std::min(channels, 4)) {
                // The channel's lamp, lit while Paula plays its voice.
                const core::ZevrokVoiceMeter& meter = session.VoiceMeters()[size_t(c - fixed)];
                const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                const float h = max.y - min.y;
                const ImVec2 centre(max.x - h / 2 - 2, (min.y + max.y) / 2);
                zev::ChannelLamp(ImGui::GetWindowDrawList(), centre, 0.3f * h, meter.flash, meter.level);
                m_drawn +=
                    fmt::format("lamp\t{}\t{}\t{}\t{:.3f}\n", c - fixed, int(centre.x), int(centre.y), meter.Lit());
            }
            if (channelColumns == 1 && c == fixed) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, IM_COL32(176, 180, 196, 150));
                if (ImGui::IsItemClicked()) m_grid.musicFolded = false;
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("The song's %d channels, folded: a mark a channel, lit where it triggers a note. "
                                      "Click to open them.",
                                      channels);
            }
            if (c == 1 && ImGui::IsItemHovered())
                ImGui::SetTooltip("The pattern each row's position plays, by the module's numbers: bright where the "
                                  "position starts, -- in the kit's lead. The Zevrok Music window has the whole order "
                                  "list.");
            if (director >= 0 && c == fixed - 1) {
                Note("header_part");
                Tip(fmt::format("The demo's parts, by the director's cuts ({}): each from its key to the next, a rule "
                                "across the grid where it starts. The selected cell's part is lit.",
                                pack->director));
            }
            const int ci = c - fixed - channelColumns;
            if (ci >= 0 && size_t(ci) < columns.size()) {
                const std::string& group = pack->groups[size_t(columns[size_t(ci)].group)].name;
                ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, m_grid.GroupColour(group, 150));
                if (columns[size_t(ci)].track < 0 && ImGui::IsItemClicked()) m_grid.ToggleGroup(group);
                if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
                    m_menuGroup = group, m_menuTrack = columns[size_t(ci)].track;
                    m_openGroupMenu = true;
                }
                const std::string& groupText = pack->groups[size_t(columns[size_t(ci)].group)].text;
                if (columns[size_t(ci)].track < 0 && ImGui::IsItemHovered())
                    ImGui::SetTooltip("%s: %s\n%s\nFolded: click to open it, right-click for the group's options.",
                                      group.c_str(), groupText.c_str(), activityLine(group).c_str());
                if (columns[size_t(ci)].track >= 0 && ImGui::IsItemHovered()) {
                    const core::ZevrokTrackInfo& t = pack->tracks[size_t(columns[size_t(ci)].track)];
                    ImGui::SetTooltip("%s (%s, %g..%g, default %g)\n%s\n\n%s: %s\n%s Right-click for the group's "
                                      "options, or to clear the track.",
                                      t.name.c_str(), t.type.c_str(), t.min, t.max, t.defaultValue, t.text.c_str(),
                                      group.c_str(), groupText.c_str(), activityLine(group).c_str());
                }
            }
        }

        // Scrolling, then the lines in view.
        const float rowHeight = line + 2 * ImGui::GetStyle().CellPadding.y;
        const float visible = ImGui::GetWindowHeight() - 2 * rowHeight;
        const int lineCount = int(m_grid.lines.size());
        if (m_grid.scrollRow >= 0 && rows > 0) {
            const float y = float(m_grid.LineOf(m_grid.scrollRow, m_grid.scrollTick)) * rowHeight;
            const float scroll = ImGui::GetScrollY();
            if (y < scroll || y > scroll + visible - rowHeight) ImGui::SetScrollY(std::max(0.0f, y - 0.4f * visible));
            m_grid.scrollRow = -1;
        }
        if (m_restoreFrames > 0) {
            --m_restoreFrames;
            if (m_restoreY) ImGui::SetScrollY(m_savedScrollY);
            m_restoreY = false;
            ImGui::SetScrollX(m_savedScrollX);
        } else {
            m_savedScrollX = ImGui::GetScrollX();
        }
        m_savedScrollY = ImGui::GetScrollY();
        const float scroll = ImGui::GetScrollY();
        if (lineCount > 0) {
            const int middle =
                std::min(lineCount - 1,
                         std::max(0, int(std::floor((ImGui::GetWindowHeight() * 0.5f + scroll) / rowHeight)) - 2));
            m_grid.middleRow = m_grid.lines[size_t(middle)].row;
        }
        const int firstVisible =
            lineCount > 0 ? std::clamp(int(std::ceil(scroll / rowHeight - 0.25f)), 0, lineCount - 1) : 0;
        ImGuiListClipper clipper;
        clipper.Begin(lineCount, rowHeight);
        while (clipper.Step())
            for (int l = clipper.DisplayStart; l < clipper.DisplayEnd; ++l)
                DrawLine(l, columns, channels, channelColumns == channels, parts, playLine, firstVisible);
        m_pointerOverLines =
            ImGui::IsWindowHovered() && ImGui::GetMousePos().y >= ImGui::GetWindowPos().y + 2 * rowHeight;
        m_drawn += fmt::format("follow\t{}\n", !m_grid.follow ? "off" : followWaits ? "waits" : "on");
        ImGui::EndTable();
    }
    ImGui::EndDisabled();
    DrawBookmarkPopup();
    DrawGroupMenu();
}

void ZevrokView::DrawGroupMenu()
{
    if (m_openGroupMenu) {
        m_openGroupMenu = false;
        ImGui::OpenPopup("##group_menu");
    }
    if (!ImGui::BeginPopup("##group_menu")) return;
    core::ZevrokSession& session = *m_session;
    const auto& pack = session.Pack();
    ImGui::TextUnformatted(m_menuGroup.c_str());
    m_drawn += fmt::format("menu\t{}\n", m_menuGroup);
    ImGui::PushID(m_menuGroup.c_str());
    const struct {
        const char* label;
        ZevrokGrid::GroupMode mode;
        const char* tip;
    } modes[] = {
        {"Auto", ZevrokGrid::GroupMode::Auto,
         "Open while the demo has the group enabled at the playhead (or, while it runs and the grid is not following "
         "it, the middle of the grid), folded to one column otherwise - and until the demo has been seen running it"},
        {"Open", ZevrokGrid::GroupMode::Open, "Always open"},
        {"Folded", ZevrokGrid::GroupMode::Folded, "Always one column"},
        {"Hidden", ZevrokGrid::GroupMode::Hidden, "Not in the grid"},
    };
    for (const auto& mode : modes) {
        if (&mode != &modes[0]) ImGui::SameLine();
        if (ImGui::RadioButton(mode.label, m_grid.ModeOf(m_menuGroup) == mode.mode))
            m_grid.SetMode(m_menuGroup, mode.mode);
        Note(mode.label);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", mode.tip);
    }
    ImGui::PopID();
    ImGui::Separator();
    for (const auto& [name, mode] : std::map<std::string, ZevrokGrid::GroupMode>(m_grid.groupModes))
        if (mode == ZevrokGrid::GroupMode::Hidden && ImGui::MenuItem(("Show " + name).c_str()))
            m_grid.SetMode(name, ZevrokGrid::GroupMode::Auto);
    if (ImGui::MenuItem("Demo's order", nullptr, false, !m_grid.groupOrder.empty())) m_grid.groupOrder.clear();
    if (ImGui::MenuItem("Forget activity", nullptr, false, session.Activity().seenCount > 0)) session.ForgetActivity();
    if (const core::ZevrokTrackInfo* track = m_grid.Track(m_menuTrack); track != nullptr && pack) {
        ImGui::Separator();
        const size_t keys = session.HostKeys(m_menuTrack).size();
        const std::string blocked = session.EditBlockedReason();
        if (ImGui::MenuItem(fmt::format("Clear {} ({} key{})", track->name, keys, keys == 1 ? "" : "s").c_str(),
                            nullptr, false, keys > 0 && blocked.empty())) {
            m_grid.editing = false;
            m_grid.message.clear();
            session.ClearTrack(track->name, &m_grid.message);
        }
        if (!blocked.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", blocked.c_str());
    }
    ImGui::EndPopup();
}

void ZevrokView::DrawBookmarkPopup()
{
    core::ZevrokSession& session = *m_session;
    if (m_openBookmarkEdit) {
        m_openBookmarkEdit = false;
        if (const core::ZevrokBookmarkInfo* mark = session.BookmarkAt(m_bookmarkEditRow)) {
            const size_t n = std::min(mark->name.size(), sizeof m_bookmarkName - 1);
            std::copy_n(mark->name.data(), n, m_bookmarkName);
            m_bookmarkName[n] = '\0';
            ImGui::OpenPopup("##bookmark_edit");
        }
    }
    if (!ImGui::BeginPopup("##bookmark_edit")) return;
    const core::ZevrokBookmarkInfo* mark = session.BookmarkAt(m_bookmarkEditRow);
    if (mark == nullptr || m_bookmarkEditRow >= m_grid.RowCount()) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const core::ZevrokCheck& check = session.Check();
    ImGui::TextDisabled("Bookmark at %s",
                        core::ZevrokPlaceLabel(check.rows[size_t(m_bookmarkEditRow)], check.orders.size() > 1).c_str());
    const int slot = mark->slot;
    const std::string stored = mark->name;
    std::string error;
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 14);
    const bool enter =
        ImGui::InputText("Name", m_bookmarkName, sizeof m_bookmarkName, ImGuiInputTextFlags_EnterReturnsTrue);
    if ((ImGui::IsItemDeactivatedAfterEdit() || enter) && stored != m_bookmarkName)
        session.SetBookmark(m_bookmarkEditRow, slot, m_bookmarkName, &error);
    if (enter) ImGui::CloseCurrentPopup();
    static const char* const kSlots[] = {"none", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    int chosen = slot;
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 5);
    if (ImGui::Combo("Slot (Ctrl+n)", &chosen, kSlots, 10) && chosen != slot)
        session.SetBookmark(m_bookmarkEditRow, chosen, m_bookmarkName, &error);
    if (ImGui::Button("Remove")) {
        session.RemoveBookmark(m_bookmarkEditRow);
        ImGui::CloseCurrentPopup();
    }
    if (!error.empty()) m_grid.message = error;
    ImGui::EndPopup();
}

void ZevrokView::DrawLine(int l, const std::vector<Column>& columns, int channels, bool channelsOpen,
                          const std::vector<ZevrokGrid::Part>& parts, int playLine, int firstVisible)
{
    core::ZevrokSession& session = *m_session;
    const core::ZevrokCheck& check = session.Check();
    const ZevrokGrid::Line at = m_grid.lines[size_t(l)];
    const core::ZevrokRow& row = check.rows[size_t(at.row)];
    const bool main = at.tick == 0;
    const int ticks = session.RowTicks(at.row);
    const bool expanded = m_grid.LineOf(at.row, 1) != m_grid.LineOf(at.row, 0);
    const int part = m_grid.PartOf(parts, at.row, at.tick);
    const bool startsPart = part >= 0 && (l == 0 || part != m_grid.PartOf(parts, m_grid.lines[size_t(l - 1)].row,
                                                                          m_grid.lines[size_t(l - 1)].tick));
    const bool rowBreak = main && session.RowBreak(at.row);
    const bool songs = check.orders.size() > 1;
    ImGui::TableNextRow(0, ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y);

    bool hit = false;
    if (m_grid.hitSample != 0)
        for (const auto& cell : row.cells) hit = hit || cell[0] == m_grid.hitSample;
    if (l == playLine)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(kGridPlayTint));
    else if (main && hit)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(kGridHitTint));
    else if (main && row.row == 0)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(kGridPatternTint));
    if (m_grid.cursorRow == at.row && m_grid.cursorTick == at.tick)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(kGridSelRowTint));

    const uint32_t frame = row.frame + uint32_t(at.tick);
    ImGui::TableSetColumnIndex(0);
    if (rowBreak)
        for (int c = 0; c < 4; ++c) ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, IM_COL32(230, 60, 60, 70), c);
    ImGui::PushID(at.row * 256 + at.tick);
    // A bar at the cell's left edge marks the rows the frame history holds.
    if (uint64_t machineFrame = 0; SeekableFrame(frame, &machineFrame)) {
        const ImVec2 at0 = ImGui::GetCursorScreenPos();
        const ImVec2 pad = ImGui::GetStyle().CellPadding;
        const float x0 = at0.x - pad.x / 2 - 1;
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x0, at0.y - pad.y),
                                                  ImVec2(x0 + 2, at0.y + ImGui::GetTextLineHeight() + pad.y),
                                                  ImGui::GetColorU32(kGridInfo));
    }
    // The gutter: a click sets or clears the row breakpoint, a right click bookmarks the row.
    const float lineHeight = ImGui::GetTextLineHeight();
    if (main) {
        const ImVec2 corner = ImGui::GetCursorScreenPos();
        ImGui::InvisibleButton("##gutter", ImVec2(lineHeight * (m_wideGutter ? 2 : 1), lineHeight),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
        std::string error;
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) session.SetRowBreak(at.row, !session.RowBreak(at.row));
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
            if (session.BookmarkAt(at.row) != nullptr) {
                m_bookmarkEditRow = at.row;
                m_openBookmarkEdit = true;
            } else if (!session.ToggleBookmark(at.row, &error)) {
                m_grid.message = error;
            }
        }
        const bool hovered = ImGui::IsItemHovered();
        const bool breakHere = session.RowBreak(at.row);
        const core::ZevrokBookmarkInfo* mark = session.BookmarkAt(at.row);
        const ImVec2 centre(corner.x + lineHeight / 2, corner.y + lineHeight / 2);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        // The box takes the second cell of a wide gutter, or the only one when the row has no breakpoint.
        const int keyBreak = breakHere ? -1 : m_grid.KeyBreakTrack(at.row);
        const bool boxShown = mark != nullptr && (m_wideGutter || (!breakHere && keyBreak < 0));
        if (breakHere)
            draw->AddCircleFilled(centre, lineHeight * 0.32f, IM_COL32(230, 60, 60, 255));
        else if (keyBreak >= 0)
            draw->AddCircle(centre, lineHeight * 0.32f, IM_COL32(230, 60, 60, 255), 0, 2);
        else if (hovered && !(boxShown && !m_wideGutter))
            draw->AddCircle(centre, lineHeight * 0.32f, IM_COL32(230, 60, 60, 160));
        if (boxShown) {
            const float left = corner.x + (m_wideGutter ? lineHeight : 0);
            draw->AddRectFilled(ImVec2(left + 1, corner.y + 1),
                                ImVec2(left + lineHeight - 1, corner.y + lineHeight - 1), IM_COL32(96, 160, 245, 255),
                                lineHeight * 0.2f);
            if (mark->slot != 0) {
                const std::string digit = std::to_string(mark->slot);
                const float size = ImGui::GetFontSize() * 0.85f;
                const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, digit.c_str());
                draw->AddText(ImGui::GetFont(), size,
                              ImVec2(left + (lineHeight - extent.x) / 2, corner.y + (lineHeight - extent.y) / 2),
                              IM_COL32(16, 24, 40, 255), digit.c_str());
            }
        }
        if (hovered) {
            std::string tip =
                breakHere ? "Breakpoint: the emulator pauses as the demo starts this row. Click (or F9) to clear it."
                : keyBreak >= 0
                    ? fmt::format(
                          "Key breakpoint on {}: the emulator pauses as the demo starts this row. Click (or F9) "
                          "to break on the row itself.",
                          session.Pack()->tracks[size_t(keyBreak)].name)
                    : "Click (or F9 on the selected row) to pause the emulator as the demo starts this row.";
            if (mark != nullptr)
                tip += fmt::format("\nBookmark{}{}: right-click to name, renumber or remove it.",
                                   mark->slot != 0 ? fmt::format(" {} (Ctrl+{})", mark->slot, mark->slot) : "",
                                   mark->name.empty() ? "" : " \"" + mark->name + "\"");
            else
                tip += "\nRight-click (or M) to bookmark it: Ctrl+Up/Down go between bookmarks, Ctrl+1..9 to one.";
            ImGui::SetTooltip("%s", tip.c_str());
        }
        ImGui::SameLine(0, 2);
        const std::string label = core::ZevrokPlaceLabel(row, songs);
        const bool keysOnTicks = ticks >= 2 && !expanded && m_grid.tickedRows.count(at.row) != 0;
        if (keysOnTicks)
            ImGui::TextColored(kGridKey, "%s", label.c_str());
        else if (row.row % 4 == 0)
            ImGui::TextUnformatted(label.c_str());
        else
            ImGui::TextDisabled("%s", label.c_str());
        if (ticks >= 2 && ImGui::IsItemClicked()) m_grid.ToggleExpand(at.row);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("song %u position %d (pattern %u) row %u%s\nplayed row %d, frame %u, %u frames%s",
                              unsigned(row.song), int(row.pos), unsigned(row.pattern), unsigned(row.row),
                              row.pass != 0 ? fmt::format(", pass {}", row.pass).c_str() : "", at.row,
                              unsigned(row.frame), unsigned(row.frames),
                              ticks < 2     ? ""
                              : expanded    ? "\nclick (or T) to fold its ticks"
                              : keysOnTicks ? "\nkeys on its ticks: click (or T) to show them"
                                            : "\nclick (or T) for a line a tick");
    } else {
        ImGui::Dummy(ImVec2(1, lineHeight));
        ImGui::SameLine(0, 2);
        ImGui::TextDisabled("   .%d", at.tick);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("tick %d of %d of played row %d, frame %u", at.tick, ticks, at.row, unsigned(frame));
    }
    ImGui::TableSetColumnIndex(1);
    if (main) {
        const bool starts = at.row == 0 || check.rows[size_t(at.row - 1)].pos != row.pos ||
                            check.rows[size_t(at.row - 1)].song != row.song;
        const int pattern =
            row.pos >= 0 && size_t(row.song) < check.orders.size() && size_t(row.pos) < check.orders[row.song].size()
                ? check.orders[row.song][size_t(row.pos)]
                : int(row.pattern);
        if (row.pos < 0)
            ImGui::TextDisabled("--");
        else if (starts)
            ImGui::Text("%d", pattern);
        else
            ImGui::TextDisabled("%d", pattern);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", zev::PositionTip(check, row.song, row.pos, session.Fps()).c_str());
    }
    ImGui::TableSetColumnIndex(2);
    DrawSeekCell(std::to_string(frame), frame);
    ImGui::TableSetColumnIndex(3);
    DrawSeekCell(zev::SongTime(frame, session.Fps()), frame);
    int c = 4;
    if (session.DirectorIndex() >= 0) {
        ImGui::TableSetColumnIndex(c++);
        if (part >= 0) {
            const int selectedPart =
                m_grid.cursorRow >= 0 ? m_grid.PartOf(parts, m_grid.cursorRow, m_grid.cursorTick) : -1;
            ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, part == selectedPart ? IM_COL32(77, 140, 255, 70)
                                                              : part % 2 == 0      ? IM_COL32(255, 255, 255, 20)
                                                                                   : IM_COL32(255, 255, 255, 8));
            const bool named = startsPart || l == firstVisible;
            if (startsPart)
                ImGui::TextUnformatted(parts[size_t(part)].name.c_str());
            else if (l == firstVisible)
                ImGui::TextDisabled("%s", parts[size_t(part)].name.c_str());
            if (named && ImGui::IsItemHovered()) {
                const auto label = [&](int r) { return core::ZevrokPlaceLabel(check.rows[size_t(r)], songs); };
                const size_t next = size_t(part) + 1;
                ImGui::SetTooltip("%s: from its cut at %s to %s", parts[size_t(part)].name.c_str(),
                                  label(parts[size_t(part)].row).c_str(),
                                  next < parts.size() ? label(parts[next].row).c_str() : "the song's end");
            }
        }
    }
    for (int ch = 0; ch < (channelsOpen ? channels : std::min(channels, 1)); ++ch) {
        ImGui::TableSetColumnIndex(c++);
        if (!main) continue;
        if (!channelsOpen) {
            std::string tip;
            for (int k = 0; k < channels; ++k)
                tip += fmt::format("{}Ch {}  {}", k == 0 ? "" : "\n", k + 1,
                                   size_t(k) < row.cells.size() ? zev::Cell(row.cells[size_t(k)]) : "--- .. ...");
            // One mark a channel: lit for a note, dim for other data, an outline when empty.
            const float w = std::max(4.0f, ImGui::GetTextLineHeight() / 2);
            const ImVec2 at0 = ImGui::GetCursorScreenPos();
            ImDrawList* marks = ImGui::GetWindowDrawList();
            for (int k = 0; k < channels; ++k) {
                const ImVec2 a(at0.x + float(k) * (w + 3), at0.y + 2);
                const ImVec2 b(a.x + w, at0.y + ImGui::GetTextLineHeight() - 2);
                const std::array<uint16_t, 4> cell =
                    size_t(k) < row.cells.size() ? row.cells[size_t(k)] : std::array<uint16_t, 4>{};
                if (cell[0] != 0 && cell[0] == m_grid.hitSample)
                    marks->AddRectFilled(a, b, ImGui::GetColorU32(kGridKey));
                else if (cell[1] != 0)
                    marks->AddRectFilled(a, b, IM_COL32(90, 255, 120, 220));
                else if (cell != std::array<uint16_t, 4>{})
                    marks->AddRectFilled(a, b, IM_COL32(150, 150, 160, 110));
                else
                    marks->AddRect(a, b, IM_COL32(150, 150, 160, 60));
            }
            ImGui::Dummy(ImVec2(float(channels) * (3 + w), ImGui::GetTextLineHeight()));
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
            continue;
        }
        const bool has = size_t(ch) < row.cells.size();
        const std::array<uint16_t, 4> cell = has ? row.cells[size_t(ch)] : std::array<uint16_t, 4>{};
        const std::string text = zev::Cell(cell);
        if (cell[0] != 0 && cell[0] == m_grid.hitSample)
            ImGui::TextColored(kGridKey, "%s", text.c_str());
        else if (cell == std::array<uint16_t, 4>{})
            ImGui::TextDisabled("--- .. ...");
        else
            ImGui::TextUnformatted(text.c_str());
    }
    const bool lineInRange = m_hasRange && l >= m_rangeLines.first && l <= m_rangeLines.second;
    const std::vector<int>& rangeTracks = m_rangeTracks;
    for (const Column& column : columns) {
        ImGui::TableSetColumnIndex(c++);
        if (column.track < 0) {
            DrawFoldedCell(column.group, at.row, at.tick);
        } else {
            const bool inRange =
                lineInRange && std::find(rangeTracks.begin(), rangeTracks.end(), column.track) != rangeTracks.end();
            DrawTrackCell(column, at.row, at.tick, inRange);
        }
    }
    if (startsPart || rowBreak) {
        const ImU32 colour = rowBreak ? IM_COL32(230, 60, 60, 230) : IM_COL32(235, 235, 250, 190);
        const int total = ImGui::TableGetColumnCount();
        for (int k = 0; k < total; ++k) {
            ImGui::TableSetColumnIndex(k);
            const ImVec2 top = ImGui::GetCursorScreenPos();
            const float cellPad = ImGui::GetStyle().CellPadding.x;
            ImGui::GetWindowDrawList()->AddRectFilled(
                ImVec2(top.x - cellPad, top.y - ImGui::GetStyle().CellPadding.y),
                ImVec2(top.x + ImGui::GetColumnWidth() + cellPad, top.y - ImGui::GetStyle().CellPadding.y + 2), colour);
        }
    }
    ImGui::PopID();
}

void ZevrokView::ClickCell(int row, int tick, int track, bool shift)
{
    const bool same = m_grid.cursorRow == row && m_grid.cursorTick == tick && m_grid.cursorTrack == track;
    if (same && !shift) {
        m_dragging = true;
        return;
    }
    m_grid.message.clear();
    m_grid.LeaveCell();
    if (shift && m_grid.cursorRow >= 0) {
        if (m_grid.anchorRow < 0)
            m_grid.anchorRow = m_grid.cursorRow, m_grid.anchorTick = m_grid.cursorTick,
            m_grid.anchorTrack = m_grid.cursorTrack;
    } else {
        m_grid.anchorRow = row, m_grid.anchorTick = tick, m_grid.anchorTrack = track;
    }
    m_grid.cursorRow = row, m_grid.cursorTick = tick, m_grid.cursorTrack = track;
    m_dragging = true;
}

void ZevrokView::DrawTrackCell(const Column& column, int row, int tick, bool inRange)
{
    core::ZevrokSession& session = *m_session;
    const core::ZevrokTrackInfo& track = session.Pack()->tracks[size_t(column.track)];
    const std::string& group = session.Pack()->groups[size_t(column.group)].name;
    const ZevrokType type = core::ZevrokTypeFromName(track.type);
    const int ticks = session.RowTicks(row);
    const int frac8 = ticks > 0 ? tick * 256 / ticks : 0;
    const uint16_t frac16 = uint16_t(ticks > 0 ? uint32_t(tick) * 65536u / uint32_t(ticks) : 0u);
    const core::ZevrokActivity::State state = session.Activity().At(group, row);
    const bool selected = m_grid.cursorRow == row && m_grid.cursorTick == tick && m_grid.cursorTrack == column.track;
    const bool main = tick == 0;
    if (selected)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, ImGui::GetColorU32(kGridSelTint));
    else if (inRange)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, ImGui::GetColorU32(kGridRangeTint));
    else if (state == core::ZevrokActivity::NotEnabled)
        ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, IM_COL32(0, 0, 0, 70));
    else
        ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, m_grid.GroupColour(group, main ? 22 : 12));

    const core::ZevrokKey* key = m_grid.HostKeyAt(column.track, row, frac8);
    std::string text;
    ImVec4 colour = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    bool swatch = false;
    uint32_t swatchColour = 0;
    if (selected && m_grid.editing) {
        text = m_grid.editText + "_";
        colour = kGridEdit;
        swatch = type == ZevrokType::Color && zev::ParseTypedColour(m_grid.editText.c_str(), &swatchColour);
    } else if (key != nullptr) {
        text = zev::FormatValue(track, int32_t(key->value)) + " " + zev::InterpMark(key->interp);
        colour = kGridKey;
        swatch = type == ZevrokType::Color;
        swatchColour = key->value;
    } else if (type == ZevrokType::Event) {
        text = ".";
    } else {
        const int32_t value = session.HostValue(column.track, row, frac16);
        text = zev::FormatValue(track, value);
        swatch = type == ZevrokType::Color;
        swatchColour = uint32_t(value);
    }
    if (type == ZevrokType::Color) text = "      " + text;
    ImGui::PushID(row * 256 + column.track);
    ImGui::PushID(tick);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::Selectable(text.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick);
    ImGui::PopStyleColor();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const auto centre = ItemCentre();
    m_drawn +=
        fmt::format("cell\t{}\t{}\t{}\t{}\t{}\t{}\n", track.name, row, tick, int(centre[0]), int(centre[1]), text);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) ClickCell(row, tick, column.track, ImGui::GetIO().KeyShift);
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        m_grid.KeyCell(row, tick, column.track);
    if (m_dragging && !selected && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        m_grid.LeaveCell();
        m_grid.cursorRow = row, m_grid.cursorTick = tick, m_grid.cursorTrack = column.track;
    }
    if (key != nullptr && ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        m_grid.message.clear();
        if (!selected) m_grid.LeaveCell();
        m_grid.editing = false;
        m_grid.cursorRow = row, m_grid.cursorTick = tick, m_grid.cursorTrack = column.track;
        m_grid.anchorRow = -1;
        session.DeleteKey(track.name, row, tick, "", &m_grid.message);
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float line = ImGui::GetTextLineHeight();
    if (swatch) {
        const ImVec2 a(min.x + 1, min.y + 1), b(min.x + 1.5f * line, max.y - 1);
        draw->AddRectFilled(a, b, GridSwatchColour(swatchColour));
        draw->AddRect(a, b, IM_COL32(0, 0, 0, 160));
    }
    const core::ZevrokSession::ChangeMap& changes = session.Changes(column.track);
    if (const auto change = changes.find({row, frac8}); change != changes.end()) {
        GridChangeCorner(min, max, change->second.kind);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip(
                "%s",
                zev::ChangeTip(track, change->second.kind, change->second.oldValue, change->second.oldInterp).c_str());
    }
    if (selected) {
        const ImVec2 pad = ImGui::GetStyle().CellPadding;
        draw->AddRect(ImVec2(min.x - pad.x + 1, min.y - pad.y + 1), ImVec2(max.x + pad.x - 1, max.y + pad.y - 1),
                      ImGui::GetColorU32(kGridSelFrame), 0, 0, 2);
    }
    ImGui::PopID();
    ImGui::PopID();
}

void ZevrokView::DrawFoldedCell(int group, int row, int tick)
{
    core::ZevrokSession& session = *m_session;
    const auto& pack = session.Pack();
    const std::string& name = pack->groups[size_t(group)].name;
    const core::ZevrokActivity::State state = session.Activity().At(name, row);
    ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, m_grid.GroupColour(name, state == 1 ? 80 : 14));
    const int ticks = session.RowTicks(row);
    const int frac8 = ticks > 0 ? tick * 256 / ticks : 0;
    int keyed = 0, firstKeyed = -1, firstTrack = -1, changeKind = -1;
    for (size_t t = 0; t < pack->tracks.size(); ++t) {
        if (pack->tracks[t].group != name) continue;
        if (firstTrack < 0) firstTrack = int(t);
        if (m_grid.HostKeyAt(int(t), row, frac8) != nullptr) {
            ++keyed;
            if (firstKeyed < 0) firstKeyed = int(t);
        }
        if (changeKind < 0) {
            const core::ZevrokSession::ChangeMap& changes = session.Changes(int(t));
            if (const auto change = changes.find({row, frac8}); change != changes.end())
                changeKind = change->second.kind;
        }
    }
    ImGui::PushID(row * 256 + 255 - group);
    ImGui::PushID(tick);
    bool clicked = false;
    if (keyed > 0) {
        ImGui::PushStyleColor(ImGuiCol_Text, kGridKey);
        clicked = ImGui::Selectable(std::to_string(keyed).c_str());
        ImGui::PopStyleColor();
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
        clicked = ImGui::Selectable(".");
        ImGui::PopStyleColor();
    }
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const auto centre = ItemCentre();
    m_drawn += fmt::format("folded\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", name, row, tick, int(centre[0]), int(centre[1]),
                           keyed, changeKind);
    if (changeKind >= 0) GridChangeCorner(min, max, changeKind);
    if (clicked) {
        m_grid.message.clear();
        m_grid.LeaveCell();
        m_grid.SetMode(name, ZevrokGrid::GroupMode::Open);
        m_grid.anchorRow = -1;
        m_grid.cursorRow = row, m_grid.cursorTick = tick;
        m_grid.cursorTrack = firstKeyed >= 0 ? firstKeyed : firstTrack;
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s: %s\n%d of its tracks keyed here.%s Click to open the group.", name.c_str(),
                          state == 1   ? "enabled on this row"
                          : state == 2 ? "not enabled on this row"
                                       : "row not seen running",
                          keyed, changeKind >= 0 ? " Keys here changed since the save." : "");
    ImGui::PopID();
    ImGui::PopID();
}

void ZevrokView::DrawGridOptions()
{
    const struct {
        const char* label;
        bool* value;
        const char* tip;
    } options[] = {
        {"Follow", &m_grid.follow, "Scroll the grid with the playhead"},
        {"Channels", &m_grid.showChannels, "Show the song's channels beside the tracks"},
        {"Auto groups", &m_grid.autoGroups,
         "Show a group's tracks only while the demo has the group enabled at the playhead (or, while it runs and the "
         "grid is not following it, the middle of the grid); fold it to one column otherwise. Paused, the groups stay "
         "as they are at the playhead however the grid is scrolled. Per group: right-click its header."},
        {"Active groups", &m_grid.activeGroups,
         "Show only the groups the demo has enabled at the playhead (or, while it runs and the grid is not following "
         "it, the middle of the grid); the others leave the grid, pinned or not"},
    };
    for (const auto& option : options) {
        ImGui::Checkbox(option.label, option.value);
        Note(option.label);
        m_drawn += fmt::format("option\t{}\t{}\n", option.label, *option.value ? 1 : 0);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", option.tip);
        ImGui::SameLine();
    }
    const size_t breaks = m_session->BreakpointCount();
    ImGui::BeginDisabled(breaks == 0);
    if (ImGui::Button(fmt::format("Clear breakpoints ({})", breaks).c_str())) m_session->ClearBreaks();
    ImGui::EndDisabled();
    if (breaks == 0) Tip("No breakpoints: click a row's left edge to set one");
    ImGui::SameLine();
    const std::array<int, 3> counts = m_session->Pack() ? m_session->ChangeCounts() : std::array<int, 3>{};
    ImGui::BeginGroup();
    if (counts[0] == 0 && counts[1] == 0 && counts[2] == 0) {
        ImGui::TextDisabled("No changes since the save");
    } else {
        static const char* const kKinds[3] = {"new", "changed", "removed"};
        ImGui::TextUnformatted("Since the save:");
        for (int k = 0; k < 3; ++k) {
            ImGui::SameLine();
            if (counts[size_t(k)] != 0)
                ImGui::TextColored(kGridChangeColours[k], "%d %s", counts[size_t(k)], kKinds[k]);
            else
                ImGui::TextDisabled("0 %s", kKinds[k]);
        }
    }
    ImGui::EndGroup();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip(
            "Keys added, changed and removed since the .zevrok was last saved: a corner of their cells "
            "marks them, green, amber and red. Saving (Ctrl+S) clears the marks; undoing back to the save "
            "does too.");
}

void ZevrokView::DrawDetail()
{
    core::ZevrokSession& session = *m_session;
    const core::ZevrokTrackInfo* track = m_grid.Track(m_grid.cursorTrack);
    if (track == nullptr) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
        ImGui::TextWrapped(
            "Select a cell and type over its value: Enter, or moving off the cell, keys it, Esc drops it. I cycles the "
            "interpolation, Del removes a key (a range: all its keys), Space pauses, PgUp/PgDn move a pattern, T shows "
            "a row's ticks (click the row too), Ctrl+C and Ctrl+V copy and paste a cell or a range (Shift+arrows, or "
            "drag), M bookmarks the row (or right-click the gutter), Ctrl+Up/Down go between bookmarks and Ctrl+1..9 "
            "to one, Ctrl+S saves. Double-click keys a cell or edits its key; right-click clears a key.");
        ImGui::PopStyleColor();
        DrawMessage();
        return;
    }
    const ZevrokType type = core::ZevrokTypeFromName(track->type);
    size_t keys = session.HostKeys(m_grid.cursorTrack).size();
    ImGui::TextColored(kGridKey, "%s", track->name.c_str());
    ImGui::SameLine();
    if (type == ZevrokType::Color)
        ImGui::TextDisabled("color, default %s, %zu keys",
                            core::ZevrokColorText(core::ZevrokToBin(type, track->defaultValue)).c_str(), keys);
    else
        ImGui::TextDisabled("%s, %g..%g, default %g, %zu keys", track->type.c_str(), track->min, track->max,
                            track->defaultValue, keys);
    if (!track->text.empty()) ImGui::TextWrapped("%s", track->text.c_str());
    const core::ZevrokBlockState& block = session.Block();
    if (block.found && session.ManifestMatches() && size_t(m_grid.cursorTrack) < block.values.size()) {
        const int32_t live = int32_t(block.values[size_t(m_grid.cursorTrack)]);
        const int32_t keyed = session.HostValue(m_grid.cursorTrack, block.row, block.frac);
        ImGui::Text("Live %s", zev::FormatValue(*track, live).c_str());
        ImGui::SameLine();
        ImGui::TextColored(live == keyed || type == ZevrokType::Event ? kGridOk : kGridWarn, "keys %s",
                           zev::FormatValue(*track, keyed).c_str());
    } else {
        ImGui::TextDisabled("Live -");
    }
    if (m_grid.cursorRow >= 0 && m_grid.cursorRow < m_grid.RowCount()) {
        const core::ZevrokCheck& check = session.Check();
        ImGui::SameLine();
        ImGui::TextDisabled(
            "| at %s%s", core::ZevrokPlaceLabel(check.rows[size_t(m_grid.cursorRow)], check.orders.size() > 1).c_str(),
            m_grid.cursorTick != 0 ? fmt::format(" tick {}", m_grid.cursorTick).c_str() : "");
        const std::vector<ZevrokGrid::Part> parts = m_grid.Parts();
        const int part = m_grid.PartOf(parts, m_grid.cursorRow, m_grid.cursorTick);
        if (part >= 0) {
            ImGui::SameLine();
            ImGui::TextDisabled("in %s", parts[size_t(part)].name.c_str());
        }
    }
    if (type == ZevrokType::Color) DrawColourEdit(*track);
    DrawMessage();
    DrawGraph(m_grid.cursorTrack);
}

void ZevrokView::DrawColourEdit(const core::ZevrokTrackInfo& track)
{
    core::ZevrokSession& session = *m_session;
    const int row = m_grid.cursorRow, tick = m_grid.cursorTick;
    uint32_t shown = core::ZevrokToBin(core::ZevrokType::Color, track.defaultValue);
    std::string reason = "Select a row to key";
    std::string interp = "step";
    const core::ZevrokKeyInfo* key = nullptr;
    if (row >= 0 && row < m_grid.RowCount()) {
        key = m_grid.StoredKey(m_grid.cursorTrack, row, tick);
        shown = key != nullptr ? uint32_t(int64_t(key->value))
                               : uint32_t(m_grid.EvaluatedValue(m_grid.cursorTrack, row, tick));
        if (key != nullptr) interp = key->interp;
        reason = session.EditBlockedReason();
    }
    float rgba[4] = {float(shown >> 24) / 255.0f, float((shown >> 16) & 0xff) / 255.0f,
                     float((shown >> 8) & 0xff) / 255.0f, float(shown & 0xff) / 255.0f};
    const auto keyColour = [&](const float* c) {
        uint32_t packed = 0;
        for (int i = 0; i < 4; ++i) packed = packed << 8 | uint32_t(std::clamp(c[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        if (packed == shown) return;
        m_grid.editing = false;
        m_grid.message.clear();
        // One label for the whole drag, so that it is one undo step.
        session.SetKey(track.name, row, double(packed), interp, &m_grid.message,
                       fmt::format("colour {} {} {}", track.name, row, tick), tick);
    };
    ImGui::BeginGroup();
    ImGui::BeginDisabled(!reason.empty());
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf |
                                      ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_Uint8 |
                                      ImGuiColorEditFlags_NoSmallPreview;
    ImGui::SetNextItemWidth(std::min(360.0f, ImGui::GetContentRegionAvail().x));
    if (ImGui::ColorEdit4("##colour", rgba, flags)) keyColour(rgba);
    ImGui::SameLine();
    if (ImGui::ColorButton("##colour_swatch", ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]),
                           ImGuiColorEditFlags_AlphaPreviewHalf)) {
        std::copy_n(rgba, 4, m_mixerReference);
        ImGui::OpenPopup("##colour_mixer");
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Open the mixer");
    if (ImGui::BeginPopup("##colour_mixer")) {
        if (ImGui::ColorPicker4("##mixer", rgba,
                                ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf |
                                    ImGuiColorEditFlags_Uint8,
                                m_mixerReference))
            keyColour(rgba);
        DrawScreenPickButton(track);
        ImGui::SameLine();
        ImGui::TextDisabled("Pick from the emulator's screen");
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    DrawScreenPickButton(track);
    ImGui::SameLine();
    ImGui::TextUnformatted(key != nullptr ? "Key" : "Here");
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && session.Pack()) session.Pack()->EndUndoStep();
    ImGui::EndDisabled();
    ImGui::EndGroup();
    Tip(reason);
    ImGui::SameLine();
    ImGui::TextDisabled("%s", key != nullptr ? "the key on this row" : "not keyed here: a change keys it");
}

void ZevrokView::DrawScreenPickButton(const core::ZevrokTrackInfo& track)
{
    if (m_pickPending) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (ImGui::Button("\xef\x87\xbb##pick_screen") && pickPixel) pickPixel({});
        ImGui::PopStyleColor();
        Note("pick");
        Tip("Click the emulator's picture to take its colour.\nEsc, a right click on the picture, or this button "
            "cancels.");
        return;
    }
    const bool running = pickPixel && isRunning && isRunning();
    ImGui::BeginDisabled(!running);
    if (ImGui::Button("\xef\x87\xbb##pick_screen")) {
        m_pickPending = true;
        const std::string name = track.name;
        const int row = m_grid.cursorRow, tick = m_grid.cursorTick;
        pickPixel([this, name, row, tick](bool taken, uint32_t colour) {
            m_pickPending = false;
            if (taken) m_grid.KeyPickedColour(name, row, tick, colour);
        });
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    Note(running ? "pick" : "pick disabled");
    Tip(running ? "Pick the colour off the emulator's picture (the alpha stays)"
                : "Start the emulator to pick a colour off its picture");
}

void ZevrokView::DrawMessage()
{
    // What an action did reads plainly; only a refusal takes the block colour.
    if (m_grid.message.empty()) return;
    if (m_grid.MessageIsNews())
        ImGui::TextUnformatted(m_grid.message.c_str());
    else
        ImGui::TextColored(kGridBlock, "%s", m_grid.message.c_str());
}

void ZevrokView::DrawGraph(int track)
{
    core::ZevrokSession& session = *m_session;
    const core::ZevrokTrackInfo* info = m_grid.Track(track);
    const int rows = m_grid.RowCount();
    if (info == nullptr || rows == 0) return;
    const core::ZevrokBlockState& block = session.Block();
    const int focus = m_grid.cursorRow >= 0 ? m_grid.cursorRow : block.row;
    const int first = std::max(focus - 48, 0), last = std::min(first + 96, rows);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size(ImGui::GetContentRegionAvail().x, std::max(ImGui::GetContentRegionAvail().y - 4, 90.0f));
    if (size.x <= 0 || last <= first) return;
    ImGui::InvisibleButton("##graph", size);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), IM_COL32(20, 22, 28, 255));
    const ZevrokType type = core::ZevrokTypeFromName(info->type);
    const core::ZevrokCheck& check = session.Check();
    const auto x = [&](double r) { return origin.x + float((r - first) / (last - first)) * size.x; };
    const auto [recordedFirst, recordedLast] = ZevrokGrid::RecordedRows(session.Samples(), check, first, last);
    const bool live = block.found && session.ManifestMatches();
    const float playX = x(block.row + block.frac / 65536.0);
    int differ = 0;

    if (type == ZevrokType::Color) {
        // The colour itself in a strip over a checkerboard, then its four channels 0..255 below it.
        const float stripTop = origin.y + 16, strip = std::min(0.3f * size.y, 28.0f), stripBottom = stripTop + strip;
        const float square = strip / 2;
        for (int column = 0; column * square < size.x; ++column)
            for (int band = 0; band < 2; ++band)
                draw->AddRectFilled(ImVec2(origin.x + column * square, stripTop + band * square),
                                    ImVec2(std::min(origin.x + (column + 1) * square, origin.x + size.x),
                                           stripTop + (band + 1) * square),
                                    (column + band) % 2 == 0 ? IM_COL32(70, 70, 70, 255)
                                                             : IM_COL32(110, 110, 110, 255));
        const float low = origin.y + size.y - 4, high = stripBottom + 6;
        const auto y = [&](uint32_t byte) { return low - (low - high) * float(byte) / 255.0f; };
        static const ImU32 kChannel[4] = {IM_COL32(255, 90, 80, 220), IM_COL32(90, 220, 110, 220),
                                          IM_COL32(100, 150, 255, 220), IM_COL32(200, 200, 200, 160)};
        ImVec2 previous[4];
        for (int r = first; r < last; ++r) {
            if (check.rows[size_t(r)].row == 0)
                draw->AddLine(ImVec2(x(r), stripBottom + 6), ImVec2(x(r), origin.y + size.y - 4),
                              IM_COL32(255, 255, 255, 25));
            for (int q = 0; q < 4; ++q) {
                const uint32_t v = uint32_t(session.HostValue(track, r, uint16_t(q * 16384)));
                draw->AddRectFilled(ImVec2(x(r + q / 4.0), stripTop), ImVec2(x(r + (q + 1) / 4.0) + 1, stripBottom),
                                    GridSwatchColour(v));
                for (int c = 0; c < 4; ++c) {
                    const ImVec2 point(x(r + q / 4.0), y((v >> (24 - 8 * c)) & 0xff));
                    if (r != first || q != 0) draw->AddLine(previous[c], point, kChannel[c], 1.5f);
                    previous[c] = point;
                }
            }
        }
        for (const core::ZevrokKey& key : session.HostKeys(track))
            if (key.row >= first && key.row < last) {
                const float kx = x(key.row + key.frac / 256.0);
                draw->AddLine(ImVec2(kx, stripTop - 2), ImVec2(kx, stripBottom + 2), IM_COL32(255, 235, 150, 255), 2);
            }
        for (auto it = recordedFirst; it != recordedLast; ++it) {
            const core::ZevrokSession::Sample& sample = it->second;
            if (size_t(track) >= sample.values.size() || sample.row < first || sample.row >= last) continue;
            const uint32_t keyed = uint32_t(session.HostValue(track, sample.row, sample.frac));
            const bool same = sample.values[size_t(track)] == keyed;
            differ += same ? 0 : 1;
            const float sx = x(sample.row + sample.frac / 65536.0);
            draw->AddRectFilled(ImVec2(sx - 1, stripBottom + 1), ImVec2(sx + 1, stripBottom + 5),
                                same ? (GridSwatchColour(keyed) | IM_COL32(0, 0, 0, 255)) : IM_COL32(255, 80, 70, 255));
        }
        if (live && block.row >= first && block.row < last)
            draw->AddLine(ImVec2(playX, origin.y), ImVec2(playX, origin.y + size.y), IM_COL32(90, 220, 110, 200), 1.5f);
        const std::string caption =
            fmt::format("rows {}-{}   the colour, then R G B A 0..255; keys (yellow), recorded (under the strip){}",
                        first, last - 1, differ != 0 ? fmt::format(", {} differ (red)", differ) : "");
        draw->AddText(ImVec2(origin.x + 4, origin.y + 1), IM_COL32(200, 200, 200, 160), caption.c_str());
        return;
    }

    double lo = int32_t(core::ZevrokToBin(type, info->min)), hi = int32_t(core::ZevrokToBin(type, info->max));
    if (type == ZevrokType::Event) {
        lo = 0, hi = 1;
        for (const auto& entry : info->entries) hi = std::max(hi, double(entry.first));
    }
    const double span = hi - lo > 0 ? hi - lo : 1;
    const auto y = [&](double v) { return origin.y + size.y - 4 - float((size.y - 8) * (v - lo) / span); };
    for (int r = first; r < last; ++r)
        if (check.rows[size_t(r)].row == 0)
            draw->AddLine(ImVec2(x(r), origin.y), ImVec2(x(r), origin.y + size.y), IM_COL32(255, 255, 255, 25));
    ImVec2 previous;
    for (int r = first; r < last; ++r)
        for (int j = 0; j < 4; ++j) {
            const ImVec2 point(x(r + j / 4.0), y(session.HostValue(track, r, uint16_t(j * 16384))));
            if (r != first || j != 0) draw->AddLine(previous, point, IM_COL32(255, 220, 120, 200), 1.5f);
            previous = point;
        }
    for (const core::ZevrokKey& key : session.HostKeys(track))
        if (key.row >= first && key.row < last)
            draw->AddCircleFilled(ImVec2(x(key.row + key.frac / 256.0), y(int32_t(key.value))), 3,
                                  IM_COL32(255, 235, 150, 255));
    for (auto it = recordedFirst; it != recordedLast; ++it) {
        const core::ZevrokSession::Sample& sample = it->second;
        if (size_t(track) >= sample.values.size() || sample.row < first || sample.row >= last) continue;
        const int32_t recorded = int32_t(sample.values[size_t(track)]);
        const ImVec2 at(x(sample.row + sample.frac / 65536.0), y(recorded));
        if (type == ZevrokType::Event || recorded == session.HostValue(track, sample.row, sample.frac)) {
            draw->AddCircleFilled(at, 1.5f, IM_COL32(110, 200, 255, 200));
        } else {
            draw->AddCircleFilled(at, 2.5f, IM_COL32(255, 80, 70, 255));
            ++differ;
        }
    }
    if (live && block.row >= first && block.row < last)
        draw->AddLine(ImVec2(playX, origin.y), ImVec2(playX, origin.y + size.y), IM_COL32(90, 220, 110, 200), 1.5f);
    const std::string caption = fmt::format("rows {}-{}   keys (yellow), recorded (blue){}", first, last - 1,
                                            differ != 0 ? fmt::format(", {} differ (red)", differ) : "");
    draw->AddText(ImVec2(origin.x + 4, origin.y + 2), IM_COL32(200, 200, 200, 160), caption.c_str());
}

void ZevrokView::DrawProof()
{
    core::ZevrokSession& session = *m_session;
    if (ImGui::CollapsingHeader("Cuts", ImGuiTreeNodeFlags_DefaultOpen)) {
        const std::vector<core::ZevrokSession::CutProof> cuts = session.Cuts();
        if (cuts.empty()) {
            ImGui::TextDisabled("%s", session.Check().ok ? "No director.cut track."
                                                         : "No rows yet: the kit's check gives them.");
        } else if (ImGui::BeginTable("##cuts", 6, ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingFixedFit)) {
            for (const char* name : {"Cut", "Key", "Key frame", "Ready", "Cut at", "Margin"})
                ImGui::TableSetupColumn(name);
            ImGui::TableHeadersRow();
            for (const core::ZevrokSession::CutProof& cut : cuts) {
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::BeginDisabled(cut.keyedRow < 0);
                if (ImGui::Selectable(fmt::format("{}##cut{}", cut.name, cut.cut).c_str(), false,
                                      ImGuiSelectableFlags_SpanAllColumns) &&
                    cut.keyedRow >= 0) {
                    m_grid.cursorRow = cut.keyedRow, m_grid.cursorTick = 0;
                    m_grid.scrollRow = cut.keyedRow, m_grid.scrollTick = 0;
                    m_grid.follow = false;
                }
                ImGui::EndDisabled();
                ImGui::TableSetColumnIndex(1);
                if (cut.keyedRow >= 0 && cut.keyedRow < m_grid.RowCount()) {
                    const core::ZevrokRow& row = session.Check().rows[size_t(cut.keyedRow)];
                    if (row.pos < 0)
                        ImGui::Text("L%d:%02u", -row.pos, unsigned(row.row));
                    else
                        ImGui::Text("%02u:%02u", unsigned(row.pos), unsigned(row.row));
                } else {
                    ImGui::TextDisabled("no key");
                }
                ImGui::TableSetColumnIndex(2);
                if (cut.keyedRow >= 0) ImGui::Text("%u", unsigned(cut.keyedFrame));
                ImGui::TableSetColumnIndex(3);
                cut.readyFrame >= 0 ? ImGui::Text("%d", cut.readyFrame) : ImGui::TextDisabled("-");
                ImGui::TableSetColumnIndex(4);
                cut.cutFrame >= 0 ? ImGui::Text("%d", cut.cutFrame) : ImGui::TextDisabled("-");
                ImGui::TableSetColumnIndex(5);
                if (cut.keyedRow < 0 || cut.readyFrame < 0)
                    ImGui::TextDisabled("-");
                else if (cut.late > 0)
                    ImGui::TextColored(kGridBlock, "%d late", cut.late);
                else
                    ImGui::TextColored(cut.margin <= 24 ? kGridWarn : kGridOk, "%d ahead", cut.margin);
            }
            ImGui::EndTable();
        }
    }
    int onTime = 0, late = 0, never = 0, toCome = 0;
    for (const core::ZevrokSession::EventProof& event : session.Events()) {
        onTime += event.status == 1, late += event.status == 2, never += event.status == 3;
        toCome += event.status < 1 || event.status > 3;
    }
    ImGui::TextUnformatted("Events: ");
    ImGui::SameLine();
    ImGui::TextColored(kGridOk, "%d on time", onTime);
    ImGui::SameLine();
    late != 0 ? ImGui::TextColored(kGridWarn, "%d late", late) : ImGui::TextDisabled("%d late", late);
    ImGui::SameLine();
    never != 0 ? ImGui::TextColored(kGridWarn, "%d never fired", never) : ImGui::TextDisabled("%d never fired", never);
    ImGui::SameLine();
    ImGui::TextDisabled("%d to come, %zu frames recorded", toCome, session.Samples().size());
}

void ZevrokView::DrawIssues()
{
    const std::vector<core::ZevrokIssue> issues = m_session->Issues();
    const std::vector<core::ZevrokIssue> stale = m_session->StaleIssues();
    const std::string header = stale.empty()
                                   ? fmt::format("Issues ({})###issues", issues.size())
                                   : fmt::format("Issues ({}, {} stale)###issues", issues.size(), stale.size());
    if (!ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (issues.empty() && stale.empty()) {
        ImGui::TextDisabled("None.");
        return;
    }
    const struct {
        const char* level;
        const char* icon;
        ImVec4 colour;
    } levels[] = {
        {"block", ZEV_BLOCK_ICON, kGridBlock}, {"warn", ZEV_WARN_ICON, kGridWarn}, {"info", ZEV_INFO_ICON, kGridInfo}};
    int id = 0;
    for (const auto& level : levels)
        for (const core::ZevrokIssue& issue : issues) {
            if (issue.level != level.level) continue;
            ImGui::PushID(id++);
            ImGui::TextColored(level.colour, "%s", level.icon);
            ImGui::SameLine();
            const std::string title = issue.title + (issue.own ? "  (Vislanto)" : "");
            if (ImGui::Selectable(title.c_str(), false)) m_grid.ShowIssue(issue);
            const auto line = ItemCentre();
            m_drawn += fmt::format("issue\t{}\t{}\t{}\n", issue.title, int(line[0]), int(line[1]));
            if (ImGui::IsItemHovered()) {
                std::string stops;
                for (const std::string& b : issue.blocks) stops += (stops.empty() ? "" : ", ") + b;
                ImGui::SetTooltip("%s\n\n%s%s", issue.text.c_str(), issue.code.c_str(),
                                  stops.empty() ? "" : (" - stops " + stops).c_str());
            }
            ImGui::PopID();
        }
    // The kit's findings from before the document's last edit: kept in sight, dimmed, until a new
    // check (or push, write or injection) replaces them; they block nothing.
    for (const core::ZevrokIssue& issue : stale) {
        ImGui::PushID(id++);
        ImGui::TextDisabled("%s", issue.level == "block"  ? ZEV_BLOCK_ICON
                                  : issue.level == "warn" ? ZEV_WARN_ICON
                                                          : ZEV_INFO_ICON);
        ImGui::SameLine();
        const std::string title = issue.title + "  (stale)";
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
        if (ImGui::Selectable(title.c_str(), false)) m_grid.ShowIssue(issue);
        ImGui::PopStyleColor();
        const auto line = ItemCentre();
        m_drawn += fmt::format("stale\t{}\t{}\t{}\n", issue.title, int(line[0]), int(line[1]));
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s\n\n%s - found before the document's last edit: check again to know whether it "
                              "still holds",
                              issue.text.c_str(), issue.code.c_str());
        ImGui::PopID();
    }
}

void ZevrokView::HandleKeys()
{
    const ImGuiIO& io = ImGui::GetIO();
    ZevrokGrid::Input input;
    input.ctrl = io.KeyCtrl;
    input.shift = io.KeyShift;
    using Key = ZevrokGrid::Key;
    const struct {
        int glfw;
        Key key;
        bool repeat;
    } keys[] = {
        {GLFW_KEY_UP, Key::Up, true},
        {GLFW_KEY_DOWN, Key::Down, true},
        {GLFW_KEY_PAGE_UP, Key::PageUp, true},
        {GLFW_KEY_PAGE_DOWN, Key::PageDown, true},
        {GLFW_KEY_LEFT, Key::Left, true},
        {GLFW_KEY_RIGHT, Key::Right, true},
        {GLFW_KEY_ENTER, Key::Enter, true},
        {GLFW_KEY_KP_ENTER, Key::Enter, true},
        {GLFW_KEY_ESCAPE, Key::Escape, true},
        {GLFW_KEY_BACKSPACE, Key::Backspace, true},
        {GLFW_KEY_DELETE, Key::Delete, true},
        {GLFW_KEY_SPACE, Key::Space, false},
        {GLFW_KEY_F9, Key::F9, false},
        {GLFW_KEY_C, Key::C, false},
        {GLFW_KEY_V, Key::V, false},
        {GLFW_KEY_S, Key::S, false},
        {GLFW_KEY_Z, Key::Z, true},
        {GLFW_KEY_Y, Key::Y, true},
        {GLFW_KEY_M, Key::M, false},
        {GLFW_KEY_T, Key::T, false},
        {GLFW_KEY_I, Key::I, false},
    };
    for (const auto& k : keys)
        if (ImGui::IsKeyPressed(k.glfw, k.repeat)) input.pressed.insert(k.key);
    for (int d = 1; d <= 9; ++d)
        if (ImGui::IsKeyPressed(GLFW_KEY_0 + d, false)) input.pressed.insert(Key(int(Key::Digit1) + d - 1));
    for (const ImWchar c : io.InputQueueCharacters) input.typed += char32_t(c);
    m_grid.HandleKeys(input);
}

}  // namespace vsl::ui
