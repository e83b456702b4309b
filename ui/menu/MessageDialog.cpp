/*
 * Open stores the text and arms the dialog; DrawContents shows it until OK, which empties the text
 * and closes.
 */
#include "ui/menu/MessageDialog.h"

#include "ui/menu/DialogWidgets.h"

#include <utility>

namespace vsl::ui {

MessageDialog::MessageDialog(std::string title, float minWidth) : ModalDialog(std::move(title), minWidth)
{}

void MessageDialog::Open(const std::string& message)
{
    m_message = message;
    Arm();
}

void MessageDialog::DrawContents()
{
    ImGui::TextWrapped("%s", m_message.c_str());
    ImGui::Spacing();
    if (DialogButton("OK")) {
        m_message.clear();
        Close();
    }
}

}  // namespace vsl::ui
