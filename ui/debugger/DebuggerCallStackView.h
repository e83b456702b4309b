#pragma once
// The Call Stack window, in one of two ways. Live: the stack of the halted 68000, unwound from its
// registers and stack memory (the container does the unwind and hands the result in). Trace: the
// calls active at a moment of the last traced frame (the container slices the trace's call bands at
// the trace position). Auto shows Live while the machine is paused and Trace while it runs.
//
// UI thread only.

#include "core/debug/StackScanUnwinder.h"
#include "core/debug/TraceCallBands.h"
#include "ui/shell/View.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class DebuggerCallStackView : public View {
public:
    static constexpr const char* kName = "Call Stack";
    static constexpr const char* kIdentity = "Call Stack";
    enum class Mode { Auto = 0, Live = 1, Trace = 2 };
    enum class TraceStatus { Ok = 0, NoSymbols = 1, TracingOff = 2 };

    DebuggerCallStackView();
    void DrawContents() override;

    // Live: the mode's choice, or in Auto whether a live stack is there.
    bool ShowLive() const { return m_mode == Mode::Live || (m_mode == Mode::Auto && liveAvailable); }
    void SetMode(Mode mode) { m_mode = mode; }

    // Written by the container while the window is open and turbo is off.
    bool turboActive = false;
    bool liveAvailable = false;
    core::UnwindResult live;
    std::string stopRegion;
    std::vector<core::CallFrame> traceFrames;  // outermost first
    uint32_t tracePosition = 0;                // the L-Ref the slice was taken at
    TraceStatus traceStatus = TraceStatus::TracingOff;
    // A live frame's row clicked: the Disassembly window opens at its address.
    std::function<void(uint32_t)> onGoToAddress;
    // Opens a source file at a line in the external editor.
    std::function<void(const std::string&, uint32_t)> onOpenSource;

    // What the latest frame drew ("stackmode\tLive", one "frame\t..." line per row, "stop\t..."), for
    // checks.
    std::string Describe() const { return m_described; }

private:
    void DrawLive();
    void DrawTrace();

    Mode m_mode = Mode::Auto;
    std::string m_described;
};

}  // namespace vsl::ui
