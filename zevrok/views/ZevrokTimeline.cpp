/*
 * Draws a song's run as lanes over a shared axis of time, rows or frames, where the user can zoom,
 * scroll, drag the playhead and jump to rows. Each call of DrawTimeline reads the session and
 * block afresh; only the axis, zoom, scroll and drag persist, in the window's ImGui storage.
 * ZevrokTimelineMap turns song frames into pixels and back, so it is set up before anything is
 * placed. Drawing goes from the lanes up to the playhead, and the hover text gathered on the way
 * is shown last. The seek and preview callbacks take machine frames, looked up from recorded song
 * frames.
 */
#include "zevrok/views/ZevrokTimeline.h"

#include "zevrok/ZevrokGrid.h"
#include "zevrok/ZevrokKey.h"
#include "zevrok/ZevrokTimelineMap.h"
#include "zevrok/ZevrokViewFigures.h"
#include "zevrok/views/ZevrokDrawing.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

namespace vsl::ui::zev {

namespace {

using core::ZevrokTimelineMap;
using PartRun = core::ZevrokSession::PartRun;

const char* const kTimelineAxisNames[] = {"Time", "Row", "Frame"};

// Numbers from 6 up get the dash of phase 0 rather than reading past the table.
// TimelinePhaseColour falls back the same way, so name and colour agree.
const char* TimelinePhaseName(unsigned phase)
{
    static const char* const kNames[] = {"-", "load", "unpack", "prep", "run", "hold"};
    return phase < 6 ? kNames[phase] : kNames[0];
}

ImU32 TimelinePhaseColour(unsigned phase, int alpha = 255)
{
    static const int kColours[6][3] = {{120, 120, 120}, {96, 150, 230},  {176, 120, 226},
                                       {232, 170, 70},  {110, 200, 110}, {90, 150, 140}};
    const int* c = kColours[phase < 6 ? phase : 0];
    return IM_COL32(c[0], c[1], c[2], alpha);
}

ImU32 TimelineInterpColour(unsigned interp, int alpha = 255)
{
    static const int kColours[4][3] = {{150, 160, 175}, {90, 200, 220}, {220, 120, 190}, {235, 205, 80}};
    const int* c = kColours[interp < 4 ? interp : 0];
    return IM_COL32(c[0], c[1], c[2], alpha);
}

// alphaScale multiplies the alpha the style gives: 0.5 scaled by 0.35 comes out at 0.175. A scale
// of 0 leaves just red, green and blue, which the tick colour builds on.
ImU32 StyleColour(ImGuiCol which, float alphaScale = 1.0f)
{
    ImVec4 c = ImGui::GetStyleColorVec4(which);
    c.w *= alphaScale;
    return ImGui::ColorConvertFloat4ToU32(c);
}

// Groups in lane order: the grid's order, the director's first, then by the first row each was seen
// active, the never-active last, ties in document order.
std::vector<int> TimelineGroupOrder(const core::ZevrokPack& pack, const core::ZevrokActivity& activity)
{
    return ZevrokGrid::GroupsByFirstRun(pack, activity);
}

// Half-open: the left and top edges count, the right and bottom ones do not, so of two bars that
// touch only one answers to the mouse.
bool Inside(const ImVec2& p, float x0, float y0, float x1, float y1)
{
    return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1;
}

}  // namespace

// With fill the lanes stretch into the height left and the zoom is held at 1; without it they keep
// their least height and the plot can be zoomed and scrolled. Each callback may be empty: without
// showRow clicks lead nowhere, without seekFrame the playhead is fixed, without drawPreview the
// tooltip is text only, and without historyRange the history marks, the drag and the preview all
// go.
void DrawTimeline(core::ZevrokSession& session, const core::ZevrokBlockState& block, bool fill,
                  const std::function<void(int)>& showRow,
                  const std::function<bool(uint64_t& first, uint64_t& last)>& historyRange,
                  const std::function<void(uint64_t)>& seekFrame, const std::function<bool(uint64_t)>& drawPreview,
                  TimelineDrawn* drawn)
{
    // Cleared before the early return, so a call that finds no rows leaves no lines of an earlier
    // one behind.
    if (drawn != nullptr) drawn->text.clear();
    const std::shared_ptr<core::ZevrokPack> pack = session.Pack();
    const core::ZevrokCheck& check = session.Check();
    const uint32_t endFrame = check.frames;
    if (!pack || !check.ok || check.rows.empty() || endFrame == 0) {
        ImGui::TextDisabled("The song's rows are not known yet: check the song");
        return;
    }
    const int fps = session.Fps();
    // Negative frames count as 0 before the cast, since converting a negative double to an
    // unsigned integer is undefined; a fraction of a frame is dropped.
    const auto time = [fps](double frames) { return core::ZevrokSongTime(uint32_t(std::max(0.0, frames)), fps); };
    const std::vector<PartRun>& shown = session.ShownRuns();
    const std::vector<PartRun>& loaded = session.LoadedRuns();
    const std::vector<std::string>& partNames = session.PartNames();
    const std::map<uint32_t, uint64_t>& recorded = session.FrameMap();
    const size_t rowCount = check.rows.size();

    // The axis reaches past the song's end when a part was recorded later than that. Only the last
    // run of each list is looked at, so this relies on the runs standing in order of time.
    uint32_t maxFrame = endFrame;
    if (!shown.empty()) maxFrame = std::max(maxFrame, shown.back().to);
    if (!loaded.empty()) maxFrame = std::max(maxFrame, loaded.back().to);

    // The ids are hashed with the current ID stack and the storage belongs to the window, so a
    // timeline drawn in another window keeps its own axis, zoom, scroll and drag.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID axisId = ImGui::GetID("##timeline_axis"), zoomId = ImGui::GetID("##timeline_zoom"),
                  scrollId = ImGui::GetID("##timeline_scroll"), dragId = ImGui::GetID("##timeline_drag"),
                  dragDxId = ImGui::GetID("##timeline_drag_dx"), dragAtId = ImGui::GetID("##timeline_drag_at");
    const float line = ImGui::GetTextLineHeight();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // Legend, with the axis selector at the right end of its first line.
    std::string legendDrawn;
    const ImVec2 legendTop = ImGui::GetCursorScreenPos();
    const auto swatch = [&](ImU32 colour, const char* name) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        dl->AddRectFilled(at, ImVec2(at.x + line, at.y + line), colour, 0.2f * line);
        ImGui::Dummy(ImVec2(line, line));
        ImGui::SameLine();
        ImGui::TextUnformatted(name);
        ImGui::SameLine(0, ImGui::GetFontSize());
    };
    const float comboW = ImGui::CalcTextSize("Frame").x + 2 * ImGui::GetFrameHeight();
    const float selectorX = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x - comboW -
                            ImGui::CalcTextSize("X axis").x - style.ItemSpacing.x;
    for (unsigned phase = 1; phase <= 5; ++phase) swatch(TimelinePhaseColour(phase), TimelinePhaseName(phase));
    // In a narrow window the note gives way to the axis selector rather than running under it.
    const ImVec2 noteAt = ImGui::GetCursorScreenPos();
    ImGui::PushClipRect(noteAt, ImVec2(selectorX - style.ItemSpacing.x, noteAt.y + ImGui::GetFrameHeight()), true);
    ImGui::TextDisabled("the upper half of a part's lane: on the screen; the lower: the disk for it");
    ImGui::PopClipRect();
    // Taken from the note, the last item drawn, while it still is the last item; the axis selector
    // is placed at this height further down.
    const float legendLineY = ImGui::GetItemRectMin().y;
    // The second line starts under the axis selector, which is a frame high, not under the first
    // line's text: the selector would otherwise cover its top and its note's right end.
    const float secondLineY = std::max(ImGui::GetCursorScreenPos().y, legendLineY + ImGui::GetFrameHeightWithSpacing());
    ImGui::SetCursorScreenPos(ImVec2(legendTop.x, secondLineY));
    for (unsigned interp = 0; interp < 4; ++interp)
        swatch(TimelineInterpColour(interp), core::ZevrokInterpName(uint8_t(interp)).c_str());
    ImGui::TextDisabled("the lower half of a group's lane: its keys, to the next by interpolation");
    const ImVec2 afterLegend = ImGui::GetCursorScreenPos();
    {
        int axis = ZevrokTimelineMap::ClampAxis(storage->GetInt(axisId, 0));
        ImGui::SetCursorScreenPos(ImVec2(selectorX, legendLineY));
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("X axis");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(comboW);
        if (ImGui::Combo("##axis", &axis, kTimelineAxisNames, 3)) storage->SetInt(axisId, axis);
        legendDrawn = fmt::format("legend\t{}\t{}\t{}\t{}\n", int(ImGui::GetItemRectMin().x),
                                  int(ImGui::GetItemRectMax().y), int(secondLineY), int(selectorX));
    }
    const float top = std::max(afterLegend.y, legendTop.y + ImGui::GetFrameHeightWithSpacing());
    // Read again after the combo may have stored a new choice, so the whole strip below already
    // uses the new axis in this call.
    const ZevrokTimelineMap::Axis axis =
        ZevrokTimelineMap::Axis(ZevrokTimelineMap::ClampAxis(storage->GetInt(axisId, 0)));

