/*
 * Keeps the typed name in a fixed buffer that Open fills and the field edits in place each frame.
 * On confirming, the text is converted and checked again before the callback gets it, so Confirm
 * can also be called without a drawn frame.
 */
#include "ui/disk/EntryNameDialog.h"

#include "ui/disk/EntryDialogControls.h"

#include <cstdio>
#include <utility>

namespace vsl::ui {

// The base is initialised first, so it reads the title before texts is moved from. The extra byte
// holds the terminator.
EntryNameDialog::EntryNameDialog(Texts texts, std::size_t capacity, OnConfirm onConfirm)
    : ModalDialog(texts.title, 0.0f, false), m_texts(std::move(texts)), m_buffer(capacity + 1, '\0'),
      m_onConfirm(std::move(onConfirm))
{}

void EntryNameDialog::Open(const std::string& prompt, const std::string& text)
{
    m_prompt = prompt;
    SetTypedName(text);
    m_error.clear();
    m_focusInput = true;
    Arm();
}

void EntryNameDialog::SetTypedName(const std::string& utf8)
{
    // Text longer than the capacity is cut, and the buffer stays terminated.
    std::snprintf(m_buffer.data(), m_buffer.size(), "%s", utf8.c_str());
}

bool EntryNameDialog::Confirm()
{
    std::string error;
    const std::string name = TypedAmigaName(m_buffer.data(), error);
    return error.empty() && m_onConfirm && m_onConfirm(name);
}

void EntryNameDialog::DrawContents()
{
    ImGui::TextUnformatted(m_prompt.c_str());
    const EntryDialogAnswer answer = EntryNameInput(m_texts.field.c_str(), m_buffer.data(), m_buffer.size(), m_error,
                                                    m_texts.confirm.c_str(), m_focusInput);
    if (answer == EntryDialogAnswer::None) return;
    // The result is not used: the dialog closes even when the callback declines.
    if (answer == EntryDialogAnswer::Confirmed) Confirm();
    Close();
}

}  // namespace vsl::ui
