#pragma once
// The "Custom Registers" window: the 201 custom-chip registers with their live values, access,
// chipset and description, filtered and sorted; the selected register's documentation below and its
// bit-field decoder (with Set and Lock) beside the list. The rows are CustomRegistersModel's, the
// decoder RegisterDecoderPanel's; values and writes go through core::ChipsetRegisters.
//
// UI thread only.

#include "core/debug/ChipsetRegisters.h"
#include "core/debug/RegisterDescriptionDocument.h"
#include "ui/debugger/CustomRegistersModel.h"
#include "ui/debugger/ReadingRate.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/debugger/RegisterDocRenderer.h"
#include "ui/shell/View.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::ui {

class EmulatorView;

class DebuggerCustomView : public View {
public:
    static constexpr const char* kName = "Custom Registers";
    static constexpr const char* kIdentity = "Custom Registers##debugger";
    using DecoderField = core::RegisterDecoder::Field;

    explicit DebuggerCustomView(EmulatorView* emulatorView);

    void DrawContents() override;
    // Set by the container every frame.
    bool turboActive = false;

    void Clear() { m_model.Clear(); }
    // Opens the window on a register ($DFFxxx or an offset); applyValue presets its decoder to value.
    void NavigateToRegister(unsigned address, bool applyValue, unsigned value);
    void LoadCustomRegistersDef() { m_registers.Load(); }
    void LoadRegisterDocs() { m_docs.Load(); }
    void LoadBitfieldDefs() { m_bitfields.Load(); }
    void SetLocks(LockUi locks) { m_decoder.locks = std::move(locks); }
    // Writes the decoder's value to the register it shows; false without a machine or a register.
    bool WriteDecoderValueToChipset();

    // What the window shows, for checks from outside: "window x y w h", the centre of each drawn row
    // ("row NAME value x y"), of the decoder's controls, the decoder's register, value and status.
    std::string Describe() const;

private:
    void DrawTable(const core::Custom& snapshot, bool live);
    void DrawDocPanel();

    EmulatorView* m_emulatorView;
    core::ChipsetRegisters m_chipset;
    core::RegisterDescriptionDocument m_registers;
    core::RegisterDescriptionDocument m_docs;
    core::RegisterDescriptionDocument m_bitfields;
    CustomRegistersModel m_model;
    ReadingRate m_reading;  // the frame whose values a running machine's rows show
    std::array<char, 64> m_filter{};
    bool m_showDocs = true;
    bool m_showDecoder = true;
    float m_docSplit = 0.5f;
    float m_decoderSplit = 0.62f;
    std::string m_selectedDoc;
    std::string m_cachedDocName, m_cachedDoc;
    RegisterDocRenderer m_renderer{"##mdtbl"};
    int m_selectedOffset = -1;
    int m_scrollTo = -1;
    int m_focusFrames = 0;
    bool m_applyNavigation = false;
    uint32_t m_navigationValue = 0;
    RegisterDecoderPanel m_decoder;
    int m_decoderOffset = -1;

    // For Describe.
    std::array<float, 4> m_window{};
    std::map<std::string, std::array<float, 2>> m_places;
    // The table's rows as the last frame drew them, in its order: kept from frame to frame (the first
    // m_rowsShown hold this frame's), so a row costs no allocation a frame.
    struct ShownRow {
        std::string name;
        std::array<float, 2> centre{};
        std::array<char, 16> value{};
    };
    std::vector<ShownRow> m_shownRows;
    size_t m_rowsShown = 0;
    // The next of m_shownRows, for a row drawn this frame.
    ShownRow& NextShownRow();
    std::unordered_map<uint32_t, float> m_rowHeights;  // by register offset: a drawn row's content height
};

}  // namespace vsl::ui
