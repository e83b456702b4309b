/*
 * Shows one audio module and steers an engine that plays it. The window owns the module and lends
 * the engine a raw pointer on Play, so SetModule and the destructor stop the engine before the
 * module goes away. The press, seek and mute methods hold the playback rules, and the Draw methods
 * only call them. Position, levels and pattern cells are read from the module while drawing,
 * whereas sample and channel names are cached by SetModule. Without an engine the module can still
 * be looked at, but the playback controls and the seek bar are left out.
 */
#include "ui/viewers/AudioPlayer.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace vsl::ui {

namespace {

// Numbers the players from "AudioPlayer1" up, so two windows with the same title have different
// ids after "###" and ImGui keeps them apart.
std::string NextIdentity()
{
    static std::atomic<unsigned> counter{0};
    return "AudioPlayer" + std::to_string(++counter);
}

// Reads the rectangle of the item submitted last, so it must be called right after the widget it
// is meant for.
ControlRect LastItemRect()
{
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    return {a.x, a.y, b.x, b.y};
}

}  // namespace

AudioPlayer::AudioPlayer(core::AudioEngine* audioEngine, const std::string& title)
    : View(Info{title, NextIdentity(), title, "Viewers", "", ImVec2(620.0f, 520.0f)}), engine(audioEngine)
{}

void AudioPlayer::DrawViewer()
{
    // The flag is compared across Draw, so a window closed during this call stops the sound once,
    // and frames in which it was already closed send no further Stop.
    const bool wasOpen = IsOpen();
    Draw();
    if (wasOpen && !IsOpen() && engine != nullptr) engine->Stop();
}

AudioPlayer::~AudioPlayer()
{
    // The body runs before the members are destroyed, so the engine lets go while the module still
    // exists. A player without a module leaves the engine alone.
    if (engine != nullptr && module) engine->Stop();
}

void AudioPlayer::SetModule(std::unique_ptr<core::AudioModule> newModule)
{
    // Must come before the assignment, which destroys the old module the engine may still be
    // playing from.
    if (engine != nullptr) engine->Stop();
    module = std::move(newModule);
    // The module has to produce samples at the engine's rate, so the rate is set before anything
    // can start playing it.
    if (module && engine != nullptr) module->SetSampleRate(engine->GetSampleRate());
    sampleNames = module ? module->GetSampleNames() : std::vector<std::string>();
    channelNames = module ? module->GetChannelNames() : std::vector<std::string>();
    // The number of names is the number of pattern columns, so a module that reports no channel
    // names shows no pattern table.
    channelCount = int(channelNames.size());
    // No row is -1, so the first row played in the new module triggers a scroll.
    lastFollowedRow = -1;
    followPlayback = true;
}

// Drops the fraction and has no hours field: 125.9 gives "2:05" and 3600 gives "60:00". Negative
// times give "0:00".
std::string AudioPlayer::FormatTime(double seconds)
{
    const int whole = seconds < 0 ? 0 : int(seconds);
    char text[32];
    std::snprintf(text, sizeof(text), "%d:%02d", whole / 60, whole % 60);
    return text;
}

// Centres the current order, then pulls the window back at both ends. With 20 orders and 8
// visible, order 10 starts at min(6, 12) = 6, order 19 at min(15, 12) = 12, and order 1 at -3,
// raised to 0. When all orders fit, count - visible is zero or negative and the result is 0.
int AudioPlayer::FirstVisibleOrder(int current, int count, int visible)
{
    const int first = std::min(current - visible / 2, count - visible);
    return std::max(0, first);
}

std::string AudioPlayer::ColumnName(const std::string& name)
{
    // A name of 12 bytes stays whole; one of 13 becomes its first 11 and a full stop, so the
    // result never exceeds 12.
    return name.size() > 12 ? name.substr(0, 11) + "." : name;
}

void AudioPlayer::PlayPressed()
{
    if (engine == nullptr || !module) return;
    // Pause is tested first, so pressing Play on a paused song goes through Resume instead of
    // handing the module over again.
    if (engine->IsPaused()) {
        engine->Resume();
    } else {
        engine->Play(module.get());
    }
}

void AudioPlayer::PausePressed()
{
    if (engine != nullptr) engine->Pause();
}

void AudioPlayer::StopPressed()
{
    if (engine == nullptr || !module) return;
    engine->Stop();
    // Rewound after the engine has stopped, so the next Play starts from the beginning.
    module->SetPositionSeconds(0.0);
}

