#pragma once
// The File menu's view of the program: what it opens, saves and closes, its recent lists, the new
// disk templates and the custom new disk dialog's choices. An empty callback draws its row
// disabled.

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct FileMenuState {
    // Asks for a file to open (Ctrl+O, "Open Disk Image..."); the choice goes to onOpenFile.
    std::function<void()> onChooseFile;
    std::function<void(const std::string& path)> onOpenFile;  // a chosen or typed path, a recent file
    // Mounts a host folder as DH0 (0) or DH1 (1); an empty path lets the callee ask for one.
    std::function<void(int drive, const std::string& path)> onMountHostDirectory;
    std::vector<std::string> recentFiles;
    std::vector<std::string> recentDirectories;
    std::function<void()> onSaveDiskImage;      // "Save Disk Image", Ctrl+S
    std::function<void()> onSaveDiskImageAs;    // "Save Disk Image As..."
    std::function<void()> onCloseDocument;      // "Close Document"
    std::function<void()> onCloseAllDocuments;  // "Close All Documents"
    // Exit asked while there are unsaved changes (the callee asks about them).
    std::function<void()> onExit;
    std::function<void()> onSaveSession;    // "Save Session"
    std::function<void()> onOpenSession;    // "Open Session..."
    std::function<void()> onSaveSessionAs;  // "Save Session As..."
    std::function<void()> onOpenUrl;        // "Open URL...": a disk image downloaded into a document
    std::vector<std::string> diskTemplates;
    std::function<void(const std::string& templateName)> onNewDiskFromTemplate;
    std::vector<std::string> bootBlockNames;  // empty: "Bootable" is unavailable
    std::function<void(const std::string& templateName, const std::string& volumeLabel, bool bootable,
                       const std::string& bootBlockName, bool emptyStartupSequence)>
        onCreateDisk;
};

}  // namespace vsl::ui
