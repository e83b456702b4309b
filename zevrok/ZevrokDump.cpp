/*
 * Turns a JSON document into text by recursion. Emit spreads values over indented lines and hands
 * over to Flat for whatever belongs on one line, while Compact writes the scalars and, through
 * Name, the member names. Members come out in the order the document holds them, as ordered_json
 * keeps it.
 */
#include "zevrok/ZevrokDump.h"

#include <algorithm>

namespace vsl::core {

using Json = nlohmann::ordered_json;

namespace {

std::string Compact(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Goes through a JSON string so that quotes and backslashes in a name are escaped.
std::string Name(const std::string& name)
{
    return Compact(Json(name));
}

// Differs from Compact in its spacing: Compact gives {"a":[1,2]}, this gives {"a": [1, 2]}.
std::string Flat(const Json& value)
{
    if (value.is_object() && !value.empty()) {
        std::string out = "{";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            out += Name(it.key()) + ": " + Flat(it.value());
        }
        return out + "}";
    }
    if (value.is_array() && !value.empty()) {
        std::string out = "[";
        for (size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ", ";
            out += Flat(value[i]);
        }
        return out + "]";
    }
    if (value.is_object()) return "{}";
    if (value.is_array()) return "[]";
    return Compact(value);
}

// The depth is that of the closing bracket. The opening one gets no padding, because the caller
// has already written the indent and the name before it.
std::string Emit(const Json& value, int depth)
{
    const std::string pad(static_cast<size_t>(2 * depth), ' ');
    if (value.is_object()) {
        if (value.empty()) return "{}";
        std::string out = "{\n";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            out += pad + "  " + Name(it.key()) + ": " + Emit(it.value(), depth + 1);
        }
        return out + "\n" + pad + "}";
    }
    if (value.is_array()) {
        // Looks one level down; an empty list or object inside counts too, so [1, []] is spread
        // over lines.
        const bool nested =
            std::any_of(value.begin(), value.end(), [](const Json& e) { return e.is_object() || e.is_array(); });
        if (!nested) return Flat(value);
        std::string out = "[\n";
        for (size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ",\n";
            // An object in a list goes flat with all it contains, while a list in a list may
            // spread again one level deeper.
            out += pad + "  " + (value[i].is_object() ? Flat(value[i]) : Emit(value[i], depth + 1));
        }
        return out + "\n" + pad + "]";
    }
    return Compact(value);
}

}  // namespace

std::string ZevrokDump(const Json& document)
{
    return Emit(document, 0) + "\n";
}

}  // namespace vsl::core
