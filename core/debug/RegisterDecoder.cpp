/*
 * Keeps one register value together with the field layouts that describe it. Update is the entry
 * point for fresh machine state: a new name reloads the layout, while the same name only follows
 * the live value. Edits to single fields or typed text end in SetValue, which applies the
 * register's width.
 */
#include "core/debug/RegisterDecoder.h"

namespace vsl::core {

namespace {

const std::vector<RegisterDecoder::Field> kNoFields;

}  // namespace

void RegisterDecoder::Update(const nlohmann::json& bitfields, const std::string& docName, const std::string& name,
                             uint32_t value, int width, bool live)
{
    if (name != m_name) {
        m_name = name;
        m_width = width == 32 ? 32 : 16;
        SetFields(bitfields, name, docName);
        if (live) {
            m_value = value;
            m_lastLive = value;
        } else {
            // No 32-bit value equals -1, so the first live value that arrives with Sync on is
            // taken.
            m_lastLive = -1;
        }
        return;
    }
    if (live && m_sync) {
        // Compared with the last live value, not the shown one, so a field edit lasts until the
        // machine's value changes.
        if (static_cast<int64_t>(value) != m_lastLive) m_value = value;
        m_lastLive = value;
    }
}

void RegisterDecoder::SetFields(const nlohmann::json& bitfields, const std::string& name, const std::string& docName)
{
    m_labels.clear();
    m_variants.clear();
    m_active = 0;
    for (auto& variant : ChipsetRegisterDescriptions::ResolveBitFields(bitfields, name, docName)) {
        m_labels.push_back(std::move(variant.label));
        m_variants.push_back(std::move(variant.fields));
    }
}

void RegisterDecoder::SetValue(uint32_t value)
{
    m_value = m_width == 32 ? value : (value & 0xFFFF);
}

uint32_t RegisterDecoder::ParseHex(const std::string& text)
{
    uint64_t parsed = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        parsed = parsed * 16 + static_cast<uint64_t>(digit);
        // Capped at each digit, so long text cannot overflow the 64-bit sum and wrap to a small
        // number.
        if (parsed > 0xFFFFFFFFull) parsed = 0xFFFFFFFFull;
    }
    return static_cast<uint32_t>(parsed);
}

void RegisterDecoder::SetTypedText(const std::string& text)
{
    // Without this the next changed live value would overwrite what was typed.
    m_sync = false;
    SetValue(ParseHex(text));
}

void RegisterDecoder::SetActiveVariant(int index)
{
    if (index >= 0 && index < static_cast<int>(m_variants.size())) m_active = index;
}

const std::vector<RegisterDecoder::Field>& RegisterDecoder::ActiveFields() const
{
    if (m_active < 0 || m_active >= static_cast<int>(m_variants.size())) return kNoFields;
    return m_variants[static_cast<size_t>(m_active)];
}

uint32_t RegisterDecoder::FieldMask(const Field& field)
{
    const int bits = field.hi - field.lo + 1;
    // Shifting a 32-bit value by 32 is undefined, so a full-width field is handled apart.
    if (bits >= 32) return 0xFFFFFFFFu;
    return ((1u << bits) - 1u) << field.lo;
}

uint32_t RegisterDecoder::FieldValue(const Field& field) const
{
    return (m_value & FieldMask(field)) >> field.lo;
}

void RegisterDecoder::SetFieldValue(const Field& field, uint32_t v)
{
    const uint32_t shifted = field.lo >= 32 ? 0 : v << field.lo;
    // Replaces only the masked bits: value 0x1234, field bits 4-7 and v = 0xF give 0x12F4.
    SetValue(m_value ^ ((m_value ^ shifted) & FieldMask(field)));
}

uint32_t RegisterDecoder::FieldMaximum(const Field& field)
{
    const int bits = field.hi - field.lo + 1;
    // A 4-bit field gives 15; from 31 bits up the result stays within a signed 32-bit integer.
    return bits >= 31 ? 0x7FFFFFFFu : (1u << bits) - 1u;
}

}  // namespace vsl::core
