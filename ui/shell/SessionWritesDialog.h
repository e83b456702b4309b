#pragma once
// "Session Writes": asked when a session being opened could write to host folders or hardfiles when it
// was saved that the user's own settings do not make writable. A session file may come from anyone,
// so it never gets that access by itself: Keep Read-Only (the default, also Escape) restores them
// read-only, Allow Writing restores them as they were saved. Either way the restore goes on once the
// answer is given. The answer can also be given without a frame (tools and tests use Answer).
//
// Owned by the application. UI thread only; Draw once a frame.

#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class SessionWritesDialog : public ModalDialog {
public:
    SessionWritesDialog();

    // Asks about `items` (each a drive or folder in words); `answer` runs once, with true when the
    // user allows writing. A question still open is answered read-only first.
    void Ask(std::vector<std::string> items, std::function<void(bool allowWriting)> answer);

    bool IsAsking() const { return static_cast<bool>(m_answer); }
    const std::vector<std::string>& Items() const { return m_items; }
    // Gives the answer to the open question (nothing when none is open).
    void Answer(bool allowWriting);

    static constexpr const char* kTitle = "Session Writes";

private:
    void DrawContents() override;

    std::vector<std::string> m_items;
    std::function<void(bool)> m_answer;
};

}  // namespace vsl::ui
