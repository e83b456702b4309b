#pragma once
// The pieces the file list's dialogs are made of, so they answer alike: Enter confirms and Escape
// cancels, names are checked as they are typed (Amiga names: ISO 8859-1, the file system's rules),
// buttons have one width.
//
// UI thread, inside a dialog's body.

#include <cstddef>
#include <string>

namespace vsl::ui {

enum class EntryDialogAnswer { None, Confirmed, Cancelled };

// The confirm and Cancel buttons of a question, with Enter and Escape.
EntryDialogAnswer ConfirmOrCancelButtons(const char* confirmLabel);
// The typed UTF-8 text as the Amiga name it stands for (ISO 8859-1 bytes); error empty when it is one.
std::string TypedAmigaName(const char* buffer, std::string& error);
// A name field (all of it selected when it takes the keyboard, which it does when focus is set)
// with its error under it and its confirm and Cancel buttons; confirming is only possible while
// the name is valid.
EntryDialogAnswer EntryNameInput(const char* label, char* buffer, std::size_t size, std::string& error,
                                 const char* confirmLabel, bool& focus);

}  // namespace vsl::ui
