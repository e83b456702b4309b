#include "ui/debugger/MemoryMapView.h"

#include "core/debug/RegisterDecoder.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/MemRegionColor.h"
#include "ui/debugger/MemoryMapBlitMarks.h"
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
    : View({kName, kIdentity, std::string(kMemoryMapGlyph) + " Memory Map", "", kMemoryMapGlyph, ImVec2(695, 320)}),
      m_emulatorView(emulatorView), m_picture(textures), m_stripPicture(textures)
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

    const std::vector<AmigaEmulator::MemoryRegion> regions = emulator.GetMemoryRegions();
    const bool reread = frame != m_stripFrame;
    m_stripFrame = frame;
    ImGui::BeginGroup();
    ImGui::BeginChild("##preview", ImVec2(260.0f, std::max(120.0f, ImGui::GetContentRegionAvail().y * 0.45f)), true);
    DrawStrip(regions, reread);
    ImGui::EndChild();
    ImGui::BeginChild("##guesses", ImVec2(260.0f, 0), true);
    DrawGuesses();
    ImGui::EndChild();
    ImGui::EndGroup();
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
                                                             m_rowWidth, regions));
    }
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    m_pictureOrigin = {origin.x, origin.y};
    m_picture.Draw(static_cast<float>(std::max(m_picture.Width(), 1)));
    DrawMagnifierAndMarks(origin);
    ImGui::EndChild();
}

void MemoryMapView::DrawStrip(const std::vector<AmigaEmulator::MemoryRegion>& regions, bool reread)
{
    if (regions.empty()) {
        ImGui::TextDisabled("No memory regions");
        return;
    }
    const ImVec2 size = ImGui::GetContentRegionAvail();
    const float w = std::max(size.x, 8.0f), h = std::max(size.y, 8.0f);
    const int rows = std::max(1, static_cast<int>(h));
    if (rows != m_strip.Rows() || reread) {
        m_strip.Layout(regions, h, rows);
        m_stripPicture.Set(
            m_strip.Render(regions, [](int index) { return static_cast<uint32_t>(GetMemRegionColor(index)); }),
            MemoryMapStrip::kWidth, rows);
    }
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    m_stripPlace = {p0.x, p0.y, w, h};
    // The picture first, the button over it, so the button is the item asked about.
    m_stripPicture.DrawSized(ImVec2(w, h));
    ImGui::SetCursorScreenPos(p0);
    ImGui::InvisibleButton("##preview", ImVec2(w, h));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 p1(p0.x + w, p0.y + h);
    float y = 0.0f;
    const bool active = ImGui::IsItemActive();
    if (active || ImGui::IsItemHovered())
        ImGui::SetMouseCursor(active ? ImGuiMouseCursor_ResizeAll : ImGuiMouseCursor_Hand);
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 1.0f) && m_strip.AddressToY(m_address, y)) {
        JumpTo(m_strip.YToAddress(y + ImGui::GetIO().MouseDelta.y), m_rowWidth);
    } else if (active && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        JumpTo(m_strip.YToAddress(ImGui::GetIO().MousePos.y - p0.y), m_rowWidth);
    }
    const float lineHeight = ImGui::GetTextLineHeight();
    for (const auto& segment : m_strip.Segments()) {
        if (segment.bottom - segment.top < lineHeight) continue;
        const std::string label = m_strip.Label(segment, regions);
        const ImVec2 at(p0.x + 3.0f, p0.y + segment.top + 1.0f);
        draw->AddText(ImVec2(at.x + 1.0f, at.y + 1.0f), IM_COL32(0, 0, 0, 200), label.c_str());
        draw->AddText(at, IM_COL32(255, 255, 255, 230), label.c_str());
    }
    m_frame = {-1.0f, -1.0f};
    if (m_picture.Width() > 0 && m_shownWidth > 0 && m_shownHeight > 0) {
        float y0 = 0.0f, y1 = h;
        if (!m_strip.AddressToY(m_address, y0) || y0 < 0.0f) y0 = 0.0f;
        if (!m_strip.AddressToY(m_address + static_cast<uint32_t>(m_shownHeight * (m_rowWidth / 8)), y1)) y1 = h;
        if (y1 < 0.0f) y1 = 0.0f;
        y0 = std::min(h, y0);
        y1 = std::min(h, y1);
        draw->AddRect(ImVec2(p0.x, p0.y + y0), ImVec2(p1.x, p0.y + y1), IM_COL32(255, 255, 255, 200), 0.0f, 0, 1.5f);
        m_frame = {y0, y1};
    }
}

