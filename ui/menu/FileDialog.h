#pragma once
// The desktop's file chooser, run as a child process: zenity, else kdialog. Blocks the calling
// thread until the user closes it. When neither program can be started the result says so and the
// caller shows its own small dialog instead.
//
// Tests replace the chooser with a hook that answers at once.
//
// Threading: any thread, one chooser at a time; the program runs it as a background task. The hook
// is process-wide and not synchronised: set it while no chooser runs.

#include "app/services/CancelToken.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct FileDialogResult {
    enum class Status { Chosen, Cancelled, Failed, Unavailable };
    Status status = Status::Cancelled;
    std::string path;   // Chosen: the absolute path
    std::string error;  // Failed: what went wrong, as a sentence
};

class FileDialog {
public:
    // SaveAdf asks for a new file name, confirming an overwrite. It starts in the folder of the
    // document's file (given as current), suggesting its name with ".adf"; without one, in the
    // working folder with "disk.adf". SaveSession and OpenSession do the same for session files
    // (".visl"); SaveSession suggests the name given as current.
    // OpenTrainer and SaveTrainer offer trainers (".json") and, to open, cheat files (".cht");
    // SaveTrainer suggests "trainer.json". SaveCapture asks for any file to write into, "printer.prn"
    // suggested. SaveRecording asks where a GIF or video goes, suggesting the name given as current.
    enum class Kind {
        OpenFile,
        ChooseFolder,
        SaveAdf,
        SaveSession,
        OpenSession,
        OpenTrainer,
        SaveTrainer,
        SaveCapture,
        SaveRecording
    };
    using Hook = std::function<FileDialogResult(Kind kind)>;

    // Shows the chooser (or asks the hook) and waits for the answer. A cancel of the token (null:
    // none) closes the chooser; the answer is then Cancelled.
    static FileDialogResult Run(Kind kind, core::CancelToken* cancel = nullptr, const std::string& current = {});

    // Replaces the chooser; an empty hook restores it.
    static void SetHook(Hook hook);

    // The command lines tried in order for a kind.
    static std::vector<std::vector<std::string>> Commands(Kind kind, const std::string& current = {});
    // Where a save dialog starts: the document's own file when it has one (an absolute path, with
    // `extension` when given), else `fallbackName` (or the document's bare name) in the user's home
    // folder, never the program's own folder, which is the working folder.
    static std::string SaveStartPath(const std::string& current, const std::string& fallbackName,
                                     const std::string& extension = {});
    // The user's home folder ($HOME, else the password database's), "/" when neither says.
    static std::string HomeFolder();

    // Runs the first command line whose program can be started and reads its answer: exit status 0
    // with an absolute path line is a choice; any other status is a cancel (those programs report
    // a cancel and a failure alike), unless the program wrote nothing usable and ended by a signal.
    // Unavailable when no program could be started.
    static FileDialogResult RunCommands(const std::vector<std::vector<std::string>>& commands,
                                        core::CancelToken* cancel = nullptr);
};

}  // namespace vsl::ui
