#pragma once
// The file list's Set Permissions dialog: the eight boxes of an entry's protection bits (H, S, P, A
// and R, W, E, D), started from the first entry's bits; the value they give goes to the confirm
// callback the list gave, which acts only on the entries that still stand.

#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class EntryPermissionsDialog : public ModalDialog {
public:
    // The protection value of the boxes; false when nothing was handed on.
    using OnConfirm = std::function<bool(int protection)>;

    explicit EntryPermissionsDialog(OnConfirm onConfirm);

    // subject: what the bits are of (a name, or "3 items"); boxes: the eight boxes' start.
    void Open(const std::string& subject, const std::vector<bool>& boxes);
    void SetBox(int index, bool ticked)
    {
        if (index >= 0 && index < 8) m_boxes[index] = ticked;
    }
    // The protection value the boxes give.
    int Value() const;
    bool Confirm() { return m_onConfirm && m_onConfirm(Value()); }

private:
    void DrawContents() override;

    std::string m_subject;
    bool m_boxes[8] = {};
    OnConfirm m_onConfirm;
};

}  // namespace vsl::ui
