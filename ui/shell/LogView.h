#pragma once
// The "Log" window: every message the process logged (the most recent 10,000), with level filters
// and a view that follows new lines while it is scrolled to the bottom. The application registers
// the one logger observer that forwards into AddEntry, so this window sees every thread's messages.
//
// Threading: AddEntry from any thread; everything else on the UI thread.

#include "ui/shell/LogBuffer.h"

#include <string>

namespace vsl::ui {

class LogView {
public:
    using LogEntry = LogBuffer::LogEntry;

    // Shown from the next frame on, taking focus as a new window does.
    void Open() { m_open = true; }
    // Shown from the next frame on without taking focus (start-up restore of a saved open flag).
    void Restore()
    {
        m_open = true;
        m_suppressFocus = true;
    }
    void Close() { m_open = false; }
    bool IsOpen() const { return m_open; }
    bool* OpenFlag() { return &m_open; }

    void Clear() { m_buffer.Clear(); }
    void AddEntry(core::LogLevel level, const std::string& message) { m_buffer.AddEntry(level, message); }
    core::UiLogSnapshot Snapshot(int count, const std::string& level) const { return m_buffer.Snapshot(count, level); }

    // Begin, DrawContents, End; nothing while closed.
    void Draw();
    // The body only, for a panel that shows this window as a tab.
    void DrawContents();

    int FilterMask() const;
    const LogBuffer& Buffer() const { return m_buffer; }

    static constexpr const char* kIdentity = "Log";

private:
    LogBuffer m_buffer;
    bool m_open = false;
    bool m_suppressFocus = false;
    bool m_autoScroll = true;
    bool m_showInfo = true;
    bool m_showWarn = true;
    bool m_showError = true;
    bool m_showDebug = true;
};

}  // namespace vsl::ui
