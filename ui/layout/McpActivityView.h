#pragma once
// The "MCP Activity" window: the assistant's recent tool calls with time, tool, arguments, result
// and duration, failures in a warning colour, a Clear button and auto-scroll that follows new rows
// only while the list is at its end. It reads the tool handler's activity log through callbacks.
//
// UI thread only; the log is written on the UI thread too.

#include "ui/layout/McpActivityEntry.h"

#include <deque>
#include <functional>

namespace vsl::ui {

struct McpActivitySource {
    // The log, oldest first; null while there is no tool handler.
    std::function<const std::deque<core::McpActivityEntry>*()> entries;
    std::function<void()> clear;
};

class McpActivityView {
public:
    static constexpr const char* kTitle = "\xef\x8b\x9b MCP Activity###McpActivity";  // U+F2DB
    static constexpr const char* kIdentity = "McpActivity";

    // open: the saved "showMcpActivity" setting.
    McpActivityView(McpActivitySource activitySource, bool openSetting);

    void Draw();
    // The body alone, for a panel that shows the window as a tab.
    void DrawContents();

    McpActivitySource source;
    bool open = false;
    bool quietFirstShow = true;
    bool autoScroll = true;
};

}  // namespace vsl::ui
