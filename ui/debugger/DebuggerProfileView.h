#pragma once
// The Profile window: where the 68000 spent the last traced frame, one row per instruction address
// with its count and colour clocks (elapsed bus time, waits included), and, when the program's
// function symbols are known, the same time per function. A row opens the Disassembly window's
// trace mode at that instruction. The numbers come from the container's ProfileService, which the
// tools ask too.
//
// UI thread only.

#include "core/debug/DebugLines.h"
#include "core/debug/ProfileService.h"
#include "ui/shell/View.h"

#include <functional>
#include <optional>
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
    // A function row was activated (its start where the program runs): the container shows it live.
    std::function<void(uint32_t address)> onFunctionChosen;
    // The source line an address was built from (none without a line table or outside it), and
    // whether a line table is loaded at all (the "Source" column is off without one).
    std::function<std::optional<core::SourceLocation>(uint32_t pc)> sourceAt;
    std::function<bool()> haveSourceLines;
    // Where the program's symbols came from, for the "(?)" beside "Group by function".
    std::string symbolsPath;

    bool GroupByFunction() const { return m_groupByFunction; }
    void SetGroupByFunction(bool on) { m_groupByFunction = on; }
    // The header and the rows drawn in the latest frame, for the program's checks.
    std::string Describe() const { return m_described; }

private:
    void DrawInstructionTable();
    void DrawFunctionTable();
    void SortInstructions();
    void SortFunctions(std::vector<core::FunctionStats>& rows) const;

    EmulatorView* m_emulatorView = nullptr;
    core::ProfileService* m_profile = nullptr;
    std::vector<core::InstructionStats> m_rows;
    uint32_t m_rowsVersion = 0xFFFFFFFF;
    // Most expensive first: where the time went is what the window is opened for.
    int m_sortColumn = 2;
    bool m_sortAscending = false;
    int m_functionSortColumn = 1;
    bool m_functionSortAscending = false;
    bool m_groupByFunction = false;
    bool m_manualBase = false;
    char m_manualBaseText[16] = {};
    std::string m_described;
};

}  // namespace vsl::ui
