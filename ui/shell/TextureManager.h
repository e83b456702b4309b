#pragma once
// Creates the OpenGL textures the interface shows as images from RGBA pixel buffers and remembers
// each one until it is released, so whatever is still alive can be deleted at shutdown while the
// OpenGL context exists. The application owns one and releases everything last in its shutdown.
//
// UI thread only, with the OpenGL context current. Move-only.

#include <imgui.h>

#include <cstddef>
#include <unordered_set>

namespace vsl::ui {

class TextureManager {
public:
    using TextureName = unsigned int;  // GLuint

    TextureManager() = default;
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;
    TextureManager(TextureManager&& other) noexcept;
    TextureManager& operator=(TextureManager&& other) noexcept;

    // width × height pixels, rows in order, 4 bytes each (red, green, blue, alpha). Enlarged images
    // keep sharp pixels (nearest), reduced ones are filtered (linear, no mipmaps). 0 on failure.
    TextureName CreateTexture(const unsigned char* pixels, int width, int height);
    // Rows [firstRow, firstRow + rows) of a texture made here, width x height, take these pixels (rows
    // in order, 4 bytes each); the texture keeps its name, and the change is noted as if it were made
    // again. False for a name not made here or rows outside it.
    bool UpdateTextureRows(TextureName name, const unsigned char* pixels, int width, int height, int firstRow,
                           int rows);
    // Only textures made here are deleted; 0 and unknown names are ignored.
    void ReleaseTexture(TextureName name);
    void ReleaseAll();

    std::size_t LiveCount() const { return m_textures.size(); }
    bool Owns(TextureName name) const { return m_textures.count(name) != 0; }

    static ImTextureID ToImTextureID(TextureName name);

private:
    std::unordered_set<TextureName> m_textures;
};

}  // namespace vsl::ui
