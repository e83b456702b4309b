#pragma once
// The Disassembly window in live mode: the 68000 code around the program counter of the running
// machine, following it whenever the machine stops, with a breakpoint gutter, branch arcs, the bytes
// and the instruction of each line (its addresses drawn as links), back/forward history, a
// typed-address box, a context menu on every line and operand link, and under the code an optional
// pane with the selected instruction's documentation (F1). The rules live in DisassemblyModel,
// OperandLinks and AddressMenu; this class draws them.
//
// UI thread only.

#include "core/debug/BeamPositionService.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/InstructionDocs.h"
#include "core/debug/LibraryCallAnnotator.h"
#include "core/debug/ProfileService.h"
#include "core/debug/SourceInterleave.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/AddressMenu.h"
#include "ui/debugger/AnnotationEditor.h"
#include "ui/debugger/DisassemblyModel.h"
#include "ui/debugger/TraceRowsModel.h"
#include "ui/shell/View.h"

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::ui {

class EmulatorView;

class DebuggerDisassemblyView : public View {
public:
    static constexpr const char* kName = "Disassembly";
    static constexpr const char* kIdentity = "Disassembly##debugger";

    DebuggerDisassemblyView(EmulatorView* emulatorView, core::BreakpointRegistry* breakpoints);

    void DrawContents() override;

    // The machine stopped at a breakpoint or watchpoint: centre the program counter on the next frame.
    void NotifyDebugBreak() { m_model.NotifyDebugBreak(); }
    // Opens the window at an address, with history.
    void NavigateToAddress(uint32_t address);
    // The same without bringing the window forward (a restored session). A paused machine's program
    // counter counts as followed first, so that its next frame keeps the address on show.
    void RestoreAddress(uint32_t address);
    // The address the window shows: the one navigated to, else the program counter it follows; none
    // before it has shown any.
    std::optional<uint32_t> ShownAddress() const;
    void Clear()
    {
        m_model.Clear();
        m_docKey.clear();
        // The next machine's frames are another program's: its search starts afresh, in live mode.
        m_traceSearchText[0] = '\0';
        m_trace.SetSearch("");
        m_mode = 0;
    }

    DisassemblyModel& Model() { return m_model; }
    // Set by the container every frame.
    bool turboActive = false;
    // Set by the container once; what the address links and the context menu act through.
    void SetAddressContext(const AddressActionContext* context) { m_addressContext = context; }

    // Trace mode: the last traced frame of the container's profile, one row per executed instruction.
    // Mode 0 is live, 1 trace; trace mode needs a traced frame.
    void SetProfileService(core::ProfileService* profile) { m_profile = profile; }
    int Mode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode == 1 ? 1 : 0; }
    // A trace row was chosen (its beam position): the container moves the other time-aware windows there.
    std::function<void(uint32_t lref)> onTraceLRef;
    // Rows of this beam position get a tint (-1 none); a window hovering an instruction's slot sets it.
    int32_t traceHighlightLRef = -1;
    // Selects the traced instruction running at a beam position (as the Frame Scrubber names it) and
    // shows trace mode.
    void SetTracePositionLRef(uint32_t lref);
    // Follows the debugger's shared beam position (the trace row at it) and marks the instruction
    // another window hovers; the service outlives the window's use of it.
    void FollowBeamPositions(core::BeamPositionService& beam);
    // Selects the first traced instruction at an address and shows trace mode; false when none ran.
    bool ShowTracedAddress(uint32_t pc);
    // The selected trace entry's beam position; no value without a trace.
    std::optional<uint32_t> SelectedTraceLRef();
    TraceRowsModel& Trace();
    // "disasm <live|trace> <x> <y> <lx> <ly>" (the Trace and Live buttons' centres), then in trace mode
    // "tracecounter <selected> <last>" (the numbers beside Prev and Next) and one line per row
    // ("trace <index> <lref> <pc> <cck> <68k> <depth> <text>", "selected" last on the selection) and
    // "tracehover <lref>" while another window hovers an instruction; cells tab-separated.
    std::string DescribeTrace(size_t maxRows);

    // The documentation of a line's instruction is selected when the file has an entry for it; a line
    // without one keeps the previous selection.
    void SelectInstructionDocFromDisasm(const std::string& text);
    const std::string& DocKey() const { return m_docKey; }
    bool ShowsDocs() const { return m_showDocs; }

    // The running program's line table (null for none) with its runtime-to-link translation and
    // the ELF it came from; set by the container whenever the debug information changes.
    void SetSourceDebugInfo(const core::DebugLines* lines, core::SourceInterleave::ToLink toLink,
                            core::SourceInterleave::ToLink toRuntime, const std::string& elfPath);
    // The source settings and search roots are read from and saved to these preferences.
    void SetUserPreferences(core::UserPreferences* preferences);
    // The source line the running program's code at an address was built from; none outside the
    // line table or before the program is placed.
    std::optional<core::SourceLocation> SourceLineAt(uint32_t pc) const { return m_source.LineAt(pc); }
    bool HasSourceLines() const { return m_source.HasLines(); }
    const core::SourceDisplaySettings& SourceSettings() const { return m_sourceSettings; }
    const std::vector<std::string>& SearchRoots() const { return m_searchRoots; }

    // The window's rectangle, the address box's centre and text, the status text, the documentation
    // ("docs\t<shown 0/1>\t<key>", "docsbox\tx\ty" its checkbox), the source interleave
    // ("source\t<a line table is loaded 0/1>\t<on 0/1>"), the navigated address ("nav\t-" for
    // none), then one line per drawn row: address, the gutter's centre on the
    // screen (x, y), "pc"/"-", the breakpoint ("on", "off" or "-"), and the instruction; after each row
    // its links ("link\t<x>\t<y>\t<target>\t<nav|mem>", the link's centre), its label line
    // ("label\t<address>\t<label>") and the texts after the instruction ("suffix\t<address>\t<text>");
    // the source rows drawn above a row come before it ("src\t<address>\t<line or 0>\t<text>", then
    // "srcat\t<address>\t<line or 0>\t<x>\t<y>" with each one's centre); the "Source paths..."
    // button and its popup's controls ("srcpaths", "srcpopup", "srcrootinput" with the typed text,
    // "srcrootadd", "srcrootremove" with the root: "<name>\t<x>\t<y>\t<text>"); each label or
    // comment-block row drawn at or near the list's rows ("across\t<address>\t<x>\t<y>\t<text
    // width>\t<right edge>\t<rows' top>\t<clip top>\t<clip bottom>\t<text>", the clip empty when its
    // top and bottom are equal).
    std::string Describe() const;

private:
    struct DrawnLink {
        float x = 0.0f, y = 0.0f;
        uint32_t target = 0;
        bool navigates = false;
    };
    struct DrawnRow {
        uint32_t address = 0;
        float x = 0.0f, y = 0.0f;
        bool isPc = false;
        bool breakpoint = false, enabled = false;
        std::string text;
        std::vector<DrawnLink> links;
        std::string label;                // the label line drawn above the row, empty for none
        std::string suffix;               // the library-call, label and comment texts drawn after the instruction
        std::vector<std::string> source;  // "<line>\t<text>" of the source rows above it
        struct SourceAt {
            uint32_t line = 0;
            float x = 0.0f, y = 0.0f;
        };
        std::vector<SourceAt> sourceAt;  // where each of them is on the screen
    };

    void DrawToolbar();
    void DrawLiveMode(bool running);
    void DrawTraceMode();
    void DrawTraceTable(bool paused);
    // The source interleave's switches (disabled, saying why, while no line table is loaded).
    void DrawSourceSwitches();
    void EnsureTraceRows();
    // The source rows above the instruction at row i of this frame's rows (mapped once per listing).
    void DrawSourceRows(size_t i, uint32_t address, float rowHeight, DrawnRow& drawn);
    // One run's rows: its selectable (the source-line menu, a double click opens the editor) in
    // selectColumn, its text in textColumn.
    void DrawSourceRun(const core::SourceRun& run, uint32_t address, float rowHeight, int selectColumn, int textColumn,
                       DrawnRow& drawn, bool rail);
    // The 4-pixel bar at the text cell's left edge that tells source rows (source) from instruction
    // rows; the cursor moves on past it.
    void DrawLanguageRail(float rowHeight, bool source);
    // Whether the live listing interleaves source (the rail is drawn in its instruction rows).
    bool InterleavesSource() const;
    // The source settings, the search roots or the line table changed: both listings map again.
    void MarkSourceStale();
    // The centre of the item just drawn, as "<name> x y <text>" of the source controls' dump.
    void NoteSourceControl(const char* name, const std::string& text = {});
    // The trace rows' source lines, from the line table while the interleave is on.
    void MarkTraceSource();
    // The one source line shown above trace row index, when it has one.
    void DrawTraceSourceRow(size_t index, float rowHeight);
    // The comment block and label rows above a trace row.
    void DrawTraceAnnotationRows(uint32_t pc, float rowHeight);
    // Prev, Next and "<selected> / <rows>" of trace mode.
    void DrawTraceStepControls();
    // The search hits and the selection along the table; a held click selects there.
    void DrawTraceMinimap();
    // Prev, Next, the search's Next and the minimap moved the selection: shown, and the other
    // time-aware windows follow.
    void TraceSelectionMoved(int index);
    void RemapSource(const std::vector<DisassemblyModel::Row>& rows);
    void DrawSourcePathsPopup();
    void DrawSourceContextMenu();
    void SaveSourcePrefs();
    void ApplySourcePrefs();
    void OpenSourceInEditor(const std::string& path, uint32_t line);
    void DrawTable();
    // The instruction's tokens, its addresses as links; the links drawn are added to row.
    void DrawInstruction(const DisassemblyModel::Row& row, DrawnRow& drawn);
    void DrawContextMenu();
    void DrawRegionBar();
    // The store of labels and comments, from the address context; null hides every annotation feature.
    core::MemoryAnnotations* Annotations() const;
    // A label or comment-block row's text across the columns of the row at address, clipped to the
    // list's rows; noted for the dump.
    void DrawAcrossColumns(const std::string& text, const ImVec4& colour, float rowHeight, uint32_t address);
    // The right edge of text drawn across the columns, and how many characters after a ';' fit from
    // the cursor up to it.
    static float AcrossColumnsRight();
    static int AcrossColumnsCharacters();
    // A line's comment-block rows and label row, above it.
    void DrawAnnotationRows(const DisassemblyModel::Row& row, float rowHeight, std::vector<float>& separators,
                            bool previousEndedSection);
    // The row under a line that ends a run of code (RTS, BRA, JMP...), with its "add label" button.
    void DrawSectionEnd(const DisassemblyModel::Row& row, float rowHeight, std::vector<float>& separators);
    void DrawDocPanel();
    void DrawArcs(const std::vector<float>& rowY, float arcRight, float top, float bottom) const;
    void ApplyGoto();
    // "  ; exec/OpenLibrary()" for a library call on the line, read with this frame's registers and
    // memory; empty when off, without tables or for any other line.
    // The library-call note of a row; `above` holds the listing's rows before it, nearest last.
    std::string LibraryCallSuffix(const std::string& text, bool atPc, const std::vector<std::string>& above);

    EmulatorView* m_emulatorView = nullptr;
    DisassemblyModel m_model;
    char m_gotoText[16] = {};
    float m_lastScrollY = -1.0f;
    float m_firstRowContentY = -1.0f;  // the first row's offset in the pane's content, last frame
    bool m_libraryCalls = true;
    bool m_libTablesTried = false;
    core::LibraryCallAnnotator m_libAnnotator;
    // This frame's registers and memory regions, when the CPU state could be read.
    bool m_cpuRead = false;
    AmigaEmulator::CpuState m_cpu;
    std::vector<AmigaEmulator::MemoryRegion> m_regions;
    uint32_t m_addressMask = 0xFFFFFF;  // the machine's address lines, for the library-call notes
    std::vector<DrawnRow> m_drawn;
    std::string m_acrossDrawn;  // this frame's "across" lines of the dump
    float m_rowsTop = 0.0f;     // where the shown table's rows begin below its header, this frame
    const AddressActionContext* m_addressContext = nullptr;
    // A link click asked to move the disassembly; done after the table is drawn.
    bool m_pendingNavigate = false;
    uint32_t m_pendingNavigateAddress = 0;
    // The context menu: opened on this frame, and the line or operand it acts on.
    bool m_openContextMenu = false;
    DisassemblyMenuTarget m_menuTarget;
    AnnotationEditor m_annotEditor{256};
    AnnotationEditor m_blockEditor{2048};
    AnnotationEditor m_labelEditor{256};  // the "+" under a section end
    // The documentation pane.
    core::InstructionDocs m_docs;
    bool m_showDocs = false;
    float m_docSplit = 0.62f;
    std::string m_docKey;
    float m_window[4] = {};
    float m_goto[2] = {-1.0f, -1.0f};
    float m_docsBox[2] = {-1.0f, -1.0f};  // the "Show Documentation" box's centre
    // Source interleave.
    core::SourceInterleave m_source;
    core::SourceDisplaySettings m_sourceSettings;
    std::vector<std::string> m_searchRoots;
    core::UserPreferences* m_preferences = nullptr;
    bool m_sourceRemapNeeded = true;
    std::vector<uint32_t> m_sourceAddresses;
    std::vector<core::SourceRun> m_sourceRuns;
    char m_rootInput[512] = {};
    bool m_pathsPopupRequest = false;
    bool m_sourceMenuRequest = false;
    std::string m_sourceMenuPath;
    uint32_t m_sourceMenuLine = 0;
    uint32_t m_sourceMenuAddress = 0;
    core::LineLookup m_sourceMenuLookup;
    // Trace mode.
    core::BreakpointRegistry* m_breakpoints = nullptr;
    core::ProfileService* m_profile = nullptr;
    int m_mode = 0;
    TraceRowsModel m_trace;
    uint32_t m_traceVersion = 0xFFFFFFFF;
    bool m_traceScrollRequest = false;
    int m_traceScrollFrames = 0;  // frames left to bring the selected row into view
    int m_traceScrollLimit = 0;   // frames the scroll may still take before the row is in view
    std::string m_traceCounter;   // the step controls' "tracecounter" line of the dump
    // The row hovered in another window is brought into view instead of the selected one (-1: none).
    bool m_traceHoverScrollRequest = false;
    int m_traceScrollRow = -1;
    char m_traceSearchText[16] = {};
    float m_traceButton[2] = {-1.0f, -1.0f};  // the "Trace" button's centre
    float m_liveButton[2] = {-1.0f, -1.0f};   // the "Live" button's centre
    bool m_traceSourceStale = true;
    std::string m_traceDrawn;
    std::string
        m_sourceControls;  // this frame's source switches and paths popup controls                             // "tsrcat" lines of the source rows drawn above trace rows
    float m_traceStep[4] = {-1.0f, -1.0f, -1.0f, -1.0f};  // the Prev and Next buttons' centres
};

}  // namespace vsl::ui
