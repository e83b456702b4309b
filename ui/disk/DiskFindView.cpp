#include "ui/disk/DiskFindView.h"

#include <fmt/format.h>

#include <cstring>
#include <memory>

namespace vsl::ui {

DiskFindView::DiskFindView()
    : View({"Advanced Find", kIdentity, "\xef\x80\x82 Advanced Find", "Search", "\xef\x80\x82", ImVec2(620, 460)})
{}

void DiskFindView::SetSearcher(core::DiskSearcher* searcher)
{
    m_searcher = searcher;
    // Hits of another disk (or of the disk before a change) must never be shown or saved.
    ++m_generation;
    m_results.clear();
    m_searching = false;
    m_selected = -1;
    m_status.clear();
}

void DiskFindView::SetQuery(const std::string& text, Kind kind, bool caseSensitive)
{
    const size_t length = std::min(text.size(), sizeof(m_text) - 1);
    std::memcpy(m_text, text.data(), length);
    m_text[length] = '\0';
    m_kind = kind;
    m_caseSensitive = caseSensitive;
}

bool DiskFindView::Search()
{
    if (m_searcher == nullptr || m_searcher->GetTotalBlocks() == 0) {
        m_status = "No disk document is open.";
        return false;
    }
    std::vector<uint8_t> pattern;
    if (m_kind == Kind::Ascii) pattern.assign(m_text, m_text + std::strlen(m_text));
    if (m_kind == Kind::Hex) pattern = core::DiskSearcher::ParseHex(m_text);
    if (m_kind != Kind::ModFile && pattern.empty()) {
        m_status = m_kind == Kind::Hex ? "Enter hex bytes to search for." : "Enter a text to search for.";
        return false;
    }
    m_pattern = pattern;
    m_patternKind = m_kind;
    m_patternCase = m_caseSensitive && m_kind == Kind::Ascii;
    m_results.clear();
    m_selected = -1;
    const uint64_t generation = ++m_generation;
    if (m_kind == Kind::ModFile) {
        Finish(m_searcher->FindAll({}, false, Kind::ModFile));
        return true;
    }
    auto snapshot = std::make_shared<std::vector<std::vector<uint8_t>>>(m_searcher->SnapshotBlocks());
    const uint32_t blocks = m_searcher->GetTotalBlocks();
    auto work = [snapshot, blocks, pattern, caseSensitive = m_patternCase, kind = m_kind] {
        core::DiskSearcher copy;
        copy.SetDiskInfo(blocks, [snapshot](uint32_t block) {
            return block < snapshot->size() ? (*snapshot)[block] : std::vector<uint8_t>();
        });
        return copy.FindAll(pattern, caseSensitive, kind);
    };
    auto done = [this, generation](Results results) {
        if (generation == m_generation) Finish(std::move(results));
    };
    m_searching = true;
    m_status = "Searching...";
    if (m_runner)
        m_runner(work, done);
    else
        done(work());
    return true;
}

void DiskFindView::Finish(Results results)
{
    m_searching = false;
    m_results = std::move(results);
    m_status = m_results.size() == 1 ? "1 hit" : fmt::format("{} hits", m_results.size());
}

void DiskFindView::ShowResult(size_t index)
{
    if (index >= m_results.size()) return;
    m_selected = static_cast<int>(index);
    if (m_onNavigate) m_onNavigate(m_results[index], m_pattern, m_patternCase, m_patternKind);
}

void DiskFindView::SaveResult(size_t index)
{
    if (index < m_results.size() && m_onSave) m_onSave(ProposedName(m_results[index]), m_results[index]);
}

std::string DiskFindView::ProposedName(const core::SearchResult& hit)
{
    if (hit.isFile && !hit.text.empty()) {
        std::string name;
        // A file name from the disk must not name a folder on the host.
        for (char c : hit.text) name.push_back(c == '/' || c == '\\' || c == '\0' ? '_' : c);
        if (name == "." || name == "..") name = "file";
        return name;
    }
    return fmt::format("block{}_offset{}.bin", hit.block, hit.offset);
}

void DiskFindView::DrawContents()
{
    ImGui::BeginDisabled(m_searching);
    ImGui::SetNextItemWidth(std::max(ImGui::GetFontSize() * 12, ImGui::GetContentRegionAvail().x * 0.5f));
    const bool enter =
        ImGui::InputText("##disk_find_text", m_text, sizeof(m_text), ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    const bool clicked = ImGui::Button("Search");
    int kind = static_cast<int>(m_kind);
    ImGui::RadioButton("ASCII", &kind, static_cast<int>(Kind::Ascii));
    ImGui::SameLine();
    ImGui::RadioButton("Hex", &kind, static_cast<int>(Kind::Hex));
    ImGui::SameLine();
    ImGui::RadioButton("MOD File", &kind, static_cast<int>(Kind::ModFile));
    m_kind = static_cast<Kind>(kind);
    ImGui::SameLine();
    ImGui::BeginDisabled(m_kind != Kind::Ascii);
    ImGui::Checkbox("Case Sensitive", &m_caseSensitive);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    if ((enter || clicked) && !m_searching) Search();
    if (!m_status.empty()) ImGui::TextDisabled("%s", m_status.c_str());
    ImGui::Separator();

    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable;
    if (!ImGui::BeginTable("##disk_hits", 5, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Block", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Offset", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Length", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Text", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed,
                            ImGui::CalcTextSize("Save").x + ImGui::GetStyle().FramePadding.x * 2);
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(m_results.size()));
    size_t show = m_results.size();
    size_t save = m_results.size();
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const core::SearchResult& hit = m_results[static_cast<size_t>(row)];
            ImGui::PushID(row);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            char label[32];
            std::snprintf(label, sizeof(label), "%u", hit.block);
            if (ImGui::Selectable(label, m_selected == row,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
                show = static_cast<size_t>(row);
            ImGui::TableNextColumn();
            ImGui::Text("%llu", static_cast<unsigned long long>(hit.offset));
            ImGui::TableNextColumn();
            ImGui::Text("%llu", static_cast<unsigned long long>(hit.length));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(hit.text.c_str());
            ImGui::TableNextColumn();
            if (ImGui::SmallButton("Save")) save = static_cast<size_t>(row);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
    if (show < m_results.size()) ShowResult(show);
    if (save < m_results.size()) SaveResult(save);
}

}  // namespace vsl::ui
