#include "core/debug/RegisterDescriptionDocument.h"

#include "app/services/JsonText.h"

#include <fstream>

namespace vsl::core {

void RegisterDescriptionDocument::Load()
{
    if (m_loaded) return;
    // Set first: a failed load is not retried.
    m_loaded = true;
    m_document = ReadFile(m_path);
}

nlohmann::json RegisterDescriptionDocument::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return nlohmann::json::object();
    try {
        return ParseJsonOrThrow(in);
    } catch (const std::exception&) {
        return nlohmann::json::object();
    }
}

}  // namespace vsl::core
