/*
 * Turns one field of a block into display text, using the raw bytes, the JSON definition and, for
 * checksum fields, an analysis made beforehand. ReadValue does the bounds check and big-endian
 * read that RawText, Decode and DateText build on. RawText formats the number or characters as
 * stored, while Decode looks for a meaning: a block link, a lookup text or a checksum verdict.
 * Offsets passed in are counted on the same scale as m_baseOffset, which is subtracted before the
 * data is indexed.
 */
#include "core/disk/BlockFieldDecoder.h"

#include "core/disk/BlockDefinition.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vsl::core {

namespace {

// The width is a minimum number of digits, so a longer value is not cut: 10 with fallback width 8
// gives 0x0000000A. A negative width means none was asked for, and the cap of 16 keeps the text
// well within the buffer.
std::string Hex(uint32_t value, int width, int fallbackWidth)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%0*X", width < 0 ? fallbackWidth : std::min(width, 16), value);
    return buffer;
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so month
    // lengths follow one formula. Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of
    // it, day 306 of the year, which comes out as 1 January 1970.
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down to the
    // right 400-year era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    // Month 0 is March and 10 is January, so January and February belong to the next calendar
    // year.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = y + (month <= 2 ? 1 : 0);
}

}  // namespace

std::optional<uint32_t> BlockFieldDecoder::ReadValue(const std::string& type, uint32_t size, uint32_t offset) const
{
    if (offset < m_baseOffset) return std::nullopt;
    const uint64_t at = offset - m_baseOffset;
    // Done in 64 bits so that the sum cannot wrap. It covers the whole field, which lets RawText
    // walk all size bytes after a successful read.
    if (at + size > m_data.size()) return std::nullopt;
    const uint8_t* p = m_data.data() + at;
    // A field of several elements yields only its first one.
    if ((type == "long" || type == "ulong") && size >= 4)
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    if ((type == "short" || type == "ushort") && size >= 2) return static_cast<uint32_t>(p[0]) << 8 | p[1];
    if ((type == "uchar" || type == "char") && size == 1) return p[0];
    // Structs and character arrays have no single number. The 0 still tells the caller that the
    // field lies within the data, unlike an empty optional.
    return 0u;
}

// Splits "hex:4" into hex and 4, while "hex" alone or "hex:x" leaves the width at -1. Empty text
// means hex, so a "format" key whose value is not a string also selects hex.
void BlockFieldDecoder::ParseFormat(const std::string& text, std::string& format, int& width)
{
    format = "hex";
    width = -1;
    if (text.empty()) return;
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        format = text;
        return;
    }
    format = text.substr(0, colon);
    const std::string rest = text.substr(colon + 1);
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(rest.c_str(), &end, 10);
    // ERANGE is tested as well as the int limits because where long has 32 bits, strtol returns
    // the limit itself on overflow and the comparison alone would accept it.
    if (end == rest.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return;
    width = static_cast<int>(value);
}

std::optional<std::string> BlockFieldDecoder::RawText(const nlohmann::json& field, const std::string& type,
                                                      uint32_t size, uint32_t offset) const
{
    const auto value = ReadValue(type, size, offset);
    if (!value) return std::nullopt;
    // Applies when the field has no "format" key, and differs from hex: ulong and single uchar
    // values are then shown in hex, the other numbers in decimal. A format name other than hex and
    // default gives decimal.
    std::string format = "default";
    int width = -1;
    if (field.is_object() && field.contains("format"))
        ParseFormat(BlockDefinition::Text(field, "format", ""), format, width);
    const uint32_t v = *value;
    const bool hex = format == "hex";
    const bool byDefault = format == "default";
    if (type == "long") return hex ? Hex(v, width, 8) : std::to_string(static_cast<int32_t>(v));
    if (type == "ulong") return hex || byDefault ? Hex(v, width, 8) : std::to_string(v);
    if (type == "short") return hex ? Hex(v, width, 4) : std::to_string(static_cast<int16_t>(v));
    if (type == "ushort") return hex ? Hex(v, width, 4) : std::to_string(v);
    if ((type == "uchar" || type == "char") && size == 1) {
        if (hex || (byDefault && type == "uchar")) return Hex(v, width, 2);
        return std::to_string(v);
    }
    if (type == "uchar" || type == "char") {
        std::string text = "\"";
        const uint8_t* p = m_data.data() + (offset - m_baseOffset);
        // Bytes outside printable ASCII show as dots, so the text keeps one character per byte:
        // 65, 0, 66 gives "A.B" in quotes.
        for (uint32_t i = 0; i < size; ++i) text += (p[i] >= 32 && p[i] <= 126) ? static_cast<char>(p[i]) : '.';
        return text + "\"";
    }
    return std::string("Unknown");
}

