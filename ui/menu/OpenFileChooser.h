#pragma once
// Asking the user for a file to open: the desktop's chooser (zenity or kdialog), run as a
// background task so the frame goes on while it is up, and the program's own "Open File" dialog
// when no chooser can be started. Keys held while the chooser had the keyboard are released when
// its answer comes back.
//
// Owned by the application; the menu's and the toolbar's open commands call Choose, and Draw shows
// the program's own dialog. UI thread only.
//
// States: idle --Choose--> choosing --answer--> idle (a path chosen, or the own dialog shown, or
// nothing). A Choose while choosing is ignored, so one chooser is up at a time.

#include "app/services/TaskQueue.h"
#include "ui/menu/FileDialog.h"
#include "ui/menu/NameInputDialog.h"

#include <functional>
#include <string>

namespace vsl::ui {

class OpenFileChooser {
public:
    using OnOpen = std::function<void(const std::string& path)>;

    // tasks null: the chooser blocks the calling frame (tests that have no queue).
    explicit OpenFileChooser(core::TaskQueue* tasks = nullptr);

    // onOpen gets the chosen or typed path.
    void Choose(OnOpen onOpen) { Choose(FileDialog::Kind::OpenFile, std::move(onOpen)); }
    // The same for a folder (the desktop's folder chooser, or the own dialog asking for a folder).
    void ChooseFolder(OnOpen onOpen) { Choose(FileDialog::Kind::ChooseFolder, std::move(onOpen)); }
    // The same for a file to write into that may not exist yet (default name "printer.prn").
    void ChooseCaptureFile(OnOpen onOpen) { Choose(FileDialog::Kind::SaveCapture, std::move(onOpen)); }
    // Where a recording goes: a save chooser starting at `current` (a bare name starts in the home folder).
    void ChooseRecordingFile(const std::string& current, OnOpen onOpen)
    {
        Choose(FileDialog::Kind::SaveRecording, std::move(onOpen), current);
    }
    bool IsChoosing() const { return m_choosing; }

    // The program's own dialogs while one is up.
    void Draw()
    {
        m_ownDialog.Draw();
        m_ownFolderDialog.Draw();
    }
    bool IsOwnDialogOpen() const { return m_ownDialog.IsOpen() || m_ownFolderDialog.IsOpen(); }

private:
    void Choose(FileDialog::Kind kind, OnOpen onOpen, const std::string& current = {});
    void TakeAnswer(const FileDialogResult& result, const OnOpen& onOpen, NameInputDialog& ownDialog);

    core::TaskQueue* m_tasks;
    bool m_choosing = false;
    NameInputDialog m_ownDialog;
    NameInputDialog m_ownFolderDialog;
};

}  // namespace vsl::ui
