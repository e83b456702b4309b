/*
 * Open loads the buffer and callback, and DrawContents edits the buffer in place and closes only
 * once the callback accepts the text or the user cancels.
 */
#include "ui/menu/NameInputDialog.h"

#include "ui/menu/DialogWidgets.h"
#include "ui/menu/MenuRows.h"

#include <utility>

namespace vsl::ui {

// The base class is initialised first, so title is read before texts is moved from. The extra
// element holds the terminator.
NameInputDialog::NameInputDialog(Texts texts, float minWidth, std::size_t capacity)
    : ModalDialog(texts.title, minWidth), m_texts(std::move(texts)), m_buffer(capacity + 1, '\0')
{}

void NameInputDialog::Open(const std::string& text, OnConfirm onConfirm)
{
    CopyToBuffer(m_buffer.data(), m_buffer.size(), text);
    m_error.clear();
    m_onConfirm = std::move(onConfirm);
    Arm();
}

void NameInputDialog::DrawContents()
{
    ImGui::TextUnformatted(m_texts.prompt.c_str());
    const bool enter = NameField(m_texts.fieldId.c_str(), m_buffer.data(), m_buffer.size());
    ErrorLine(m_error);
    ImGui::Spacing();
    const bool hasText = m_buffer[0] != '\0';
    const bool usable = hasText && static_cast<bool>(m_onConfirm);
    const bool confirmed = DialogButton(m_texts.confirm.c_str(), usable);
    // Enter bypasses the disabled button, so usable is tested again here.
    if ((confirmed || enter) && usable) {
        std::string error;
        if (m_onConfirm(m_buffer.data(), error)) {
            m_error.clear();
            Close();
        } else {
            m_error = error;
        }
    }
    if (CancelButton()) {
        m_error.clear();
        Close();
    }
}

}  // namespace vsl::ui
