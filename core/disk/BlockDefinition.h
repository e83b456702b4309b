#pragma once
// Reading a JSON block definition: a root object with "fields" laid end to end from offset 0, each
// field with a "type", a "size" (element count) and optional decoration keys. The hex highlights,
// the checksum check and the details table all size fields with FieldSize, so their offsets agree.
//
// Definitions are data files: every accessor here takes whatever JSON it is given and answers with
// a default for a key of the wrong kind instead of throwing.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vsl::core {

class BlockDefinition {
public:
    // Null, an empty object and an empty array all mean "no definition".
    static bool IsEmpty(const nlohmann::json& definition);

    // The members of a "fields" value in layout order: array order, or ascending key order for an
    // object. Anything else has no members. Stops early when visit returns false.
    static void ForEachField(const nlohmann::json& fields, const std::function<bool(const nlohmann::json&)>& visit);

    // Bytes the field occupies: element count ("size", 0 taken as 1) times the element size; a
    // "struct" is the sum of its sub-fields, 0 without any. Not an object: 0.
    static uint32_t FieldSize(const nlohmann::json& field);
    // 4 for "long"/"ulong", 2 for "short"/"ushort", 1 for everything else.
    static uint32_t ElementSize(const std::string& type);

    // The "checksumOffset" of the first object member of the root's "fields" that has one.
    static std::optional<int64_t> ChecksumOffset(const nlohmann::json& definition);

    // Tolerant readers: a number (a boolean counts as 0 or 1, fractions truncate) or the default;
    // a string or the default.
    static int64_t Number(const nlohmann::json& object, const char* key, int64_t fallback);
    static std::string Text(const nlohmann::json& object, const char* key, const std::string& fallback);
    static int64_t AsNumber(const nlohmann::json& value, int64_t fallback);

private:
    static uint32_t FieldSizeAtDepth(const nlohmann::json& field, int depth);
};

}  // namespace vsl::core
