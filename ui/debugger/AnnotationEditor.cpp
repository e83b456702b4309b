/*
 * Carries one edit from a menu item to the popup and back to the store, through a fixed-size text
 * buffer. Begin must come before Save, as it sets the target.
 */
#include "ui/debugger/AnnotationEditor.h"

#include <algorithm>
#include <optional>

namespace vsl::ui {

void AnnotationEditor::Begin(Kind kind, uint32_t address, core::MemoryAnnotations* store)
{
    m_kind = kind;
    m_address = address;
    m_store = store;
    std::optional<std::string> current;
    if (store != nullptr) {
        current = kind == Kind::Label     ? store->GetLabel(address)
                  : kind == Kind::Comment ? store->GetComment(address)
                                          : store->GetBlock(address);
    }
    // Clearing the whole buffer removes the tail of a longer earlier text and leaves the
    // terminator in place.
    std::fill(m_text.begin(), m_text.end(), '\0');
    if (current && !m_text.empty())
        std::copy_n(current->begin(), std::min(current->size(), m_text.size() - 1), m_text.begin());
    m_openRequest = true;
}

bool AnnotationEditor::TakeOpenRequest()
{
    const bool request = m_openRequest;
    m_openRequest = false;
    return request;
}

void AnnotationEditor::Save()
{
    if (m_store == nullptr) return;
    const std::string text = Text();
    switch (m_kind) {
    case Kind::Label: m_store->SetLabel(m_address, text); break;
    case Kind::Comment: m_store->SetComment(m_address, text); break;
    case Kind::Block: m_store->SetBlock(m_address, text); break;
    }
}

}  // namespace vsl::ui
