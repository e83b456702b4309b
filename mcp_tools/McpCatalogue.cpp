#include "mcp_tools/McpCatalogue.h"

namespace vsl::core::mcp {

Json AddressSchema()
{
    return Json{{"type", Json::array({"integer", "string"})},
                {"description", R"(address: integer or hex string like "0x1234" / "$1234")"}};
}

Json MaskArgument(const std::string& group, const std::string& range)
{
    return Json{{"type", Json::array({"integer", "string", "array"})},
                {"description", "visible " + group +
                                    R"(: a bit mask (integer, or hex string like "0x0F"), "all", "none", or an array )"
                                    "of the indices to keep visible (" +
                                    range + "). Omit to leave this group unchanged."}};
}

Json WithPlaceArguments(Json properties)
{
    properties["playedRow"] =
        Json{{"type", "integer"}, {"description", "the check's played row (get_zevrok_timeline)"}};
    properties["frame"] = Json{{"type", "integer"}, {"description", "a song frame: the row it falls in"}};
    properties["place"] =
        Json{{"type", "string"},
             {"description", R"(the grid's label: "05:10", "05:10.1" (pass 1), "L1:00" (lead), "1 05:10" (song 1))"}};
    properties["song"] = Json{{"type", "integer"}};
    properties["pos"] = Json{{"type", "integer"}};
    properties["row"] = Json{{"type", "integer"}};
    properties["pass"] = Json{{"type", "integer"}};
    properties["bookmark"] =
        Json{{"type", Json::array({"integer", "string"})}, {"description", "a bookmark's slot (1-9) or name"}};
    return properties;
}

Json Described(const char* type, const char* text)
{
    return Json{{"type", type}, {"description", text}};
}

Json AddrSchema(const char* text)
{
    return Json{{"type", Json::array({"integer", "string"})}, {"description", text}};
}

Json IntSchema(const char* text)
{
    return Described("integer", text);
}

Json BoolSchema(const char* text)
{
    return Described("boolean", text);
}

Json StrSchema(const char* text)
{
    return Described("string", text);
}

Json EnumSchema(const char* text, std::initializer_list<const char*> values)
{
    Json choices = Json::array();
    for (const char* value : values) choices.push_back(value);
    return Json{{"type", "string"}, {"enum", std::move(choices)}, {"description", text}};
}

Json RangeListSchema()
{
    return Json{{"type", "array"},
                {"items", Json{{"type", "object"},
                               {"properties",
                                Json{{"addr", AddrSchema("start address")}, {"len", AddrSchema("length in bytes")}}}}},
                {"description", "list of {addr, len} ranges"}};
}

}  // namespace vsl::core::mcp
