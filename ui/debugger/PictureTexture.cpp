#include "ui/debugger/PictureTexture.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <imgui.h>

namespace vsl::ui {

bool PictureTexture::Kept::Holds(const std::vector<uint8_t>& rgba, int w, int h) const
{
    return name != 0 && w == width && h == height &&
           std::equal(pixels.begin(), pixels.end(), rgba.begin(),
                      rgba.begin() + static_cast<std::ptrdiff_t>(pixels.size()));
}

void PictureTexture::Set(const std::vector<uint8_t>& rgba, int width, int height)
{
    if (!m_textures || width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        Release();
        return;
    }
    // The same pixels keep their texture: the window's picture, and so what the frame redraws, stays
    // as it was. The picture before comes back without an upload (an interlaced screen's two fields
    // take turns).
    if (m_shown.Holds(rgba, width, height)) return;
    if (m_before.Holds(rgba, width, height)) {
        std::swap(m_shown, m_before);
        return;
    }
    // New pixels go into a new texture, so the name always changes with the picture: the frame damage
    // takes a texture of unchanged name to hold unchanged pixels.
    const TextureManager::TextureName name = m_textures->CreateTexture(rgba.data(), width, height);
    if (name == 0) {
        Release();
        return;
    }
    if (m_before.name != 0) m_textures->ReleaseTexture(m_before.name);
    m_before.name = name;
    m_before.width = width;
    m_before.height = height;
    m_before.pixels.assign(rgba.begin(),
                           rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(width) * height * 4));
    std::swap(m_shown, m_before);
}

bool PictureTexture::SetRows(const uint8_t* rgba, int width, int height, int firstRow, int endRow)
{
    if (!m_textures || m_shown.name == 0 || width != m_shown.width || height != m_shown.height || rgba == nullptr ||
        firstRow < 0 || endRow > height || firstRow >= endRow)
        return false;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint8_t* kept = m_shown.pixels.data() + rowBytes * static_cast<size_t>(firstRow);
    std::copy(rgba, rgba + rowBytes * static_cast<size_t>(endRow - firstRow), kept);
    if (m_textures->UpdateTextureRows(m_shown.name, kept, width, height, firstRow, endRow - firstRow)) return true;
    Release();  // the kept copy no longer tells what the texture holds
    return false;
}

void PictureTexture::Release()
{
    for (Kept* kept : {&m_shown, &m_before}) {
        if (m_textures && kept->name != 0) m_textures->ReleaseTexture(kept->name);
        *kept = Kept{};
    }
}

void PictureTexture::Draw(float width) const
{
    if (m_shown.name == 0 || m_shown.width <= 0) {
        ImGui::TextDisabled("(empty)");
        return;
    }
    const float height = width * static_cast<float>(m_shown.height) / static_cast<float>(m_shown.width);
    ImGui::Image(TextureManager::ToImTextureID(m_shown.name), ImVec2(width, height));
}

void PictureTexture::DrawSized(ImVec2 size) const
{
    if (m_shown.name != 0) ImGui::Image(TextureManager::ToImTextureID(m_shown.name), size);
}

}  // namespace vsl::ui
