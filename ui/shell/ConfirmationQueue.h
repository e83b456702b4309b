#pragma once
// The questions the unsaved-changes prompt still has to ask, first in first out, and what each
// answer does. Code that would discard changes queues a question with what to do for each answer
// and returns at once; the prompt shows the front question and calls one of the answers.
//
// States: idle (empty) -> asking (front shown) -> idle after Cancel or after the last question
// is answered with Don't Save or a successful Save; with more queued, the next is shown from the
// following frame (the open request is set again).
//
// UI thread only.

#include <deque>
#include <functional>
#include <string>

namespace vsl::ui {

class ConfirmationQueue {
public:
    struct Confirmation {
        std::string name;               // document's display name; empty for changes in general
        std::function<bool()> save;     // saves and reports success
        std::function<void()> proceed;  // carries out the interrupted action
        std::function<void()> cancel;   // abandons the interrupted action
    };

    void Enqueue(const std::string& name, std::function<bool()> save, std::function<void()> proceed,
                 std::function<void()> cancel);

    bool Empty() const { return m_queue.empty(); }
    std::size_t Size() const { return m_queue.size(); }
    const Confirmation& Front() const { return m_queue.front(); }
    // The question the prompt shows for the front confirmation.
    std::string FrontMessage() const;

    // Set when a question is waiting to be shown; taking it clears it.
    bool OpenRequested() const { return m_openRequest; }
    bool TakeOpenRequest();

    // The answers; each acts on the front confirmation (nothing when empty).
    void AnswerDontSave();
    // A failed or missing save is a cancel, so a quit stops at the first document not saved.
    void AnswerSave();
    // Runs the front's cancel and drops every queued question without calling its functions.
    void AnswerCancel();

private:
    std::deque<Confirmation> m_queue;
    bool m_openRequest = false;
};

}  // namespace vsl::ui
