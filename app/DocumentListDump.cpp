#include "app/DocumentListDump.h"

#include "app/services/Logger.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/AtomicFile.h"
#include "ui/disk/FileListView.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace vsl::core {

namespace {

std::filesystem::path FolderFromEnvironment()
{
    const char* value = std::getenv("VSL_FILE_LIST_DUMP");
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::string error;
    if (!WriteFileAtomically(path, text, 0644, error)) {
        Logger::Log(LogLevel::Warning, "File list dump: {}", error);
    }
}

}  // namespace

DocumentListDump::DocumentListDump() : DocumentListDump(FolderFromEnvironment())
{}

DocumentListDump::DocumentListDump(std::filesystem::path folder) : m_folder(std::move(folder))
{
    if (m_folder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
}

void DocumentListDump::Update(const std::vector<std::unique_ptr<DiskDocument>>& documents, const DiskDocument* active,
                              const ListOf& FileListOf)
{
    if (!Enabled()) return;
    for (const auto& document : documents) {
        if (!FileListOf(document->id)) continue;
        // The rows drawn, top to bottom (folders open or closed as the user left them).
        std::string visible;
        for (int key : FileListOf(document->id)->VisibleOrder())
            visible += std::to_string(static_cast<uint32_t>(key)) + "\n";
        std::string& lastVisible = m_visibleWritten[document->id];
        if (visible != lastVisible) {
            lastVisible = visible;
            WriteText(m_folder / ("FileListView_" + std::to_string(document->id) + ".visible.txt"), visible);
        }
        std::string selected;
        for (int key : FileListOf(document->id)->Model().Selection())
            selected += std::to_string(static_cast<uint32_t>(key)) + "\n";
        std::string& lastSelected = m_selectedWritten[document->id];
        if (selected != lastSelected) {
            lastSelected = selected;
            WriteText(m_folder / ("FileListView_" + std::to_string(document->id) + ".selected.txt"), selected);
        }
        const std::string& notice = FileListOf(document->id)->DiskNotice();
        std::string& lastNotice = m_noticeWritten[document->id];
        if (notice != lastNotice || !m_noticeKnown.count(document->id)) {
            m_noticeKnown.insert(document->id);
            lastNotice = notice;
            WriteText(m_folder / ("FileListView_" + std::to_string(document->id) + ".notice.txt"), notice + "\n");
        }
        // What the list says of an image cut short, and how many partitions it offers.
        const vsl::ui::FileListView& list = *FileListOf(document->id);
        UpdateNamed("FileListView_" + std::to_string(document->id) + ".short.txt",
                    "short\t" + list.ShortImageNotice() + "\npartitions\t" +
                        std::to_string(list.PartitionChoices().size()) + "\n");
        // What of the document's source could not be read (a DMS track failing its checksum).
        UpdateNamed("FileListView_" + std::to_string(document->id) + ".import.txt", list.ImportNotice() + "\n");
        // What the list says the last operation wrote, and where its toolbar's buttons are.
        UpdateNamed("FileListView_" + std::to_string(document->id) + ".report.txt", list.Report() + "\n");
        UpdateNamed("FileListView_" + std::to_string(document->id) + ".content.txt", list.ContentNotice() + "\n");
        UpdateNamed("FileListView_" + std::to_string(document->id) + ".toolbar.txt", list.ToolbarButtons());
        // The banner: its state and texts, then the buttons the last frame drew with their centres.
        std::string banner;
        if (const auto& status = FileListOf(document->id)->GetDownloadStatus()) {
            banner = "state\t" + std::string(status->failed ? "failed" : "downloading") + "\ntitle\t" +
                     status->failureTitle + "\ndetail\t" + status->errorDetail + "\nsource\t" + status->sourceText +
                     "\n" + FileListOf(document->id)->BannerButtons();
        }
        std::string& lastBanner = m_bannerWritten[document->id];
        if (banner != lastBanner || !m_bannerKnown.count(document->id)) {
            m_bannerKnown.insert(document->id);
            lastBanner = banner;
            WriteText(m_folder / ("FileListView_" + std::to_string(document->id) + ".banner.txt"), banner);
        }
        const uint64_t generation = FileListOf(document->id)->RowsGeneration();
        auto it = m_written.find(document->id);
        if (it != m_written.end() && it->second == generation) continue;
        m_written[document->id] = generation;
        WriteText(m_folder / ("FileListView_" + std::to_string(document->id) + ".txt"),
                  FileListOf(document->id)->DescribeRows());
    }
    for (const auto& document : documents) {
        if (!FileListOf(document->id)) continue;
        std::string selection = FileListOf(document->id)->DescribeSelection();
        std::string& written = m_selectionWritten[document->id];
        if (selection == written && m_selectionKnown.count(document->id) != 0) continue;
        m_selectionKnown.insert(document->id);
        WriteText(m_folder / ("FileListView_" + std::to_string(document->id) + "_selection.txt"), selection);
        written = std::move(selection);
    }
    // The dialog of the active list, for a test to wait on.
    const std::string dialog =
        active != nullptr && FileListOf(active->id) ? FileListOf(active->id)->ShownDialog() : std::string();
    if (dialog != m_dialogWritten) {
        m_dialogWritten = dialog;
        WriteText(m_folder / "dialog.txt", dialog + "\n");
    }
    const int64_t activeId = active != nullptr ? static_cast<int64_t>(active->id) : 0;
    if (activeId != m_activeWritten) {
        m_activeWritten = activeId;
        WriteText(m_folder / "active.txt", std::to_string(activeId) + "\n");
    }
}

void DocumentListDump::UpdateError(const std::string& shownError)
{
    if (!Enabled() || shownError == m_errorWritten) return;
    m_errorWritten = shownError;
    WriteText(m_folder / "error.txt", shownError + "\n");
}

void DocumentListDump::UpdateKeyboard(bool textField)
{
    if (!Enabled() || m_keyboardWritten == static_cast<int>(textField)) return;
    m_keyboardWritten = textField ? 1 : 0;
    WriteText(m_folder / "keyboard.txt", textField ? "text\n" : "\n");
}

void DocumentListDump::UpdateNamed(const std::string& name, const std::string& text)
{
    if (m_folder.empty()) return;
    const auto written = m_namedWritten.find(name);
    if (written != m_namedWritten.end() && written->second == text) return;
    WriteText(m_folder / name, text);
    m_namedWritten[name] = text;
}

}  // namespace vsl::core
