#pragma once
// The game database's and the demoscene database's sections of the Disk Identifier window: the
// answer's texts and its pictures (decoded once per result, lazily, into textures the panel owns
// and releases when the result changes or the panel goes).
//
// UI thread only, with the OpenGL context current while drawing. Without a texture manager the
// panel shows no pictures and never fails.

#include "core/identify/IdentifyResult.h"
#include "ui/shell/TextureManager.h"

#include <array>
#include <functional>
#include <string>

namespace vsl::ui {

class IdentifyResultPanel {
public:
    explicit IdentifyResultPanel(TextureManager* textureManager);
    ~IdentifyResultPanel();
    IdentifyResultPanel(const IdentifyResultPanel&) = delete;
    IdentifyResultPanel& operator=(const IdentifyResultPanel&) = delete;

    void SetResult(const core::IdentifyResult& result);
    void ClearResult();
    void DrawScreenScraper();
    void DrawPouet();

    // Clicked links go here (the owner opens them in the browser).
    std::function<void(const std::string&)> onOpenLink;
    // The demoscene site, for the group link.
    std::string productionSiteUrl;

private:
    struct Picture {
        TextureManager::TextureName texture = 0;
        int width = 0;
        int height = 0;
    };
    void DecodePictures();
    void ReleasePictures();
    void DrawPicture(const Picture& picture, const char* caption, float maxWidth);

    TextureManager* m_textures;
    core::IdentifyResult m_result;
    bool m_hasResult = false;
    bool m_decoded = false;
    std::array<Picture, 5> m_pictures{};  // screenshot, box art, logo, developer, publisher
};

}  // namespace vsl::ui
