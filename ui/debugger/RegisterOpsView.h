#pragma once
// The "Register Operations" window: every custom-chip register write of the last emulated frame in
// beam order, under a summary and a row of filters (RegisterOpsModel). A row click selects the write
// (onSelectWrite), hovering reports it (onHoverWrite), a register name opens the register
// (onRegisterLink) and the PC is an address link; the row of a beam position scrubbed elsewhere is
// selected from outside (SetHighlightLRef).
//
// UI thread only. The profiler outlives the window.

#include "core/debug/BeamPositionService.h"
#include "core/debug/RegWriteProfiler.h"
#include "ui/debugger/DrawnRows.h"
#include "ui/debugger/ReadingRate.h"
#include "ui/debugger/RegisterOpsModel.h"
#include "ui/shell/View.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vsl::ui {

struct AddressActionContext;

class RegisterOpsView : public View {
public:
    static constexpr const char* kName = "Register Operations";
    static constexpr const char* kIdentity = "RegisterOps";
    static constexpr uint32_t kNone = ~0u;

    RegisterOpsView(const core::RegWriteProfiler* profiler, std::string registersPath);

    void DrawContents() override;

    std::function<void(uint32_t lref, bool copper, uint32_t pc)> onSelectWrite;
    std::function<void(uint32_t lref)> onHoverWrite;  // kNone when no row is hovered
    std::function<void(uint32_t offset, uint16_t value)> onRegisterLink;
    const AddressActionContext* addressContext = nullptr;
    bool coreSupported = true;
    // The newest emulated frame of a machine that runs on by itself, 0 while it stands (paused) or
    // when empty: a running machine's writes are shown at a reading pace while the window has no
    // focus. Asked as the window draws, so it takes its new frames in the same displayed frame as the
    // other windows shown at that pace.
    std::function<uint64_t()> emulatedFrame;

    void SetHighlightLRef(uint32_t lref);
    // Selects the write at every beam position another window chooses; the service outlives the
    // window's use of it.
    void FollowBeamPositions(core::BeamPositionService& beam);
    RegisterOpsModel& Model() { return m_model; }

    // "summary TEXT", one "row N LINE SOURCE NAME VALUE WAS" per drawn row (N: the 1-based position in
    // the frame), and the centres "select N x y", "register N x y", "filter x y".
    std::string Describe() const;

private:
    void DrawToolbar(const core::RegWriteProfiler::FrameStats& stats);
    void DrawTable(const std::vector<core::RegWriteRecord>& records);
    uint64_t RunningFrame() const;
    void TakeRecords();

    const core::RegWriteProfiler* m_profiler;
    RegisterOpsModel m_model;
    std::array<char, 64> m_filter{};
    int m_lastScrolledRow = -1;
    uint32_t m_lastHoverLRef = kNone;
    DrawnRows m_drawn;
    // The frame's writes as the window shows them (the profiler's, as the reading pace last took them).
    std::vector<core::RegWriteRecord> m_shownRecords;
    core::RegWriteProfiler::FrameStats m_shownStats;
    ReadingRate m_reading;
    // The table's row pitch and the rest of its content's height, measured as it was last drawn.
    float m_rowPitch = 0.0f;
    float m_tableBase = 0.0f;
};

}  // namespace vsl::ui
