#include "core/disk/DefinitionManager.h"

#include "app/services/JsonText.h"

#include <fstream>

namespace vsl::core {

nlohmann::json DefinitionManager::GetDefinition(const std::string& name)
{
    if (name.empty()) return nullptr;
    auto it = definitionCache.find(name);
    if (it == definitionCache.end()) it = definitionCache.emplace(name, Load(name, m_root)).first;
    return it->second;
}

nlohmann::json DefinitionManager::Load(const std::string& name, const std::filesystem::path& root)
{
    if (name.empty()) return nullptr;
    for (const std::string& relative : {name, "../../" + name}) {
        std::ifstream in(root.empty() ? std::filesystem::path(relative) : root / relative, std::ios::binary);
        if (!in) continue;
        try {
            // ignore_comments false: a definition with comments is not a definition.
            return ParseJsonOrThrow(in);
        } catch (const nlohmann::json::exception&) {
            continue;
        }
    }
    return nullptr;
}

}  // namespace vsl::core
