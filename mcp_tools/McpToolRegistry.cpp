#include "mcp_tools/McpToolRegistry.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vsl::core::mcp {

McpToolRegistry::McpToolRegistry(std::vector<McpToolTable> tables)
{
    for (McpToolTable& table : tables)
        for (McpToolDeclaration& tool : table.Declarations()) m_tools.push_back(std::move(tool));
    std::stable_sort(m_tools.begin(), m_tools.end(),
                     [](const McpToolDeclaration& a, const McpToolDeclaration& b) { return a.place < b.place; });
    std::set<int> places;
    for (size_t i = 0; i < m_tools.size(); ++i) {
        const McpToolDeclaration& tool = m_tools[i];
        const auto refuse = [&tool](const std::string& fault) {
            throw std::logic_error(fmt::format("MCP tool {}: {}", tool.name.empty() ? "(no name)" : tool.name, fault));
        };
        if (tool.name.empty()) refuse("declared without a name");
        if (tool.description.empty()) refuse("declared without a description");
        if (!m_byName.emplace(tool.name, i).second) refuse("declared twice");
        if (!places.insert(tool.place).second) refuse(fmt::format("place {} is another tool's", tool.place));
        if (!tool.run) refuse("declared without an answer");
        for (const Json& argument : tool.required)
            if (!argument.is_string() || !tool.properties.contains(argument.get<std::string>()))
                refuse("requires an argument its schema does not list");
    }
}

const McpToolDeclaration* McpToolRegistry::Find(const std::string& name) const
{
    const auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : &m_tools[found->second];
}

Json McpToolRegistry::Catalogue(bool withPrivate) const
{
    Json catalogue = Json::array();
    for (const McpToolDeclaration& tool : m_tools)
        if (withPrivate || !tool.Has(kPrivateFeature)) catalogue.push_back(tool.CatalogueEntry());
    return catalogue;
}

}  // namespace vsl::core::mcp
