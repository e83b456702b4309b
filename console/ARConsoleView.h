#pragma once
// The Debugger Console window: a screen-editing monitor. The user types a command on any row of the
// terminal grid, or edits a dumped row in place, and presses Return; the window hands that row to the
// interpreter and writes the interpreter's output into the grid below the row, over what stood there.
// It owns the terminal, the interpreter with its host record, the guest memory access the interpreter
// reads and writes through (rebuilt from the running machine before every use), a disassembler over
// the emulator, and the custom-register tables.
//
// A View of the program's registry (menu row "Debugger Console"): the toolbar and the grid are its
// contents, so a panel may show it as a tab. Other callers run commands through ExecuteCommandLine
// and RunCommandCapture (tools), and add stop reports and lines of their own.
//
// UI thread only.

#include "console/ARConsoleTerminal.h"
#include "console/ArCommandInterpreter.h"
#include "console/CustomRegisterTables.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/disk/HostPathChooser.h"
#include "emulator/Disassembler.h"
#include "ui/shell/View.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {
class BreakpointRegistry;
class MemoryAnnotations;
class EmulatorStateStore;
class MemoryLocks;
class DebugFrameHarvest;
class FrameTimeline;
class ZevrokSession;
}  // namespace vsl::core

namespace vsl::ui {

class EmulatorView;
class HardDriveSetup;
struct AddressActionContext;

class ARConsoleView : public View {
public:
    static constexpr const char* kName = "Debugger Console";
    static constexpr const char* kIdentity = "Debugger Console##debugger";

    // Hooks the program installs; each feeds the host member named after it. Empty: unavailable.
    // The console changed breakpoints, registers or memory: the debugger windows refresh.
    std::function<void()> onStateChanged;
    // A register name was clicked: show the register at that offset from $DFF000.
    std::function<void(uint32_t offset)> onShowCustomRegister;
    // The debugger's address actions, for the address links in the output (not owned; null: the links
    // do nothing).
    const AddressActionContext* addressContext = nullptr;
    // Opens a file as a document (force: replace a modified one; opened: read from that descriptor,
    // not from path); false when refused, with the reason in failure.
    std::function<bool(const std::string& path, bool force, std::shared_ptr<const platform::UniqueFd> opened,
                       std::string& failure)>
        onLoadDocument;
    // The recent-file list.
    std::function<std::vector<std::string>()> onGetRecentFiles;
    // Starts the machine with the current configuration (also the run-state indicator's click).
    std::function<void()> onStartEmulator;
    // Opens a hard drive's folder or hardfile as a document; false when refused.
    std::function<bool(core::HostMountDevice device)> onOpenHostMount;
    // Reads the drive's document again from the host (HD REFRESH); false when refused.
    std::function<bool(core::HostMountDevice device)> onRefreshHostMount;
    // The active document's path, stored with named snapshots and checked when one is restored.
    std::function<std::string()> onActiveDocumentPath;
    // The host folder LM and SM read and write in; empty member (or an empty path): <profile>/exports.
    std::function<std::filesystem::path()> onFileFolder;
    // The debugger's profile answer (PROFILE, CALLSTACK); empty: the console has no profile to show.
    std::function<core::ProfileSnapshot(const core::ProfileQuery&)> onGetProfileSnapshot;
    // The tracker's live session for ZEV; null (or empty) while private features are off.
    std::function<core::ZevrokSession*()> onGetZevrokSession;
    // SERIAL routed the serial port: the program keeps the target for the next starts.
    std::function<void(const core::SerialPortTarget&)> onSerialTargetSet;
    // PARALLEL connected the parallel port to this file (empty: disconnected): the program keeps it.
    std::function<void(const std::string& path)> onParallelOutputSet;
    // MACHINE stored a chipset variable: the program keeps the emulator's user variables.
    std::function<void()> onMachineSettingsChanged;
    // MIDI chose host devices: the program keeps the pair for the next starts.
    std::function<void(int out, int in)> onMidiDevicesSet;
    // The program's open documents, in its order (DOCS, CLOSE, LOAD d<n>); empty members: none open.
    std::function<std::vector<std::string>()> onGetOpenDocuments;
    std::function<std::vector<core::ArHost::DocumentInfo>()> onGetOpenDocumentInfo;
    // Runs the document (0-based) in the emulator from DF0; false with the sentence when refused.
    std::function<bool(size_t index, std::string& refusal)> onRunDocument;
    // The line coverage answer (the assistant's line_coverage), for COV.
    std::function<nlohmann::json(const std::string& file, uint32_t line, uint64_t frame)> onLineCoverage;
    // Whether a debug line table is loaded (COV asks first); empty: taken as loaded.
    std::function<bool()> onHasLineTable;
    // Closes the document (0-based), asking first when it has unsaved work.
    std::function<void(size_t index)> onCloseDocument;
    // SCEN: records, stops, plays and blesses input scenarios; empty: scenarios unavailable.
    std::function<core::ScenarioResult(const core::ScenarioRequest&)> onScenario;

