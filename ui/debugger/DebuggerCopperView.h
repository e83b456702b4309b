#pragma once
// The "Copper" window. Live mode: the copper list as it lies in memory now (from COP1LC, COP2LC or a
// typed address), one row per instruction with its words, kind and meaning, a breakpoint gutter
// whose dots are copper breakpoints in the breakpoint registry (the machine stops before the copper
// executes that instruction). Trace mode: what the copper executed in the last frame, merged with the
// CPU's writes to the list pointers, and a badge when the list was changed part-way through the
// frame. Beside either, the bit-field decoder of the selected MOVE and its register's documentation.
// The lists are CopperListModel's and CopperTraceModel's.
//
// UI thread only.

#include "core/debug/BeamPositionService.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/ChipsetRegisters.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/CopperListModel.h"
#include "ui/debugger/CopperTraceModel.h"
#include "ui/debugger/ReadingRate.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/debugger/RegisterDocRenderer.h"
#include "ui/shell/View.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vsl::ui {

class EmulatorView;

class DebuggerCopperView : public View {
public:
    static constexpr const char* kName = "Copper";
    static constexpr const char* kIdentity = "Copper##debugger";

    DebuggerCopperView(EmulatorView* emulatorView, core::BreakpointRegistry* breakpoints);

    void DrawContents() override;
    bool turboActive = false;
    // Called with a MOVE's register offset and value when its register is chosen for the registers window.
    std::function<void(uint32_t, uint16_t)> onRegisterClick;
    // Called with the L-Ref of a trace row that becomes selected.
    std::function<void(uint32_t)> onTraceSelect;
    // Called once a frame while Trace mode is drawn with the hovered row's L-Ref, or 0xFFFFFFFF.
    std::function<void(uint32_t)> onTraceHover;
    // Rows of the trace after this beam position are dimmed; 0xFFFFFFFF none.
    uint32_t traceMarkerLRef = CopperTraceModel::kNone;
    // What address links act on; null: addresses are plain text.
    const AddressActionContext* addressContext = nullptr;

    enum Mode { kLive = 0, kTrace = 1 };
    void Clear()
    {
        m_live.Clear();
        m_trace.Clear();
    }
    // Opens the window in Trace mode at a beam position, selecting the row at or before it.
    void JumpToTraceLRef(uint32_t lref);
    // The same without bringing the window forward (another window is walking through the frame).
    void FollowTraceLRef(uint32_t lref);
    // Follows the debugger's shared beam position: its trace row and marker go to every position
    // another window chooses (a click on the picture also brings the window forward). The service
    // outlives the window's use of it.
    void FollowBeamPositions(core::BeamPositionService& beam);
    void LoadCustomRegistersDef() { m_registers.Load(); }
    void LoadRegisterDocs() { m_docs.Load(); }
    void SetLocks(LockUi locks) { m_decoder.locks = std::move(locks); }
    // Selects a MOVE for the decoder: its register, value and documentation.
    // traceRow: the Trace row it was chosen in, -1 for the Live list.
    void SelectMoveInstruction(uint16_t first, uint16_t second, uint32_t address, int traceRow = -1);

    // "mode Live|Trace", "row N ADDRESS WORDS MNEMONIC DESCRIPTION [bp]" for the listed rows, the
    // gutter centres of the drawn ones ("gutter ADDRESS x y"), "start $ADDRESS"; in Trace mode
    // "trace LABEL LIST SEQ ADDRESS WORDS MNEMONIC DETAILS [NOTE] [$TARGET]" per row, the selected row
    // ("selected N", "selectedrow LREF LINE CLOCK $ADDRESS") and the Prev and Next centres ("tracestep");
    // the badge's centre and the summary when the list changed part-way.
    std::string Describe() const;

private:
    void DrawLiveMode();
    void DrawTraceMode();
    void DrawModeButtons();
    void DrawMidFrameBadge();
    // A row's Details cell: a MOVE's register name as a link that selects it, else the description.
    void DrawDetailsCell(const core::CopperInstruction& instruction, uint16_t first, uint16_t second, uint32_t address,
                         int traceRow, int rowIndex);
    void DrawCopperAddressLink(uint32_t address);
    // A MOVE's value broken into the fields of its register's first bit-field layout.
    void DrawBitfieldTooltip(const std::string& name, const std::string& docName, uint16_t value);
    void DrawGutter(uint32_t address, int rowIndex);
    void DrawDocPanel();

    EmulatorView* m_emulatorView;
    core::BreakpointRegistry* m_breakpoints;
    core::ChipsetRegisters m_chipset;
    core::RegisterDescriptionDocument m_registers;
    core::RegisterDescriptionDocument m_docs;
    core::RegisterDescriptionDocument m_bitfields;
    CopperListModel m_live;
    CopperTraceModel m_trace;
    ReadingRate m_reading;  // the frame the trace shows while the machine runs
    int m_mode = kLive;
    int m_decoderTraceRow = -1;
    bool m_scrollToSelected = false;
    int m_lastMarker = -1;
    std::array<float, 2> m_badge{-1.0f, -1.0f};
    std::array<float, 2> m_traceButton{-1.0f, -1.0f};
    std::array<float, 4> m_traceStep{-1.0f, -1.0f, -1.0f, -1.0f};  // centres of Prev and Next
    std::array<float, 2> m_titleBar{};
    std::vector<AmigaEmulator::MemoryRegion> m_regions;
    uint64_t m_regionSignature = ~0ull;
    int m_source = CopperListModel::kCop1;
    char m_customAddress[16] = {};
    bool m_showDocs = false;
    bool m_showDecoder = true;
    float m_docSplit = 0.6f;
    float m_decoderSplit = 0.68f;
    uint32_t m_selectedAddress = 0xFFFFFFFF;
    std::string m_docKey;
    std::string m_cachedDocName, m_cachedDoc;
    RegisterDocRenderer m_renderer{"##mdcpytbl"};
    RegisterDecoderPanel m_decoder;
    uint32_t m_decoderOffset = 0;
    uint32_t m_start = 0;
    bool m_startKnown = false;
    std::map<uint32_t, std::array<float, 2>> m_gutters;
};

}  // namespace vsl::ui
