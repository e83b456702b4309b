#pragma once
// The "Floppy Disk I/O" window: moves whole disks between the program's open images and a real
// floppy in a drive attached through a Greaseweazle. Four modes as tabs (write an image to the
// floppy, read the floppy into a new document, format it from a blank template, compare it with an
// image), the tool's measuring commands (Info, Bandwidth, RPM), a progress bar, the 2 x 80 track
// grid and the tool's output log.
//
// The window does no hardware work: it owns one writer (writes, formats, measuring) and two readers
// (the read that becomes a document, and the compare read). Everything else reaches it through the
// callbacks below, which the application fills once; an empty callback is said where it is used.
//
// UI thread only: Poll once a frame (open or not), then Draw. The workers' states are read directly;
// progress, output and images are copies taken through their getters.

#include "core/disk/GreaseweazelReader.h"
#include "core/disk/GreaseweazelWriter.h"
#include "ui/disk/FloppyDiskModel.h"
#include "ui/menu/DiskDocumentInfo.h"
#include "ui/shell/View.h"

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct WriteSourceInfo {
    unsigned documentId = 0;  // 0: none
    std::string displayName;  // file name of the path, "Untitled" without one; empty when none
    std::string path;         // as stored (UTF-8)
    bool fileExists = false;  // the path names a regular file
    bool inMemory = false;    // the bytes must come from memory (archive, DMS, or no file behind)
};

class FloppyDiskView : public View {
public:
    using Mode = FloppyDiskModel::Mode;
    static constexpr const char* kName = "Floppy Disk I/O";
    static constexpr std::array<const char*, 2> s_drives = {"A", "B"};
    static constexpr std::array<const char*, 2> s_formats = {"amiga.amigados", "amiga.amigados_hd"};

    FloppyDiskView();

    // Every open document in the application's order.
    std::function<std::vector<DiskDocumentInfo>()> getDocuments;
    // Id 0: the active document (the answer carries its real id); none: id 0, empty texts.
    std::function<WriteSourceInfo(unsigned id)> getWriteSource;
    // Per block of the document's image: all zero bytes; empty when it is not mounted.
    std::function<std::vector<bool>(unsigned id)> getZeroBlocks;
    // A copy of the document's image bytes; empty when it is not mounted.
    std::function<std::vector<uint8_t>(unsigned id)> getImageData;
    // Stores drive, format, verify, pre-erase, erase-empty and read-verify, and saves at once.
    std::function<void(int, int, bool, bool, bool, bool)> onSaveSettings;
    // A read started: the application may mount the disk lazily over `reader` (it outlives the read).
    std::function<void(core::GreaseweazelReader& reader)> onReadStarted;
    // A read finished: the whole image. Called once per read, from Poll.
    std::function<void(const std::vector<uint8_t>& bytes)> onDiskRead;
    // A read ended in an error or was cancelled: nothing will be handed over.
    std::function<void()> onReadFailed;
    // Blank disk images (file names) in images/.
    std::function<std::vector<std::string>()> getTemplates;
    // The bytes to format with: the template, labelled; empty on failure (the application says why).
    std::function<std::vector<uint8_t>(const std::string& templateName, const std::string& label)> buildFormatImage;

    void Open(Mode mode);
    void RunInfo();
    void RunBandwidth();
    void RunRPM();
    void Poll();
    void SaveSettings();
    void DrawContents() override;

    // The six saved settings, copied in after the callbacks are set; out-of-range indexes become 0.
    void ApplySettings(int drive, int format, bool verify, bool preErase, bool eraseEmpty, bool readVerify);

    bool IsBusy() const;
    Mode GetMode() const { return mode; }
    core::GreaseweazelWriter& Writer() { return writer; }
    core::GreaseweazelReader& Reader() { return reader; }
    core::GreaseweazelReader& CompareReader() { return compareReader; }
    const std::string& CompareSummary() const { return compareSummary; }
    const std::string& CompareError() const { return compareError; }
    void SetWriteSourceId(unsigned id)
    {
        writeSourceId = id;
        RefreshWriteSelection();
    }
    void SetTemplateName(const std::string& name) { templateName = name; }

    // The operations behind the tabs' buttons (tests drive them directly).
    void StartWrite();
    void StartFormat();
    void StartRead();
    void StartCompare();

private:
    void RefreshWriteSource();
    void RefreshWriteSelection();
    void DrawConfigPanel();
    void DrawImageSelector(bool busy);
    void DrawWriteConfig(bool busy);
    void DrawReadConfig(bool busy);
    void DrawFormatConfig(bool busy);
    void DrawCompareConfig(bool busy);
    void DrawMeasureButtons();
    void DrawWriterActionRow(bool busy);
    void DrawReaderActionRow(core::GreaseweazelReader& r, bool busy);
    void DrawElapsedStatus(bool finalState, const char* format, const ImVec4& colour);
    void FinishCompare();
    void StartClock();
    void DrawProgressSection();
    void DrawTrackGrid();
    void DrawOutputLog();
    core::ReadConfig MakeReadConfig() const;

    Mode mode = Mode::Write;
    bool selectModeTab = false;
    int selectModeFrames = 0;  // frames the forced tab has been asked for
    core::GreaseweazelWriter writer;
    core::GreaseweazelReader reader;
    bool readResultTaken = true;
    bool readFailureReported = true;
    core::GreaseweazelReader compareReader;
    std::vector<uint8_t> compareImage;
    std::string compareImageName;
    std::vector<core::TrackCompareResult> compareResult;
    std::string compareSummary;
    std::string compareDetails;
    std::string compareError;
    bool compareFinished = true;
    int driveIndex = 0;
    int formatIndex = 0;
    bool verifyAfterWrite = true;
    bool skipEmptyTracks = false;
    bool preErase = false;
    bool eraseEmpty = false;
    bool readVerify = false;
    std::string templateName;
    std::array<char, 32> volumeLabel{'E', 'm', 'p', 't', 'y'};
    unsigned writeSourceId = 0;
    WriteSourceInfo writeSource;
    std::vector<bool> zeroBlocks;
    bool autoScroll = true;
    bool timerRunning = false;
    std::chrono::steady_clock::time_point timerStart;
    double elapsedSeconds = 0.0;
};

}  // namespace vsl::ui
