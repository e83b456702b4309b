#pragma once
// Fills Dear ImGui's font atlas with the interface fonts and keeps a list of what it loaded, by
// name: at most one monospace face installed with the operating system, then every TrueType file
// of the font folder ("assets/fonts"), each with the icon glyphs of the two icon fonts merged in,
// plus two large sizes of the pixel font; ImGui's built-in font when nothing loads.
//
// ImGui bakes every size into the atlas, so each text role gets a font of its own at its own size
// (RebuildAtlas); the whole atlas is rebuilt between frames whenever the interface scale or a role
// changes, and the caller then recreates the renderer's font texture.
//
// UI thread only, between ImGui frames. The ImFont pointers are valid until the atlas is cleared.

#include "app/services/FontPrefs.h"

#include <imgui.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::ui {

struct FontInfo {
    std::string name;        // face name, file name without extension, or "Default"
    ImFont* font = nullptr;  // owned by the atlas; null for "Default"
    std::string path;        // file the face came from; empty for the built-in font
};

class FontManager {
public:
    static constexpr float kBaseSize = 16.0f;
    static constexpr const char* kPixelFontName = "amiga-demo-pixel-type-8x8";
    static constexpr std::size_t kRoleCount = core::FontPrefs::kRoleCount;

    struct SystemFace {
        std::string name;
        std::string path;
    };

    explicit FontManager(std::filesystem::path fontFolder = "assets/fonts");

    // Adds the interface fonts at 16 × scale to io.Fonts and builds the atlas (falling back to the
    // built-in font when the build fails). Does not clear the atlas first.
    void LoadFonts(ImGuiIO& io, float scale);
    // Clears the atlas, adds the interface fonts at 16 × scale and one font per text role at
    // 16 × scale × the role's scale (its face, or the interface face when it names none), builds.
    void RebuildAtlas(ImGuiIO& io, float scale, const core::FontPrefs& prefs);

    const std::vector<FontInfo>& GetAvailableFonts() const { return m_fonts; }
    // Names a user may choose: loaded faces, without the large pixel-font sizes.
    std::vector<std::string> GetSelectableFaces() const;
    // Exact, case-sensitive name; null when absent and for "Default".
    ImFont* GetFont(const std::string& name) const;
    // The font baked for a text role by the last RebuildAtlas; null before one or after a failed build.
    ImFont* GetRoleFont(std::size_t role) const { return role < kRoleCount ? m_roleFonts[role] : nullptr; }

    // The glyphs every interface font bakes: Latin-1, Latin Extended-A/B, General Punctuation,
    // arrows and box drawing.
    static const ImWchar* TextGlyphRanges();
    static const ImWchar* IconGlyphRanges();

    // Replaces the operating-system candidates (tests point them at files of their own).
    void SetSystemFaces(std::vector<SystemFace> faces) { m_systemFaces = std::move(faces); }

private:
    void AddInterfaceFonts(ImGuiIO& io, float scale);
    void AddRoleFonts(ImGuiIO& io, float scale, const core::FontPrefs& prefs);
    bool BuildAtlas(ImGuiIO& io);
    ImFont* AddFace(ImGuiIO& io, const std::string& path, float size, bool withIcons);
    ImFont* AddDefaultFace(ImGuiIO& io, float size);
    void MergeIcons(ImGuiIO& io, float size);
    const FontInfo* FindEntry(const std::string& name) const;

    std::filesystem::path m_fontFolder;
    std::vector<SystemFace> m_systemFaces;
    std::vector<FontInfo> m_fonts;
    std::array<ImFont*, kRoleCount> m_roleFonts{};
};

}  // namespace vsl::ui
