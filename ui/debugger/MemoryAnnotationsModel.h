#pragma once
// What the Memory Annotations window does with the store, without a frame: the add row (an address
// typed in hex and a text of one kind), the one cell being edited in place, and the edits and
// deletions the table collects while it is drawn and applies after it, so the store never changes
// under the table's iteration.
//
// UI thread only.

#include "core/debug/MemoryAnnotations.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vsl::ui {

class MemoryAnnotationsModel {
public:
    // The add row's kinds and the table's editable cells.
    enum Kind : int { kComment = 0, kLabel = 1, kBlock = 2 };

    explicit MemoryAnnotationsModel(core::MemoryAnnotations* store) : m_store(store) {}

    core::MemoryAnnotations* Store() const { return m_store; }

    // A typed address: blanks around it, an optional "$" or "0x", then hex digits only. A value above
    // $FFFFFFFF is taken as $FFFFFFFF.
    static std::optional<uint32_t> ParseAddress(const std::string& text);

    // Adds (or replaces) the annotation of the kind at the typed address; false, changing nothing,
    // when the address does not read or the text is empty.
    bool Add(int kind, const std::string& addressText, const std::string& text);

    // Opens the edit of one cell with its current text (a cell already open loses its typing).
    void BeginEdit(uint32_t address, int field);
    bool IsEditing(uint32_t address, int field) const
    {
        return m_editing && m_editAddress == address && m_editField == field;
    }
    bool Editing() const { return m_editing; }
    std::string& Buffer() { return m_buffer; }
    // The open edit becomes the pending one and closes.
    void CommitEdit();
    void CancelEdit() { m_editing = false; }
    // Marks a row's address for deletion after the table.
    void MarkDelete(uint32_t address) { m_pendingDelete = address; }
    // The committed edit, then the marked deletion (which also closes an edit of that row).
    void ApplyPending();

    // The text of one field of an annotation, by the table's field numbers.
    static const std::string& Field(const core::Annotation& annotation, int field);

private:
    struct PendingEdit {
        uint32_t address = 0;
        int field = kComment;
        std::string text;
    };
    void SetField(uint32_t address, int field, const std::string& text);

    core::MemoryAnnotations* m_store = nullptr;
    bool m_editing = false;
    uint32_t m_editAddress = 0;
    int m_editField = kComment;
    std::string m_buffer;
    std::optional<PendingEdit> m_pendingEdit;
    std::optional<uint32_t> m_pendingDelete;
};

}  // namespace vsl::ui
