#pragma once
// One picture a debugger window shows, kept as a texture of the program's texture manager and made
// again, under a new name, only when its pixels change (a copy of them is kept to tell).
//
// UI thread only, with the OpenGL context current.

#include "ui/shell/TextureManager.h"

#include <cstdint>
#include <vector>

namespace vsl::ui {

class PictureTexture {
public:
    explicit PictureTexture(TextureManager* textures) : m_textures(textures) {}
    ~PictureTexture() { Release(); }
    PictureTexture(const PictureTexture&) = delete;
    PictureTexture& operator=(const PictureTexture&) = delete;

    // width x height RGBA pixels; an empty picture releases the texture. The same pixels as now keep
    // the texture and its name; other pixels get a texture of another name.
    void Set(const std::vector<uint8_t>& rgba, int width, int height);
    void Release();
    // Draws the picture scaled to width (height by its aspect), or "(empty)".
    void Draw(float width) const;
    // Draws the picture at exactly size (nothing when there is none).
    void DrawSized(ImVec2 size) const;
    int Width() const { return m_width; }
    // The texture's name; 0 while there is no picture.
    TextureManager::TextureName Name() const { return m_name; }
    int Height() const { return m_height; }

private:
    TextureManager* m_textures;
    TextureManager::TextureName m_name = 0;
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_pixels;  // what the texture holds
};

}  // namespace vsl::ui
