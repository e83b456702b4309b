#pragma once
// The "MCP Activity" window: the assistant's recent tool calls with time, tool, arguments, result
// and duration, failures in a warning colour, a Clear button and auto-scroll that follows new rows
// only while the list is at its end. It reads the tool handler's activity log through callbacks.
//
// UI thread only; the log is written on the UI thread too.

#include "core/debug/McpActivityEntry.h"
#include "ui/shell/View.h"

#include <deque>
#include <functional>
#include <string>

namespace vsl::ui {

struct McpActivitySource {
    // The log, oldest first; null while there is no tool handler.
    std::function<const std::deque<core::McpActivityEntry>*()> entries;
    std::function<void()> clear;
};

class McpActivityView : public View {
public:
    static constexpr const char* kIcon = "\xef\x8b\x9b";  // U+F2DB
    static constexpr const char* kIdentity = "McpActivity";

    // restoreOpen: show from the first frame on without taking focus (a saved open flag).
    explicit McpActivityView(McpActivitySource activitySource, bool restoreOpen = false);

    void DrawContents() override;
    // What the last draw showed, for checking: "rows\t<count>", "last\t<tool of the last row>" and
    // "ms\t<its duration as the column shows it>".
    std::string Describe() const;
    // The "ms" column's text: tenths below 10 ms, whole milliseconds above.
    static std::string DurationText(double ms);

    McpActivitySource source;
    bool autoScroll = true;

private:
    size_t m_drawnRows = 0;
    std::string m_lastDrawnTool;
    std::string m_lastDrawnDuration;
};

}  // namespace vsl::ui
