#pragma once
// A dialog that asks for one line of text: a workspace's name, a configuration's name, the path of
// a file to open. Enter or the confirming button hands the text to the result callback; a refusal
// (false, with a sentence) keeps the dialog open and shows the sentence under the field.

#include "ui/shell/ModalDialog.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class NameInputDialog : public ModalDialog {
public:
    // Accepts the text (true closes the dialog) or refuses it with error set to a sentence.
    using OnConfirm = std::function<bool(const std::string& text, std::string& error)>;

    struct Texts {
        std::string title;
        std::string prompt;   // the line above the field
        std::string fieldId;  // the field's hidden label ("##...")
        std::string confirm;  // the confirming button
    };

    NameInputDialog(Texts texts, float minWidth, std::size_t capacity);

    // Starts with text in the field (selected, so typing replaces it). An empty onConfirm leaves
    // the confirming button disabled.
    void Open(const std::string& text, OnConfirm onConfirm);

    std::string Text() const { return m_buffer.data(); }
    const std::string& Error() const { return m_error; }

private:
    void DrawContents() override;

    Texts m_texts;
    std::vector<char> m_buffer;
    std::string m_error;
    OnConfirm m_onConfirm;
};

}  // namespace vsl::ui
