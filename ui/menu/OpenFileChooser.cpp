#include "ui/menu/OpenFileChooser.h"

#include "app/services/Logger.h"

#include <imgui.h>

namespace vsl::ui {

OpenFileChooser::OpenFileChooser(core::TaskQueue* tasks)
    : m_tasks(tasks), m_ownDialog({"Open File", "Path of the file to open:", "##openpath", "Open"}, 480.0f, 1023),
      m_ownFolderDialog({"Choose Directory", "Path of the folder to open:", "##folderpath", "Open"}, 480.0f, 1023)
{}

void OpenFileChooser::Choose(FileDialog::Kind kind, OnOpen onOpen, const std::string& current)
{
    NameInputDialog& own = kind == FileDialog::Kind::ChooseFolder ? m_ownFolderDialog : m_ownDialog;
    if (m_tasks == nullptr) {
        TakeAnswer(FileDialog::Run(kind, nullptr, current), onOpen, own);
        return;
    }
    if (m_choosing) return;
    const core::TaskQueue::TaskId id = m_tasks->Post<FileDialogResult>(
        "file chooser", [kind, current](core::CancelToken& token) { return FileDialog::Run(kind, &token, current); },
        [this, onOpen, &own](FileDialogResult result) {
            m_choosing = false;
            TakeAnswer(result, onOpen, own);
        });
    m_choosing = id != 0;
}

void OpenFileChooser::TakeAnswer(const FileDialogResult& result, const OnOpen& onOpen, NameInputDialog& ownDialog)
{
    // Keys held while the chooser had the keyboard never see their release here.
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().ClearInputKeys();
    switch (result.status) {
    case FileDialogResult::Status::Chosen:
        if (onOpen) onOpen(result.path);
        break;
    case FileDialogResult::Status::Failed:
        core::Logger::Log(core::LogLevel::Error, "File dialog: {}", result.error);
        break;
    case FileDialogResult::Status::Unavailable:
        ownDialog.Open("", onOpen ? NameInputDialog::OnConfirm([onOpen](const std::string& path, std::string&) {
                           onOpen(path);
                           return true;
                       })
                                  : NameInputDialog::OnConfirm{});
        break;
    case FileDialogResult::Status::Cancelled: break;
    }
}

}  // namespace vsl::ui
