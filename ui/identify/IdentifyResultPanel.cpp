/*
 * Turns one stored identification result into two ImGui sections, with textures created on demand.
 * Setting or clearing a result drops the old textures and resets the flags, and the next draw call
 * decodes or loads what it needs. Pictures are decoded by the ScreenScraper section and vote icons
 * are loaded by the Pouet section, so a result that is never drawn costs no texture. The text rows
 * are built from the result on each draw and handed to IdentifyRows, together with small callbacks
 * that look up a logo or icon texture by key.
 */
#include "ui/identify/IdentifyResultPanel.h"

#include "app/services/Logger.h"
#include "core/disk/content/ImageLoader.h"
#include "core/identify/IdentifyPresentation.h"
#include "ui/identify/IdentifyRows.h"
#include "ui/shell/SvgImage.h"

#include <imgui.h>

#include <algorithm>

namespace vsl::ui {

IdentifyResultPanel::IdentifyResultPanel(TextureManager* textureManager) : m_textures(textureManager)
{}

// The texture manager must outlive the panel, because the textures are given back to it here.
IdentifyResultPanel::~IdentifyResultPanel()
{
    ReleasePictures();
}

void IdentifyResultPanel::SetResult(const core::IdentifyResult& result)
{
    ReleasePictures();
    m_result = result;
    m_hasResult = true;
    // Decoding waits for the next DrawScreenScraper. Setting even an equal result again costs a
    // new decode, so callers drawing per frame should pass changed results only.
    m_decoded = false;
}

void IdentifyResultPanel::ClearResult()
{
    ReleasePictures();
    m_result = core::IdentifyResult();
    m_hasResult = false;
    m_decoded = false;
}

// Each slot is reset after its release, so a second call finds zeros and releases nothing twice.
void IdentifyResultPanel::ReleasePictures()
{
    for (Picture& picture : m_pictures) {
        if (m_textures != nullptr && picture.texture != 0) m_textures->ReleaseTexture(picture.texture);
        picture = Picture{};
    }
    for (TextureManager::TextureName& icon : m_voteIcons) {
        if (m_textures != nullptr && icon != 0) m_textures->ReleaseTexture(icon);
        icon = 0;
    }
    // The icons do not depend on the result but go with its pictures. Without this reset DrawPouet
    // would keep drawing with zeroed icon slots.
    m_iconsLoaded = false;
}

TextureManager::TextureName IdentifyResultPanel::LoadIcon(const char* path)
{
    if (m_textures == nullptr) return 0;
    const std::unique_ptr<SvgImage> image = SvgImage::Load(path);
    if (!image) {
        core::Logger::Log(core::LogLevel::Error, "IdentifyResultPanel: failed to parse SVG: {}", path);
        return 0;
    }
    // The width is a divisor below, so an image without a size ends here.
    if (image->Width() <= 0.0 || image->Height() <= 0.0) return 0;
    constexpr int kWidth = 21;
    const double scale = kWidth / image->Width();
    // Adding 0.5 rounds to the nearest pixel: a 42 x 31 image gets scale 0.5 and height 15.5,
    // which becomes 16. A very flat one, such as 100 x 1, comes out as 0 and is refused below.
    const int height = static_cast<int>(image->Height() * scale + 0.5);
    std::vector<unsigned char> rgba;
    if (height <= 0 || !image->Rasterise(kWidth, height, scale, rgba)) return 0;
    return m_textures->CreateTexture(rgba.data(), kWidth, height);
}

void IdentifyResultPanel::DecodePictures()
{
    // Set before the work, so pictures that fail are not decoded again on each frame.
    m_decoded = true;
    if (m_textures == nullptr) return;
    // The order is fixed by the indices used when drawing: 2 is the centred logo, 3 and 4 the
    // companies' logos. It must also match the length of m_pictures.
    const std::vector<uint8_t>* sources[] = {&m_result.screenshotImage, &m_result.boxArtImage, &m_result.wheelImage,
                                             &m_result.developerLogoImage, &m_result.publisherLogoImage};
    const core::ImageLoader loader;
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        if (sources[i]->empty()) continue;
        // Damaged bytes show no picture; the others still do.
        const core::DecodedImage image = loader.Decode(*sources[i], "picture.png");
        // A skipped slot keeps texture 0, which the drawing code takes as "no picture". A non-zero
        // texture therefore comes with a positive width and height, and DrawPicture relies on that
        // when it divides.
        if (!image.error.empty() || image.width <= 0 || image.height <= 0) continue;
        m_pictures[i].texture = m_textures->CreateTexture(image.pixels.data(), image.width, image.height);
        m_pictures[i].width = image.width;
        m_pictures[i].height = image.height;
    }
}