std::optional<BlockFieldDecoder::Decoded>
BlockFieldDecoder::Decode(const nlohmann::json& field, const std::string& type, uint32_t size, uint32_t offset) const
{
    const auto read = ReadValue(type, size, offset);
    if (!read) return std::nullopt;
    const uint32_t value = *read;
    Decoded result;
    // The meanings are tried in a fixed order, link, lookup, then checksum, and the first that
    // fits wins. The value must be the JSON string "true", because Text gives the empty fallback
    // for a boolean.
    if (BlockDefinition::Text(field, "blocktarget", "") == "true") {
        result.kind = ValueKind::Link;
        result.block = value;
        return result;
    }
    const std::string lookup = BlockDefinition::Text(field, "lookup", "");
    const auto lookups = m_definition.is_object() ? m_definition.find("lookups") : m_definition.end();
    if (!lookup.empty() && m_definition.is_object() && lookups != m_definition.end() && lookups->is_object()) {
        const auto table = lookups->find(lookup);
        if (table != lookups->end() && table->is_object()) {
            const std::string kind = BlockDefinition::Text(*table, "type", "index");
            const auto values = table->find("values");
            const bool hasValues = values != table->end();
            if (kind == "index" && hasValues && values->is_object()) {
                // JSON keys are text, so the value is written with the sign of its type: all bits
                // set looks up "-1" for a long but "4294967295" for a ulong. A miss falls through
                // to the checksum test.
                std::string key;
                if (type == "long")
                    key = std::to_string(static_cast<int32_t>(value));
                else if (type == "short")
                    key = std::to_string(static_cast<int16_t>(value));
                else
                    key = std::to_string(value);
                const auto hit = values->find(key);
                if (hit != values->end() && hit->is_string()) {
                    result.kind = ValueKind::Text;
                    result.text = hit->get<std::string>();
                    return result;
                }
            } else if (kind == "bitfield" && hasValues && values->is_object()) {
                std::string text;
                // The keys are decimal masks visited in text order, so "16" comes before "2" and a
                // value of 18 lists the name for 16 first. Keys that are not entirely numeric are
                // skipped, and if no name matches the lookup gives no result.
                for (auto it = values->begin(); it != values->end(); ++it) {
                    char* end = nullptr;
                    const unsigned long long mask = std::strtoull(it.key().c_str(), &end, 10);
                    if (end == it.key().c_str() || *end != 0 || !it->is_string()) continue;
                    if ((value & mask) == 0) continue;
                    if (!text.empty()) text += " | ";
                    text += it->get<std::string>();
                }
                if (!text.empty()) {
                    result.kind = ValueKind::Text;
                    result.text = text;
                    return result;
                }
            } else if (kind == "flag_string" && hasValues && values->is_array()) {
                std::string text;
                for (const auto& entry : *values) {
                    if (!entry.is_object()) continue;
                    const uint64_t mask = static_cast<uint64_t>(BlockDefinition::Number(entry, "mask", 0));
                    const std::string c = BlockDefinition::Text(entry, "char", "?");
                    const auto flag = [&](const char* key) {
                        auto it = entry.find(key);
                        return it != entry.end() && it->is_boolean() && it->get<bool>();
                    };
                    // An entry shows its character when its bit is set, or when it is clear if
                    // inverted. With mask 8, character "r" and inverted, 0 gives "r" and 8 gives
                    // "-". The array order is the display order, and ignoreIfUnset drops the dash
                    // and with it the fixed position.
                    if (((value & mask) != 0) != flag("inverted"))
                        text += c;
                    else if (!flag("ignoreIfUnset"))
                        text += "-";
                }
                result.kind = ValueKind::Text;
                result.text = text;
                return result;
            }
        }
    }
    if (field.is_object() && field.contains("checksumType") && m_details != nullptr) {
        const std::string checksum = BlockDefinition::Text(field, "checksumType", "");
        // The verdict is taken from the analysis, not computed here. A boot block checksum is
        // judged only if the block was recognised as one; otherwise the result keeps its default
        // kind.
        if (checksum == "standard" || (checksum == "bootblock" && m_details->isBootBlock)) {
            result.kind = m_details->checksumValid ? ValueKind::ChecksumOk : ValueKind::ChecksumError;
        }
    }
    return result;
}

std::string BlockFieldDecoder::DateText(const nlohmann::json& structField, uint32_t offset) const
{
    const auto fields = structField.is_object() ? structField.find("fields") : structField.end();
    if (!structField.is_object() || fields == structField.end() || !fields->is_array() || fields->size() < 3)
        return "Invalid Date Struct";
    uint32_t parts[3] = {0, 0, 0};
    uint64_t at = offset;
    for (int i = 0; i < 3; ++i) {
        const std::string type = BlockDefinition::Text((*fields)[i], "type", "long");
        if (type == "long" || type == "ulong") {
            // The position is 64 bits wide so that an offset near the 32-bit limit does not wrap
            // back to the start of the data. A part that cannot be read counts as 0, so the date
            // is still formatted.
            if (at <= UINT32_MAX) parts[i] = ReadValue("ulong", 4, static_cast<uint32_t>(at)).value_or(0);
            at += 4;
        } else {
            at += 1;
        }
    }
    return FormatDate(parts[0], parts[1], parts[2]);
}

std::string BlockFieldDecoder::FormatDate(uint32_t days, uint32_t minutes, uint32_t ticks)
{
    // Out-of-range minutes and ticks carry into the following days, as the Amiga's own date
    // conversion does.
    const uint64_t seconds = static_cast<uint64_t>(days) * 86400 + static_cast<uint64_t>(minutes) * 60 + ticks / 50;
    // Eight years of 365 days plus the leap days of 1972 and 1976, as the stored days count from
    // 1978-01-01. With 0 days, 1500 minutes and 100 ticks the total is 90002 seconds, which gives
    // 1978-01-02 01:00:02.
    constexpr int64_t kDaysFrom1970To1978 = 2922;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(static_cast<int64_t>(seconds / 86400) + kDaysFrom1970To1978, year, month, day);
    // A 32-bit day count reaches millions of years ahead, so this keeps the year to four digits.
    if (year > 9999) return "Invalid Date";
    const uint64_t secondOfDay = seconds % 86400;
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%04" PRId64 "-%02u-%02u %02u:%02u:%02u", year, month, day,
                  static_cast<unsigned>(secondOfDay / 3600), static_cast<unsigned>(secondOfDay / 60 % 60),
                  static_cast<unsigned>(secondOfDay % 60));
    return buffer;
}

}  // namespace vsl::core
