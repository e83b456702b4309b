#pragma once
// Typed readers for members of JSON objects, for settings files that keep every default the file
// does not override: a member is read only when it is present and of the right JSON type, and a
// wrong or missing member leaves the variable as it was. Nothing here throws for bad input.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace vsl::core::jsonread {

// Assigns object[key] to out when object is a JSON object holding key with a value acceptable for
// T; returns whether it did. Accepted values: std::string from a string, bool from a boolean,
// float from any number, int from an integer within the int range (a floating-point number such
// as 2.0 is not an int). A string holding digits is never a number.
template <typename T>
bool ReadIf(const nlohmann::json& object, std::string_view key, T& out)
{
    static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, float> ||
                      std::is_same_v<T, int>,
                  "ReadIf reads std::string, bool, float or int");
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    if (it == object.end()) return false;
    const nlohmann::json& value = *it;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return false;
        out = value.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) return false;
        out = value.get<bool>();
    } else if constexpr (std::is_same_v<T, float>) {
        if (value.is_number_unsigned())
            out = static_cast<float>(value.get<std::uint64_t>());
        else if (value.is_number_integer())
            out = static_cast<float>(value.get<std::int64_t>());
        else if (value.is_number_float())
            out = static_cast<float>(value.get<double>());
        else
            return false;
    } else {
        constexpr std::int64_t kMin = std::numeric_limits<int>::min();
        constexpr std::int64_t kMax = std::numeric_limits<int>::max();
        if (value.is_number_unsigned()) {
            const std::uint64_t n = value.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(kMax)) return false;
            out = static_cast<int>(n);
        } else if (value.is_number_integer()) {
            const std::int64_t n = value.get<std::int64_t>();
            if (n < kMin || n > kMax) return false;
            out = static_cast<int>(n);
        } else {
            return false;
        }
    }
    return true;
}

// Binds one object so that many floating-point members read as reader("gamma", gamma).
class FloatReader {
public:
    explicit FloatReader(const nlohmann::json& object) : m_object(object) {}
    // The object is referred to, not copied: it must outlive the reader.
    explicit FloatReader(const nlohmann::json&& object) = delete;
    bool operator()(const char* key, float& out) const { return ReadIf(m_object, key, out); }

private:
    const nlohmann::json& m_object;
};

}  // namespace vsl::core::jsonread
