/*
 * Shows a question with a confirm and a Cancel button, and closes on either answer after running
 * Confirm for the first.
 */
#include "ui/disk/EntryQuestionDialog.h"

#include "ui/disk/EntryDialogControls.h"

#include <utility>

namespace vsl::ui {

// A width of 0 also turns wrapping off, since wrapped text needs a fixed width to break at. The
// base copies nothing late: it is initialised before texts is moved.
EntryQuestionDialog::EntryQuestionDialog(Texts texts, float width, OnConfirm onConfirm)
    : ModalDialog(texts.title, width, false), m_texts(std::move(texts)), m_wrap(width > 0.0f),
      m_onConfirm(std::move(onConfirm))
{}

void EntryQuestionDialog::Open(const std::string& question, std::size_t count)
{
    m_question = question;
    m_count = count;
    Arm();
}

void EntryQuestionDialog::DrawContents()
{
    if (m_wrap)
        ImGui::TextWrapped("%s", m_question.c_str());
    else
        ImGui::TextUnformatted(m_question.c_str());
    // Shown from two files on; a count of 0 or 1 adds no line.
    if (m_count > 1) ImGui::TextDisabled("(%zu files selected)", m_count);
    ImGui::Separator();
    const EntryDialogAnswer answer = ConfirmOrCancelButtons(m_texts.confirm.c_str());
    if (answer == EntryDialogAnswer::None) return;
    if (answer == EntryDialogAnswer::Confirmed) Confirm();
    Close();
}

}  // namespace vsl::ui
