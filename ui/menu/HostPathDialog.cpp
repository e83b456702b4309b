#include "ui/menu/HostPathDialog.h"

#include "app/services/Subprocess.h"
#include "ui/menu/FileDialog.h"

#include <utility>

namespace vsl::ui {
namespace {

HostPathDialog::Hook& CurrentHook()
{
    static HostPathDialog::Hook hook;
    return hook;
}

}  // namespace

void HostPathDialog::SetHook(Hook hook)
{
    CurrentHook() = std::move(hook);
}

bool HostPathDialog::HasHook()
{
    return static_cast<bool>(CurrentHook());
}

std::vector<std::vector<std::string>> HostPathDialog::Commands(const core::HostPathRequest& request)
{
    using Kind = core::HostPathRequest::Kind;
    switch (request.kind) {
    case Kind::PickFolder:
        return {{"zenity", "--file-selection", "--directory", "--title=Choose Folder"},
                {"kdialog", "--getexistingdirectory", "."}};
    case Kind::OpenFiles:
        return {{"zenity", "--file-selection", "--multiple", "--separator=\n", "--title=Choose Files"},
                {"kdialog", "--getopenfilename", ".", "--multiple", "--separate-output"}};
    case Kind::SaveFile: {
        const std::string name = FileDialog::SaveStartPath(request.suggestedName, "file");
        return {
            {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save As", "--filename=" + name},
            {"kdialog", "--getsavefilename", name}};
    }
    case Kind::OpenFile: break;
    }
    return {{"zenity", "--file-selection", "--title=Open"}, {"kdialog", "--getopenfilename", "."}};
}

HostPathDialogResult HostPathDialog::Run(const core::HostPathRequest& request, core::CancelToken* cancel)
{
    if (CurrentHook()) return {CurrentHook()(request), false};
    for (const auto& command : Commands(request)) {
        if (cancel != nullptr && cancel->Cancelled()) return {};
        // Standard error shares the pipe, so toolkit warnings arrive among the lines: the answer is
        // the lines that are absolute paths.
        std::vector<std::string> paths;
        std::string lastLine;
        core::Subprocess process;
        const core::CancelToken::Hook hook =
            cancel != nullptr ? cancel->OnCancel([&process] { process.Cancel(); }) : core::CancelToken::Hook{};
        const int status = process.Run(command, [&](const std::string& line) {
            if (!line.empty() && line.front() == '/') paths.push_back(line);
            lastLine = line;
        });
        if (status == -1) continue;  // not installed or not startable: try the next one
        if (cancel != nullptr && cancel->Cancelled()) return {};
        HostPathDialogResult result;
        if (status == 0 && !paths.empty()) {
            if (request.kind != core::HostPathRequest::Kind::OpenFiles) paths.erase(paths.begin(), paths.end() - 1);
            result.answer.status = core::HostPathAnswer::Status::Chosen;
            result.answer.paths = std::move(paths);
        } else if (status > 128) {
            result.answer.status = core::HostPathAnswer::Status::Failed;
            result.answer.error = "The file dialog (" + command.front() + ") ended unexpectedly" +
                                  (lastLine.empty() ? std::string(".") : ": " + lastLine);
        }
        return result;
    }
    HostPathDialogResult result;
    result.unavailable = true;
    result.answer.status = core::HostPathAnswer::Status::Failed;
    result.answer.error = "No file dialog program (zenity or kdialog) could be started.";
    return result;
}

}  // namespace vsl::ui
