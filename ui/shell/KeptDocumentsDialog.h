#pragma once
// The modal "Unsaved Work Kept": at a start after the program was ended with unsaved changes nobody
// could be asked about, it names each document kept in the profile's "unsaved" folder and when, and
// offers to open each copy or to discard it, or to show the folder; it is put once for the copies
// it lists (the owner records them as offered), and Close or Escape leaves them where they are.
//
// UI thread only; Draw once a frame.

#include "core/documents/KeptDocuments.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class KeptDocumentsDialog {
public:
    // Opens a copy as a document.
    std::function<void(const std::string& path)> onOpen;
    // Removes a copy; false with a sentence when it could not.
    std::function<bool(const std::filesystem::path& path, std::string& error)> onDiscard;
    // Shows the folder in the desktop's file manager.
    std::function<void()> onShowFolder;

    // Shows the copies at the next frame no other modal box is open.
    void Offer(std::vector<core::KeptCopy> copies, std::string folder);
    void Draw();
    bool IsShown() const { return m_shown; }
    const std::vector<core::KeptCopy>& Copies() const { return m_copies; }

    // For walks: "copy INDEX DOCUMENT KEPTAT", "open INDEX x y", "discard INDEX x y", "showfolder x y",
    // "close x y" (screen positions in the program's window), "message TEXT"; empty when not shown.
    std::string Describe() const { return m_described; }

    static constexpr const char* kPopupName = "Unsaved Work Kept";

private:
    std::vector<core::KeptCopy> m_copies;
    std::string m_folder;
    std::string m_message;  // the last discard's failure
    bool m_pending = false;
    bool m_shown = false;
    std::string m_described;
};

}  // namespace vsl::ui
