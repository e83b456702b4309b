#include "ui/debugger/PictureTexture.h"

#include <imgui.h>

namespace vsl::ui {

void PictureTexture::Set(const std::vector<uint8_t>& rgba, int width, int height)
{
    Release();
    if (!m_textures || width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return;
    m_name = m_textures->CreateTexture(rgba.data(), width, height);
    if (m_name == 0) return;
    m_width = width;
    m_height = height;
}

void PictureTexture::Release()
{
    if (m_textures && m_name != 0) m_textures->ReleaseTexture(m_name);
    m_name = 0;
    m_width = m_height = 0;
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
