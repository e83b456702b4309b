#pragma once
// The small editor a debugger menu opens to set an address's label, comment or comment block: which
// of the three it edits, the address, the store it writes to and the text being typed. A menu item
// begins an edit; the window opens its popup on the next frame it sees the request, and Save writes
// the text (an empty text removes the annotation). Without a store nothing is ever written.
//
// UI thread only.

#include "core/debug/MemoryAnnotations.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

class AnnotationEditor {
public:
    enum class Kind { Label, Comment, Block };

    explicit AnnotationEditor(size_t capacity) : m_text(capacity, '\0') {}

    // Starts an edit with the store's current text (cut to the buffer) and asks for the popup.
    void Begin(Kind kind, uint32_t address, core::MemoryAnnotations* store);
    // True once after Begin: the window opens its popup now.
    bool TakeOpenRequest();
    // Writes the buffer's text to the store (when there is one).
    void Save();

    Kind EditKind() const { return m_kind; }
    uint32_t Address() const { return m_address; }
    // The zero-terminated buffer the popup's text field edits, and its size including the terminator.
    char* Buffer() { return m_text.data(); }
    size_t Capacity() const { return m_text.size(); }
    std::string Text() const { return std::string(m_text.data()); }

private:
    std::vector<char> m_text;
    Kind m_kind = Kind::Label;
    uint32_t m_address = 0;
    core::MemoryAnnotations* m_store = nullptr;
    bool m_openRequest = false;
};

}  // namespace vsl::ui
