#pragma once
// "Format Disk": reformats the active disk image in memory with a new volume label and OFS or FFS.
// Whether formatting is allowed can change while the dialog is up; the owner says so every frame.

#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>

namespace vsl::ui {

class FormatDiskDialog : public ModalDialog {
public:
    using OnFormat = std::function<void(const std::string& volumeLabel, bool ofs)>;

    FormatDiskDialog();

    // target: the document's name (empty: the active image); label and ofs: the volume's now.
    void Open(const std::string& target, const std::string& label, bool ofs, OnFormat onFormat);
    // "Format" stays disabled while this is false.
    void SetAllowed(bool allowed) { m_allowed = allowed; }

private:
    void DrawContents() override;

    std::string m_target;
    char m_label[64] = "Empty";
    bool m_ofs = true;
    bool m_allowed = false;
    OnFormat m_onFormat;
};

}  // namespace vsl::ui
