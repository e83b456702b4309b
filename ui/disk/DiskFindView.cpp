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

// The slot of a map of maps, or an empty value when there is none yet.
template <typename Value, typename Map>
const Value& FindViewSlot(const Map& map, typename Map::key_type key)
{
    static const Value kEmpty{};
    const auto it = map.find(key);
    return it == map.end() ? kEmpty : it->second;
}

}  // namespace

DiskFindView::DiskFindView()
    : View({"Advanced Find", kIdentity, "\xef\x80\x82 Advanced Find", "Search", "\xef\x80\x82", ImVec2(620, 460)})
{}

void DiskFindView::Clear()
{
    // Hits of a disk that changed must never be shown or saved: the running search's go too.
    ++m_generation;
    m_diskResults.clear();
    m_diskStatus.clear();
    m_memoryResults.clear();
    m_memoryStatus.clear();
    m_searching = false;
    m_selected = -1;
    m_memorySelected = -1;
}

const DiskFindView::Results& DiskFindView::GetResults() const
{
    return FindViewSlot<Results>(FindViewSlot<std::map<Kind, Results>>(m_diskResults, m_documentId), m_kind);
}

const std::string& DiskFindView::GetStatus() const
{
    return FindViewSlot<std::string>(FindViewSlot<std::map<Kind, std::string>>(m_diskStatus, m_documentId), m_kind);
}

const DiskFindView::MemoryResults& DiskFindView::GetMemoryResults() const
{
    return FindViewSlot<MemoryResults>(m_memoryResults, m_kind);
}

const std::string& DiskFindView::GetMemoryStatus() const
{
    return FindViewSlot<std::string>(m_memoryStatus, m_kind);
}

void DiskFindView::SetQuery(const std::string& text, Kind kind, bool caseSensitive)
{
    m_kind = kind;
    char* input = Input();
    const size_t length = std::min(text.size(), sizeof(m_text) - 1);
    std::memcpy(input, text.data(), length);
    input[length] = '\0';
    m_caseSensitive = caseSensitive;
}

bool DiskFindView::Pattern(std::vector<uint8_t>& pattern, std::string& status) const
{
    pattern.clear();
    if (m_kind == Kind::ModFile) return true;
    const char* input = m_kind == Kind::Hex ? m_hex : m_text;
    if (input[0] == '\0') {
        status = m_kind == Kind::Hex ? "Please enter hex string." : "Please enter search text.";
        return false;
    }
    // A text of spaces is searched for as typed; hex of nothing but blanks names no byte.
    if (m_kind == Kind::Ascii) pattern.assign(input, input + std::strlen(input));
    if (m_kind == Kind::Hex) pattern = core::DiskSearcher::ParseHex(input);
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
        if (!Pattern(pattern, ShownMemoryStatus())) return false;
        return SearchMemory(std::move(pattern));
    }
    if (m_searcher == nullptr || m_searcher->GetTotalBlocks() == 0) {
        ShownStatus() = "No disk document is open.";
        return false;
    }
    std::vector<uint8_t> pattern;
    if (!Pattern(pattern, ShownStatus())) return false;
    const uint32_t documentId = m_documentId;
    const Kind kind = m_kind;
    const bool caseSensitive = CaseSensitive();
    m_selected = -1;
    const uint64_t generation = ++m_generation;
    if (m_kind == Kind::ModFile) {
        Finish(documentId, kind, m_searcher->FindAll({}, false, Kind::ModFile));
        return true;
    }
    auto snapshot = std::make_shared<std::vector<std::vector<uint8_t>>>(m_searcher->SnapshotBlocks());
    const uint32_t blocks = m_searcher->GetTotalBlocks();
    auto work = [snapshot, blocks, pattern, caseSensitive, kind] {
        core::DiskSearcher copy;
        copy.SetDiskInfo(blocks, [snapshot](uint32_t block) {
            return block < snapshot->size() ? (*snapshot)[block] : std::vector<uint8_t>();
        });
        return copy.FindAll(pattern, caseSensitive, kind);
    };
    auto done = [this, generation, documentId, kind](Results results) {
        if (generation == m_generation) Finish(documentId, kind, std::move(results));
    };
    m_searching = true;
    ShownStatus() = "Searching...";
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
    const bool caseSensitive = CaseSensitive();
    core::MemorySearchJob::Work work =
        core::MemorySearchJob::Prepare(*m_memorySearcher, std::move(pattern), caseSensitive, m_kind, &m_memoryBuffers);
    if (!work) {
        ShownMemoryStatus() = "No emulator memory available.";
        return false;
    }
    m_memorySearching = true;
    ShownMemoryStatus() = "Searching...";
    auto done = [this, kind = m_kind](MemoryResults results) {
        m_memorySearching = false;
        m_memorySelected = -1;
        m_memoryStatus[kind] = fmt::format("Found {} matches.", results.size());
        m_memoryResults[kind] = std::move(results);
    };
    if (m_memoryRunner)
        m_memoryRunner(work, done);
    else
        done(work());
    return true;
}

