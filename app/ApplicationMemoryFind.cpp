// Advanced Find over the running machine's memory: the one memory searcher follows the machine's
// memory layout, its searches run on the task queue over a copy of memory, a hit opens the Memory
// window at its address, and a module hit can be saved to a host file or played.
#include "app/Application.h"

#include "app/services/Logger.h"
#include "core/disk/BlockFileOperations.h"
#include "core/settings/AtomicFile.h"
#include "ui/debugger/DebuggerMemoryView.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::core {

void Application::UpdateMemorySearcherRegions()
{
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    m_memorySearcher.FollowMachine(running ? &m_emulatorView->GetEmulator() : nullptr);
}

void Application::WireMemoryFind()
{
    if (m_diskFindView == nullptr) return;
    UpdateMemorySearcherRegions();
    m_diskFindView->SetMemorySearcher(&m_memorySearcher);
    m_diskFindView->SetMemoryRunner([this](std::function<ui::DiskFindView::MemoryResults()> work,
                                           std::function<void(ui::DiskFindView::MemoryResults)> done) {
        m_tasks.Post<ui::DiskFindView::MemoryResults>(
            "memory search", [work](CancelToken&) { return work(); }, done);
    });
    m_diskFindView->SetOnNavigateMemory([this](const MemorySearchResult& hit) {
        if (m_memoryView == nullptr) return;
        m_memoryView->Focus();
        m_memoryView->ShowAddress(hit.address);
    });
    m_diskFindView->SetOnSaveMemory([this](const std::string& name, const MemorySearchResult& hit) {
        std::vector<uint8_t> bytes = m_memorySearcher.ReadBytes(hit.address, hit.length);
        if (bytes.empty()) {
            Logger::Log(LogLevel::Error, "Failed to read memory at ${:06X}", hit.address);
            return;
        }
        HostPathRequest request;
        request.kind = HostPathRequest::Kind::SaveFile;
        request.suggestedName = name;
        MakeHostPathChooser(0)(request, [this, bytes = std::move(bytes)](const HostPathAnswer& answer) {
            if (answer.status != HostPathAnswer::Status::Chosen || answer.paths.empty()) return;
            std::string error;
            const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (!WriteFileAtomically(answer.paths.front(), view, 0644, error)) {
                Logger::Log(LogLevel::Error, "Write failed: {}: {}", answer.paths.front(), error);
                ShowError(error);
                return;
            }
            Logger::Log(LogLevel::Info, "Saved {} bytes to {}", bytes.size(), answer.paths.front());
        });
    });
    m_diskFindView->SetOnListenMemory([this](const std::string& title, const MemorySearchResult& hit) {
        std::vector<uint8_t> bytes = m_memorySearcher.ReadBytes(hit.address, hit.length);
        if (bytes.empty()) {
            Logger::Log(LogLevel::Error, "Failed to read memory at ${:06X}", hit.address);
            return;
        }
        m_documentViewers.PlayModule(0, title, std::move(bytes));
    });
    m_diskFindView->SetOnListen([this](const std::string& title, const SearchResult& hit) {
        const AdfHandler* handler = ActiveAdfHandler();
        if (handler == nullptr) return;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!BlockFileOperations::CollectHitBytes(*handler, hit, bytes, error)) {
            Logger::Log(LogLevel::Error, "Failed to read full module data from disk.");
            ShowError(error);
            return;
        }
        m_documentViewers.PlayModule(m_activeDocument->id, title, std::move(bytes));
    });
}

}  // namespace vsl::core
