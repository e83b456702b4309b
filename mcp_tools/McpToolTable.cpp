#include "mcp_tools/McpToolTable.h"

namespace vsl::core::mcp {

Json McpToolDeclaration::CatalogueEntry() const
{
    Json schema{{"type", "object"}, {"properties", properties.is_object() ? properties : Json::object()}};
    if (!required.empty()) schema["required"] = required;
    return Json{{"name", name}, {"description", description}, {"inputSchema", std::move(schema)}};
}

McpToolDeclaration& McpToolTable::Add(int place, std::string name, std::string description, Json properties,
                                      const Json& required)
{
    McpToolDeclaration& declaration = m_declarations.emplace_back();
    declaration.place = place;
    declaration.name = std::move(name);
    declaration.description = std::move(description);
    declaration.properties = properties.is_object() ? std::move(properties) : Json::object();
    declaration.required = required.is_array() ? required : Json::array();
    return declaration;
}

std::optional<Json> McpToolTable::Answer(const std::string& name, const Json& args, AmigaEmulator* emulator) const
{
    for (const McpToolDeclaration& tool : m_declarations)
        if (tool.name == name) return tool.run ? tool.run(args, emulator) : std::nullopt;
    return std::nullopt;
}

}  // namespace vsl::core::mcp
