// File operations of disk-image documents, copying between documents and the host-path chooser
// they ask through.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "ui/disk/FileListView.h"
#include "ui/menu/HostPathDialog.h"

#include <imgui.h>

namespace vsl::core {

void Application::WireFileOperations()
{
    DocumentTransferOps ops;
    ops.findDocument = [this](uint32_t id) { return FindDocumentById(id); };
    ops.showError = [this](const std::string& message) { ShowError(message); };
    ops.refreshDocument = [this](DiskDocument* document, bool keepBlock) { UpdateDocumentViews(document, keepBlock); };
    ops.hostTransfer = [this](DiskDocument* source, const std::vector<uint32_t>& numbers, DiskDocument* destination,
                              uint32_t folder, bool copy) {
        return source != nullptr ? TransferWithHostFolder(source->id, numbers, destination, folder, copy) : 0;
    };
    m_documentTransfer.Init(std::move(ops));
    m_bootBlockLibrary.Load();
}

void Application::AttachFileOperations(DiskDocument* document)
{
    if (document == nullptr) return;
    if (document->kind != DocumentKind::DiskImage) {
        document->fileOps.reset();
        return;
    }
    auto service = std::make_unique<FileOperationService>(document->adf);
    const uint32_t id = document->id;
    service->onChanged = [this, id](bool keepBlock) {
        if (DiskDocument* changed = FindDocumentById(id)) UpdateDocumentViews(changed, keepBlock);
    };
    service->onError = [this](const std::string& message) { ShowError(message); };
    service->onReport = [this, id](const std::string& message) {
        if (ui::FileListView* list = FileListOf(id)) list->ShowReport(message);
    };
    service->chooser = MakeHostPathChooser(id);
    document->fileOps = std::move(service);
}

HostPathChooser Application::MakeHostPathChooser(uint32_t documentId)
{
    return [this, documentId](const HostPathRequest& request, HostPathAnswerFn answer) {
        auto deliver = [this, documentId, answer](const ui::HostPathDialogResult& result) {
            // Keys held while the chooser had the keyboard never see their release here.
            if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().ClearInputKeys();
            if (documentId != 0 && FindDocumentById(documentId) == nullptr) return;
            if (!result.unavailable) {
                answer(result.answer);
                return;
            }
            // No desktop chooser: the user types the path in the program's own dialog.
            m_hostPathInput.Open("", [answer](const std::string& path, std::string& error) {
                if (path.empty() || path.front() != '/') {
                    error = "Type an absolute path (beginning with /).";
                    return false;
                }
                HostPathAnswer typed;
                typed.status = HostPathAnswer::Status::Chosen;
                typed.paths = {path};
                answer(typed);
                return true;
            });
        };
        const TaskQueue::TaskId id = m_tasks.Post<ui::HostPathDialogResult>(
            "host path chooser", [request](CancelToken& token) { return ui::HostPathDialog::Run(request, &token); },
            [deliver](ui::HostPathDialogResult result) { deliver(result); });
        if (id == 0) {
            HostPathAnswer cancelled;
            answer(cancelled);
        }
    };
}

}  // namespace vsl::core
