#include "ui/debugger/PictureTexture.h"

#include <algorithm>
#include <cstddef>

#include <imgui.h>

namespace vsl::ui {

void PictureTexture::Set(const std::vector<uint8_t>& rgba, int width, int height)
{
    if (!m_textures || width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        Release();
        return;
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The same pixels keep their texture: the window's picture, and so what the frame redraws, stays
    // as it was.
    if (m_name != 0 && width == m_width && height == m_height &&
        std::equal(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(bytes), m_pixels.begin()))
        return;
    // New pixels go into a new texture before the old one goes, so the name always changes with the
    // picture: the frame damage takes a texture of unchanged name to hold unchanged pixels.
    const TextureManager::TextureName name = m_textures->CreateTexture(rgba.data(), width, height);
    Release();
    if (name == 0) return;
    m_name = name;
    m_width = width;
    m_height = height;
    m_pixels.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(bytes));
}

void PictureTexture::Release()
{
    if (m_textures && m_name != 0) m_textures->ReleaseTexture(m_name);
    m_name = 0;
    m_width = m_height = 0;
    m_pixels.clear();
}

void PictureTexture::Draw(float width) const
{
    if (m_name == 0 || m_width <= 0) {
        ImGui::TextDisabled("(empty)");
        return;
    }
    const float height = width * static_cast<float>(m_height) / static_cast<float>(m_width);
    ImGui::Image(TextureManager::ToImTextureID(m_name), ImVec2(width, height));
}

void PictureTexture::DrawSized(ImVec2 size) const
{
    if (m_name != 0) ImGui::Image(TextureManager::ToImTextureID(m_name), size);
}

}  // namespace vsl::ui
