#pragma once
// The Memory Annotations window: every label, comment and comment block the debugger keeps on guest
// addresses in one table, an add row (address, kind, text), cells edited in place with a click, and a
// delete button per address. The store saves itself after every change; the rules of the add row and
// the edits live in MemoryAnnotationsModel, this class draws them.
//
// UI thread only.

#include "ui/debugger/AddressActionContext.h"
#include "ui/debugger/MemoryAnnotationsModel.h"
#include "ui/shell/View.h"

#include <string>

namespace vsl::ui {

class MemoryAnnotationsView : public View {
public:
    static constexpr const char* kName = "Annotations";
    static constexpr const char* kIdentity = "Annotations##memory";

    explicit MemoryAnnotationsView(core::MemoryAnnotations* store);

    void DrawContents() override;
    // What the address cells' links act through (null: plain addresses); set by the container.
    void SetAddressContext(const AddressActionContext* context) { m_addressContext = context; }
    MemoryAnnotationsModel& Model() { return m_model; }

    // For checking from outside: the window, the controls' centres ("control\t<name>\tx\ty"), the
    // kind list while open ("item\t<kind>\tx\ty"), the rows ("row\t<address>\t<label>\t<comment>\t
    // <block>\tx\ty", the label cell's centre) and the edit ("edit\t<address>\t<field>").
    std::string Describe() const;

private:
    void DrawAddRow();
    void DrawTable();
    void DrawCell(uint32_t address, const core::Annotation& annotation, int field);
    void Note(const char* kind, const std::string& name);

    MemoryAnnotationsModel m_model;
    const AddressActionContext* m_addressContext = nullptr;
    int m_newKind = MemoryAnnotationsModel::kComment;
    char m_newAddress[16] = {};
    char m_newText[256] = {};
    char m_edit[2048] = {};
    std::string m_drawn;
    std::string m_lastDrawn;
};

}  // namespace vsl::ui
