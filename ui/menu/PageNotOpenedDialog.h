#pragma once
// "Page Not Opened": a page the browser could not be started for, with why, its address to open by
// hand and a button that copies the address.

#include "ui/shell/ModalDialog.h"

#include <string>

namespace vsl::ui {

class PageNotOpenedDialog : public ModalDialog {
public:
    PageNotOpenedDialog();

    // reason: a whole sentence.
    void Open(const std::string& url, const std::string& reason);

    const std::string& Url() const { return m_url; }  // empty once dismissed
    const std::string& Reason() const { return m_reason; }

private:
    void DrawContents() override;

    std::string m_url;
    std::string m_reason;
};

}  // namespace vsl::ui
