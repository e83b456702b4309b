#pragma once
// The "DMA Stats" window: how the chip bus was shared in the last emulated frame, a bar per channel
// (with its decaying peak), the whole frame as one stacked bar, the bitplane fetch width (16, 32 or 64
// bits a slot: FMODE on the A1200) and a graph of the last 256 frames.
// The counting is core::DmaChannelStats's; the window only draws it. While it is open (and the machine
// is not in turbo) it holds a claim on the core's bus-slot recording, which it gives back when it
// closes: the recording goes off only when no other window still claims it.
//
// Owned by the view registry; the emulator view and the claim counter outlive it. UI thread only.

#include "core/debug/DmaChannelStats.h"
#include "ui/debugger/ReadingRate.h"
#include "ui/shell/View.h"

#include <imgui.h>

#include <cstdint>
#include <string>

namespace vsl::core {
class DmaDebugUsers;
class FrameActivity;
}  // namespace vsl::core

namespace vsl::ui {

class EmulatorView;

class DmaStatsView : public View {
public:
    static constexpr const char* kName = "DMA Stats";
    static constexpr const char* kIdentity = "DMA Stats##dma_stats";
    // Channel colours in the interface library's packed form (alpha, blue, green, red from the top).
    static uint32_t ChannelColour(int channel);

    // activity: the harvested frame whose bus-slot rows the frame scrubber shows too.
    DmaStatsView(EmulatorView* emulatorView, const core::FrameActivity* activity, core::DmaDebugUsers* users);

    // Every frame, open or not: keeps the window's claim on the bus-slot recording in step with its
    // open flag and turbo.
    void FollowOpenState();
    void DrawContents() override;

    bool turboActive = false;
    const core::DmaChannelStats& Stats() const { return m_stats; }
    // "channel NAME COUNT" per row, "total USED SLOTS PERCENT", "fetch BITS" (the bitplane fetch
    // width) while a machine runs, "notice TEXT" when one is drawn: what
    // the window draws, which follows a running machine at a reading pace and a standing one at once.
    std::string Describe() const;

private:
    void DrawChannelBar(ImDrawList* list, int channel, ImVec2 at, float width, float height) const;
    void DrawStackedBar(ImDrawList* list, ImVec2 at, float width, float height) const;
    void DrawGraph(ImDrawList* list, ImVec2 at, float width, float height) const;

    EmulatorView* m_emulatorView;
    const core::FrameActivity* m_activity;
    core::DmaDebugUsers* m_users;
    core::DmaChannelStats m_stats;
    core::DmaChannelStats m_shown;  // what the window draws: m_stats as the reading pace last took it
    ReadingRate m_reading;
    std::string m_notice;
};

}  // namespace vsl::ui
