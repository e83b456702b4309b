/*
 * Reads block layouts from JSON without trusting the kind of any value: the readers test a value
 * before converting it and otherwise return the caller's fallback. Field sizes are worked out
 * recursively on top of those readers, with limits on depth and bytes so that odd definitions
 * still give a bounded result. ForEachField is the shared walk, used both for summing struct
 * members and for finding the checksum offset.
 */
#include "core/disk/BlockDefinition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vsl::core {

namespace {
// Structs nest in real definitions one or two levels; a hostile file could nest deeper than the
// stack allows.
constexpr int kMaxStructDepth = 16;
// A single field larger than any disk block structure is a broken file, not a layout.
constexpr uint64_t kMaxFieldBytes = 1u << 20;
}  // namespace

bool BlockDefinition::IsEmpty(const nlohmann::json& definition)
{
    return definition.is_null() || ((definition.is_object() || definition.is_array()) && definition.empty());
}

void BlockDefinition::ForEachField(const nlohmann::json& fields,
                                   const std::function<bool(const nlohmann::json&)>& visit)
{
    if (!fields.is_array() && !fields.is_object()) return;
    // nlohmann's object keeps its members sorted by key, which is the order objects are laid out in.
    for (const auto& field : fields) {
        if (!visit(field)) return;
    }
}

int64_t BlockDefinition::AsNumber(const nlohmann::json& value, int64_t fallback)
{
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                              : static_cast<int64_t>(v);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return fallback;
        // The limits lie just inside the int64 range, since converting a double beyond that range
        // is undefined. Within them the fraction is dropped toward zero, so -1.7 becomes -1.
        if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(std::trunc(d));
    }
    return fallback;
}

int64_t BlockDefinition::Number(const nlohmann::json& object, const char* key, int64_t fallback)
{
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it == object.end() ? fallback : AsNumber(*it, fallback);
}

std::string BlockDefinition::Text(const nlohmann::json& object, const char* key, const std::string& fallback)
{
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

uint32_t BlockDefinition::ElementSize(const std::string& type)
{
    if (type == "ulong" || type == "long") return 4;
    if (type == "short" || type == "ushort") return 2;
    return 1;
}

uint32_t BlockDefinition::FieldSize(const nlohmann::json& field)
{
    return FieldSizeAtDepth(field, 0);
}

uint32_t BlockDefinition::FieldSizeAtDepth(const nlohmann::json& field, int depth)
{
    // The outermost field has depth 0; a member nested deeper than the limit adds 0 bytes and ends
    // the recursion.
    if (!field.is_object() || depth > kMaxStructDepth) return 0;
    const std::string type = Text(field, "type", "uchar");
    int64_t count = Number(field, "size", 0);
    if (count <= 0) count = 1;
    uint64_t unit = 0;
    if (type == "struct") {
        auto it = field.find("fields");
        if (it != field.end()) {
            ForEachField(*it, [&](const nlohmann::json& member) {
                unit += FieldSizeAtDepth(member, depth + 1);
                // Stops adding once the limit is passed. A member is itself capped at the limit,
                // so unit stays at or below twice that value.
                return unit <= kMaxFieldBytes;
            });
        }
    } else {
        unit = ElementSize(type);
    }
    // With count clamped first, the product is at most 2^21 * 2^20 and fits in 64 bits. A struct
    // of one long and one ushort with size 3 takes (4 + 2) * 3 = 18 bytes.
    const uint64_t total = unit * static_cast<uint64_t>(std::min<int64_t>(count, kMaxFieldBytes));
    return static_cast<uint32_t>(std::min<uint64_t>(total, kMaxFieldBytes));
}

std::optional<int64_t> BlockDefinition::ChecksumOffset(const nlohmann::json& definition)
{
    if (!definition.is_object()) return std::nullopt;
    auto fields = definition.find("fields");
    if (fields == definition.end()) return std::nullopt;
    std::optional<int64_t> result;
    ForEachField(*fields, [&](const nlohmann::json& field) {
        if (!field.is_object()) return true;
        auto it = field.find("checksumOffset");
        if (it == field.end()) return true;
        // The first field that has the key decides, even if its value is not a number: the result
        // is then -1, while an empty optional means that no field has the key.
        result = AsNumber(*it, -1);
        return false;
    });
    return result;
}

}  // namespace vsl::core
