#pragma once
// The application reads the production document beside a disk on a worker. This delivers finished
// background work, as the frame loop does, until that read has ended and the document (or why it
// did not load) is taken; false when that takes longer than two minutes.

#include "app/Application.h"

#include <chrono>
#include <thread>

namespace vsl::test {

inline bool FinishZevrokRead(vsl::core::Application& app)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (app.GetZevrokDocument().Reader().Reading()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        app.RunFinishedTasks();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace vsl::test
