#pragma once
// The file list's yes-or-no questions about the entries it holds: Delete File(s)? and Scrub
// File(s)?. The confirm callback the list gave acts only on the entries that still stand.

#include "ui/shell/ModalDialog.h"

#include <cstddef>
#include <functional>
#include <string>

namespace vsl::ui {

class EntryQuestionDialog : public ModalDialog {
public:
    // False when nothing was handed on.
    using OnConfirm = std::function<bool()>;

    struct Texts {
        std::string title;
        std::string confirm;  // the confirming button
    };
    // width: 0 sizes the dialog to the question; else the question wraps at about that width.
    EntryQuestionDialog(Texts texts, float width, OnConfirm onConfirm);

    // The question, and how many entries it is about.
    void Open(const std::string& question, std::size_t count);
    // What the confirming button does.
    bool Confirm() { return m_onConfirm && m_onConfirm(); }

private:
    void DrawContents() override;

    Texts m_texts;
    bool m_wrap = false;
    std::string m_question;
    std::size_t m_count = 0;
    OnConfirm m_onConfirm;
};

}  // namespace vsl::ui