void AudioPlayer::RestartPressed()
{
    if (engine == nullptr || !module) return;
    // A song that already plays is only moved back to 0 and runs on; otherwise Play has to start
    // it too.
    const bool wasPlaying = engine->IsPlaying();
    module->SetPositionSeconds(0.0);
    if (!wasPlaying) engine->Play(module.get());
}

void AudioPlayer::SeekBegin()
{
    if (engine == nullptr) return;
    // Remembers whether the song was running, so that dragging the bar of a paused or stopped song
    // does not start it on release.
    resumeAfterSeek = engine->IsPlaying() && !engine->IsPaused();
    if (resumeAfterSeek) engine->Pause();
}

void AudioPlayer::SeekTo(float fraction)
{
    // The fraction is held to 0..1 before scaling: 0.25 of a 200 second song is 50 seconds, and
    // 1.2 lands on its end.
    if (module) module->SetPositionSeconds(double(std::clamp(fraction, 0.0f, 1.0f)) * module->GetDurationSeconds());
}

void AudioPlayer::SeekEnd()
{
    if (engine != nullptr && resumeAfterSeek) engine->Resume();
    // Cleared so that a later SeekEnd without its own SeekBegin resumes nothing.
    resumeAfterSeek = false;
}

void AudioPlayer::ToggleMute(int channel)
{
    if (module) module->SetChannelMute(channel, !module->IsChannelMuted(channel));
}

