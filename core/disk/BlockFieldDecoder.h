#pragma once
// Turns the bytes of one block-definition field into the texts the details table shows: the raw
// value by its "format", the decoded value by its lookup table, block link, date or checksum state.
// No drawing here; the table only chooses colours for what these return.
//
// Offsets are structure offsets: data[0] is the byte at structure offset baseOffset (512 when the
// second block of the 1024-byte boot area is shown).

#include "core/disk/BlockDetails.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vsl::core {

class BlockFieldDecoder {
public:
    enum class ValueKind { Empty, Text, Link, ChecksumOk, ChecksumError };
    struct Decoded {
        ValueKind kind = ValueKind::Empty;
        std::string text;    // Text
        uint32_t block = 0;  // Link
    };

    BlockFieldDecoder(const nlohmann::json& definition, std::span<const uint8_t> data, uint32_t baseOffset,
                      const BlockDetails* details)
        : m_definition(definition), m_data(data), m_baseOffset(baseOffset), m_details(details)
    {}

    // The value of size bytes at a structure offset, big-endian: 32 bits for "long"/"ulong", 16 for
    // "short"/"ushort", the byte for a one-byte "uchar"/"char", 0 otherwise. Nothing when the bytes
    // are not all inside the data.
    std::optional<uint32_t> ReadValue(const std::string& type, uint32_t size, uint32_t offset) const;

    // The Raw cell; nothing means "out of bounds".
    std::optional<std::string> RawText(const nlohmann::json& field, const std::string& type, uint32_t size,
                                       uint32_t offset) const;
    // The Value cell; nothing means "out of bounds".
    std::optional<Decoded> Decode(const nlohmann::json& field, const std::string& type, uint32_t size,
                                  uint32_t offset) const;
    // The Value cell of a "date" struct starting at a structure offset: the date, or "Invalid Date
    // Struct" when its "fields" are not an array of at least three entries.
    std::string DateText(const nlohmann::json& structField, uint32_t offset) const;

    // "hex", "hex:4", "default"...: the name before the first colon, the digit count after it
    // (-1 when absent or not a number). An empty text is "hex".
    static void ParseFormat(const std::string& text, std::string& format, int& width);

    // An AmigaDOS date (days since 1 January 1978, minutes past midnight, fiftieths of a second) as
    // "YYYY-MM-DD HH:MM:SS". The Amiga keeps wall-clock time, so this is calendar arithmetic and
    // never passes through the host's time zone. Years past 9999 are "Invalid Date".
    static std::string FormatDate(uint32_t days, uint32_t minutes, uint32_t ticks);

private:
    const nlohmann::json& m_definition;
    std::span<const uint8_t> m_data;
    uint32_t m_baseOffset;
    const BlockDetails* m_details;
};

}  // namespace vsl::core
