#pragma once
// The file list's dialogs that ask for an entry's name: Rename File and New Folder. The name is
// checked as it is typed; a valid name goes to the confirm callback the list gave, which acts only
// on entries that still stand.

#include "ui/shell/ModalDialog.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

class EntryNameDialog : public ModalDialog {
public:
    // The name as the Amiga stores it (ISO 8859-1); false when nothing was handed on.
    using OnConfirm = std::function<bool(const std::string& name)>;

    struct Texts {
        std::string title;
        std::string field;    // the field's label
        std::string confirm;  // the confirming button
    };
    // capacity: the longest name in bytes of UTF-8 the field takes.
    EntryNameDialog(Texts texts, std::size_t capacity, OnConfirm onConfirm);

    // prompt: the line above the field; text: the field's start (UTF-8, selected).
    void Open(const std::string& prompt, const std::string& text);
    // The field's text as typed (UTF-8).
    void SetTypedName(const std::string& utf8);
    // What the confirming button does with the field's text.
    bool Confirm();

private:
    void DrawContents() override;

    Texts m_texts;
    std::vector<char> m_buffer;
    std::string m_prompt;
    std::string m_error;
    bool m_focusInput = false;
    OnConfirm m_onConfirm;
};

}  // namespace vsl::ui