void AudioPlayer::DrawContents()
{
    if (module && module->IsLoaded()) {
        DrawModuleInfo();
        ImGui::Separator();
        DrawPlaybackControls();
        ImGui::Separator();
        DrawSeekBar();
        ImGui::Separator();
        // EndTabBar and EndTabItem are called only when their Begin returned true, unlike
        // EndChild. Only the selected tab's body runs, so waveform data is not fetched while
        // another tab is shown.
        if (ImGui::BeginTabBar("##AudioPlayerTabs")) {
            if (ImGui::BeginTabItem("Waveform")) {
                DrawWaveform();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Samples")) {
                DrawSamplesTab();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Patterns")) {
                DrawPatternsTab();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    } else {
        ImGui::TextDisabled("No module loaded");
    }
}

void AudioPlayer::DrawModuleInfo()
{
    // Uses the module without a check: DrawContents has already made sure that it exists and is
    // loaded.
    const core::AudioModuleInfo info = module->GetInfo();
    if (!info.title.empty()) ImGui::Text("Title: %s", info.title.c_str());
    if (!info.artist.empty()) ImGui::Text("Artist: %s", info.artist.c_str());
    if (!info.tracker.empty()) ImGui::TextDisabled("Tracker: %s", info.tracker.c_str());
    ImGui::Text("Duration: %s", FormatTime(info.duration).c_str());
    ImGui::TextDisabled("%d ch, %d pat, %d smp", info.channels, info.patterns, info.samples);
}

void AudioPlayer::DrawPlaybackControls()
{
    if (engine == nullptr || !module) return;
    const bool playing = engine->IsPlaying();
    const bool paused = engine->IsPaused();
    if (playing && !paused) {
        if (ImGui::Button("Pause")) PausePressed();
    } else if (ImGui::Button("Play")) {
        PlayPressed();
    }
    // Whichever of the two buttons was drawn is the last item, so one rectangle serves both.
    layout.playPause = LastItemRect();
    ImGui::SameLine();
    // Kept in a constant so BeginDisabled and EndDisabled stay paired although StopPressed changes
    // the engine's state between them.
    const bool canStop = playing || paused;
    if (!canStop) ImGui::BeginDisabled();
    if (ImGui::Button("Stop")) StopPressed();
    layout.stop = LastItemRect();
    if (!canStop) ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Restart")) RestartPressed();
    layout.restart = LastItemRect();
    // The gap grows with the font: 20 pixels at size 16, 30 at size 24.
    ImGui::SameLine(0, 20 * ImGui::GetFontSize() / 16.0f);
    const std::string status = StatusText();
    // The colour is chosen by the text, so these words must match those of StatusText. Anything
    // else, such as the message about the missing device, comes out orange.
    if (status == "Paused") {
        ImGui::TextColored(ImVec4(0.8f, 0.8f, 0.2f, 1.0f), "%s", status.c_str());
    } else if (status == "Playing") {
        ImGui::TextColored(ImVec4(0.2f, 0.8f, 0.2f, 1.0f), "%s", status.c_str());
    } else if (status == "Stopped") {
        ImGui::TextDisabled("%s", status.c_str());
    } else {
        ImGui::TextColored(ImVec4(0.9f, 0.6f, 0.2f, 1.0f), "%s", status.c_str());
    }
}

std::string AudioPlayer::StatusText() const
{
    if (engine == nullptr) return "Stopped";
    const bool playing = engine->IsPlaying();
    const bool paused = engine->IsPaused();
    // Without a sound device nothing takes the song's samples: its clock stands, and the player says
    // why rather than that it plays.
    if (!engine->HasDevice() && (playing || paused)) return "No sound device: nothing plays";
    if (paused) return "Paused";
    return playing ? "Playing" : "Stopped";
}

void AudioPlayer::DrawSeekBar()
{
    if (engine == nullptr || !module) return;
    const double duration = module->GetDurationSeconds();
    // Also keeps the division below from a zero duration.
    if (duration <= 0.0) return;
    const double position = module->GetPositionSeconds();
    float fraction = float(position / duration);
    ImGui::SetNextItemWidth(-1);
    if (ImGui::SliderFloat("##seek", &fraction, 0.0f, 1.0f, "")) SeekTo(fraction);
    // Taken while the slider is still the last item; the activation tests below depend on that
    // too, so no widget may be put between them.
    layout.seek = LastItemRect();
    if (ImGui::IsItemActivated()) SeekBegin();
    if (ImGui::IsItemDeactivated()) SeekEnd();
    const std::string time = FormatTime(position) + " / " + FormatTime(duration);
    const float width = ImGui::CalcTextSize(time.c_str()).x;
    // Centres the time under the bar; the max keeps a text wider than the window at the left edge
    // instead of pushing it out of view.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - width) * 0.5f));
    ImGui::TextUnformatted(time.c_str());
}

// Paints one column per channel: a meter of stacked segments, with the waveform drawn over it. The
// waveform is the same in every column and only its height follows the channel's level.
void AudioPlayer::DrawWaveform()
{
    if (!module) return;
    waveform = module->GetCurrentWaveform(256);
    const std::vector<float> levels = module->GetChannelVULevels();
    const int channels = int(levels.size());
    if (channels == 0) return;
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float width = available.x;
    const float height = std::max(available.y, 50.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Columns are 2 pixels apart, so 4 channels in 606 pixels get (606 - 6) / 4 = 150 each.
    const float columnWidth = (width - float(channels - 1) * 2.0f) / float(channels);
    // About 6 pixels per segment: a height of 300 gives 50 segments of 5.02 pixels with one-pixel
    // gaps. The minimum of 8 also keeps the division by segments - 1 below from zero.
    const int segments = std::max(8, int(height / 6.0f));
    const float segmentHeight = (height - float(segments - 1)) / float(segments);
    const float bottom = origin.y + height;
    for (int c = 0; c < channels; ++c) {
        const float left = origin.x + float(c) * (columnWidth + 2.0f);
        const float right = left + columnWidth;
        draw->AddRectFilled(ImVec2(left, origin.y), ImVec2(right, bottom), IM_COL32(10, 10, 10, 200));
        const float level = std::min(levels[size_t(c)], 1.5f);
        // Rounds to the nearest segment: with 50 segments, level 0.25 gives 12.5 + 0.5, so 13
        // light up. Above 1.0 all of them do.
        const int lit = level > 1.0f ? segments : int(level * float(segments) + 0.5f);
        for (int s = 0; s < segments; ++s) {
            const float top = bottom - float(s + 1) * (segmentHeight + 1.0f);
            // Runs from 0 at the bottom to 1 at the top. With 50 segments, 0 to 29 are green, 30
            // to 39 orange and 40 to 49 red; unlit ones show a dark shade of the same colour.
            const float position = float(s) / float(segments - 1);
            const bool on = s < lit;
            ImU32 colour = 0;
            if (position < 0.6f) {
                colour = on ? IM_COL32(0, 200, 0, 180) : IM_COL32(0, 40, 0, 120);
            } else if (position < 0.8f) {
                colour = on ? IM_COL32(255, 140, 0, 180) : IM_COL32(50, 30, 0, 120);
            } else {
                colour = on ? IM_COL32(255, 0, 0, 180) : IM_COL32(50, 0, 0, 120);
            }
            draw->AddRectFilled(ImVec2(left, top), ImVec2(right, top + segmentHeight), colour);
        }
        // Marks a level above full scale with a bright bar at the top of the column.
        if (level > 1.0f) {
            draw->AddRectFilled(ImVec2(left, origin.y), ImVec2(right, origin.y + segmentHeight),
                                IM_COL32(255, 50, 50, 255));
        }
        // The square root lifts quiet channels: level 0.25 draws the wave at half height, not a
        // quarter. The inner max keeps a negative level out of the root.
        const float amplitude = std::min(1.0f, std::sqrt(std::max(0.0f, levels[size_t(c)])));
        const float middle = origin.y + height * 0.5f;
        // Joins each point to the one before it. With fewer than two points the loop does not run,
        // so size() - 1 never divides by zero.
        for (size_t k = 1; k < waveform.size(); ++k) {
            const float x0 = left + columnWidth * float(k - 1) / float(waveform.size() - 1);
            const float x1 = left + columnWidth * float(k) / float(waveform.size() - 1);
            draw->AddLine(ImVec2(x0, middle - waveform[k - 1] * amplitude * height * 0.5f),
                          ImVec2(x1, middle - waveform[k] * amplitude * height * 0.5f), IM_COL32(255, 255, 255, 200),
                          1.0f);
        }
    }
    // Draw list shapes take no room in the layout, so the space they cover is claimed here.
    ImGui::Dummy(ImVec2(width, height));
}

void AudioPlayer::DrawSamplesTab()
{
    if (sampleNames.empty()) {
        ImGui::TextDisabled("No samples in this module");
        return;
    }
    ImGui::BeginChild("##SamplesList", ImVec2(0, 0), true);
    for (size_t i = 0; i < sampleNames.size(); ++i) {
        // Samples are numbered from 1, and unnamed ones keep their row so that the numbers stay
        // right.
        ImGui::Text("%02d:", int(i + 1));
        ImGui::SameLine();
        if (sampleNames[i].empty()) {
            ImGui::TextDisabled("(empty)");
        } else {
            ImGui::TextUnformatted(sampleNames[i].c_str());
        }
    }
    ImGui::EndChild();
}

void AudioPlayer::DrawOrderList(int currentOrder, int orderCount)
{
    if (orderCount <= 0 || !module) return;
    ImGui::TextUnformatted("Order:");
    ImGui::SameLine();
    const float buttonWidth = ImGui::CalcTextSize("000").x + 8.0f;
    // At least one button is shown, however narrow the window is.
    const int visible = std::max(1, int(ImGui::GetContentRegionAvail().x / buttonWidth));
    const int first = FirstVisibleOrder(currentOrder, orderCount, visible);
    const int last = std::min(first + visible, orderCount);
    for (int order = first; order < last; ++order) {
        if (order > first) ImGui::SameLine(0, 2);
        const bool current = order == currentOrder;
        ImGui::PushStyleColor(ImGuiCol_Button, current ? IM_COL32(0, 100, 0, 255) : IM_COL32(40, 40, 50, 255));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, current ? IM_COL32(0, 120, 0, 255) : IM_COL32(60, 60, 80, 255));
        // The label is the pattern number, which may occur at several orders; the order number
        // keeps the ids distinct.
        ImGui::PushID(order);
        const std::string label = std::to_string(module->GetOrderPattern(order));
        // A click jumps to the first row of that order.
        if (ImGui::SmallButton(label.c_str())) module->SetPositionOrderRow(order, 0);
        ImGui::PopID();
        ImGui::PopStyleColor(2);
    }
}

void AudioPlayer::DrawPatternsTab()
{
    if (!module || channelCount == 0) {
        ImGui::TextDisabled("No pattern data available");
        return;
    }
    const core::AudioPlaybackPosition position = module->GetPlaybackPosition();
    // Order and row count from 0, so the last index follows the slash: the top of a 64-row pattern
    // reads "Row: 0/63".
    ImGui::Text("Order: %d/%d  Pattern: %d  Row: %d/%d", position.order, position.orderCount - 1, position.pattern,
                position.row, position.rowCount - 1);
    ImGui::SameLine(std::max(0.0f, ImGui::GetContentRegionAvail().x - 100.0f));
    ImGui::Checkbox("Follow", &followPlayback);
    DrawOrderList(position.order, position.orderCount);
    ImGui::Separator();

    const ImGuiTableFlags flags =
        ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV;
    // EndTable must not be called when BeginTable returns false, hence the early return.
    if (!ImGui::BeginTable("##PatternTable", channelCount + 1, flags)) return;
    // Keeps the heading row and the row number column in place while the cells scroll.
    ImGui::TableSetupScrollFreeze(1, 1);
    ImGui::TableSetupColumn("Row", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("000").x + 20.0f);
    const float cellWidth = ImGui::CalcTextSize("C-5 01 v64 ...").x + 30.0f;
    for (int c = 0; c < channelCount; ++c) {
        const std::string name =
            size_t(c) < channelNames.size() ? channelNames[size_t(c)] : "Ch " + std::to_string(c + 1);
        ImGui::TableSetupColumn(ColumnName(name).c_str(), ImGuiTableColumnFlags_WidthFixed, cellWidth);
    }
    // The heading row is built by hand so that each channel name is a Selectable that toggles its
    // mute.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("Row");
    for (int c = 0; c < channelCount; ++c) {
        ImGui::TableNextColumn();
        ImGui::PushID(c);
        const bool muted = module->IsChannelMuted(c);
        // Column 0 holds the row numbers, so channel c is column c + 1.
        std::string heading = ImGui::TableGetColumnName(c + 1);
        if (muted) heading += " (M)";
        ImGui::PushStyleColor(ImGuiCol_Text, muted ? ImVec4(150 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1.0f)
                                                   : ImVec4(0.4f, 1.0f, 0.4f, 1.0f));
        if (ImGui::Selectable(heading.c_str())) ToggleMute(c);
        ImGui::PopStyleColor();
        ImGui::PopID();
    }

    const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
    // Scrolls only when the row changes, which leaves the user free to scroll between rows and
    // while the song is paused.
    if (followPlayback && engine != nullptr && engine->IsPlaying() && !engine->IsPaused() &&
        position.row != lastFollowedRow) {
        // With ScrollY the table has its own scrolling window, so this call must stay between
        // BeginTable and EndTable. The target is four rows earlier: row 20 scrolls to 16 row
        // heights, and rows 0 to 4 to the top.
        ImGui::SetScrollY(std::max(0.0f, float(position.row - 4) * rowHeight));
        lastFollowedRow = position.row;
    }
    const ImVec4 dots(0.3f, 0.3f, 0.4f, 1.0f);
    ImGuiListClipper clipper;
    // Only rows in view are fetched and drawn. The clipper gets the same row height as the scroll
    // above, so both agree on where a row lies.
    clipper.Begin(position.rowCount, rowHeight);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            ImGui::TableNextRow();
            const bool current = row == position.row;
            if (current) {
                // The playing row takes precedence over the shade of every fourth row.
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, IM_COL32(0, 60, 0, 255));
            } else if (row % 4 == 0) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, IM_COL32(20, 20, 32, 255));
            }
            ImGui::TableNextColumn();
            // Row numbers are hexadecimal: row 31 shows as 1F.
            ImGui::TextColored(current ? ImVec4(1, 1, 1, 1) : ImVec4(0.5f, 0.5f, 0.6f, 1.0f), "%02X", row);
            for (int c = 0; c < channelCount; ++c) {
                ImGui::TableNextColumn();
                const std::string cell = module->GetPatternRowChannel(position.pattern, row, c);
                if (module->IsChannelMuted(c)) {
                    ImGui::TextDisabled("%s", cell.c_str());
                    continue;
                }
                // True for text of only dots and spaces, and for empty text.
                auto blank = [](const std::string& text) { return text.find_first_not_of(". ") == std::string::npos; };
                if (blank(cell)) {
                    ImGui::TextColored(dots, "... .. ... ..");
                    continue;
                }
                // Draws one part of a cell directly after the one before it, without spacing; a
                // blank part takes the dot colour instead of its own.
                auto piece = [&](const std::string& text, const ImVec4& colour, bool first) {
                    if (!first) ImGui::SameLine(0, 0);
                    ImGui::TextColored(blank(text) ? dots : colour, "%s", text.c_str());
                };
                // Splits the cell by fixed positions: "C-5 01 v64 ..." gives "C-5" from 0, "01"
                // from 4 and "v64 ..." from 7, and the separating spaces are drawn apart.
                piece(cell.substr(0, 3), ImVec4(0.4f, 1.0f, 0.4f, 1.0f), true);
                // The length tests let a short cell end early; substr throws when its start lies
                // beyond the end of the text.
                if (cell.size() > 5) {
                    piece(" ", dots, false);
                    piece(cell.substr(4, 2), ImVec4(1.0f, 1.0f, 0.4f, 1.0f), false);
                }
                if (cell.size() > 7) {
                    piece(" ", dots, false);
                    piece(cell.substr(7), ImVec4(1.0f, 0.6f, 0.4f, 1.0f), false);
                }
            }
        }
    }
    clipper.End();
    ImGui::EndTable();
}

}  // namespace vsl::ui
