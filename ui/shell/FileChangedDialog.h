#pragma once
// "File Changed on Disk": asked when a save in place finds that another program replaced or changed
// the file since it was read. The three answers are Overwrite (write over the other program's
// version), Save As (keep both) and Cancel (write nothing); Escape cancels. The answers can also be
// given without a frame (tools and tests use Answer).
//
// Owned by the application. UI thread only; Draw once a frame.

#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>

namespace vsl::ui {

class FileChangedDialog : public ModalDialog {
public:
    enum class Choice { Overwrite, SaveAs, Cancel };

    FileChangedDialog();

    // Asks about `path`; `answer` runs once with the user's choice. A question still open is
    // cancelled first.
    void Ask(const std::string& path, std::function<void(Choice)> answer);

    bool IsAsking() const { return static_cast<bool>(m_answer); }
    const std::string& Path() const { return m_path; }
    // Gives the answer to the open question (nothing when none is open).
    void Answer(Choice choice);

    static constexpr const char* kTitle = "File Changed on Disk";

private:
    void DrawContents() override;

    std::string m_path;
    std::function<void(Choice)> m_answer;
};

}  // namespace vsl::ui
