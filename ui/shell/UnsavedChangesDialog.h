#pragma once
// The modal "Unsaved Changes": asks, one queued question at a time, whether to save a document's
// changes before an action would discard them (quit, close, replace), and runs the chosen answer.
// Enter answers with the focused button; nothing is discarded by a key press unless the user moved
// the focus to "Don't Save" first.
//
// UI thread only; Draw once a frame.

#include "ui/shell/ConfirmationQueue.h"

#include <functional>
#include <string>

namespace vsl::ui {

class UnsavedChangesDialog {
public:
    using Confirmation = ConfirmationQueue::Confirmation;

    void Enqueue(const std::string& name, std::function<bool()> save, std::function<void()> proceed,
                 std::function<void()> cancel)
    {
        m_queue.Enqueue(name, std::move(save), std::move(proceed), std::move(cancel));
    }

    void Draw();

    const ConfirmationQueue& Queue() const { return m_queue; }
    // The answers without a frame (tools and tests answer through it).
    ConfirmationQueue& Queue() { return m_queue; }

    static constexpr const char* kPopupName = "Unsaved Changes";

private:
    ConfirmationQueue m_queue;
};

}  // namespace vsl::ui