void DiskFindView::Finish(uint32_t documentId, Kind kind, Results results)
{
    m_searching = false;
    m_diskStatus[documentId][kind] = fmt::format("Found {} matches.", results.size());
    m_diskResults[documentId][kind] = std::move(results);
}

void DiskFindView::ShowResult(size_t index)
{
    const Results& results = GetResults();
    if (index >= results.size()) return;
    m_selected = static_cast<int>(index);
    // The block window goes on with the query as the inputs hold it now.
    std::vector<uint8_t> pattern;
    std::string unused;
    Pattern(pattern, unused);
    if (m_onNavigate) m_onNavigate(results[index], pattern, CaseSensitive(), m_kind);
}

void DiskFindView::SaveResult(size_t index)
{
    const Results& results = GetResults();
    if (index < results.size() && m_onSave) m_onSave(ProposedName(results[index]), results[index]);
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
    const Results& results = GetResults();
    if (index < results.size() && m_onListen) m_onListen(ListenTitle(results[index].text), results[index]);
}

void DiskFindView::ShowMemoryResult(size_t index)
{
    const MemoryResults& results = GetMemoryResults();
    if (index >= results.size()) return;
    m_memorySelected = static_cast<int>(index);
    if (m_onNavigateMemory) m_onNavigateMemory(results[index]);
}

void DiskFindView::SaveMemoryResult(size_t index)
{
    const MemoryResults& results = GetMemoryResults();
    if (index < results.size() && m_onSaveMemory) m_onSaveMemory(ProposedName(results[index]), results[index]);
}

void DiskFindView::ListenMemoryResult(size_t index)
{
    const MemoryResults& results = GetMemoryResults();
    if (index < results.size() && m_onListenMemory)
        m_onListenMemory(ListenTitle(results[index].context), results[index]);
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

void DiskFindView::Note(const char* name)
{
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    m_drawn += fmt::format("control\t{}\t{}\t{}\n", name, int((min.x + max.x) / 2), int((min.y + max.y) / 2));
}

void DiskFindView::DrawContents()
{
    m_drawn.clear();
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
    // The text and the hex digits are kept apart, each for its own type's searches.
    const bool enter = ImGui::InputText(m_kind == Kind::Hex ? "##disk_find_hex" : "##disk_find_text", Input(),
                                        sizeof(m_text), ImGuiInputTextFlags_EnterReturnsTrue);
    Note("input");
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool clicked = ImGui::Button("\xef\x80\x82 Find All");
    Note("find");
    int kind = static_cast<int>(m_kind);
    ImGui::TextUnformatted("Search Type:");
    ImGui::SameLine();
    ImGui::RadioButton("ASCII", &kind, static_cast<int>(Kind::Ascii));
    Note("ascii");
    ImGui::SameLine();
    ImGui::RadioButton("Hex", &kind, static_cast<int>(Kind::Hex));
    Note("hex");
    ImGui::SameLine();
    ImGui::RadioButton("MOD File", &kind, static_cast<int>(Kind::ModFile));
    Note("mod");
    m_kind = static_cast<Kind>(kind);
    ImGui::SameLine();
    ImGui::BeginDisabled(m_kind != Kind::Ascii);
    ImGui::Checkbox("Case Sensitive", &m_caseSensitive);
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    if ((enter || clicked) && !busy) Search();
    const std::tuple<Target, uint32_t, Kind> shown{m_target, m_documentId, m_kind};
    if (shown != m_shownTable) {
        m_shownTable = shown;
        m_selected = -1;
        m_memorySelected = -1;
    }
    const std::string& status = onMemory ? GetMemoryStatus() : GetStatus();
    if (!status.empty()) ImGui::TextDisabled("%s", status.c_str());
    m_drawn += "status\t" + status + "\n";
    const Results& hits = GetResults();
    m_drawn += fmt::format("rows\t{}\t{}\n", onMemory ? GetMemoryResults().size() : hits.size(),
                           !onMemory && !hits.empty() ? std::to_string(hits.front().block) : std::string("-"));
    ImGui::Separator();
    if (onMemory)
        DrawMemoryTable();
    else
        DrawDiskTable();
    m_lastDrawn = m_drawn;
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
    const Results& results = GetResults();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(results.size()));
    size_t show = results.size();
    size_t save = results.size();
    size_t listen = results.size();
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const core::SearchResult& hit = results[static_cast<size_t>(row)];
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
            if (m_kind == Kind::ModFile) {
                ImGui::SameLine();
                if (ImGui::SmallButton("Listen")) listen = static_cast<size_t>(row);
            }
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
    const size_t count = results.size();
    if (show < count) ShowResult(show);
    if (save < count) SaveResult(save);
    if (listen < count) ListenResult(listen);
}

void DiskFindView::DrawMemoryTable()
{
    const bool modules = m_kind == Kind::ModFile;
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
    const MemoryResults& results = GetMemoryResults();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(results.size()));
    size_t show = results.size(), save = show, listen = show;
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const core::MemorySearchResult& hit = results[static_cast<size_t>(row)];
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
    const size_t count = results.size();
    if (show < count) ShowMemoryResult(show);
    if (save < count) SaveMemoryResult(save);
    if (listen < count) ListenMemoryResult(listen);
}

}  // namespace vsl::ui
