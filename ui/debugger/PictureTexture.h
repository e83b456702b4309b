#pragma once
// One picture a debugger window shows, kept as a texture of the program's texture manager and made
// again, under a new name, only when its pixels change (a copy of them is kept to tell). The picture
// before is kept too, and comes back under its own name when its pixels do. A picture its owner knows
// changed in a few rows only takes those rows into its texture, under the same name.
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

    // width x height RGBA pixels; an empty picture releases the textures. The same pixels as now keep
    // the texture and its name; the picture before's pixels take its texture again; other pixels get
    // a new texture, of another name.
    void Set(const std::vector<uint8_t>& rgba, int width, int height);
    // The shown picture, width x height, changed only in rows [firstRow, endRow): those rows (rgba holds
    // them alone, 4 x width bytes each) go into its texture, which keeps its name (the texture manager
    // notes the change for whoever keeps drawn frames). False, nothing changed, when no picture of
    // that size is shown: the caller sets the whole picture.
    bool SetRows(const uint8_t* rgba, int width, int height, int firstRow, int endRow);
    void Release();
    // Draws the picture scaled to width (height by its aspect), or "(empty)".
    void Draw(float width) const;
    // Draws the picture at exactly size (nothing when there is none).
    void DrawSized(ImVec2 size) const;
    int Width() const { return m_shown.width; }
    // The texture's name; 0 while there is no picture.
    TextureManager::TextureName Name() const { return m_shown.name; }
    int Height() const { return m_shown.height; }

private:
    struct Kept {
        TextureManager::TextureName name = 0;
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;  // what the texture holds
        bool Holds(const std::vector<uint8_t>& rgba, int w, int h) const;
    };

    TextureManager* m_textures;
    Kept m_shown;
    Kept m_before;
};

}  // namespace vsl::ui
