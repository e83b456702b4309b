#pragma once
// One of the file list's questions (Rename, New Folder, Delete, Set Permissions, Scrub) on the
// program's dialog base: the base opens, centres and ends it; the file list supplies the body,
// which closes the popup itself when the user confirms or cancels.
//
// Owned by its file list. UI thread only.

#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>
#include <utility>

namespace vsl::ui {

class FileListDialog : public ModalDialog {
public:
    FileListDialog(std::string title, float minWidth, std::function<void()> body)
        : ModalDialog(std::move(title), minWidth, false), m_body(std::move(body))
    {}

    // Shown from the next Draw on.
    void Open() { Arm(); }

protected:
    void DrawContents() override
    {
        if (m_body) m_body();
    }

private:
    std::function<void()> m_body;
};

}  // namespace vsl::ui