void MemoryMapView::DrawMagnifierAndMarks(ImVec2 origin)
{
    m_hover.clear();
    m_markCount = 0;
    if (m_picture.Width() <= 0) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (m_activeBlit) {
        const auto marks =
            MemoryMapBlitMarks::Collect(*m_activeBlit, m_address, m_rowWidth, m_shownWidth, m_shownHeight);
        for (const auto& mark : marks) {
            const ImVec2 a(origin.x + static_cast<float>(mark.left), origin.y + static_cast<float>(mark.top));
            const ImVec2 b(std::max(origin.x + static_cast<float>(mark.right), a.x + 1.0f),
                           std::max(origin.y + static_cast<float>(mark.bottom), a.y + 1.0f));
            draw->AddRectFilled(a, b, MemoryMapBlitMarks::Colour(mark.channel));
        }
        m_markCount = marks.size();
    }
    if (!ImGui::IsItemHovered()) return;
    // The magnifier: 32 x 32 pixels around the mouse at four times, and the byte's address.
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const int x = static_cast<int>(mouse.x - origin.x), y = static_cast<int>(mouse.y - origin.y);
    uint32_t address = 0;
    const bool onByte = MemoryMapPicture::AddressAt(x, y, m_address, m_rowWidth, m_shownHeight, address);
    const float width = static_cast<float>(m_picture.Width()), height = static_cast<float>(m_picture.Height());
    const float half = 16.0f;
    ImGui::BeginTooltip();
    ImGui::Image(TextureManager::ToImTextureID(m_picture.Name()), ImVec2(128.0f, 128.0f),
                 ImVec2((static_cast<float>(x) - half) / width, (static_cast<float>(y) - half) / height),
                 ImVec2((static_cast<float>(x) + half) / width, (static_cast<float>(y) + half) / height));
    if (onByte) {
        ImGui::Text("$%06X  bit %d", address, 7 - (x % (m_rowWidth + 1)) % 8);
        char text[16];
        std::snprintf(text, sizeof text, "%06X", address);
        m_hover = text;
    } else {
        ImGui::TextDisabled("between columns");
    }
    ImGui::EndTooltip();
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
    out << "strip\t" << m_stripPlace[0] << "\t" << m_stripPlace[1] << "\t" << m_stripPlace[2] << "\t" << m_stripPlace[3]
        << "\n";
    for (const auto& segment : m_strip.Segments()) {
        char band[64];
        std::snprintf(band, sizeof band, "band\t%s\t%06X\t%06X\t%.1f\t%.1f\n", segment.gap ? "gap" : "region",
                      segment.start, segment.end, segment.top, segment.bottom);
        out << band;
    }
    out << "frame\t" << m_frame[0] << "\t" << m_frame[1] << "\n";
    out << "picture\t" << m_pictureOrigin[0] << "\t" << m_pictureOrigin[1] << "\n";
    if (!m_hover.empty()) out << "hover\t" << m_hover << "\n";
    out << "marks\t" << m_markCount << "\n";
    for (size_t i = 0; i < m_guesses.size() && i < m_guessPlaces.size(); ++i) {
        std::snprintf(address, sizeof address, "%06X", m_guesses[i].address);
        out << "guess\t" << m_guesses[i].plane << "\t" << address << "\t" << m_guesses[i].width << "\t"
            << m_guessPlaces[i][0] << "\t" << m_guessPlaces[i][1] << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
