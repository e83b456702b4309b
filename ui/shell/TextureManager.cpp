#include "ui/shell/TextureManager.h"
#include "app/services/TextureChanges.h"

#include "app/services/Logger.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <utility>

namespace vsl::ui {

using core::Logger;
using core::LogLevel;

TextureManager::~TextureManager()
{
    ReleaseAll();
}

TextureManager::TextureManager(TextureManager&& other) noexcept : m_textures(std::move(other.m_textures))
{
    other.m_textures.clear();
}

TextureManager& TextureManager::operator=(TextureManager&& other) noexcept
{
    if (this != &other) {
        ReleaseAll();
        m_textures = std::move(other.m_textures);
        other.m_textures.clear();
    }
    return *this;
}

TextureManager::TextureName TextureManager::CreateTexture(const unsigned char* pixels, int width, int height)
{
    if (width <= 0 || height <= 0 || pixels == nullptr) {
        Logger::Log(LogLevel::Error, "TextureManager: Invalid texture parameters");
        return 0;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) {
        Logger::Log(LogLevel::Error, "TextureManager: Failed to generate texture");
        return 0;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_textures.insert(name);
    core::NoteTextureMadeOrDeleted(name);
    return name;
}

bool TextureManager::UpdateTextureRows(TextureName name, const unsigned char* pixels, int width, int height,
                                       int firstRow, int rows)
{
    if (m_textures.count(name) == 0 || pixels == nullptr || width <= 0 || firstRow < 0 || rows <= 0 ||
        firstRow + rows > height)
        return false;
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Whoever keeps drawn pictures between frames draws this texture's again.
    core::NoteTextureMadeOrDeleted(name);
    return true;
}

void TextureManager::ReleaseTexture(TextureName name)
{
    if (name == 0 || m_textures.erase(name) == 0) return;
    const GLuint glName = name;
    glDeleteTextures(1, &glName);
    core::NoteTextureMadeOrDeleted(name);
}

void TextureManager::ReleaseAll()
{
    for (TextureName name : m_textures) {
        const GLuint glName = name;
        glDeleteTextures(1, &glName);
    }
    if (!m_textures.empty()) core::NoteTextureMadeOrDeleted();
    m_textures.clear();
}

ImTextureID TextureManager::ToImTextureID(TextureName name)
{
    // ImGui 1.86 keeps texture identifiers as pointers; the name is carried in its bits.
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
}

}  // namespace vsl::ui