    // Columns and lanes.
    float labelW = ImGui::CalcTextSize("director").x;
    for (const core::ZevrokGroupInfo& g : pack->groups)
        labelW = std::max(labelW, ImGui::CalcTextSize(g.name.c_str()).x);
    for (const std::string& p : partNames) labelW = std::max(labelW, ImGui::CalcTextSize(p.c_str()).x);
    labelW += line + 12;
    const int lanes = int(partNames.size() + pack->groups.size());
    const float gap = partNames.empty() ? 0.0f : 0.6f * line;
    float laneH = line + 6;
    const float axisBand = line + 8;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The height left is shared out among the lanes within limits: with a text line of 14 pixels a
    // lane gets 20 to 35. 300 pixels over 10 lanes give 30 each, while 300 over 20 would give 15
    // and are raised to 20, so the strip grows taller than the space.
    if (fill && lanes > 0)
        laneH = std::clamp((avail.y - gap - axisBand - ImGui::GetTextLineHeightWithSpacing() - style.ItemSpacing.y) /
                               float(lanes),
                           line + 6, 2.5f * line);
    const float left = legendTop.x;
    // The floor of 100 beyond the labels leaves the plot at least 96 pixels wide after the margin
    // of 4, so its width stays positive in a very narrow window.
    const float width = std::max(avail.x, labelW + 100);
    const float plotLeft = left + labelW, plotRight = left + width - 4, plotW = plotRight - plotLeft;
    const float height = gap + float(lanes) * laneH + axisBand;
    const float yAxis = top + gap + float(lanes) * laneH;
    ImGui::SetCursorScreenPos(ImVec2(left, top));
    // One invisible item covers lanes and axis: it takes the mouse press, which would otherwise
    // fall through to the window, and reserves the space. The item queries below refer to it, so
    // no other item may come between them and this call.
    ImGui::InvisibleButton("##timeline", ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const bool activated = ImGui::IsItemActivated();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Four pixels of slack on both sides let the mouse reach marks that stand right at the ends of
    // the plot.
    const bool plotHover = hovered && mouse.x >= plotLeft - 4 && mouse.x < plotRight + 4;

    // Zoom and scroll.
    float zoom = fill ? 1.0f : ZevrokTimelineMap::ClampZoom(storage->GetFloat(zoomId, 1.0f));
    float scroll = storage->GetFloat(scrollId, 0.0f);
    if (!fill && plotHover) {
        ImGuiIO& io = ImGui::GetIO();
        if (io.KeyCtrl && io.MouseWheel != 0) {
            std::tie(zoom, scroll) =
                ZevrokTimelineMap::WheelZoom(zoom, scroll, io.MouseWheel, mouse.x, plotLeft, plotW);
            // Claims the wheel for the strip, so the window around it does not scroll at the same
            // time. It acts on the last item, which here is still the invisible button.
            ImGui::SetItemUsingMouseWheel();
        } else if (zoom > 1) {
            // A sideways wheel comes first, and Shift turns the ordinary one into it. One step
            // moves a tenth of the plot: at 600 pixels wide a step of +1 lowers scroll by 60,
            // which shows earlier frames.
            const float wheel = io.MouseWheelH != 0 ? io.MouseWheelH : (io.KeyShift ? io.MouseWheel : 0.0f);
            scroll -= wheel * plotW * 0.1f;
            ImGui::SetItemUsingMouseWheel();
        }
    }
    const float contentW = zoom * plotW;
    // Keeps the content covering the plot: at zoom 3 on 600 pixels the content is 1800 wide and
    // scroll runs from 0 to 1200. At zoom 1 the range is empty, so scroll falls back to 0.
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, contentW - plotW));
    storage->SetFloat(zoomId, zoom);
    storage->SetFloat(scrollId, scroll);

    ZevrokTimelineMap map;
    map.SetSong(&check, endFrame, maxFrame, axis);
    map.SetPlot(plotLeft, scroll, contentW);
    const auto x = [&map](double frame) { return float(map.XOfFrame(frame)); };
    // Takes rows outside the song too: below 0 it gives the first row's frame, past the last row
    // the song's end. Spans name their last row inclusively, so callers ask for b + 1 as the end;
    // with 128 rows and a span ending at 127, that is row 128 and gives endFrame.
    const auto rowFrame = [&](int row) {
        return row < 0 ? check.rows.front().frame : size_t(row) >= rowCount ? endFrame : check.rows[size_t(row)].frame;
    };

    // The history and the drag.
    uint64_t first = 0, last = 0;
    // first and last are machine frames and mean something only while history is true, so each use
    // of them below is guarded by it.
    const bool history = historyRange && historyRange(first, last);
    // A drag needs somewhere to seek, a known playhead and a recorded song frame inside the
    // history; a history that holds none of this song's recorded frames leaves the playhead fixed.
    const bool draggable =
        seekFrame && block.found && history && ZevrokTimelineMap::AnyInHistory(recorded, first, last);
    // Each mark under the mouse overwrites tooltip as it is drawn, so the last hit wins, which is
    // the mark lying on top. Changing the drawing order therefore changes which text shows.
    std::string tooltip, dragText;
    double playFrame = block.frame;
    const float grab = std::max(4.0f, 0.35f * line);
    const bool near = plotHover && draggable && std::abs(mouse.x - x(block.frame)) <= grab && mouse.y < yAxis + 4;
    // Only the press itself can start a drag, so sweeping over the playhead with the button
    // already down does not grab it. The offset from the line is kept: pressed at 303 with the
    // line at 300, it stores 3, and a mouse at 353 then aims at 350, so the playhead does not jump
    // to the pointer. The current frame is stored as well, so a press without movement need not
    // seek.
    if (activated && near) {
        storage->SetBool(dragId, true);
        storage->SetFloat(dragDxId, mouse.x - x(block.frame));
        storage->SetInt(dragAtId, int(block.frame));
    }
    // Releasing the button ends the drag; the flag outlives a single call, so it has to be cleared
    // here.
    if (!active) storage->SetBool(dragId, false);
    const bool dragging = active && storage->GetBool(dragId, false);
    if (near || dragging) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // The history range is asked for anew on each call and may be gone in the middle of a drag;
    // the playhead then shows block.frame again.
    if (dragging && history) {
        const double under = map.FrameAtX(mouse.x - storage->GetFloat(dragDxId, 0.0f));
        if (const auto target = ZevrokTimelineMap::Nearest(recorded, first, last, under)) {
            // Seeks only when the nearest recorded song frame changes, not on each call while the
            // mouse rests. The comparison is in song frames, but the seek takes the machine frame.
            if (int(target->songFrame) != storage->GetInt(dragAtId, 0)) {
                storage->SetInt(dragAtId, int(target->songFrame));
                seekFrame(target->machineFrame);
            }
            std::string rowPart = ", after the song";
            if (target->songFrame < endFrame) {
                const int row = check.RowAtFrame(target->songFrame);
                if (row >= 0)
                    rowPart = fmt::format(", row {} (position {}, row {})", row, check.rows[size_t(row)].pos,
                                          check.rows[size_t(row)].row);
            }
            dragText = fmt::format("{}, frame {}{} - machine frame {}", time(target->songFrame), target->songFrame,
                                   rowPart, target->machineFrame);
            // The playhead is drawn at the target at once instead of waiting until block.frame has
            // moved there.
            playFrame = target->songFrame;
            if (drawn != nullptr) drawn->text += fmt::format("drag\t{}\t{}\n", target->songFrame, target->machineFrame);
        }
    }

    // Clipping: content scrolled left never runs over the labels.
    dl->PushClipRect(ImVec2(zoom > 1 ? plotLeft : left, top), ImVec2(plotRight + 4, top + height), true);
    const auto laneLabel = [&](float laneTop, ImU32 colour, const std::string& name) {
        dl->PushClipRect(ImVec2(left, laneTop), ImVec2(plotLeft, laneTop + laneH), true);
        const float side = line - 2, y = laneTop + (laneH - side) * 0.5f - 1;
        dl->AddRectFilled(ImVec2(left, y), ImVec2(left + side, y + side), colour, 0.2f * line);
        dl->AddText(ImVec2(left + line + 4, laneTop + (laneH - line) * 0.5f - 1), StyleColour(ImGuiCol_Text),
                    name.c_str());
        dl->PopClipRect();
    };
    const auto laneBackground = [&](float laneTop) {
        dl->AddRectFilled(ImVec2(plotLeft, laneTop), ImVec2(plotRight, laneTop + laneH - 2),
                          StyleColour(ImGuiCol_FrameBg));
    };

    // The lanes of the demo's parts.
    for (size_t i = 0; i < partNames.size(); ++i) {
        const float laneTop = top + float(i) * laneH, mid = laneTop + (laneH - 2) * 0.5f;
        laneLabel(laneTop, IM_COL32(110, 200, 110, 255), partNames[i]);
        laneBackground(laneTop);
        // The first pass draws what was on the screen in the upper half, the second the loading
        // for it in the lower half.
        for (int half = 0; half < 2; ++half)
            for (const PartRun& run : half == 0 ? shown : loaded) {
                // Runs number the parts from 1 while partNames counts from 0; a run with part 0
                // matches no lane and is not drawn.
                if (run.part != i + 1) continue;
                // At least 1.5 pixels wide, so a run of a few frames stays visible on a long song.
                const float x0 = x(run.from), x1 = std::max(x(run.to), x0 + 1.5f);
                const float y0 = half == 0 ? laneTop + 1 : mid + 1, y1 = half == 0 ? mid : laneTop + laneH - 3;
                dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), TimelinePhaseColour(run.phase, half == 0 ? 235 : 200),
                                  2.0f);
                if (plotHover && Inside(mouse, x0, y0, x1, y1))
                    tooltip = fmt::format("{} {}{} - {} to {}, {:.1f} s", partNames[i], TimelinePhaseName(run.phase),
                                          half == 0 ? "" : " (the disk)", time(run.from), time(run.to),
                                          double(run.to - run.from) / (fps > 0 ? fps : 50));
            }
    }

    // Group lanes.
    const core::ZevrokActivity& activity = session.Activity();
    // The order holds indices into pack->groups. The colour goes by that index and not by the
    // lane, so a group keeps its colour when the lanes change places.
    const std::vector<int> order = TimelineGroupOrder(*pack, activity);
    const auto seenSpans = activity.SeenSpans();
    for (size_t lane = 0; lane < order.size(); ++lane) {
        const int g = order[lane];
        const core::ZevrokGroupInfo& group = pack->groups[size_t(g)];
        const float laneTop = top + gap + float(partNames.size() + lane) * laneH;
        const float bottom = laneTop + laneH, mid = laneTop + (laneH - 2) * 0.5f;
        laneLabel(laneTop, GroupColour(g), group.name);
        laneBackground(laneTop);
        // Tints the rows the activity record has seen, so an empty stretch inside the tint means
        // the group was idle there, and one outside it that nothing is known yet. Drawn before the
        // bars so that it lies beneath them.
        for (const auto& [a, b] : seenSpans)
            dl->AddRectFilled(ImVec2(x(rowFrame(a)), laneTop), ImVec2(x(rowFrame(b + 1)), bottom - 2),
                              StyleColour(ImGuiCol_FrameBgHovered, 0.35f));
        std::vector<int> valueTracks, eventTracks;
        for (size_t t = 0; t < pack->tracks.size(); ++t)
            if (pack->tracks[t].group == group.name)
                (pack->tracks[t].type == "event" ? eventTracks : valueTracks).push_back(int(t));
        // A group without value tracks has no keys for the lower half, so its activity bar takes
        // nearly the whole lane.
        const float barBottom = valueTracks.empty() ? bottom - 4 : mid;
        for (const auto& [a, b] : activity.ActiveSpans(group.name)) {
            const float x0 = x(rowFrame(a)), x1 = std::max(x(rowFrame(b + 1)), x0 + 2);
            dl->AddRectFilled(ImVec2(x0, laneTop + 2), ImVec2(x1, barBottom), GroupColour(g, 220), 3.0f);
            if (plotHover && mouse.x >= x0 && mouse.x < x1 && mouse.y >= laneTop && mouse.y < barBottom)
                tooltip = fmt::format("{}: rows {}-{}, {} to {}\n{}", group.name, a, b, time(rowFrame(a)),
                                      time(rowFrame(b + 1)), group.text);
        }
        // frac counts 256ths of a row: a key on a row that starts at frame 600 and lasts 6 frames,
        // with frac 128, falls on frame 603. A key past the song's rows sits at its end.
        const auto keyFrame = [&](const core::ZevrokKey& key) {
            if (key.row >= rowCount) return double(endFrame);
            const core::ZevrokRow& row = check.rows[key.row];
            return row.frame + key.frac / 256.0 * row.frames;
        };
        for (int t : valueTracks) {
            const std::vector<core::ZevrokKey>& keys = session.HostKeys(t);
            // Stops at the first key past the song's rows, which relies on the keys being in row
            // order. Its predecessor still gets a bar, which keyFrame ends at the song's end.
            for (size_t k = 0; k < keys.size() && keys[k].row < rowCount; ++k) {
                const float kx = x(keyFrame(keys[k]));
                // The last key has no next one to run to, so it gets its line but no bar.
                if (k + 1 < keys.size()) {
                    const float nx = std::max(x(keyFrame(keys[k + 1])), kx + 1);
                    dl->AddRectFilled(ImVec2(kx, mid + 1), ImVec2(nx, bottom - 3),
                                      TimelineInterpColour(keys[k].interp, 150));
                    if (plotHover && Inside(mouse, kx, mid + 1, nx, bottom - 3))
                        tooltip = fmt::format("{} {} - rows {} to {}, {} to {}", pack->tracks[size_t(t)].name,
                                              core::ZevrokInterpName(keys[k].interp), keys[k].row, keys[k + 1].row,
                                              time(keyFrame(keys[k])), time(keyFrame(keys[k + 1])));
                }
                // Drawn after the key's bar and fully opaque, so the key's exact place stands out
                // against the paler colour.
                dl->AddLine(ImVec2(kx, mid + 1), ImVec2(kx, bottom - 3), TimelineInterpColour(keys[k].interp));
            }
        }
        for (int t : eventTracks) {
            const core::ZevrokTrackInfo& track = pack->tracks[size_t(t)];
            for (const core::ZevrokKey& key : session.HostKeys(t)) {
                // Skips the key instead of ending the loop, so the event lanes do not depend on
                // the keys being in order.
                if (key.row >= rowCount) continue;
                const float kx = x(keyFrame(key));
                dl->AddTriangleFilled(ImVec2(kx - 4, laneTop), ImVec2(kx + 4, laneTop), ImVec2(kx, laneTop + 7),
                                      StyleColour(ImGuiCol_Text));
                dl->AddLine(ImVec2(kx, laneTop), ImVec2(kx, bottom - 2), StyleColour(ImGuiCol_Text));
                if (plotHover && std::abs(mouse.x - kx) <= 4 && mouse.y >= laneTop && mouse.y < bottom - 2) {
                    // The value is read as signed, so 0xFFFFFFFF shows as -1, and gives way to the
                    // name of a matching entry; among several matches the last one counts.
                    std::string value = std::to_string(int32_t(key.value));
                    for (const auto& [entryValue, name] : track.entries)
                        if (entryValue == int32_t(key.value)) value = name;
                    tooltip = fmt::format("{} {} - row {}, {}", track.name, value, key.row, time(keyFrame(key)));
                }
            }
        }
    }

    // Ticks and their labels.
    {
        const char* sample = axis == ZevrokTimelineMap::Axis::Time  ? "00:00"
                             : axis == ZevrokTimelineMap::Axis::Row ? "00000"
                                                                    : "000000";
        // The step is counted in seconds, rows or frames according to the axis, with room for the
        // widest usual label and 12 pixels between labels. The loops below cast it to an integer
        // and rely on it being at least 1 to move on.
        const double step = map.TickStep(ImGui::CalcTextSize(sample).x + 12, zoom > 1, fps);
        // Scaling the alpha to 0 and then setting it by OR gives exactly 64, whatever alpha the
        // style has.
        const ImU32 tickColour = StyleColour(ImGuiCol_TextDisabled, 0.0f) | IM_COL32(0, 0, 0, 64);
        const auto tick = [&](float tx, const std::string& label) {
            // The margin of 100 pixels keeps a label whose tick is just outside the plot but whose
            // text still reaches in; the clip rectangle cuts the rest.
            if (tx < plotLeft - 100 || tx > plotRight + 100) return;
            dl->AddLine(ImVec2(tx, top), ImVec2(tx, yAxis + 3), tickColour);
            const float w = ImGui::CalcTextSize(label.c_str()).x;
            dl->AddText(ImVec2(tx - w / 2, yAxis + 4), StyleColour(ImGuiCol_TextDisabled), label.c_str());
        };
        if (axis == ZevrokTimelineMap::Axis::Time && fps > 0) {
            // Ticks stand on whole seconds: at 50 frames per second second 150 lies at frame 7500
            // and reads 2:30.
            for (uint64_t t = 0; t <= maxFrame / uint64_t(fps); t += uint64_t(step))
                tick(x(double(t) * fps), fmt::format("{}:{:02}", t / 60, t % 60));
        } else if (axis == ZevrokTimelineMap::Axis::Frame) {
            for (uint64_t n = 0; n <= maxFrame; n += uint64_t(step)) tick(x(double(n)), std::to_string(n));
        } else if (axis == ZevrokTimelineMap::Axis::Row) {
            for (uint64_t i = 0; i < rowCount; i += uint64_t(step)) tick(x(check.rows[i].frame), std::to_string(i));
        }
    }

    // The end of the song.
    if (endFrame < maxFrame) {
        dl->AddLine(ImVec2(x(endFrame), top), ImVec2(x(endFrame), yAxis), IM_COL32(230, 200, 90, 200), 1.5f);
        if (plotHover && std::abs(mouse.x - x(endFrame)) <= 3)
            tooltip = fmt::format("the song ends, {}: the timeline's keys stop here", time(endFrame));
    }

    // What the frame history holds.
    if (history)
        for (const auto& [a, b] : ZevrokTimelineMap::HistoryRuns(recorded, first, last)) {
            // b is the last frame held, so the run ends at b + 1: from 500 to 749 at 50 frames per
            // second it covers 250 frames, 5.0 seconds. The strong strip runs under the axis, the
            // faint tint over the lanes.
            const float x0 = x(a), x1 = std::max(x(b + 1.0), x0 + 1);
            dl->AddRectFilled(ImVec2(x0, yAxis + 1), ImVec2(x1, yAxis + 4), IM_COL32(153, 191, 255, 200));
            dl->AddRectFilled(ImVec2(x0, top), ImVec2(x1, yAxis), IM_COL32(153, 191, 255, 14));
            if (plotHover && mouse.x >= x0 && mouse.x < x1 && mouse.y >= yAxis - 1 && mouse.y < yAxis + 7)
                tooltip = fmt::format(
                    "The frame history holds {} to {} ({:.1f} s): {}a row's Frame or Time in the grid rewinds there",
                    time(a), time(b + 1.0), double(b + 1 - a) / (fps > 0 ? fps : 50),
                    seekFrame ? "drag the playhead into it, or " : "");
        }

    // Bookmarks.
    for (const auto& [row, mark] : session.BookmarkRows()) {
        // A bookmark may name a row this song does not have; it is passed over, since the row
        // indexes check.rows below.
        if (row < 0 || size_t(row) >= rowCount) continue;
        const float bx = x(check.rows[size_t(row)].frame), side = 0.9f * line;
        dl->AddLine(ImVec2(bx, top), ImVec2(bx, yAxis), IM_COL32(96, 160, 245, 110));
        dl->AddRectFilled(ImVec2(bx, top), ImVec2(bx + side, top + side), IM_COL32(96, 160, 245, 255), 0.2f * side,
                          ImDrawFlags_RoundCornersRight);
        // Slot 0 means no number, so the flag stays blank.
        if (mark.slot != 0) {
            const std::string slot = std::to_string(mark.slot);
            const float size = 0.8f * ImGui::GetFontSize();
            const ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, slot.c_str());
            dl->AddText(ImGui::GetFont(), size, ImVec2(bx + (side - ts.x) / 2, top + (side - ts.y) / 2),
                        IM_COL32(16, 24, 40, 255), slot.c_str());
        }
        if (plotHover && mouse.x >= bx - 1 && mouse.x < bx + side + 1 && mouse.y >= top && mouse.y < top + side) {
            tooltip = fmt::format("Bookmark{}{} - row {}, {}{}", mark.slot != 0 ? fmt::format(" {}", mark.slot) : "",
                                  mark.name.empty() ? "" : " \"" + mark.name + "\"", row,
                                  time(check.rows[size_t(row)].frame), showRow ? "\nclick: show it in the grid" : "");
            // Near the playhead the same press starts a drag, so the bookmark leaves it alone.
            if (showRow && !near && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) showRow(row);
        }
    }

    // Breakpoints: key breakpoints as rings, row breakpoints as dots.
    {
        const float radius = 0.3f * line, yB = yAxis - radius - 1;
        // Indexes check.rows without a test of its own, so the callers below have to pass a row
        // within the song.
        const auto mark = [&](int row, bool filled, const std::string& what) {
            const float bx = x(check.rows[size_t(row)].frame);
            dl->AddLine(ImVec2(bx, top), ImVec2(bx, yB), IM_COL32(230, 60, 60, 110));
            if (filled)
                dl->AddCircleFilled(ImVec2(bx, yB), radius, IM_COL32(230, 60, 60, 255));
            else
                dl->AddCircle(ImVec2(bx, yB), radius, IM_COL32(230, 60, 60, 255), 0, 2.0f);
            if (plotHover && std::abs(mouse.x - bx) <= radius + 1 && std::abs(mouse.y - yB) <= radius + 2)
                tooltip = fmt::format("{} - row {}, {}", what, row, time(check.rows[size_t(row)].frame));
        };
        // A key breakpoint names a track number, so each key of each track with that number gets
        // its ring.
        for (int number : session.KeyBreaks())
            for (size_t t = 0; t < pack->tracks.size(); ++t)
                if (pack->tracks[t].number == number)
                    for (const core::ZevrokKey& key : session.HostKeys(int(t)))
                        if (key.row < rowCount) mark(key.row, false, "Key breakpoint on " + pack->tracks[t].name);
        // Row breakpoints are stored as places and looked up in the present song; one that FindRow
        // does not find is not drawn.
        for (const core::ZevrokSession::Place& place : session.RowBreakPlaces()) {
            const int row = check.FindRow(place[0], place[1], place[2], place[3]);
            if (row >= 0 && size_t(row) < rowCount) mark(row, true, "Breakpoint");
        }
    }

    // The playhead, with its handle while it can be dragged.
    if (block.found) {
        // Drawn last in the plot, so no lane or mark covers it. During a drag playFrame is the
        // target, otherwise block.frame.
        const float px = x(playFrame);
        dl->AddLine(ImVec2(px, top), ImVec2(px, yAxis), IM_COL32(255, 80, 80, 255), 2.0f);
        if (draggable) {
            const float h = 0.4f * line;
            dl->AddTriangleFilled(ImVec2(px - h, top), ImVec2(px + h, top), ImVec2(px, top + 1.4f * h),
                                  IM_COL32(255, 80, 80, 255));
        }
        if (drawn != nullptr) drawn->text += fmt::format("playhead\t{}\t{}\n", int(px), uint32_t(playFrame));
    }
    dl->PopClipRect();

    // The lines for the drag and the playhead are already in the text, so the strip's measures are
    // put in front of them; note and tooltip are appended later.
    if (drawn != nullptr)
        drawn->text =
            fmt::format("timeline\t{:.2f}\t{:.2f}\t{}\t{}\t{}\t{}\t{}\t{}\n", plotLeft, plotRight, int(top), int(yAxis),
                        maxFrame, endFrame, kTimelineAxisNames[int(axis)], draggable ? "draggable" : "fixed") +
            fmt::format("zoom\t{:.4f}\t{:.2f}\n", zoom, scroll) + legendDrawn + drawn->text;

    // Scrollbar while zoomed in.
    ImGui::SetCursorScreenPos(ImVec2(left, top + height));
    if (zoom > 1) {
        // The scrollbar works in whole pixels on a copy, which is stored only when the user moves
        // it, so the fraction in scroll survives otherwise. The strip is already drawn, so the new
        // position shows from the next call on.
        ImS64 position = ImS64(scroll);
        const ImRect bar(ImVec2(plotLeft, top + height), ImVec2(plotRight, top + height + style.ScrollbarSize));
        if (ImGui::ScrollbarEx(bar, ImGui::GetID("##timeline_scrollbar"), ImGuiAxis_X, &position, ImS64(plotW),
                               ImS64(contentW), ImDrawFlags_None))
            storage->SetFloat(scrollId, float(position));
        ImGui::Dummy(ImVec2(width, style.ScrollbarSize));
    } else {
        ImGui::Dummy(ImVec2(width, 0));
    }

    // What the strip is still waiting for.
    const char* note = nullptr;
    // The missing parts are tested first because they explain the empty strip better than a hint
    // to run the demo, which could not bring them.
    if (partNames.empty() && block.found && block.version < 3)
        note = "This build's block has no parts (version 3): only the groups show";
    else if (activity.seenCount == 0 && shown.empty())
        note = "Run the demo to fill it in: the parts are recorded as it plays";
    if (note != nullptr) {
        ImGui::TextDisabled("%s", note);
        if (drawn != nullptr) drawn->text += fmt::format("note\t{}\n", note);
    }

    // The hover text of the plot itself.
    if (plotHover) {
        // The playhead's hint replaces the text of whatever lies beneath it, because a press here
        // would grab the playhead.
        if (near && !dragging) {
            tooltip = fmt::format("The playhead, {}: drag it through the frame history", time(block.frame));
        } else if (tooltip.empty() && mouse.x >= plotLeft && mouse.x < plotRight) {
            const double f = map.FrameAtX(mouse.x);
            if (f >= endFrame) {
                tooltip = fmt::format("{}, frame {}, after the song", time(f), uint64_t(std::max(0.0, f)));
            } else {
                const int row = check.RowAtFrame(uint32_t(std::max(0.0, f)));
                if (row >= 0)
                    tooltip =
                        fmt::format("row {} (position {}, row {}), {}, frame {}{}", row, check.rows[size_t(row)].pos,
                                    check.rows[size_t(row)].row, time(f), uint64_t(std::max(0.0, f)),
                                    showRow ? "\ndouble-click: show it in the grid" : "");
                if (!fill) tooltip += "\nCtrl+wheel: zoom; Shift+wheel: scroll";
                // Reached only when no mark has set a tooltip, so the double click belongs to the
                // bare parts of the plot.
                if (row >= 0 && showRow && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) showRow(row);
            }
        }
    }

    // The tooltip, with a preview of the recorded picture first.
    const bool open = dragging ? (!plotHover || !dragText.empty()) : (plotHover && !tooltip.empty());
    if (open) {
        ImGui::BeginTooltip();
        bool pictured = false;
        if (drawPreview && history) {
            // During a drag the picture is that of the target, otherwise of the frame under the
            // mouse. PreviewFrame may find no recorded frame, and then the tooltip is text only.
            const double at = dragging ? playFrame : map.FrameAtX(mouse.x);
            if (const auto frame = ZevrokTimelineMap::PreviewFrame(recorded, first, last, at))
                pictured = drawPreview(frame->machineFrame);
        }
        const std::string& text = dragging ? dragText : tooltip;
        if (!text.empty()) {
            if (pictured) ImGui::SameLine();
            ImGui::TextUnformatted(text.c_str());
        }
        ImGui::EndTooltip();
        if (drawn != nullptr) {
            std::string dumped = text;
            // Turns each line break into a backslash and an n, so that a tooltip stays one line of
            // the dump; the search goes on 2 characters further, behind what was put in.
            for (size_t at = dumped.find('\n'); at != std::string::npos; at = dumped.find('\n', at + 2))
                dumped.replace(at, 1, "\\n");
            drawn->text += fmt::format("tooltip\t{}\n", dumped);
        }
    }
}

}  // namespace vsl::ui::zev
