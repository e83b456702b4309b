#include "app/ExitQuestions.h"

namespace vsl::core {

std::size_t QueueExitQuestions(ui::UnsavedChangesDialog& dialog, std::vector<UnsavedDocument> documents,
                               const std::function<void()>& confirmExit)
{
    if (documents.empty()) {
        if (confirmExit) confirmExit();
        return 0;
    }
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // Only the last answer ends the program; the earlier ones let the next question show.
        std::function<void()> proceed = i + 1 == documents.size() ? confirmExit : std::function<void()>{};
        dialog.Enqueue(documents[i].name, std::move(documents[i].save), std::move(proceed), nullptr);
    }
    return documents.size();
}

}  // namespace vsl::core
