#pragma once
// Every MCP tool of the program, gathered from the families' tables: the catalogue that tools/list
// gives, the one lookup by name that dispatch makes, and what the dispatcher asks of a tool before
// it runs it. Building it checks the declarations: two tools of one name or one place, a tool
// without an answer, without a description, or requiring an argument its schema lacks is a fault of
// the program, thrown as std::logic_error naming the tool.
//
// Threading: built once; read-only afterwards, so any thread may read it.

#include "mcp_tools/McpToolTable.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::core::mcp {

class McpToolRegistry {
public:
    McpToolRegistry() = default;
    explicit McpToolRegistry(std::vector<McpToolTable> tables);

    // The tool of that name, or null.
    const McpToolDeclaration* Find(const std::string& name) const;
    // Every tool, in catalogue order (private ones included).
    const std::vector<McpToolDeclaration>& Tools() const { return m_tools; }
    // tools/list's array: every tool in catalogue order, the private ones only when withPrivate.
    Json Catalogue(bool withPrivate) const;

    bool Has(const std::string& name, McpToolTrait trait) const
    {
        const McpToolDeclaration* tool = Find(name);
        return tool != nullptr && tool->Has(trait);
    }

private:
    std::vector<McpToolDeclaration> m_tools;
    std::unordered_map<std::string, size_t> m_byName;
};

}  // namespace vsl::core::mcp
