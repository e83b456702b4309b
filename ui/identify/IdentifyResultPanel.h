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
    bool HasResult() const { return m_hasResult; }
    const core::IdentifyResult& Result() const { return m_result; }

    // Clicked links go here (the owner opens them in the browser).
    std::function<void(const std::string&)> onOpenLink;
    // The demoscene site, for the group link.
    std::string productionSiteUrl;
    // The vote icons' files, read relative to the working folder.
    static constexpr const char* kVoteIconPaths[3] = {"assets/pouet/rulez.svg", "assets/pouet/isok.svg",
                                                      "assets/pouet/sucks.svg"};

private:
    struct Picture {
        TextureManager::TextureName texture = 0;
        int width = 0;
        int height = 0;
    };
    void DecodePictures();
    void ReleasePictures();
    void DrawPicture(const Picture& picture, const char* caption, float maxWidth);
    // A vote icon from its SVG file, 21 pixels wide; 0 (and an error in the log) when unreadable.
    TextureManager::TextureName LoadIcon(const char* path);

    TextureManager* m_textures;
    core::IdentifyResult m_result;
    bool m_hasResult = false;
    bool m_decoded = false;
    std::array<Picture, 5> m_pictures{};                       // screenshot, box art, logo, developer, publisher
    std::array<TextureManager::TextureName, 3> m_voteIcons{};  // up, pig, down
    bool m_iconsLoaded = false;                                // tried once per result
};

}  // namespace vsl::ui
