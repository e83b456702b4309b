#pragma once
// The Breakpoints window: every PC breakpoint and watchpoint of the registry with its state, kind,
// origin and hits; Add (the add dialog), Remove, Clear All; the CPU-exception and raster-line breaks;
// the KPrintF text traps; the breakpoint file's export and import; and the last hit. The rules live in
// BreakpointsModel and the registry; this class draws them.
//
// UI thread only.

#include "core/debug/BreakpointRegistry.h"
#include "core/debug/DebugLines.h"
#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/BreakpointsModel.h"
#include "ui/shell/View.h"

#include <functional>
#include <optional>
#include <string>

namespace vsl::ui {

class EmulatorView;

class DebuggerBreakpointsView : public View {
public:
    static constexpr const char* kName = "Breakpoints";
    static constexpr const char* kIdentity = "Breakpoints##debugger";

    DebuggerBreakpointsView(EmulatorView* emulatorView, core::BreakpointRegistry* registry);

    void DrawContents() override;
    BreakpointsModel& Model() { return m_model; }
    // Where the file buttons write and read (the profile's "breakpoints_export.json" by default).
    void SetFilePath(const std::string& path);
    // Where a PC breakpoint lies in the program's source (from its debug information); the list
    // shows the file and line beside the breakpoint's origin.
    using SourceLineAt = std::function<std::optional<core::SourceLocation>(uint32_t pc)>;
    void SetSourceLineAt(SourceLineAt lineAt) { m_sourceLineAt = std::move(lineAt); }
    // What the addresses' links reach (the Disassembly and Memory windows); plain text without one.
    void SetAddressContext(const AddressActionContext* context) { m_addressContext = context; }

    // For checking from outside: the window, the controls' centres ("control\t<name>\tx\ty"; the
    // all-entries switch in the header is "all"), the rows ("row\t<index>\t<address>\t<type text>\t<on|off>
    // \t<hits>"), the address links' centres ("link\t<address>\tx\ty"), the dialog's state and the status.
    std::string Describe() const;

private:
    void DrawList();
    // The header row; its first cell switches every entry on, or off when all are on.
    void DrawListHeader(float row);
    void DrawAddDialog();
    // The named register's group and register combos of the add dialog.
    void DrawRegisterChoice(BreakpointsModel::Form& form);
    void DrawExceptionsAndRaster();
    void DrawKprintf();
    void DrawFile();
    void Note(const std::string& name);

    EmulatorView* m_emulatorView = nullptr;
    core::BreakpointRegistry* m_registry = nullptr;
    BreakpointsModel m_model;
    bool m_openAdd = false;
    bool m_addOpen = false;
    char m_address[32] = {};
    char m_length[16] = {};
    char m_maxHits[12] = {};
    char m_value[16] = {};
    char m_condValue[16] = {};
    char m_mask[16] = {};
    char m_ignore[12] = {};
    char m_kprintfText[128] = {};
    int m_kprintfMode = 0;
    bool m_kprintfCase = false;
    bool m_kprintfOneShot = false;
    bool m_kprintfFailed = false;
    char m_path[512] = {};
    std::string m_message;
    bool m_messageIsError = false;
    std::string m_drawn;
    std::string m_lastDrawn;
    SourceLineAt m_sourceLineAt;
    const AddressActionContext* m_addressContext = nullptr;
};

}  // namespace vsl::ui
