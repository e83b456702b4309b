// The memory debugger in the program: the annotation and lock stores with their files in the profile
// folder, the Memory and Breakpoints windows, the trainer offered for an identified disk, and once a
// frame the locks handed to the machine.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/settings/ProfilePath.h"
#include "ui/debugger/DebuggerBreakpointsView.h"
#include "ui/debugger/DebuggerMemoryView.h"
#include "ui/debugger/DebuggerTrainerView.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/debugger/MemoryAnnotationsView.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::core {

void Application::WireMemoryDebugger()
{
    m_memoryAnnotations = std::make_unique<MemoryAnnotations>(ProfilePath("memory_annotations.json").string());
    m_memoryLocks = std::make_unique<MemoryLocks>(ProfilePath("memory_locks.json").string());
    m_lockLink = std::make_unique<LockProtectionLink>();
    std::string error;
    if (!m_memoryAnnotations->Load(error)) Logger::Log(LogLevel::Warning, "{}", error);
    // The listings know the running program's functions and labels by name, and its variables.
    m_memoryAnnotations->SetProgramNames({[this](uint32_t address) {
                                              return m_debugger ? m_debugger->Profile().FunctionStartingAt(address)
                                                                : std::nullopt;
                                          },
                                          [this](uint32_t address) { return m_sourceContext.DataNameAt(address); }});
    int skipped = 0;
    if (!m_memoryLocks->Load(error, &skipped)) Logger::Log(LogLevel::Warning, "{}", error);
    if (skipped > 0)
        Logger::Log(LogLevel::Warning, "MemoryLocks: {} entries of {} could not be read and were left out.", skipped,
                    m_memoryLocks->Path());

    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    m_memoryView = &m_views.Add<ui::DebuggerMemoryView>(&prefs.showDebugMemory, m_emulatorView.get());
    m_memoryView->SetBytesPerLine(prefs.memoryBytesPerLine);
    // The address box takes the running program's names, then the user's labels.
    m_memoryView->Model().SetNameResolver([this](const std::string& name) -> std::optional<uint32_t> {
        if (const std::optional<uint32_t> address = m_sourceContext.AddressOfName(name)) return address;
        return m_memoryAnnotations->FindLabel(name);
    });
    // Resolution reads the running machine; without one the store refuses to switch locks on.
    auto memory = std::make_shared<ArMemoryAccess>();
    const auto lockContext = [this, memory]() {
        LockContext context;
        if (!m_emulatorView || !m_emulatorView->IsRunning()) return context;
        BuildEmulatorMemoryAccess(*memory, &m_emulatorView->GetEmulator());
        context.memory = memory.get();
        return context;
    };
    m_memoryView->SetMemoryLocks(m_memoryLocks.get(), lockContext);
    // A register locked in the Custom Registers, CIA or Copper window is a memory lock of this store.
    if (m_debugger) m_debugger->SetRegisterLocks(ui::LockUi{m_memoryLocks.get(), lockContext});
    m_breakpointsView = &m_views.Add<ui::DebuggerBreakpointsView>(&prefs.showDebugBreakpoints, m_emulatorView.get(),
                                                                  &m_breakpointRegistry);
    m_breakpointsView->SetFilePath(ProfilePath("breakpoints_export.json").string());
    m_annotationsView = &m_views.Add<ui::MemoryAnnotationsView>(&prefs.showAnnotations, m_memoryAnnotations.get());
    m_trainerView = &m_views.Add<ui::DebuggerTrainerView>(&prefs.showDebugTrainer, m_memoryLocks.get(), lockContext);
    // An identified disk brings its trainer from the "trainers" folder, switched off, into an empty store.
    m_identities.onIdentified = [this](uint32_t documentId, const IdentifyResult& result) {
        const TrainerDiscovery::Report report =
            m_trainerDiscovery.DiskIdentified(documentId, result.md5, result.tosecTitleGroupId, *m_memoryLocks);
        if (report.line.empty()) return;
        Logger::Log(report.failed ? LogLevel::Warning : LogLevel::Info, "{}", report.line);
        if (report.loaded && m_trainerView != nullptr) {
            m_trainerView->Model().NoteTrainer(report.path, report.match);
            m_trainerView->Open();
        }
    };
    m_trainerView->protectionSupport = [this] {
        using Support = ui::DebuggerTrainerView::ProtectionSupport;
        if (!m_emulatorView || !m_emulatorView->IsRunning()) return Support::NoCore;
        return m_emulatorView->GetEmulator().HasCoreExport("vsl_protect_set") ? Support::Hooks : Support::NoHooks;
    };
    // Find, Find Next and Find Previous act on whichever of the Memory window and the block editor had
    // the focus last; the Memory window searches through the program's one memory searcher.
    m_memoryView->SetMemorySearcher(&m_memorySearcher);
    m_memoryView->onFocused = [this] { m_findInMemory = true; };
    m_blockEditor.focusCallback = [this] { m_findInMemory = false; };
}

void Application::MemoryDebuggerFrame()
{
    if (!m_lockLink || !m_emulatorView) return;
    m_lockLink->FrameStep(&m_emulatorView->GetEmulator(), *m_memoryLocks);
    if (m_memoryView && m_debugger)
        m_memoryView->turboActive = m_emulatorView->IsTurbo() && !m_emulatorView->IsPaused();
    if (!m_documentDump.Enabled()) return;
    if (m_memoryView) m_documentDump.UpdateNamed("memory.txt", m_memoryView->Describe());
    if (m_breakpointsView) m_documentDump.UpdateNamed("breakpoints.txt", m_breakpointsView->Describe());
    if (m_annotationsView) m_documentDump.UpdateNamed("annotations.txt", m_annotationsView->Describe());
    if (m_trainerView) m_documentDump.UpdateNamed("trainer.txt", m_trainerView->Describe());
}

}  // namespace vsl::core
