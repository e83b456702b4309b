// The block maps and disk find of the application: the maps and the searcher follow the active
// document, the maps' operations act on it, and Find goes to the block window, or to the Memory window
// when that had the focus last.
#include "app/Application.h"

#include "app/services/Logger.h"
#include "core/disk/BlockFileOperations.h"
#include "ui/debugger/DebuggerMemoryView.h"

namespace vsl::core {

void Application::WireBlockMaps()
{
    m_blockMapsHost.activeHandler = [this] { return ActiveAdfHandler(); };
    m_blockMapsHost.showBlock = [this](uint32_t block) { m_blockEditor.GoToBlock(block); };
    m_blockMapsHost.shownBlock = [this] { return m_blockEditor.GetCurrentBlock(); };
    m_blockMapsHost.showError = [this](const std::string& message) { ShowError(message); };
    m_blockMapsHost.documentChanged = [this] {
        DiskDocument* document = m_activeDocument;
        if (document == nullptr || !FileListOf(document->id)) return;
        // The file list again, without moving the block window (the maps did that already).
        const uint32_t block = m_blockEditor.GetCurrentBlock();
        UpdateDocumentViews(document, true);
        if (m_blockEditor.GetCurrentBlock() != block) m_blockEditor.GoToBlock(block);
    };
    // The document's file-operation service asks for host files and refreshes every view itself.
    m_blockMapsHost.clearBlock = [this](uint32_t block) {
        if (m_activeDocument == nullptr || !m_activeDocument->fileOps) return;
        if (m_activeDocument->fileOps->ClearBlock(block) && m_blockEditor.GetCurrentBlock() == block)
            m_blockEditor.GoToBlock(block);
    };
    m_blockMapsHost.saveBlocks = [this](const std::set<uint32_t>& blocks) {
        if (m_activeDocument != nullptr && m_activeDocument->fileOps) m_activeDocument->fileOps->SaveBlocks(blocks);
    };
    m_blockMapsHost.insertBinary = [this](uint32_t block) {
        if (m_activeDocument != nullptr && m_activeDocument->fileOps) m_activeDocument->fileOps->InsertBinary(block);
    };
    m_blockMaps.Wire(m_blockMapsHost);
    ShowActiveDocumentInMaps();
}

void Application::WireDiskFind()
{
    m_diskFindView->SetRunner(
        [this](std::function<ui::DiskFindView::Results()> work, std::function<void(ui::DiskFindView::Results)> done) {
            m_tasks.Post<ui::DiskFindView::Results>(
                "disk search", [work](CancelToken&) { return work(); }, done);
        });
    m_diskFindView->SetOnNavigate(
        [this](const SearchResult& hit, const std::vector<uint8_t>& pattern, bool caseSensitive,
               DiskSearcher::SearchType kind) { ShowDiskHit(hit, pattern, caseSensitive, kind); });
    m_diskFindView->SetOnSave([this](const std::string& name, const SearchResult& hit) {
        if (ActiveAdfHandler() == nullptr) return;
        const uint32_t id = m_activeDocument->id;
        HostPathRequest request;
        request.kind = HostPathRequest::Kind::SaveFile;
        request.suggestedName = name;
        MakeHostPathChooser(id)(request, [this, id, hit](const HostPathAnswer& answer) {
            if (answer.status != HostPathAnswer::Status::Chosen || answer.paths.empty()) return;
            // The hit belongs to the document it was found on, even if another became active.
            const DiskDocument* document = FindDocumentById(id);
            if (document == nullptr) return;
            std::string error;
            if (!BlockFileOperations::SaveHit(document->adf, hit, answer.paths.front(), error)) ShowError(error);
        });
    });
    m_diskFindView->SetSearcher(ActiveAdfHandler() != nullptr ? &m_diskSearcher : nullptr);
}

void Application::ShowActiveDocumentInMaps()
{
    AdfHandler* handler = ActiveAdfHandler();
    if (handler == nullptr || !handler->IsMounted()) {
        m_diskSearcher.SetDiskInfo(0, {});
        m_diskSearcher.SetFilesystemInfo({}, {});
    } else {
        // Through ActiveAdfHandler, so a closed document is never read.
        m_diskSearcher.SetDiskInfo(handler->GetTotalBlocks(), [this](uint32_t block) {
            const AdfHandler* active = ActiveAdfHandler();
            return active != nullptr ? active->ReadBlock(block) : std::vector<uint8_t>();
        });
        if (handler->HasFileSystem()) {
            m_diskSearcher.SetFilesystemInfo(DiskSearcher::ListFiles(*handler), [this](uint32_t header) {
                const AdfHandler* active = ActiveAdfHandler();
                const std::string content = active != nullptr ? active->ReadFileContent(header) : std::string();
                return std::vector<uint8_t>(content.begin(), content.end());
            });
        } else {
            m_diskSearcher.SetFilesystemInfo({}, {});
        }
    }
    m_blockMaps.RefreshAll();
    if (m_diskFindView != nullptr) {
        // Each document keeps its own last hits; without one the window shows none.
        const bool active = ActiveAdfHandler() != nullptr;
        m_diskFindView->SetSearcher(active ? &m_diskSearcher : nullptr);
        m_diskFindView->SetDocumentId(active && m_activeDocument != nullptr ? m_activeDocument->id : 0);
        if (!active) m_diskFindView->Clear();
    }
}

void Application::RefreshChangeMapOf(DiskDocument* document)
{
    if (document == m_activeDocument) m_blockMaps.RefreshChanges();
}

void Application::TriggerFind()
{
    if (m_findInMemory && m_memoryView != nullptr) {
        TriggerFindInMemory();
        return;
    }
    if (ActiveAdfHandler() == nullptr) return;
    if (ui::View* window = m_views.FindByName("Block")) window->Focus();
    m_blockEditor.ShowFindDialog();
}

void Application::TriggerFindNext()
{
    if (m_findInMemory && m_memoryView != nullptr) {
        TriggerFindNextInMemory();
        return;
    }
    m_blockEditor.FindNext();
}

void Application::TriggerFindPrevious()
{
    if (m_findInMemory && m_memoryView != nullptr) {
        UpdateMemorySearcherRegions();
        m_memoryView->FindPrevious();
        return;
    }
    m_blockEditor.FindPrevious();
}

void Application::TriggerFindInMemory()
{
    if (m_memoryView == nullptr) return;
    m_findInMemory = true;
    m_memoryView->ShowFindDialog();
}

void Application::TriggerFindNextInMemory()
{
    if (m_memoryView == nullptr) return;
    m_findInMemory = true;
    UpdateMemorySearcherRegions();
    m_memoryView->FindNext();
}

void Application::ShowDiskHit(const SearchResult& hit, const std::vector<uint8_t>& pattern, bool caseSensitive,
                              DiskSearcher::SearchType kind)
{
    m_blockEditor.SetSearchContext(pattern, caseSensitive,
                                   kind == DiskSearcher::SearchType::Ascii ? ui::BlockEditorView::SearchType::Ascii
                                                                           : ui::BlockEditorView::SearchType::Hex);
    m_blockEditor.HighlightSearchResult(hit.block, hit.offset, hit.length);
}

bool Application::SaveDiskHit(const SearchResult& hit, const std::string& path, std::string& error)
{
    const AdfHandler* handler = ActiveAdfHandler();
    if (handler == nullptr) {
        error = "No disk document is active.";
        return false;
    }
    return BlockFileOperations::SaveHit(*handler, hit, path, error);
}

}  // namespace vsl::core
