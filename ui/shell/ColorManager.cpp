#include "ui/shell/ColorManager.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

namespace vsl::ui {

ColorManager& ColorManager::Instance()
{
    static ColorManager instance;
    return instance;
}

ColorManager::ColorManager(std::filesystem::path root) : m_root(std::move(root))
{
    LoadColors();
    LoadSyntaxColors();
    LoadBlockColors();
}

ColorManager::Color ColorManager::GetColor(const std::string& name) const
{
    auto it = m_colors.find(name);
    return it == m_colors.end() ? kMissingColor : it->second;
}

ColorManager::Color ColorManager::GetBlockColor(const std::string& blockType) const
{
    auto it = m_blockColors.find(blockType);
    return it == m_blockColors.end() ? kMissingBlockColor : it->second;
}

ColorManager::Color ColorManager::ParseHexColor(const std::string& text)
{
    if (text.empty() || text[0] != '#') return kMissingColor;
    // Only digits: sscanf's %x would also take a sign or a "0x" prefix inside a field.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return kMissingColor;
    }
    unsigned r = 0, g = 0, b = 0, a = 0;
    if (text.size() == 9 && std::sscanf(text.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a) == 4) {
        return r | g << 8 | b << 16 | a << 24;
    }
    if (text.size() == 7 && std::sscanf(text.c_str(), "#%02x%02x%02x", &r, &g, &b) == 3) {
        return r | g << 8 | b << 16 | 0xFF000000u;
    }
    return kMissingColor;
}

void ColorManager::Reload()
{
    m_colors.clear();
    m_blockColors.clear();
    LoadColors();
    LoadSyntaxColors();
    LoadBlockColors();
}

void ColorManager::LoadColors()
{
    LoadFile("colors.json", "colors", m_colors);
}

void ColorManager::LoadSyntaxColors()
{
    LoadFile("colors_syntax.json", "colors", m_colors);
}

void ColorManager::LoadBlockColors()
{
    LoadFile("colors_blocks.json", "colors_blocks", m_blockColors);
}

void ColorManager::LoadFile(const char* fileName, const char* key, std::map<std::string, Color>& target)
{
    const std::filesystem::path candidates[] = {
        std::filesystem::path("definitions") / fileName,
        std::filesystem::path("../../definitions") / fileName,
    };
    for (const std::filesystem::path& relative : candidates) {
        const std::filesystem::path path = m_root.empty() ? relative : m_root / relative;
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        try {
            const nlohmann::json root = core::ParseJsonOrThrow(in);
            if (root.is_object() && root.contains(key)) {
                const nlohmann::json& section = root.at(key);
                // An array would otherwise be walked with its indices as names.
                if (!section.is_object())
                    throw nlohmann::json::type_error::create(302, "colour table is not an object", &section);
                for (const auto& [name, value] : section.items()) {
                    target[name] = ParseHexColor(value.get<std::string>());
                }
            }
            return;
        } catch (const nlohmann::json::exception&) {
            core::Logger::Log(core::LogLevel::Warning, "ColorManager: failed to parse {} — defaults in effect",
                              path.string());
        }
    }
}

}  // namespace vsl::ui
