#pragma once
// The "Hard Drives" window: DH0 and DH1 as chips with their state, and the selected drive's editor
// (what backs it, label, access, boot priority; for a hardfile the controller, unit, boot ROM and
// geometry). Every edit is saved at once through HardDriveSetup; "Apply and Restart" brings the saved
// drives into the machine. Making a drive writable asks first.
//
// A thin face: the rules and the actions are HardDriveSetup's.
//
// UI thread only; a hardfile is read on the task queue, its answer taken on the UI thread.

#include "app/services/TaskQueue.h"
#include "core/launch/HardfileInspector.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/shell/View.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vsl::ui {

class HardDrivesView : public View {
public:
    using OnChosen = std::function<void(const std::string& pathUtf8)>;
    // The desktop's chooser for a folder or a file; the answer arrives later through the callback.
    using Chooser = std::function<void(OnChosen onChosen)>;

    // tasks: where a hardfile is read for its partition table (a compressed one is inflated whole
    // to learn its size); without it the read happens in the frame.
    explicit HardDrivesView(HardDriveSetup& setup, core::TaskQueue* tasks = nullptr);

    void DrawContents() override;
    // What the partition line of each drive shows, for checking: "dh<N>\t<state>" with the state
    // "none", "reading", "read\t<size of the whole image in bytes>" or "error\t<why>".
    std::string Describe() const;

    Chooser chooseFolder;
    Chooser chooseFile;
    // The short name of the selected model ("A500"), for the controllers it can take.
    std::function<std::string()> modelId;
    // Opens the drive's folder or hardfile as a document; empty: the button stays disabled.
    std::function<void(const core::HostDirectoryMount& mount)> openDocument;

protected:
    bool ClosesOnEscape() const override { return true; }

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
        // While the read runs on the task queue: its job, the bytes inflated so far, and which
        // read this is (an answer of an older one is dropped).
        bool reading = false;
        core::TaskQueue::TaskId task = 0;
        std::shared_ptr<std::atomic<uint64_t>> inflated;
        uint64_t generation = 0;
    };
    void StartInspection(int drive, Inspection& cache);

    core::TaskQueue* m_tasks = nullptr;
    Inspection m_inspections[2];
    // The sentence below the window that was last scrolled into view.
    std::string m_scrolledToMessage;
};

}  // namespace vsl::ui
