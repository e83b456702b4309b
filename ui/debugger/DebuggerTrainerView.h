#pragma once
// The Trainer window: the memory locks as a table (switch on and off, select, remove), the selected
// lock in detail, an add dialog for block, set and patch locks placed by an absolute address, a
// segment offset, a byte signature or an instruction's operand, "Rescan" to resolve every anchor again
// against the running machine and "Clear". The rules live in TrainerModel and the lock store; this
// class draws them.
//
// UI thread only.

#include "ui/debugger/TrainerModel.h"
#include "ui/shell/View.h"

#include <string>

namespace vsl::ui {

class DebuggerTrainerView : public View {
public:
    static constexpr const char* kName = "Trainer";
    static constexpr const char* kIdentity = "Trainer##debugger";

    DebuggerTrainerView(core::MemoryLocks* locks, std::function<core::LockContext()> context);

    void DrawContents() override;
    TrainerModel& Model() { return m_model; }

    // Whether the machine's core can hold guest writes off (Block and Set locks need it).
    enum class ProtectionSupport { NoCore = 0, NoHooks = 1, Hooks = 2 };
    std::function<ProtectionSupport()> protectionSupport;

    // For checking from outside: the window, the controls' centres ("control\t<name>\tx\ty"), the
    // rows ("row\t<id>\t<on|off>\t<mode>\t<address>\t<value>\t<state>\t<description>\tx\ty", the
    // checkbox's centre), the dialog's form, the detail lines and the status.
    std::string Describe() const;

protected:
    ImGuiWindowFlags WindowFlags() const override { return ImGuiWindowFlags_NoCollapse; }

private:
    void DrawToolbar();
    void DrawTable();
    void DrawDetail();
    void DrawAddDialog();
    void Note(const char* kind, const std::string& name);

    TrainerModel m_model;
    bool m_openAdd = false;
    bool m_addOpen = false;
    char m_description[128] = {};
    char m_address[32] = {};
    char m_value[32] = {};
    char m_bytes[128] = {};
    char m_pattern[192] = {};
    char m_verify[64] = {};
    std::string m_drawn;
    std::string m_lastDrawn;
};

}  // namespace vsl::ui
