#include "ui/debugger/DebuggerBitplanesView.h"

#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"

#include <imgui.h>

#include <algorithm>
#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kBitplanesGlyph = "\xef\x97\xbd";

}  // namespace

DebuggerBitplanesView::DebuggerBitplanesView(EmulatorView* emulatorView, TextureManager* textures)
    : View({kName, kIdentity, std::string(kBitplanesGlyph) + " Bitplanes", "", kBitplanesGlyph, ImVec2(350, 400),
            ImVec2(1145, 240)}),
      m_emulatorView(emulatorView), m_composite(std::make_unique<PictureTexture>(textures))
{
    for (auto& plane : m_planes) plane = std::make_unique<PictureTexture>(textures);
}

void DebuggerBitplanesView::RebuildPictures()
{
    const auto& result = m_model.Result();
    const int width = result.width, height = result.height;
    for (int p = 0; p < 8; ++p) {
        const auto& bitmap = result.planeData[static_cast<size_t>(p)];
        if (p >= result.planes || bitmap.size() != static_cast<size_t>(width) * static_cast<size_t>(height) ||
            width <= 0) {
            m_planes[static_cast<size_t>(p)]->Release();
            continue;
        }
        const uint32_t colour = m_model.PlaneColour(p);
        std::vector<uint8_t> rgba(bitmap.size() * 4);
        for (size_t i = 0; i < bitmap.size(); ++i) {
            const uint32_t c = bitmap[i] ? colour : 0xFF000000u;
            rgba[4 * i] = static_cast<uint8_t>(c);
            rgba[4 * i + 1] = static_cast<uint8_t>(c >> 8);
            rgba[4 * i + 2] = static_cast<uint8_t>(c >> 16);
            rgba[4 * i + 3] = 255;
        }
        m_planes[static_cast<size_t>(p)]->Set(rgba, width, height);
    }
    if (m_model.showComposite && result.planes > 0)
        m_composite->Set(m_model.CompositeRgba(), width, height);
    else
        m_composite->Release();
}

void DebuggerBitplanesView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    if (m_model.EnsureDecoded(running ? &m_emulatorView->GetEmulator() : nullptr,
                              running ? m_emulatorView->GetEmulator().GetTotalFrames() : 0) &&
        m_model.SnapshotValid())
        RebuildPictures();
    ImGui::Checkbox("Palette", &m_model.applyPalette);
    ImGui::SameLine();
    ImGui::Checkbox("Composite", &m_model.showComposite);
    if (!m_model.SnapshotValid()) {
        DrawCentredDisabled("No emulator register snapshot is available.");
        return;
    }
    const auto& result = m_model.Result();
    ImGui::Text("%d planes, %d x %d, modulo %d / %d%s", result.planes, result.width, result.height, result.oddModulo,
                result.evenModulo, result.interleaved ? ", interleaved" : "");
    for (const auto& note : result.diagnostics) ImGui::TextDisabled("%s", note.message.c_str());
    ImGui::Separator();
    ImGui::BeginChild("##planes");
    const float full = ImGui::GetContentRegionAvail().x;
    if (m_model.showComposite) {
        ImGui::TextUnformatted("Composite");
        m_composite->Draw(std::min(full, 640.0f));
    }
    const float cell = std::max(64.0f, (full - 8.0f) / 2.0f);
    for (int p = 0; p < result.planes && p < 8; ++p) {
        if (p % 2 == 1) ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::Text("BPL%d $%06X", p + 1, result.planePointers[static_cast<size_t>(p)]);
        m_planes[static_cast<size_t>(p)]->Draw(cell);
        ImGui::EndGroup();
    }
    ImGui::EndChild();
}

std::string DebuggerBitplanesView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "bitplanestitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    if (!m_model.SnapshotValid()) return out.str();
    const auto& result = m_model.Result();
    out << "geometry\t" << result.planes << "\t" << result.width << "\t" << result.height << "\n";
    for (int p = 0; p < result.planes && p < 8; ++p) {
        char pointer[16];
        std::snprintf(pointer, sizeof pointer, "$%06X", result.planePointers[static_cast<size_t>(p)]);
        out << "plane\t" << p + 1 << "\t" << pointer << "\t" << m_planes[static_cast<size_t>(p)]->Width() << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
