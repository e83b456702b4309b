#pragma once
// The "Copper" window, Live mode: the copper list as it lies in memory now (from COP1LC, COP2LC or a
// typed address), one row per instruction with its words, kind and meaning, a breakpoint gutter
// whose dots are copper breakpoints in the breakpoint registry (the machine stops before the copper
// executes that instruction), the bit-field decoder of the selected MOVE and its register's
// documentation. The list is CopperListModel's.
//
// UI thread only.

#include "core/debug/BreakpointRegistry.h"
#include "core/debug/ChipsetRegisters.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "ui/debugger/CopperListModel.h"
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

    void Clear() { m_live.Clear(); }
    void LoadCustomRegistersDef() { m_registers.Load(); }
    void LoadRegisterDocs() { m_docs.Load(); }
    void SetLocks(LockUi locks) { m_decoder.locks = std::move(locks); }
    // Selects a MOVE for the decoder: its register, value and documentation.
    void SelectMoveInstruction(uint16_t first, uint16_t second, uint32_t address);

    // "row N ADDRESS WORDS MNEMONIC DESCRIPTION [bp]" for the listed rows, the gutter centres of the
    // drawn ones ("gutter ADDRESS x y") and "start $ADDRESS".
    std::string Describe() const;

private:
    void DrawLiveMode();
    void DrawGutter(uint32_t address, int rowIndex);
    void DrawDocPanel();

    EmulatorView* m_emulatorView;
    core::BreakpointRegistry* m_breakpoints;
    core::ChipsetRegisters m_chipset;
    core::RegisterDescriptionDocument m_registers;
    core::RegisterDescriptionDocument m_docs;
    core::RegisterDescriptionDocument m_bitfields;
    CopperListModel m_live;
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
