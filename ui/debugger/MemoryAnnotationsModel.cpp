#include "ui/debugger/MemoryAnnotationsModel.h"

#include "ui/debugger/MemoryViewModel.h"

#include <cctype>

namespace vsl::ui {

namespace {

// The longest text an edit starts with (the edit field's buffer less its terminator).
constexpr size_t kMaxEditText = 2047;

}  // namespace

std::optional<uint32_t> MemoryAnnotationsModel::ParseAddress(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    std::string digits = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    if (!digits.empty() && digits[0] == '$') {
        digits.erase(0, 1);
    } else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
    }
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return MemoryViewModel::ParseHexValue(digits);
}

void MemoryAnnotationsModel::SetField(uint32_t address, int field, const std::string& text)
{
    if (m_store == nullptr) return;
    if (field == kLabel) {
        m_store->SetLabel(address, text);
    } else if (field == kBlock) {
        m_store->SetBlock(address, text);
    } else {
        m_store->SetComment(address, text);
    }
}

bool MemoryAnnotationsModel::Add(int kind, const std::string& addressText, const std::string& text)
{
    const std::optional<uint32_t> address = ParseAddress(addressText);
    if (m_store == nullptr || !address || text.empty()) return false;
    SetField(*address, kind, text);
    return true;
}

const std::string& MemoryAnnotationsModel::Field(const core::Annotation& annotation, int field)
{
    return field == kLabel ? annotation.label : field == kBlock ? annotation.block : annotation.comment;
}

void MemoryAnnotationsModel::BeginEdit(uint32_t address, int field)
{
    m_editing = true;
    m_editAddress = address;
    m_editField = field;
    m_buffer.clear();
    if (m_store == nullptr) return;
    const auto found = m_store->Entries().find(address);
    if (found != m_store->Entries().end()) m_buffer = Field(found->second, field).substr(0, kMaxEditText);
}

void MemoryAnnotationsModel::CommitEdit()
{
    if (!m_editing) return;
    m_pendingEdit = PendingEdit{m_editAddress, m_editField, m_buffer};
    m_editing = false;
}

void MemoryAnnotationsModel::ApplyPending()
{
    if (m_pendingEdit) {
        SetField(m_pendingEdit->address, m_pendingEdit->field, m_pendingEdit->text);
        m_pendingEdit.reset();
    }
    if (m_pendingDelete) {
        if (m_store != nullptr) m_store->Remove(*m_pendingDelete);
        if (m_editing && m_editAddress == *m_pendingDelete) m_editing = false;
        m_pendingDelete.reset();
    }
}

}  // namespace vsl::ui
