#include "ui/menu/FileDialog.h"

#include "app/services/Logger.h"
#include "app/services/Subprocess.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace vsl::ui {
namespace {

FileDialog::Hook& CurrentHook()
{
    static FileDialog::Hook hook;
    return hook;
}

}  // namespace

void FileDialog::SetHook(Hook hook)
{
    CurrentHook() = std::move(hook);
}

std::string FileDialog::HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* entry = getpwuid(getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return "/";
}

std::string FileDialog::SaveStartPath(const std::string& current, const std::string& fallbackName,
                                      const std::string& extension)
{
    std::filesystem::path path(current);
    if (!path.is_absolute()) {
        const std::filesystem::path name = path.filename();
        path = std::filesystem::path(HomeFolder()) / (name.empty() ? std::filesystem::path(fallbackName) : name);
    }
    if (!extension.empty()) path.replace_extension(extension);
    return path.string();
}

std::vector<std::vector<std::string>> FileDialog::Commands(Kind kind, const std::string& current)
{
    if (kind == Kind::ChooseFolder) {
        return {{"zenity", "--file-selection", "--directory", "--title=Choose Directory"},
                {"kdialog", "--getexistingdirectory", HomeFolder()}};
    }
    if (kind == Kind::SaveAdf) {
        const std::string suggested = SaveStartPath(current, "disk.adf", ".adf");
        return {{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save As",
                 "--filename=" + suggested, "--file-filter=Amiga Disk File | *.adf"},
                {"kdialog", "--getsavefilename", suggested, "Amiga Disk File (*.adf)"}};
    }
    if (kind == Kind::SaveSession) {
        const std::string suggested = SaveStartPath(current, "session.visl");
        return {{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save Session As",
                 "--filename=" + suggested, "--file-filter=VISLanto Session | *.visl"},
                {"kdialog", "--getsavefilename", suggested, "VISLanto Session (*.visl)"}};
    }
    if (kind == Kind::OpenSession) {
        return {{"zenity", "--file-selection", "--title=Open Session", "--file-filter=VISLanto Session | *.visl"},
                {"kdialog", "--getopenfilename", ".", "VISLanto Session (*.visl)"}};
    }
    if (kind == Kind::OpenTrainer) {
        return {{"zenity", "--file-selection", "--title=Open Trainer", "--file-filter=Vislanto trainer | *.json",
                 "--file-filter=RetroArch cheats | *.cht"},
                {"kdialog", "--getopenfilename", ".", "Vislanto trainer (*.json)\nRetroArch cheats (*.cht)"}};
    }
    if (kind == Kind::SaveTrainer) {
        const std::string suggested = SaveStartPath(current, "trainer.json");
        return {{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save Trainer As",
                 "--filename=" + suggested, "--file-filter=Vislanto trainer | *.json"},
                {"kdialog", "--getsavefilename", suggested, "Vislanto trainer (*.json)"}};
    }
    if (kind == Kind::SaveRecording) {
        const std::string suggested = SaveStartPath(current, "capture.gif");
        return {{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Save Recording",
                 "--filename=" + suggested},
                {"kdialog", "--getsavefilename", suggested}};
    }
    if (kind == Kind::SaveCapture) {
        // The file is appended to, so choosing an existing one asks nothing.
        const std::string suggested = SaveStartPath(current, "printer.prn");
        return {{"zenity", "--file-selection", "--save", "--title=Capture File", "--filename=" + suggested},
                {"kdialog", "--getsavefilename", suggested}};
    }
    return {{"zenity", "--file-selection", "--title=Open"}, {"kdialog", "--getopenfilename", "."}};
}

FileDialogResult FileDialog::RunCommands(const std::vector<std::vector<std::string>>& commands,
                                         core::CancelToken* cancel)
{
    for (const auto& command : commands) {
        if (cancel != nullptr && cancel->Cancelled()) return {};
        // Standard error shares the pipe, so toolkit warnings arrive among the lines: the answer is
        // the last line that is an absolute path.
        std::string chosen;
        std::string lastLine;
        core::Subprocess process;
        const core::CancelToken::Hook hook =
            cancel != nullptr ? cancel->OnCancel([&process] { process.Cancel(); }) : core::CancelToken::Hook{};
        const int status = process.Run(command, [&](const std::string& line) {
            if (!line.empty() && line.front() == '/') chosen = line;
            lastLine = line;
        });
        if (status == -1) continue;  // not installed or not startable: try the next one
        if (cancel != nullptr && cancel->Cancelled()) return {};

        FileDialogResult result;
        if (status == 0 && !chosen.empty()) {
            result.status = FileDialogResult::Status::Chosen;
            result.path = chosen;
        } else if (status > 128) {
            result.status = FileDialogResult::Status::Failed;
            result.error = "The file dialog (" + command.front() + ") ended unexpectedly" +
                           (lastLine.empty() ? std::string(".") : ": " + lastLine);
        } else {
            result.status = FileDialogResult::Status::Cancelled;
        }
        return result;
    }
    FileDialogResult result;
    result.status = FileDialogResult::Status::Unavailable;
    result.error = "No file dialog program (zenity or kdialog) could be started.";
    return result;
}

FileDialogResult FileDialog::Run(Kind kind, core::CancelToken* cancel, const std::string& current)
{
    if (CurrentHook()) return CurrentHook()(kind);
    FileDialogResult result = RunCommands(Commands(kind, current), cancel);
    if (result.status == FileDialogResult::Status::Unavailable) {
        core::Logger::Log(core::LogLevel::Warning, "File dialog: {}", result.error);
    }
    return result;
}

}  // namespace vsl::ui
