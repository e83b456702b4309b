#include "ui/debugger/MemoryMapView.h"

#include "core/debug/RegisterDecoder.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <algorithm>
#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kMemoryMapGlyph = "\xef\x89\xb9";
constexpr int kPictureHeight = 256;

}  // namespace

MemoryMapView::MemoryMapView(EmulatorView* emulatorView, TextureManager* textures)
    : View({kName, kIdentity, std::string(kMemoryMapGlyph) + " Memory Map", "", kMemoryMapGlyph, ImVec2(695, 320),
            ImVec2(800, 650)}),
      m_emulatorView(emulatorView), m_picture(textures)
{}

void MemoryMapView::JumpTo(uint32_t address, int rowWidth)
{
    m_address = address;
    m_rowWidth = std::max(16, rowWidth / 16 * 16);
    std::snprintf(m_addressText, sizeof m_addressText, "%06X", m_address);
}

void MemoryMapView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    if (!running) {
        DrawCentredDisabled("No machine is running.");
        return;
    }
    const AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    const uint64_t frame = emulator.GetTotalFrames();
    if (frame != m_guessFrame) {
        m_guessFrame = frame;
        std::vector<AmigaEmulator::BplptEvent> events(MemoryMapGuesses::kMaxEvents);
        events.resize(static_cast<size_t>(std::clamp(
            emulator.GetBplptEvents(events.data(), MemoryMapGuesses::kMaxEvents), 0, MemoryMapGuesses::kMaxEvents)));
        core::Custom registers{};
        const bool haveRegisters = emulator.GetCustomRegisters(registers);
        m_guesses = MemoryMapGuesses::Compute(events, haveRegisters ? &registers : nullptr);
    }
    ImGui::SetNextItemWidth(80.0f);
    if (ImGui::InputText("Address", m_addressText, sizeof m_addressText,
                         ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue))
        m_address = core::RegisterDecoder::ParseHex(m_addressText);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100.0f);
    if (ImGui::InputInt("Width", &m_rowWidth, 16, 64)) m_rowWidth = std::clamp(m_rowWidth / 16 * 16, 16, 4096);

    ImGui::BeginChild("##guesses", ImVec2(260.0f, 0), true);
    DrawGuesses();
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##map");
    const int width = std::clamp(static_cast<int>(ImGui::GetContentRegionAvail().x), 16, 2048);
    const std::array<int64_t, 5> key{static_cast<int64_t>(frame), m_address, m_rowWidth, width, kPictureHeight};
    if (m_worker.TakeResult(m_pixels, m_shownWidth, m_shownHeight))
        m_picture.Set(m_pixels, m_shownWidth, m_shownHeight);
    if (key != m_requestKey) {
        m_requestKey = key;
        m_shownWidth = width;
        m_shownHeight = kPictureHeight;
        m_worker.Submit(MemoryMapPicture::BuildRenderRequest(width, kPictureHeight, width, kPictureHeight, 1, m_address,
                                                             m_rowWidth, emulator.GetMemoryRegions()));
    }
    m_picture.Draw(static_cast<float>(std::max(m_picture.Width(), 1)));
    ImGui::EndChild();
}

void MemoryMapView::DrawGuesses()
{
    m_guessPlaces.clear();
    ImGui::TextUnformatted("Bitplane Pointers");
    ImGui::Separator();
    PushFontRole(FontRole::Code);
    if (ImGui::BeginTable("##guesses", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) {
        for (const char* column : {"Plane", "Address", "W", "H", "Scan"}) ImGui::TableSetupColumn(column);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < m_guesses.size(); ++i) {
            const auto& g = m_guesses[i];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            char label[32];
            std::snprintf(label, sizeof label, "BPL%d##g%d_%zu", g.plane, g.plane, i);
            ImGui::PushStyleColor(ImGuiCol_Text, g.enabled ? ImVec4(0.4f, 1.0f, 0.4f, 1.0f)
                                                           : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            if (ImGui::Selectable(label, g.address == m_address && g.width == m_rowWidth,
                                  ImGuiSelectableFlags_SpanAllColumns))
                JumpTo(g.address, g.width);
            ImGui::PopStyleColor();
            m_guessPlaces.push_back(ItemCentre());
            ImGui::TableNextColumn();
            ImGui::Text("%06X", g.address);
            ImGui::TableNextColumn();
            ImGui::Text("%d", g.width);
            ImGui::TableNextColumn();
            ImGui::Text("%d", g.height);
            ImGui::TableNextColumn();
            ImGui::Text("%d-%d", g.firstLine, g.endLine);
        }
        ImGui::EndTable();
    }
    PopFontRole();
}

std::string MemoryMapView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "maptitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    char address[16];
    std::snprintf(address, sizeof address, "%06X", m_address);
    out << "map\t" << address << "\t" << m_rowWidth << "\t" << m_picture.Width() << "x" << m_picture.Height() << "\n";
    for (size_t i = 0; i < m_guesses.size() && i < m_guessPlaces.size(); ++i) {
        std::snprintf(address, sizeof address, "%06X", m_guesses[i].address);
        out << "guess\t" << m_guesses[i].plane << "\t" << address << "\t" << m_guesses[i].width << "\t"
            << m_guessPlaces[i][0] << "\t" << m_guessPlaces[i][1] << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