    // Either pointer may be null; both outlive the window. Reads the register tables from "assets".
    ARConsoleView(EmulatorView* emulatorView, core::BreakpointRegistry* breakpoints,
                  const std::string& assetsFolder = "assets");
    ~ARConsoleView() override;

    void DrawContents() override;

    // The DH0/DH1 drives the HD command shows and edits (outlives the window); without it the
    // command says the configuration is unavailable.
    void SetHardDriveSetup(HardDriveSetup* drives);
    // The debugger's annotation store the TM/TL/TB commands edit (outlives the window); null: none.
    void SetMemoryAnnotations(core::MemoryAnnotations* annotations);
    // The program's named-state store STATE lists, saves into and restores from (outlives the window);
    // null: snapshots unavailable.
    void SetStateStore(core::EmulatorStateStore* store);
    // The debugger's memory-lock store PR lists and edits (outlives the window); null: locks unavailable.
    void SetMemoryLocks(core::MemoryLocks* locks);
    // The debugger's per-frame harvest BLIT and REGLOG read (outlives the window); null: no chip logs.
    void SetFrameHarvest(core::DebugFrameHarvest* harvest);
    // The program's frame timeline, which HISTORY, REWIND, GOTO, DIFF and LOOP reach (not owned).
    void SetFrameTimeline(core::FrameTimeline* timeline);

    // Empties the grid and prints the banner.
    void Clear();
    // A row at the end of the grid in the colour's role, then the cursor on a fresh row. A text wider
    // than the console shows (or than the grid) goes on over more rows, broken after a blank where one
    // is near, so none of it is cut or runs past the window's edge.
    void AddOutputLine(const std::string& text, core::ArColor color = core::ArColor::Default);
    // The stop report at the end of the grid.
    void OnDebugBreak();
    // Shows the line as a new row at the end and runs it as if Return had been pressed on it.
    void ExecuteCommandLine(const std::string& line);
    // The same, answering the text of every output row the command printed, joined by newlines.
    std::string RunCommandCapture(const std::string& line);
    // The same for a line an assistant's tool sent: its host paths stay in the program's output
    // folders (null folders: every path-taking command refuses), and it opens no dialog.
    std::string RunToolCommandCapture(const std::string& line, core::ToolOutputFolders* folders);
    // The big-endian long at the address from the running machine; false when unreadable.
    bool ReadMemoryLong(uint32_t address, uint32_t& value);
    std::string CustomRegisterName(uint32_t address) const { return m_tables.Name(address); }
    std::string CustomRegisterDescription(uint32_t address) const { return m_tables.Description(address); }

    ARConsoleTerminal& Terminal() { return m_terminal; }
    core::ArCommandInterpreter& Interpreter() { return *m_interpreter; }
    // For the program's checks: "grid\t<x>\t<y>\t<cell width>\t<line height>\t<scroll>",
    // "cursor\t<row>\t<col>", then "row\t<index>\t<text>" for every row.
    std::string Describe() const;

private:
    bool m_addressMenuRequested = false;
    uint32_t m_addressMenuAddress = 0;
    bool m_addressMenuOpen = false;
    float m_breakButtonX = 0, m_breakButtonY = 0;  // the Break button's centre, for Describe
    void HandleReturn(int row, const std::string& text);
    void RefreshMemoryRegions();
    void PrintBanner();
    void BuildInterpreter();
    void WireRunHooks(core::ArHost& host);
    void WireHardDriveHooks(core::ArHost& host);
    void WireStateHooks(core::ArHost& host);
    // The boot-block, exception, beam, copper and disk breaks, and DF0's disk image.
    void WireTrapAndDiskHooks(core::ArHost& host);
    void ConnectInterpreter();
    // The one host folder the file commands read and write in.
    std::filesystem::path FileFolder() const;
    // The desktop's open or save dialog; empty when cancelled, and at once while a caller captures.
    std::optional<std::string> PickHostFile(core::HostPathRequest::Kind kind) const;
    void BreakAndReport();

    EmulatorView* m_emulatorView;
    core::BreakpointRegistry* m_breakpoints;
    HardDriveSetup* m_hardDrives = nullptr;
    core::MemoryAnnotations* m_annotations = nullptr;
    core::EmulatorStateStore* m_stateStore = nullptr;
    core::MemoryLocks* m_memoryLocks = nullptr;
    core::DebugFrameHarvest* m_frameHarvest = nullptr;
    core::FrameTimeline* m_frameTimeline = nullptr;
    ARConsoleTerminal m_terminal;
    core::ArMemoryAccess m_memory;
    core::Disassembler m_disassembler;
    std::unique_ptr<core::ArCommandInterpreter> m_interpreter;
    core::CustomRegisterTables m_tables;
    uint64_t m_outputLineCount = 0;
    std::string* m_capture = nullptr;
};

}  // namespace vsl::ui
