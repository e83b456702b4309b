#include "ui/shell/ConfirmationQueue.h"

#include <utility>

namespace vsl::ui {

void ConfirmationQueue::Enqueue(const std::string& name, std::function<bool()> save, std::function<void()> proceed,
                                std::function<void()> cancel)
{
    if (m_queue.empty()) m_openRequest = true;
    m_queue.push_back({name, std::move(save), std::move(proceed), std::move(cancel)});
}

std::string ConfirmationQueue::FrontMessage() const
{
    if (m_queue.empty() || m_queue.front().name.empty()) return "You have unsaved changes.";
    return "'" + m_queue.front().name + "' has unsaved changes.";
}

bool ConfirmationQueue::TakeOpenRequest()
{
    const bool requested = m_openRequest && !m_queue.empty();
    m_openRequest = false;
    return requested;
}

void ConfirmationQueue::AnswerDontSave()
{
    if (m_queue.empty()) return;
    // Taken off the queue first: proceed may queue further questions (a quit after a close).
    Confirmation front = std::move(m_queue.front());
    m_queue.pop_front();
    if (front.proceed) front.proceed();
    if (!m_queue.empty()) m_openRequest = true;
}

void ConfirmationQueue::AnswerSave()
{
    if (m_queue.empty()) return;
    const std::function<bool()> save = m_queue.front().save;
    if (save && save())
        AnswerDontSave();
    else
        AnswerCancel();
}

void ConfirmationQueue::AnswerCancel()
{
    if (m_queue.empty()) return;
    Confirmation front = std::move(m_queue.front());
    m_queue.clear();
    m_openRequest = false;
    if (front.cancel) front.cancel();
}

}  // namespace vsl::ui
