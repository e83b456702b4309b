#pragma once
// "Path Not Found": a recent file or folder that has gone since it was listed.

#include "ui/shell/ModalDialog.h"

#include <string>

namespace vsl::ui {

class PathNotFoundDialog : public ModalDialog {
public:
    PathNotFoundDialog();

    void Open(const std::string& path, bool isDirectory);

    const std::string& Path() const { return m_path; }  // empty once dismissed
    bool IsDirectory() const { return m_isDirectory; }

private:
    void DrawContents() override;

    std::string m_path;
    bool m_isDirectory = false;
};

}  // namespace vsl::ui
