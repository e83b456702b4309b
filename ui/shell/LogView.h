#pragma once
// The "Log" window: every message the process logged (the most recent 10,000), with level filters
// and a view that follows new lines while it is scrolled to the bottom. The application registers
// the one logger observer that forwards into AddEntry, so this window sees every thread's messages.
//
// Threading: AddEntry from any thread; everything else on the UI thread.

#include "ui/shell/LogBuffer.h"
#include "ui/shell/View.h"

#include <string>

namespace vsl::ui {

class LogView : public View {
public:
    using LogEntry = LogBuffer::LogEntry;

    LogView();

    void Clear() { m_buffer.Clear(); }
    void AddEntry(core::LogLevel level, const std::string& message) { m_buffer.AddEntry(level, message); }
    core::UiLogSnapshot Snapshot(int count, const std::string& level) const { return m_buffer.Snapshot(count, level); }

    void DrawContents() override;

    int FilterMask() const;
    const LogBuffer& Buffer() const { return m_buffer; }

    static constexpr const char* kIdentity = "Log";

private:
    LogBuffer m_buffer;
    bool m_autoScroll = true;
    bool m_showInfo = true;
    bool m_showWarn = true;
    bool m_showError = true;
    bool m_showDebug = true;
};

}  // namespace vsl::ui
