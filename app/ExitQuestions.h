#pragma once
// The exit question: one unsaved-changes confirmation per changed document, in list order. The
// program ends after the last one is answered with Don't Save or a successful Save; Cancel, or a
// save that fails, at any of them keeps it running (and drops the questions still queued).

#include "ui/shell/UnsavedChangesDialog.h"

#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

struct UnsavedDocument {
    std::string name;            // display name shown in the question
    std::function<bool()> save;  // saves this document; true only when its changes are safe
};

// Queues the questions, or calls confirmExit at once when nothing is changed. Returns how many
// questions were queued.
std::size_t QueueExitQuestions(ui::UnsavedChangesDialog& dialog, std::vector<UnsavedDocument> documents,
                               const std::function<void()>& confirmExit);

}  // namespace vsl::core
