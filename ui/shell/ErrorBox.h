#pragma once
// The program's one error box: a sentence shown in a modal "Error" box until OK (or Enter, or
// Escape) closes it. A sentence raised before the first frames (a command-line image not found)
// waits until no other box is open, and is raised again until the box has really shown it: the
// questions of a first start would otherwise take its place.
//
// Owned by the application, drawn once a frame (RaisePending, then Draw). UI thread only.

#include <string>
#include <vector>

namespace vsl::ui {

class ErrorBox {
public:
    // Opens the box on the next Draw with the sentence (replacing one shown).
    void Show(const std::string& message);
    void ShowWhenFree(const std::string& message);

    // The box's sentence, whether it waits to be opened, and taking that request back (tools and
    // tests read them).
    const std::string& Message() const { return m_message; }
    bool IsRequested() const { return m_requested; }
    void ClearRequest() { m_requested = false; }
    // The sentences waiting for the box to be free, oldest first.
    const std::vector<std::string>& Pending() const { return m_pending; }

    // Once a frame before Draw: the oldest waiting sentence is raised once no box is open.
    void RaisePending();
    // The box, while it shows; returns the sentence shown this frame (empty: none).
    std::string Draw();

private:
    std::string m_message;
    bool m_requested = false;
    std::vector<std::string> m_pending;  // ShowWhenFree's, oldest first
};

}  // namespace vsl::ui
