#pragma once
// The bit-field decoder of a chipset register panel: one 16- or 32-bit value of the selected register,
// its layout (one or more variants of fields, from the bit-field description file), the value of each
// field, and Sync, which makes the value follow the register's live value until the user types one.
// Used by the Custom Registers and Copper windows; what writing the value does is the caller's.
//
// UI thread only.

#include "core/debug/ChipsetRegisterDescriptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class RegisterDecoder {
public:
    using Field = ChipsetRegisterDescriptions::BitField;

    // The selected register, its value and whether that value is the machine's live one. A new name
    // loads its layout (first variant active) and takes the value when it is live; the same register
    // takes a changed live value only while Sync is on.
    void Update(const nlohmann::json& bitfields, const std::string& docName, const std::string& name, uint32_t value,
                int width, bool live);
    // Reloads the variants of a register.
    void SetFields(const nlohmann::json& bitfields, const std::string& name, const std::string& docName);

    bool HasRegister() const { return !m_name.empty(); }
    const std::string& Name() const { return m_name; }
    int Width() const { return m_width; }
    uint32_t Value() const { return m_value; }
    // Stores a value (masked to the width); does not touch Sync.
    void SetValue(uint32_t value);
    // Typed hexadecimal text: parsed (above $FFFFFFFF counts as $FFFFFFFF, no digits as 0), masked to
    // the width, stored, and Sync turned off.
    void SetTypedText(const std::string& text);
    // Leading hexadecimal digits of a text (none: 0; above $FFFFFFFF: $FFFFFFFF).
    static uint32_t ParseHex(const std::string& text);
    bool Sync() const { return m_sync; }
    void SetSync(bool on) { m_sync = on; }

    const std::vector<std::string>& VariantLabels() const { return m_labels; }
    int ActiveVariant() const { return m_active; }
    void SetActiveVariant(int index);
    // The active variant's fields; empty for an index out of range.
    const std::vector<Field>& ActiveFields() const;

    uint32_t FieldValue(const Field& field) const;
    // Only the field's bits change; bits of v above the field are dropped.
    void SetFieldValue(const Field& field, uint32_t v);
    // The largest value a field's drag control offers (capped at 2^31 - 1).
    static uint32_t FieldMaximum(const Field& field);

private:
    static uint32_t FieldMask(const Field& field);

    std::string m_name;
    int m_width = 16;
    uint32_t m_value = 0;
    bool m_sync = true;
    int64_t m_lastLive = -1;
    std::vector<std::string> m_labels;
    std::vector<std::vector<Field>> m_variants;
    int m_active = 0;
};

}  // namespace vsl::core
