#include "ui/debugger/DebuggerView.h"

#include "core/debug/ArMemoryAccess.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/DebuggerCPUView.h"
#include "ui/debugger/DebuggerDisassemblyView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/ViewRegistry.h"

#include <utility>

namespace vsl::ui {

DebuggerView::DebuggerView(EmulatorView* emulatorView, ViewRegistry& views, core::BreakpointRegistry& breakpoints,
                           bool* cpuSetting, bool* disassemblySetting)
    : m_emulatorView(emulatorView), m_breakpoints(&breakpoints)
{
    m_cpu = &views.Add<DebuggerCPUView>(cpuSetting, emulatorView);
    m_disassembly = &views.Add<DebuggerDisassemblyView>(disassemblySetting, emulatorView, m_breakpoints);
    BuildAddressContext();
}

void DebuggerView::BuildAddressContext()
{
    m_addressContext.breakpoints = m_breakpoints;
    m_addressContext.openDisassembly = [this](uint32_t address) { NavigateToDisassembly(address); };
    EmulatorView* view = m_emulatorView;
    m_addressContext.readLong = [view](uint32_t address, uint32_t& value) {
        if (view == nullptr || !view->IsRunning()) return false;
        core::ArMemoryAccess memory;
        BuildEmulatorMemoryAccess(memory, &view->GetEmulator());
        bool readable = false;
        value = memory.ReadLong(address, &readable);
        return readable;
    };
    m_addressContext.isPaused = [view] { return view != nullptr && view->IsRunning() && view->IsPaused(); };
    m_cpu->SetAddressContext(&m_addressContext);
    m_disassembly->SetAddressContext(&m_addressContext);
}

void DebuggerView::SetConsoleRunner(std::function<void(const std::string&)> run)
{
    if (!run) {
        m_addressContext.runConsoleCommand = nullptr;
        return;
    }
    m_addressContext.runConsoleCommand = [this, run = std::move(run)](const std::string& line) {
        run(line);
        m_breakpoints->MarkNeedsRefresh();
    };
}

DebuggerView::~DebuggerView() = default;

void DebuggerView::Draw()
{
    const bool running = m_emulatorView != nullptr && m_emulatorView->IsRunning();
    const bool turbo = running && m_emulatorView->IsTurbo() && !m_emulatorView->IsPaused();
    m_cpu->turboActive = turbo;
    m_disassembly->turboActive = turbo;
    DrawAddressLinkModals();
    m_breakpoints->FrameStep();
    if (m_wasRunning && !running) Clear();
    m_wasRunning = running;
}

bool* DebuggerView::GetCpuOpenPtr()
{
    return m_cpu->OpenFlag();
}

bool* DebuggerView::GetDisassemblyOpenPtr()
{
    return m_disassembly->OpenFlag();
}

bool DebuggerView::IsAnyWindowOpen() const
{
    return m_cpu->IsOpen() || m_disassembly->IsOpen();
}

void DebuggerView::RestoreWindows(bool cpu, bool disassembly)
{
    for (auto [view, open] : {std::pair<View*, bool>{m_cpu, cpu}, {m_disassembly, disassembly}}) {
        if (open) {
            view->Restore();
        } else {
            view->Close();
        }
    }
}

void DebuggerView::Clear()
{
    m_disassembly->Clear();
}

void DebuggerView::NotifyDebugBreak()
{
    m_breakpoints->OnDebugBreak();
    m_disassembly->NotifyDebugBreak();
}

void DebuggerView::NavigateToDisassembly(uint32_t address)
{
    m_disassembly->NavigateToAddress(address);
}

std::string DebuggerView::DescribeDisassembly() const
{
    return m_disassembly->IsOpen() ? m_disassembly->Describe() : std::string();
}

std::string DebuggerView::DescribeMenu()
{
    return DescribeDrawnMenu();
}

std::string DebuggerView::DescribeCpu() const
{
    return m_cpu->IsOpen() ? m_cpu->Describe() : std::string();
}

}  // namespace vsl::ui
