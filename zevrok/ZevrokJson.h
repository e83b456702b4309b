#pragma once
// The tracker's readers of JSON members: a member counts only when present with the JSON type the
// field takes, integers only from JSON integers inside the field's range (a floating-point 2.0 is no
// integer); anything else leaves the target as it was. Work on both the report's JSON and the
// document's key-order-keeping JSON.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace vsl::core::zevjson {

template <typename Json>
const Json* Member(const Json& object, const char* key)
{
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A JSON integer within [low, high] as a 64-bit number.
template <typename Json>
bool IntegerIn(const Json& value, int64_t low, int64_t high, int64_t& out)
{
    if (value.is_number_unsigned()) {
        const uint64_t n = value.template get<uint64_t>();
        if (n > static_cast<uint64_t>(INT64_MAX) || static_cast<int64_t>(n) > high || static_cast<int64_t>(n) < low)
            return false;
        out = static_cast<int64_t>(n);
        return true;
    }
    if (!value.is_number_integer()) return false;
    const int64_t n = value.template get<int64_t>();
    if (n < low || n > high) return false;
    out = n;
    return true;
}

template <typename Json, typename T>
bool ReadInteger(const Json& object, const char* key, int64_t low, int64_t high, T& out)
{
    const Json* value = Member(object, key);
    int64_t n = 0;
    if (value == nullptr || !IntegerIn(*value, low, high, n)) return false;
    out = static_cast<T>(n);
    return true;
}

template <typename Json>
bool ReadText(const Json& object, const char* key, std::string& out)
{
    const Json* value = Member(object, key);
    if (value == nullptr || !value->is_string()) return false;
    out = value->template get<std::string>();
    return true;
}

template <typename Json>
bool ReadFlag(const Json& object, const char* key, bool& out)
{
    const Json* value = Member(object, key);
    if (value == nullptr || !value->is_boolean()) return false;
    out = value->template get<bool>();
    return true;
}

// Any JSON number as a double.
template <typename Json>
bool ReadNumber(const Json& object, const char* key, double& out)
{
    const Json* value = Member(object, key);
    if (value == nullptr || !value->is_number()) return false;
    out = value->template get<double>();
    return true;
}

}  // namespace vsl::core::zevjson
