#include "ui/shell/FontManager.h"

#include "app/services/Logger.h"

#include <system_error>

namespace vsl::ui {

namespace fs = std::filesystem;
using core::Logger;
using core::LogLevel;

namespace {

constexpr const char* kIconFiles[] = {"fa-regular-400.ttf", "fa-solid-900.ttf"};
constexpr const char* kLargeSuffixes[] = {"_48", "_24"};

bool EndsWithLargeSuffix(const std::string& name)
{
    if (name.size() <= 3) return false;
    for (const char* suffix : kLargeSuffixes) {
        if (name.compare(name.size() - 3, 3, suffix) == 0) return true;
    }
    return false;
}

bool IsFile(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

FontManager::FontManager(fs::path fontFolder)
    : m_fontFolder(std::move(fontFolder)), m_systemFaces{{"SF Mono", "/System/Library/Fonts/SFMono-Regular.otf"},
                                                         {"SF Mono", "/Library/Fonts/SF-Mono-Regular.otf"},
                                                         {"Menlo", "/System/Library/Fonts/Menlo.ttc"},
                                                         {"Cascadia Code", "C:\\Windows\\Fonts\\Cascadia.ttf"},
                                                         {"Cascadia Code", "C:\\Windows\\Fonts\\CascadiaCode.ttf"},
                                                         {"Consolas", "C:\\Windows\\Fonts\\consola.ttf"}}
{}

const ImWchar* FontManager::TextGlyphRanges()
{
    static const ImWchar ranges[] = {
        0x0020, 0x00FF,  // Basic Latin and Latin-1
        0x0100, 0x024F,  // Latin Extended-A and -B
        0x2000, 0x206F,  // General Punctuation ("—", "…")
        0x2190, 0x21FF,  // Arrows
        0x2500, 0x257F,  // Box drawing
        0,
    };
    return ranges;
}

const ImWchar* FontManager::IconGlyphRanges()
{
    static const ImWchar ranges[] = {0xE000, 0xF8FF, 0};
    return ranges;
}

void FontManager::LoadFonts(ImGuiIO& io, float scale)
{
    m_roleFonts.fill(nullptr);
    AddInterfaceFonts(io, scale);
    BuildAtlas(io);
}

void FontManager::RebuildAtlas(ImGuiIO& io, float scale, const core::FontPrefs& prefs)
{
    io.Fonts->Clear();
    m_roleFonts.fill(nullptr);
    AddInterfaceFonts(io, scale);
    AddRoleFonts(io, scale, prefs);
    if (!BuildAtlas(io)) m_roleFonts.fill(nullptr);
}

void FontManager::AddInterfaceFonts(ImGuiIO& io, float scale)
{
    m_fonts.clear();
    const float size = kBaseSize * scale;

    for (const SystemFace& face : m_systemFaces) {
        if (!IsFile(face.path)) continue;
        ImFont* font = AddFace(io, face.path, size, true);
        if (!font) continue;
        m_fonts.push_back({face.name, font, face.path});
        Logger::Log(LogLevel::Info, "Fonts: Loaded system font: {}", face.name);
        break;
    }

    std::error_code ec;
    if (fs::is_directory(m_fontFolder, ec)) {
        for (fs::directory_iterator it(m_fontFolder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            const std::string fileName = path.filename().string();
            if (fileName == kIconFiles[0] || fileName == kIconFiles[1] || path.extension() != ".ttf") continue;
            const std::string name = path.stem().string();
            ImFont* font = AddFace(io, path.string(), size, true);
            if (!font) {
                Logger::Log(LogLevel::Error, "Fonts: Failed to load font: {}", path.string());
                continue;
            }
            m_fonts.push_back({name, font, path.string()});
            Logger::Log(LogLevel::Info, "Fonts: Loaded font: {}", name);
            if (name == kPixelFontName) {
                const float largeSizes[] = {48.0f, 24.0f};
                for (int i = 0; i < 2; ++i) {
                    if (ImFont* large = AddFace(io, path.string(), largeSizes[i] * scale, false)) {
                        m_fonts.push_back({name + kLargeSuffixes[i], large, path.string()});
                    }
                }
            }
        }
        if (ec) Logger::Log(LogLevel::Warning, "Fonts: Could not list {}: {}", m_fontFolder.string(), ec.message());
    } else {
        Logger::Log(LogLevel::Error, "Fonts: Font directory not found: {}", m_fontFolder.string());
    }

    if (m_fonts.empty()) {
        m_fonts.push_back({"Default", nullptr, ""});
        AddDefaultFace(io, size);
    }
}

void FontManager::AddRoleFonts(ImGuiIO& io, float scale, const core::FontPrefs& prefs)
{
    // A role without a face of its own uses the interface role's face, else the atlas's first font.
    auto sourceOf = [&](const std::string& face) -> const FontInfo* {
        if (const FontInfo* entry = face.empty() ? nullptr : FindEntry(face)) return entry;
        if (const FontInfo* entry = prefs.roles[0].face.empty() ? nullptr : FindEntry(prefs.roles[0].face)) {
            return entry;
        }
        return m_fonts.empty() ? nullptr : &m_fonts.front();
    };

    for (std::size_t role = 0; role < kRoleCount; ++role) {
        const float roleScale = role == 0 ? 1.0f : prefs.roles[role].scale;
        const FontInfo* source = sourceOf(prefs.roles[role].face);
        if (!source) continue;
        if (roleScale == 1.0f && source->font) {
            m_roleFonts[role] = source->font;  // the interface size already is in the atlas
            continue;
        }
        const float size = kBaseSize * scale * roleScale;
        m_roleFonts[role] = source->path.empty() ? AddDefaultFace(io, size) : AddFace(io, source->path, size, true);
    }
}

bool FontManager::BuildAtlas(ImGuiIO& io)
{
    Logger::Log(LogLevel::Info, "Fonts: Building font atlas...");
    // The atlas as tall as its glyphs reach, not rounded up to a power of two: the rows below them
    // would be texture memory that is never drawn from.
    io.Fonts->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    if (io.Fonts->Build()) {
        Logger::Log(LogLevel::Info, "Fonts: Font atlas built successfully.");
        return true;
    }
    Logger::Log(LogLevel::Error, "Fonts: Failed to build font atlas with custom fonts! Reverting to default.");
    io.Fonts->Clear();
    io.Fonts->AddFontDefault(nullptr);
    io.Fonts->Build();
    m_fonts.assign(1, FontInfo{"Default", nullptr, ""});
    return false;
}

ImFont* FontManager::AddFace(ImGuiIO& io, const std::string& path, float size, bool withIcons)
{
    ImFont* font = io.Fonts->AddFontFromFileTTF(path.c_str(), size, nullptr, TextGlyphRanges());
    if (font && withIcons) MergeIcons(io, size);
    return font;
}

ImFont* FontManager::AddDefaultFace(ImGuiIO& io, float size)
{
    ImFontConfig config;
    config.SizePixels = size;
    ImFont* font = io.Fonts->AddFontDefault(&config);
    MergeIcons(io, size);
    return font;
}

void FontManager::MergeIcons(ImGuiIO& io, float size)
{
    for (const char* file : kIconFiles) {
        fs::path path = m_fontFolder / file;
        if (!IsFile(path)) path = file;
        if (!IsFile(path)) continue;
        ImFontConfig config;
        config.MergeMode = true;
        config.PixelSnapH = true;
        io.Fonts->AddFontFromFileTTF(path.string().c_str(), size, &config, IconGlyphRanges());
    }
}

const FontInfo* FontManager::FindEntry(const std::string& name) const
{
    for (const FontInfo& entry : m_fonts) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

std::vector<std::string> FontManager::GetSelectableFaces() const
{
    std::vector<std::string> names;
    for (const FontInfo& entry : m_fonts) {
        if (entry.font && !EndsWithLargeSuffix(entry.name)) names.push_back(entry.name);
    }
    return names;
}

ImFont* FontManager::GetFont(const std::string& name) const
{
    const FontInfo* entry = FindEntry(name);
    return entry ? entry->font : nullptr;
}

}  // namespace vsl::ui
