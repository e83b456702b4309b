/*
 * Shows how the DMA slots of a frame divide among the channels, as bars, one stacked bar and a
 * history graph. DrawContents feeds m_stats on each draw that gets past its early returns, and
 * copies it to m_shown when the reading is due; the drawing methods and Describe read only
 * m_shown, so the bars, totals and graph of one draw agree. FollowOpenState separately tells the
 * shared DmaDebugUsers whether this window wants the record.
 */
#include "ui/debugger/DmaStatsView.h"

#include "ui/widgets/GraphCurve.h"

#include "core/debug/DmaDebugUsers.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vsl::ui {

namespace {

using Stats = core::DmaChannelStats;

constexpr uint32_t kDmaStatsBackground = 0xFF1E1E1E;
constexpr float kDmaRowHeight = 22.0f;
constexpr float kDmaRowStep = 25.0f;

// The stacked bar puts the display's own fetches first, then the rest in the order the rows name.
constexpr int kStackOrder[] = {Stats::kBitplane, Stats::kCopper, Stats::kBlitter, Stats::kCpu, Stats::kSprite,
                               Stats::kDisk,     Stats::kAudio,  Stats::kOther,   Stats::kIdle};
// Later plots lie on top.
constexpr int kPlotOrder[] = {Stats::kOther,    Stats::kDisk, Stats::kAudio,   Stats::kSprite,
                              Stats::kBitplane, Stats::kCpu,  Stats::kBlitter, Stats::kCopper};

}  // namespace

// Colours are packed with alpha in the top byte, then blue, green and red, as ImGui does by
// default. The table is indexed by channel number, so its order must match that of Stats; a
// channel added there without an entry here would get 0, fully transparent. A number out of range
// gives grey.
uint32_t DmaStatsView::ChannelColour(int channel)
{
    static constexpr uint32_t kColours[Stats::kChannels] = {0xFF0080FF, 0xFF3232C8, 0xFFDC8C50, 0xFF50C850, 0xFFC8C850,
                                                            0xFFC850A0, 0xFF3CC8DC, 0xFF646464, 0xFF282828};
    return channel >= 0 && channel < Stats::kChannels ? kColours[channel] : 0xFF646464;
}

DmaStatsView::DmaStatsView(EmulatorView* emulatorView, const core::FrameActivity* activity, core::DmaDebugUsers* users)
    : View({kName, kIdentity, "\xee\x83\xa3 DMA Stats", "Debugger", "\xee\x83\xa3", ImVec2(400, 620)}),
      m_emulatorView(emulatorView), m_activity(activity), m_users(users)
{}

// Has to run while the window is closed too, because that is when it passes false for this user.
// Turbo counts as closed.
void DmaStatsView::FollowOpenState()
{
    if (m_emulatorView == nullptr || m_users == nullptr) return;
    m_users->Want(m_emulatorView->GetEmulator(), core::DmaDebugUsers::kDmaStats, IsOpen() && !turboActive);
}

void DmaStatsView::DrawContents()
{
    // Cleared first, so that Describe reports a notice only if the latest draw set it.
    m_notice.clear();
    if (turboActive) {
        m_notice = "Turbo Enabled";
        DrawTurboSuppressedPlaceholder();
        return;
    }
    if (m_emulatorView == nullptr || m_activity == nullptr) return;
    const AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    const bool running = m_emulatorView->IsRunning();
    // Asked only while the machine runs; a stopped one goes on to the bars without a notice.
    if (running && !core::DmaDebugUsers::CoreOffersRecord(emulator)) {
        m_notice = "DMA debug not available (core too old)";
        ImGui::TextDisabled("%s", m_notice.c_str());
        return;
    }
    // Comes before the copy to m_shown below, so that a due reading includes this frame.
    m_stats.Follow(*m_activity, emulator, running);
    // Counted every frame; shown at a reading pace while the machine runs on by itself, and at once
    // when it stands.
    const bool standing = !running || m_emulatorView->IsPaused();
    m_reading.Follow(running ? emulator.GetTotalFrames() : 0, standing);
    if (m_reading.Changed() || standing) m_shown = m_stats;

    ImDrawList* list = ImGui::GetWindowDrawList();
    const float width = std::max(50.0f, ImGui::GetContentRegionAvail().x);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float y = origin.y;
    for (int c = 0; c < Stats::kChannels; ++c) {
        DrawChannelBar(list, c, ImVec2(origin.x, y), width, kDmaRowHeight);
        y += kDmaRowStep;
    }
    y += 4.0f;
    list->AddLine(ImVec2(origin.x, y), ImVec2(origin.x + width, y), 0xB4505050, 1.0f);
    DrawStackedBar(list, ImVec2(origin.x, y + 6.0f), width, 28.0f);
    // Drawing into the list does not move ImGui's cursor, so an invisible item reserves the area
    // for the text that follows. The stacked bar ends at y + 34, which leaves 4 pixels under it.
    ImGui::InvisibleButton("##dmabars", ImVec2(width, y + 38.0f - origin.y));
    ImGui::TextDisabled("Total: %u / %u slots  (%.1f%% utilised)", m_shown.UsedSlots(), m_shown.TotalSlots(),
                        m_shown.Utilisation());
    if (m_shown.BitplaneFetchBits() > 0)
        ImGui::TextDisabled("Bitplane fetch: %d bits a slot", m_shown.BitplaneFetchBits());
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    DrawGraph(list, ImGui::GetCursorScreenPos(), width, 150.0f);
    ImGui::InvisibleButton("##dmagraph", ImVec2(width, 150.0f));
}