void IdentifyResultPanel::DrawPicture(const Picture& picture, const char* caption, float maxWidth)
{
    if (picture.texture == 0) return;
    // The group makes caption and image one item, so a following SameLine places the next picture
    // beside both.
    ImGui::BeginGroup();
    IdentifyRows::Heading(caption);
    // Shrinks but never enlarges: 640 pixels in a limit of 320 gives 0.5, while 200 pixels keep
    // scale 1.
    const float scale = std::min(1.0f, maxWidth / static_cast<float>(picture.width));
    ImGui::Image(TextureManager::ToImTextureID(picture.texture),
                 ImVec2(static_cast<float>(picture.width) * scale, static_cast<float>(picture.height) * scale));
    ImGui::EndGroup();
}

void IdentifyResultPanel::DrawScreenScraper()
{
    if (!m_hasResult || !m_result.identified) {
        ImGui::TextDisabled("No ScreenScraper metadata found.");
        return;
    }
    if (!m_decoded) DecodePictures();
    // The game's logo, centred, never wider than 300 pixels nor enlarged.
    const Picture& logo = m_pictures[2];
    if (logo.texture != 0 && logo.width > 0 && logo.height > 0) {
        const float available = ImGui::GetContentRegionAvail().x;
        // With 400 pixels available, a logo 600 wide gets scale 0.5, is drawn 300 wide and is
        // moved right by 50.
        const float scale = std::min(1.0f, std::min(available, 300.0f) / static_cast<float>(logo.width));
        const ImVec2 size(static_cast<float>(logo.width) * scale, static_cast<float>(logo.height) * scale);
        if ((available - size.x) / 2.0f > 0.0f)
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - size.x) / 2.0f);
        ImGui::Image(TextureManager::ToImTextureID(logo.texture), size);
        ImGui::Spacing();
    }
    const auto logoFor = [this](const std::string& key) {
        // Any key other than "developer" yields the publisher's logo. A missing logo is passed on
        // with texture 0 and the row is drawn without it.
        const Picture& company = m_pictures[key == "developer" ? 3 : 4];
        return IdentifyRows::Logo{company.texture, company.width, company.height};
    };
    IdentifyRows::Draw("##panel_ss_results", "Field", "Value", core::IdentifyPresentation::GameRows(m_result),
                       onOpenLink, {}, logoFor);
    if (!m_result.synopsis.empty()) {
        IdentifyRows::Heading("Description");
        ImGui::TextWrapped("%s", m_result.synopsis.c_str());
    }
    const bool shot = m_pictures[0].texture != 0;
    const bool box = m_pictures[1].texture != 0;
    if (!shot && !box) return;
    const float width = ImGui::GetContentRegionAvail().x;
    // Side by side the two shares add up to 0.93 of the width, leaving the rest for the gap
    // between them; a picture on its own may take more.
    if (shot) DrawPicture(m_pictures[0], "Screenshot", width * (box ? 0.58f : 0.9f));
    if (shot && box) ImGui::SameLine();
    if (box) DrawPicture(m_pictures[1], "Box Art", width * (shot ? 0.35f : 0.5f));
}

void IdentifyResultPanel::DrawPouet()
{
    if (!m_hasResult || !m_result.pouetFound) {
        ImGui::TextDisabled("No Pouet metadata found.");
        return;
    }
    if (!m_iconsLoaded) {
        // Set before loading, so a missing or broken file is logged once per result and not on
        // each frame.
        m_iconsLoaded = true;
        for (size_t i = 0; i < m_voteIcons.size(); ++i) m_voteIcons[i] = LoadIcon(kVoteIconPaths[i]);
    }
    const auto iconFor = [this](const std::string& icon) -> TextureManager::TextureName {
        // The indices follow the order of kVoteIconPaths. An unknown name gives 0, and the badge
        // then shows its text alone.
        return icon == "up" ? m_voteIcons[0] : icon == "pig" ? m_voteIcons[1] : icon == "down" ? m_voteIcons[2] : 0;
    };
    IdentifyRows::Draw("##panel_pouet_table", "Field", "Value",
                       core::IdentifyPresentation::ProductionRows(m_result, productionSiteUrl), onOpenLink, iconFor);
}

}  // namespace vsl::ui
