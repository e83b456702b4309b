#pragma once
// The "Hard Drives" window: DH0 and DH1 as chips with their state, and the selected drive's editor
// (what backs it, label, access, boot priority; for a hardfile the controller, unit, boot ROM and
// geometry). Every edit is saved at once through HardDriveSetup; "Apply and Restart" brings the saved
// drives into the machine. Making a drive writable asks first.
//
// A thin face: the rules and the actions are HardDriveSetup's.
//
// UI thread only.

#include "core/launch/HardfileInspector.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/shell/View.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vsl::ui {

class HardDrivesView : public View {
public:
    using OnChosen = std::function<void(const std::string& pathUtf8)>;
    // The desktop's chooser for a folder or a file; the answer arrives later through the callback.
    using Chooser = std::function<void(OnChosen onChosen)>;

    explicit HardDrivesView(HardDriveSetup& setup);

    void DrawContents() override;

    Chooser chooseFolder;
    Chooser chooseFile;
    // The short name of the selected model ("A500"), for the controllers it can take.
    std::function<std::string()> modelId;
    // Opens the drive's folder or hardfile as a document; empty: the button stays disabled.
    std::function<void(const core::HostDirectoryMount& mount)> openDocument;

private:
    // Draws the selected drive's fields over `mount`; true when one changed it.
    bool DrawDriveEditor(int drive, core::HostDirectoryMount& mount);
    bool DrawHardfileFields(core::HostDirectoryMount& mount);
    // The hardfile's summary line and partition table, inspected again when its path, time or size
    // changes.
    void DrawHardfilePartitionTable(int drive, const core::HostDirectoryMount& mount);
    void DrawReadWriteQuestion();
    void DrawApply();

    HardDriveSetup& m_setup;
    std::string m_pathText[2];
    std::string m_shownPath[2];
    struct Inspection {
        std::filesystem::path path;
        std::filesystem::file_time_type time{};
        uint64_t size = 0;
        std::optional<core::HardfileInfo> info;
        std::string error;
    };
    Inspection m_inspections[2];
};

}  // namespace vsl::ui
