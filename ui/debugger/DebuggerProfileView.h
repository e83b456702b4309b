#pragma once
// The Profile window: where the 68000 spent the last traced frame, one row per instruction address
// with its count and colour clocks (elapsed bus time, waits included), and, when the program's
// function symbols are known, the same time per function. A row opens the Disassembly window's
// trace mode at that instruction. The numbers come from the container's ProfileService, which the
// tools ask too.
//
// UI thread only.

#include "core/debug/ProfileService.h"
#include "ui/shell/View.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class EmulatorView;

class DebuggerProfileView : public View {
public:
    static constexpr const char* kName = "Profile";
    static constexpr const char* kIdentity = "Profile##debugger";

    DebuggerProfileView(EmulatorView* emulatorView, core::ProfileService* profile);
    void DrawContents() override;

    // Set by the container every frame.
    bool turboActive = false;
    // An instruction row was activated (its address): the container shows it in trace mode.
    std::function<void(uint32_t pc)> onInstructionChosen;

    bool GroupByFunction() const { return m_groupByFunction; }
    void SetGroupByFunction(bool on) { m_groupByFunction = on; }
    // The header and the rows drawn in the latest frame, for the program's checks.
    std::string Describe() const { return m_described; }

private:
    void DrawInstructionTable();
    void DrawFunctionTable();
    void SortInstructions();

    EmulatorView* m_emulatorView = nullptr;
    core::ProfileService* m_profile = nullptr;
    std::vector<core::InstructionStats> m_rows;
    uint32_t m_rowsVersion = 0xFFFFFFFF;
    int m_sortColumn = 2;
    bool m_sortAscending = false;
    bool m_groupByFunction = false;
    std::string m_described;
};

}  // namespace vsl::ui
