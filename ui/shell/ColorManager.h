#pragma once
// Colours the interface takes from data files rather than from the ImGui style: theme colours by
// name (syntax colours included) and block-type colours by type label, read from the three colour
// files of the "definitions" folder beside the program. Colours are packed as ImGui packs them
// (red in the lowest byte, alpha in the highest).
//
// One process-wide instance, loaded on first use; the maps change only while loading, so lookups
// from the UI thread need no lock.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace vsl::ui {

class ColorManager {
public:
    using Color = std::uint32_t;  // ImU32
    static constexpr Color kMissingColor = 0xFFFFFFFF;
    static constexpr Color kMissingBlockColor = 0xFF323232;

    static ColorManager& Instance();

    // Reads the colour files relative to `root` (the working folder when empty).
    explicit ColorManager(std::filesystem::path root = {});

    Color GetColor(const std::string& name) const;
    Color GetBlockColor(const std::string& blockType) const;
    const std::map<std::string, Color>& GetBlockColors() const { return m_blockColors; }
    bool HasColor(const std::string& name) const { return m_colors.count(name) != 0; }
    bool HasBlockColor(const std::string& blockType) const { return m_blockColors.count(blockType) != 0; }

    // "#RRGGBB" or "#RRGGBBAA" (either letter case); anything else is opaque white.
    static Color ParseHexColor(const std::string& text);

    void Reload();
    void LoadColors();
    void LoadSyntaxColors();
    void LoadBlockColors();

private:
    // Tries "definitions/<file>" and then the same file two folders higher; stops at the first
    // that parses.
    void LoadFile(const char* fileName, const char* key, std::map<std::string, Color>& target);

    std::filesystem::path m_root;
    std::map<std::string, Color> m_colors;
    std::map<std::string, Color> m_blockColors;
};

}  // namespace vsl::ui