void DmaStatsView::DrawChannelBar(ImDrawList* list, int channel, ImVec2 at, float width, float height) const
{
    const ImVec2 end(at.x + width, at.y + height);
    list->AddRectFilled(at, end, kDmaStatsBackground);
    const uint32_t total = m_shown.TotalSlots();
    const uint32_t count = m_shown.CountOf(channel);
    // Fill and peak mark share one scale, the whole frame's slots: with 1000 slots and a width of
    // 400, a count of 250 fills 100 pixels and a peak of 500 is marked at 200. Without slots there
    // is nothing to divide by, and only the background, the name and the number appear.
    if (total != 0) {
        if (count != 0) {
            const float fill = std::min(width, float(count) / float(total) * width);
            list->AddRectFilled(at, ImVec2(at.x + fill, end.y), ChannelColour(channel));
        }
        const float peak = m_shown.Peak(channel);
        if (peak > 0.0f) {
            const float x = at.x + std::min(width, peak / float(total) * width);
            list->AddLine(ImVec2(x, at.y + 1.0f), ImVec2(x, end.y - 1.0f), 0x8CFFFFFF, 1.5f);
        }
    }
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize() * 0.85f;
    const std::string number = fmt::format("{}", count);
    const float textY = at.y + (height - size) * 0.5f;
    list->AddText(font, size, ImVec2(at.x + 4.0f, textY), 0xDCFFFFFF, Stats::Label(channel));
    // Measured at the reduced size it is drawn in; the normal size would put the number too far
    // left.
    const float numberWidth = font->CalcTextSizeA(size, FLT_MAX, 0.0f, number.c_str()).x;
    list->AddText(font, size, ImVec2(end.x - 4.0f - numberWidth, textY), 0xB4FFFFFF, number.c_str());
}

void DmaStatsView::DrawStackedBar(ImDrawList* list, ImVec2 at, float width, float height) const
{
    list->AddRectFilled(at, ImVec2(at.x + width, at.y + height), kDmaStatsBackground);
    const uint32_t total = m_shown.TotalSlots();
    if (total == 0) return;
    float x = at.x;
    for (int channel : kStackOrder) {
        const uint32_t count = m_shown.CountOf(channel);
        if (count == 0) continue;
        // Even one slot of a frame gets a pixel, so a rare channel is seen at all.
        const float w = std::max(1.0f, float(count) / float(total) * width);
        list->AddRectFilled(ImVec2(x, at.y), ImVec2(x + w, at.y + height), ChannelColour(channel));
        x += w;
    }
}

void DmaStatsView::DrawGraph(ImDrawList* list, ImVec2 at, float width, float height) const
{
    const ImVec2 end(at.x + width, at.y + height);
    list->AddRectFilled(at, end, 0xFF141414);
    list->AddRect(at, end, 0xB43C3C3C, 0.0f, 0, 1.0f);
    const float top = m_shown.GraphTop();
    ImFont* font = ImGui::GetFont();
    const float labelSize = ImGui::GetFontSize() * 0.7f;
    for (int k = 1; k <= 3; ++k) {
        const float y = end.y - height * 0.25f * float(k);
        list->AddLine(ImVec2(at.x, y), ImVec2(end.x, y), 0x78323232, 1.0f);
        const std::string label = fmt::format("{}", static_cast<uint32_t>(float(k) * 0.25f * top));
        list->AddText(font, labelSize, ImVec2(at.x + 2.0f, y - 10.0f), 0xB4787878, label.c_str());
    }
    // There is one gap fewer than samples, so the first lies on the left edge and the last on the
    // right.
    const float step = width / float(Stats::kHistory - 1);
    // Screen y grows downwards, so samples are subtracted from the bottom edge. With a top of 200
    // and a height of 150, a sample of 50 lies 37.5 pixels up, on the lowest grid line; one above
    // the top is held at the upper edge.
    const auto pointY = [&](float sample) { return std::clamp(end.y - sample / top * height, at.y, end.y); };
    std::array<ImVec2, Stats::kHistory> points;
    std::array<ImVec2, Stats::kHistory> level;
    const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
    for (int channel : kPlotOrder) {
        const uint32_t colour = ChannelColour(channel);
        // Keeps the channel's colour but swaps its alpha for 0x30, 48 of 255, so that plots
        // underneath show through.
        const uint32_t fill = (colour & 0x00FFFFFFu) | 0x30000000u;
        for (int j = 0; j < Stats::kHistory; ++j)
            points[static_cast<size_t>(j)] = ImVec2(at.x + float(j) * step, pointY(m_shown.Sample(channel, j)));
        // Under a channel's steady count one shape, not one per few frames of it.
        level = points;
        // Works on the copy, because the outline below still needs the full set of points.
        const int kept = GraphCurve::DropLevelInterior(level.data(), Stats::kHistory);
        GraphCurve::FillUnder(list, level.data(), kept, end.y, fill, white);
        list->AddPolyline(points.data(), Stats::kHistory, colour, ImDrawFlags_None, 1.0f);
    }
}

// One record a line with fields split by tabs, empty when the window is closed. Under a notice the
// counts are still those last copied to m_shown, not fresh ones.
std::string DmaStatsView::Describe() const
{
    if (!IsOpen()) return {};
    std::string text;
    if (!m_notice.empty()) text += fmt::format("notice\t{}\n", m_notice);
    for (int c = 0; c < Stats::kChannels; ++c)
        text += fmt::format("channel\t{}\t{}\n", Stats::Label(c), m_shown.CountOf(c));
    text += fmt::format("total\t{}\t{}\t{:.1f}\n", m_shown.UsedSlots(), m_shown.TotalSlots(), m_shown.Utilisation());
    if (m_shown.BitplaneFetchBits() > 0) text += fmt::format("fetch\t{}\n", m_shown.BitplaneFetchBits());
    return text;
}

}  // namespace vsl::ui
