#pragma once
// The settings files' reading rules beyond jsonread::ReadIf: any 32-bit integer, unsigned integers,
// string lists and string maps. Like ReadIf, each assigns its target only when the member
// exists with an accepted JSON type, and never throws for a missing member or a wrong type.

#include "app/services/JsonRead.h"
#include "app/services/WholeNumber.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core::settingsjson {

// The member named key when object is an object holding it, else null.
inline const nlohmann::json* Member(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The member when it is a JSON object, else null.
inline const nlohmann::json* ObjectMember(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = Member(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

// The member when it is a JSON array, else null.
inline const nlohmann::json* ArrayMember(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = Member(object, key);
    return value != nullptr && value->is_array() ? value : nullptr;
}

// A JSON integer that is 32 bits read either way, from -2^31 to 2^32 - 1, as its 32-bit pattern
// (4294967295 gives -1, as files written with the unsigned reading hold it); a number beyond 32 bits
// and a floating-point number are refused, never cut.
inline bool ReadAnyInt(const nlohmann::json& object, std::string_view key, int32_t& out)
{
    const nlohmann::json* value = Member(object, key);
    if (value == nullptr) {
        return false;
    }
    const std::optional<int64_t> number = WholeNumber::Signed(*value, INT32_MIN, UINT32_MAX);
    if (!number) {
        return false;
    }
    out = static_cast<int32_t>(static_cast<uint32_t>(*number));
    return true;
}

// A non-negative integer of the file (an unsigned JSON integer) up to 2^32 - 1; a larger one is
// refused, never cut.
inline bool ReadUnsignedValue(const nlohmann::json& value, uint32_t& out)
{
    if (!value.is_number_unsigned()) {
        return false;
    }
    const std::optional<uint64_t> number = WholeNumber::Unsigned(value, 0, UINT32_MAX);
    if (!number) {
        return false;
    }
    out = static_cast<uint32_t>(*number);
    return true;
}

inline bool ReadUnsigned(const nlohmann::json& object, std::string_view key, uint32_t& out)
{
    const nlohmann::json* value = Member(object, key);
    return value != nullptr && ReadUnsignedValue(*value, out);
}

// Appends every string element of an array member; other elements are skipped.
inline bool ReadStringList(const nlohmann::json& object, std::string_view key, std::vector<std::string>& out)
{
    const nlohmann::json* value = Member(object, key);
    if (value == nullptr || !value->is_array()) {
        return false;
    }
    for (const auto& element : *value) {
        if (element.is_string()) {
            out.push_back(element.get<std::string>());
        }
    }
    return true;
}

// Stores every string member of an object member under its key; other members are skipped.
inline bool ReadStringMap(const nlohmann::json& object, std::string_view key, std::map<std::string, std::string>& out)
{
    const nlohmann::json* value = Member(object, key);
    if (value == nullptr || !value->is_object()) {
        return false;
    }
    for (const auto& [name, element] : value->items()) {
        if (element.is_string()) {
            out[name] = element.get<std::string>();
        }
    }
    return true;
}

}  // namespace vsl::core::settingsjson
