#pragma once
// For checking a running program from outside (the program tests): when the environment names a
// folder in VSL_FILE_LIST_DUMP, every file list's rows (FileListView::DescribeRows) are written to
// "<folder>/FileListView_<id>.txt" whenever they change, and the active document's id to
// "<folder>/active.txt"; the keys of the rows each list drew and of its selection to
// "FileListView_<id>.visible.txt" and ".selected.txt" (one key a line), the selected rows' keys
// and paths (FileListView::DescribeSelection) to "FileListView_<id>_selection.txt", and the title
// of the active list's open dialog to "dialog.txt", the text of the open error box to "error.txt",
// a list's disk notice (empty when the disk has no problems) to "FileListView_<id>.notice.txt",
// its banner (a download's or a missing folder's state, texts and buttons; empty without one) to
// "FileListView_<id>.banner.txt", its line about an image cut short and its number of partition
// choices to "FileListView_<id>.short.txt", its report of the last operation to
// "FileListView_<id>.report.txt" and its toolbar's buttons (FileListView::ToolbarButtons) to
// "FileListView_<id>.toolbar.txt",
// and "text" to "keyboard.txt" while a text field has the keyboard (empty otherwise). Each file is
// replaced whole (temporary file, then rename), so a reader never sees half of one. Without the
// variable nothing is written and nothing is kept.
//
// UI thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vsl::ui {
class FileListView;
}

namespace vsl::core {

class DiskDocument;

class DocumentListDump {
public:
    // Reads the environment once.
    DocumentListDump();
    explicit DocumentListDump(std::filesystem::path folder);

    bool Enabled() const { return !m_folder.empty(); }
    // Once a frame, after the file lists were drawn (their sort is applied while drawing).
    // The file list of a document by its id; null when it has none.
    using ListOf = std::function<ui::FileListView*(uint32_t documentId)>;
    void Update(const std::vector<std::unique_ptr<DiskDocument>>& documents, const DiskDocument* active,
                const ListOf& FileListOf);
    // Once a frame: the text of the error box that shows, or empty.
    void UpdateError(const std::string& shownError);
    // Once a frame: whether a text field has the keyboard (typed characters go into it).
    void UpdateKeyboard(bool textField);
    // Once a frame: "<folder>/<name>" holds text (written when it changed).
    void UpdateNamed(const std::string& name, const std::string& text);

private:
    std::filesystem::path m_folder;
    std::map<uint32_t, uint64_t> m_written;
    std::string m_errorWritten;
    std::map<uint32_t, std::string> m_noticeWritten;
    std::map<uint32_t, std::string> m_bannerWritten;
    std::set<uint32_t> m_bannerKnown;
    std::set<uint32_t> m_noticeKnown;  // document id -> rows generation written
    std::map<uint32_t, std::string> m_selectionWritten;
    std::set<uint32_t> m_selectionKnown;
    std::map<uint32_t, std::string> m_visibleWritten;   // document id -> drawn rows written
    std::map<uint32_t, std::string> m_selectedWritten;  // document id -> selected keys written
    std::string m_dialogWritten;
    int64_t m_activeWritten = -1;
    std::map<std::string, std::string> m_namedWritten;
    int m_keyboardWritten = -1;  // -1 nothing written yet, else whether a text field had the keyboard
};

}  // namespace vsl::core
