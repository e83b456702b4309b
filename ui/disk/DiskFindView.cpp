#include "ui/disk/DiskFindView.h"

#include "core/debug/MemorySearchJob.h"

#include <fmt/format.h>

#include <cstring>
#include <memory>

namespace vsl::ui {

namespace {

// A name found on the disk or in memory must not name a folder on the host.
std::string WithoutSeparators(const std::string& text)
{
    std::string name;
    for (char c : text) name.push_back(c == '/' || c == '\\' || c == '\0' ? '_' : c);
    return name;
}

}  // namespace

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

bool DiskFindView::Pattern(std::vector<uint8_t>& pattern, std::string& status) const
{
    pattern.clear();
    if (m_kind == Kind::ModFile) return true;
    if (m_text[0] == '\0') {
        status = m_kind == Kind::Hex ? "Please enter hex string." : "Please enter search text.";
        return false;
    }
    // A text of spaces is searched for as typed; hex of nothing but blanks names no byte.
    if (m_kind == Kind::Ascii) pattern.assign(m_text, m_text + std::strlen(m_text));
    if (m_kind == Kind::Hex) pattern = core::DiskSearcher::ParseHex(m_text);
    if (pattern.empty()) {
        status = "Invalid hex string.";
        return false;
    }
    return true;
}

bool DiskFindView::Search()
{
    if (m_target == Target::Memory && MemoryAvailable()) {
        std::vector<uint8_t> pattern;
        if (!Pattern(pattern, m_memoryStatus)) return false;
        return SearchMemory(std::move(pattern));
    }
    if (m_searcher == nullptr || m_searcher->GetTotalBlocks() == 0) {
        m_status = "No disk document is open.";
        return false;
    }
    std::vector<uint8_t> pattern;
    if (!Pattern(pattern, m_status)) return false;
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

void DiskFindView::ReserveMemoryBuffers()
{
    if (m_memoryBuffers || m_memoryBuffersAsked || !m_memoryRunner) return;
    m_memoryBuffersAsked = true;
    std::vector<uint32_t> sizes;
    for (const core::MemorySearcher::Region& region : m_memorySearcher->Regions())
        if (region.data != nullptr && region.size != 0) sizes.push_back(region.size);
    auto made = std::make_shared<core::MemorySearchJob::Buffers>();
    m_memoryRunner(
        [made, sizes] {
            *made = core::MemorySearchJob::Reserve(sizes);
            return MemoryResults();
        },
        [this, made](MemoryResults) {
            if (!m_memoryBuffers) m_memoryBuffers = *made;
        });
}

bool DiskFindView::SearchMemory(std::vector<uint8_t> pattern)
{
    if (m_memorySearching) return false;
    // The bytes are copied here, on the UI thread; the search itself reads only the copy.
    const bool caseSensitive = m_caseSensitive && m_kind == Kind::Ascii;
    core::MemorySearchJob::Work work =
        core::MemorySearchJob::Prepare(*m_memorySearcher, std::move(pattern), caseSensitive, m_kind, &m_memoryBuffers);
    if (!work) {
        m_memoryStatus = "No emulator memory available.";
        return false;
    }
    m_memoryKind = m_kind;
    m_memorySearching = true;
    m_memoryStatus = "Searching...";
    auto done = [this](MemoryResults results) {
        m_memorySearching = false;
        m_memoryResults = std::move(results);
        m_memorySelected = -1;
        m_memoryStatus = fmt::format("Found {} matches.", m_memoryResults.size());
    };
    if (m_memoryRunner)
        m_memoryRunner(work, done);
    else
        done(work());
    return true;
}

void DiskFindView::Finish(Results results)
{
    m_searching = false;
    m_results = std::move(results);
    m_status = fmt::format("Found {} matches.", m_results.size());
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
        std::string name = WithoutSeparators(hit.text);
        if (name == "." || name == "..") name = "file";
        return name;
    }
    return fmt::format("block{}_offset{}.bin", hit.block, hit.offset);
}

void DiskFindView::ListenResult(size_t index)
{
    if (index < m_results.size() && m_onListen) m_onListen(ListenTitle(m_results[index].text), m_results[index]);
}

void DiskFindView::ShowMemoryResult(size_t index)
{
    if (index >= m_memoryResults.size()) return;
    m_memorySelected = static_cast<int>(index);
    if (m_onNavigateMemory) m_onNavigateMemory(m_memoryResults[index]);
}

void DiskFindView::SaveMemoryResult(size_t index)
{
    if (index < m_memoryResults.size() && m_onSaveMemory)
        m_onSaveMemory(ProposedName(m_memoryResults[index]), m_memoryResults[index]);
}

void DiskFindView::ListenMemoryResult(size_t index)
{
    if (index < m_memoryResults.size() && m_onListenMemory)
        m_onListenMemory(ListenTitle(m_memoryResults[index].context), m_memoryResults[index]);
}

std::string DiskFindView::ProposedName(const core::MemorySearchResult& hit)
{
    return WithoutSeparators(hit.context.empty() ? std::string("module") : hit.context) + ".mod";
}

std::string DiskFindView::ListenTitle(const std::string& context)
{
    return context.empty() ? "module.mod" : context;
}

uint32_t DiskFindView::EndBlockOf(const core::SearchResult& hit)
{
    const uint64_t end = uint64_t(hit.block) * 512 + hit.offset + (hit.length > 0 ? hit.length - 1 : 0);
    return static_cast<uint32_t>(end / 512);
}

std::string DiskFindView::FormatLength(uint64_t length)
{
    if (length <= 1024) return fmt::format("{} B", length);
    return fmt::format("{:.1f} KB", static_cast<float>(length) / 1024.0f);
}

void DiskFindView::DrawContents()
{
    const bool memory = MemoryAvailable();
    if (!memory) m_target = Target::Disk;
    if (memory) ReserveMemoryBuffers();
    if (ImGui::BeginTabBar("SearchTargetTabs")) {
        if (ImGui::BeginTabItem("ADF Disk")) {
            m_target = Target::Disk;
            ImGui::EndTabItem();
        }
        ImGui::BeginDisabled(!memory);
        if (ImGui::BeginTabItem("Emulator Memory")) {
            if (memory) m_target = Target::Memory;
            ImGui::EndTabItem();
        }
        ImGui::EndDisabled();
        ImGui::EndTabBar();
    }
    const bool onMemory = m_target == Target::Memory;
    const bool busy = onMemory ? m_memorySearching : m_searching;
    ImGui::BeginDisabled(busy);
    ImGui::SetNextItemWidth(std::max(ImGui::GetFontSize() * 12, ImGui::GetContentRegionAvail().x * 0.5f));
    ImGui::BeginDisabled(m_kind == Kind::ModFile);
    const bool enter =
        ImGui::InputText("##disk_find_text", m_text, sizeof(m_text), ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool clicked = ImGui::Button("\xef\x80\x82 Find All");
    int kind = static_cast<int>(m_kind);
    ImGui::TextUnformatted("Search Type:");
    ImGui::SameLine();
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
    if ((enter || clicked) && !busy) Search();
    const std::string& status = onMemory ? m_memoryStatus : m_status;
    if (!status.empty()) ImGui::TextDisabled("%s", status.c_str());
    ImGui::Separator();
    if (onMemory)
        DrawMemoryTable();
    else
        DrawDiskTable();
}

void DiskFindView::DrawDiskTable()
{
    const ImGuiTableFlags flags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable;
    if (!ImGui::BeginTable("##disk_hits", 6, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Block", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("End Block", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Offset", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Context", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed,
                            ImGui::CalcTextSize("Save Listen").x + ImGui::GetStyle().FramePadding.x * 4);
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(m_results.size()));
    size_t show = m_results.size();
    size_t save = m_results.size();
    size_t listen = m_results.size();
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
            ImGui::Text("%u", EndBlockOf(hit));
            ImGui::TableNextColumn();
            ImGui::Text("0x%llX", static_cast<unsigned long long>(hit.offset));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(FormatLength(hit.length).c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(hit.text.c_str());
            ImGui::TableNextColumn();
            if (ImGui::SmallButton("Save")) save = static_cast<size_t>(row);
            if (m_patternKind == Kind::ModFile) {
                ImGui::SameLine();
                if (ImGui::SmallButton("Listen")) listen = static_cast<size_t>(row);
            }
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
    if (show < m_results.size()) ShowResult(show);
    if (save < m_results.size()) SaveResult(save);
    if (listen < m_results.size()) ListenResult(listen);
}

void DiskFindView::DrawMemoryTable()
{
    const bool modules = m_memoryKind == Kind::ModFile;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY |
                                  ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable;
    if (!ImGui::BeginTable("MemResultsTable", modules ? 5 : 4, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Length", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Region", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Context", ImGuiTableColumnFlags_WidthStretch);
    if (modules)
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed,
                                ImGui::CalcTextSize("Save Listen").x + ImGui::GetStyle().FramePadding.x * 4);
    ImGui::TableHeadersRow();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(m_memoryResults.size()));
    size_t show = m_memoryResults.size(), save = show, listen = show;
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const core::MemorySearchResult& hit = m_memoryResults[static_cast<size_t>(row)];
            ImGui::PushID(row);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            const std::string label = fmt::format("${:06X}##msel", hit.address);
            if (ImGui::Selectable(label.c_str(), m_memorySelected == row,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
                show = static_cast<size_t>(row);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(FormatLength(hit.length).c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(hit.region.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(hit.context.c_str());
            if (modules) {
                ImGui::TableNextColumn();
                if (ImGui::SmallButton("Save##msave")) save = static_cast<size_t>(row);
                ImGui::SameLine();
                if (ImGui::SmallButton("Listen##mlisten")) listen = static_cast<size_t>(row);
            }
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
    if (show < m_memoryResults.size()) ShowMemoryResult(show);
    if (save < m_memoryResults.size()) SaveMemoryResult(save);
    if (listen < m_memoryResults.size()) ListenMemoryResult(listen);
}

}  // namespace vsl::ui
