#pragma once
// A dialog that shows one sentence and an "OK" button (a failed configuration operation).

#include "ui/shell/ModalDialog.h"

#include <string>

namespace vsl::ui {

class MessageDialog : public ModalDialog {
public:
    explicit MessageDialog(std::string title, float minWidth = 400.0f);

    void Open(const std::string& message);
    const std::string& Message() const { return m_message; }  // empty once dismissed

private:
    void DrawContents() override;

    std::string m_message;
};

}  // namespace vsl::ui
