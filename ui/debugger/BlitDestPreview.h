#pragma once
// Pictures of what blits drew (BlitDestLayout), one texture per captured blit, kept while a window
// keeps asking for them: an entry not asked for during eight drawn frames is released. The owner
// calls BeginFrame once per drawn frame before its rows. Two records sharing one capture share one
// picture, and a picture stays as first built while it lives.
//
// UI thread only, with the OpenGL context current.

#include "core/debug/BlitProfiler.h"
#include "ui/debugger/BlitDestLayout.h"
#include "ui/debugger/PictureTexture.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace vsl::ui {

class BlitDestPreview {
public:
    static constexpr uint64_t kKeepFrames = 8;

    struct Entry {
        BlitDestLayout layout;  // its cells are dropped once uploaded
        std::unique_ptr<PictureTexture> picture;
        size_t words = 0;
        uint64_t lastUsedFrame = 0;
    };

    explicit BlitDestPreview(TextureManager* textures) : m_textures(textures) {}

    // The record's picture, built on first request; null when it has none.
    const Entry* Acquire(const core::BlitRecord& record);
    // The picture fitted into the box at the cursor; false (nothing drawn) when there is none.
    bool Thumbnail(const core::BlitRecord& record, float maxWidth, float maxHeight);
    // The picture over a checkerboard with its geometry line, or a line saying nothing was captured.
    void Detail(const core::BlitRecord& record, float maxWidth, float maxHeight);
    void BeginFrame();
    void Clear() { m_entries.clear(); }
    size_t Count() const { return m_entries.size(); }

private:
    TextureManager* m_textures;
    std::unordered_map<const void*, Entry> m_entries;
    uint64_t m_frame = 0;
};

}  // namespace vsl::ui
