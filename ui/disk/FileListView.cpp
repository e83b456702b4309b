#include "ui/disk/FileListView.h"

#include "ui/layout/TableLayoutStore.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace vsl::ui {

namespace {

// Icon font glyphs (Font Awesome 6 free) as UTF-8.
constexpr const char* kGlyphLock = "\xef\x80\xa3";        // U+F023
constexpr const char* kGlyphLockOpen = "\xef\x8f\x81";    // U+F3C1
constexpr const char* kGlyphUpload = "\xef\x82\x93";      // U+F093
constexpr const char* kGlyphFolderPlus = "\xef\x99\x9e";  // U+F65E
constexpr const char* kGlyphTrash = "\xef\x87\xb8";       // U+F1F8
constexpr const char* kGlyphEraser = "\xef\x84\xad";      // U+F12D
constexpr const char* kGlyphPen = "\xef\x8c\x84";         // U+F304
constexpr const char* kGlyphKey = "\xef\x82\x84";         // U+F084
constexpr const char* kGlyphRotateLeft = "\xef\x8b\xaa";  // U+F2EA
constexpr const char* kGlyphFileExport = "\xef\x95\xae";  // U+F56E

constexpr ImU32 kHighlightColour = IM_COL32(50, 220, 50, 255);
constexpr ImU32 kDeletedColour = IM_COL32(255, 80, 80, 255);

bool RowTextClicked()
{
    return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

}  // namespace

std::string FileListView::Identity() const
{
    return m_documentId != 0 ? "FileListView_" + std::to_string(m_documentId) : std::string("File Browser");
}

void FileListView::SetFrameState(const core::DiskInfo& info, bool unsaved, float scale)
{
    m_info = info;
    m_unsaved = unsaved;
    m_scale = scale;
}

void FileListView::SetRoot(const core::FileNode& root)
{
    m_root = root;
    ++m_rowsGeneration;
    m_sortDirty = true;
    m_selection.clear();
    m_anchor = -1;
}

bool FileListView::TakeCloseRequest()
{
    if (m_open) return false;
    m_open = true;
    return true;
}

void FileListView::Draw(const core::DiskInfo& info, bool unsaved, float scale)
{
    SetFrameState(info, unsaved, scale);
    const std::string title = Title();
    if (m_focusRequested) {
        ImGui::SetNextWindowFocus();
        m_focusRequested = false;
    }
    if (m_undockRequested) {
        ImGui::SetNextWindowPos(m_requestedPos, ImGuiCond_Always);
        ImGui::SetNextWindowSize(m_requestedSize, ImGuiCond_Always);
        m_undockRequested = false;
    } else if (m_requestedDockId != 0) {
        // Panels take their members in through the owner; here the request is only used up.
        m_requestedDockId = 0;
        m_dockAlways = false;
    } else if (m_placementPending) {
        ImGui::SetNextWindowPos(m_requestedPos, ImGuiCond_Appearing);
        ImGui::SetNextWindowSize(m_requestedSize, ImGuiCond_Appearing);
        m_placementPending = false;
    }
    bool open = true;
    const ImGuiWindowFlags flags = m_unsaved ? ImGuiWindowFlags_UnsavedDocument : ImGuiWindowFlags_None;
    const bool visible = ImGui::Begin(title.c_str(), m_documentId != 0 ? &open : nullptr, flags);
    m_lastPos = ImGui::GetWindowPos();
    m_lastSize = ImGui::GetWindowSize();
    m_lastDockId = 0;
    m_geometryKnown = true;
    if (visible) DrawContents();
    else m_focused = false;
    ImGui::End();
    if (!open && m_onClose) m_onClose(m_documentId);
}

void FileListView::DrawContents()
{
    m_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    DrawWriteProtectButton();
    DrawPartitionSelector();
    if (!m_info.volumeName.empty()) DrawVolumeHeader();
    const bool tabs = m_hasExtraTabs && m_drawExtraTabs && m_hasExtraTabs();
    if (tabs) {
        if (ImGui::BeginTabBar("##FileListTabs")) {
            if (ImGui::BeginTabItem("Files")) {
                DrawFileRegion();
                ImGui::EndTabItem();
            }
            m_drawExtraTabs();
            ImGui::EndTabBar();
        }
    }
    if (!tabs) DrawFileRegion();
    m_lastHighlightedHeader = m_highlightedHeader;
}

void FileListView::DrawFileRegion()
{
    if (ImGui::BeginChild("##FileTableRegion", ImVec2(0, 0), false)) {
        if (m_root.children.empty() && m_root.name.empty()) {
            ImGui::TextDisabled("No disk loaded or empty directory.");
        } else {
            DrawTable();
        }
    }
    ImGui::EndChild();
}

void FileListView::DrawWriteProtectButton()
{
    const ImVec2 saved = ImGui::GetCursorPos();
    const float height = ImGui::GetFrameHeight();
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - height);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, m_writeProtected ? ImVec4(0.95f, 0.72f, 0.25f, 1.0f)
                                                          : ImVec4(0.55f, 0.55f, 0.55f, 1.0f));
    const std::string label = std::string(m_writeProtected ? kGlyphLock : kGlyphLockOpen) + "##WriteProtect";
    const bool locked = !m_writeProtectLockReason.empty();
    const bool disabled = locked || !m_onToggleWriteProtect;
    ImGui::BeginDisabled(disabled);
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(height, height));
    ImGui::EndDisabled();
    ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        if (locked) ImGui::SetTooltip("%s", m_writeProtectLockReason.c_str());
        else if (m_writeProtected) ImGui::SetTooltip("Write-protected - click to allow changes to this image");
        else ImGui::SetTooltip("Writable - click to write-protect this image");
    }
    if (clicked && !disabled) m_onToggleWriteProtect(m_documentId, !m_writeProtected);
    ImGui::SetCursorPos(saved);
}

void FileListView::DrawPartitionSelector()
{
    if (m_partitionChoices.empty()) return;
    const float height = ImGui::GetFrameHeight();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Partition");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::max(120.0f, ImGui::GetContentRegionAvail().x - 1.5f * height));
    const int current = m_currentPartition + 1;
    const bool inRange = current >= 0 && current < static_cast<int>(m_partitionChoices.size());
    const char* preview = inRange ? m_partitionChoices[static_cast<size_t>(current)].label.c_str() : "";
    if (ImGui::BeginCombo("##Partition", preview)) {
        for (int i = 0; i < static_cast<int>(m_partitionChoices.size()); ++i) {
            const PartitionChoice& choice = m_partitionChoices[static_cast<size_t>(i)];
            if (!choice.readable) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ImGui::PushID(i);
            const bool picked = ImGui::Selectable(choice.label.c_str(), i == current);
            ImGui::PopID();
            if (!choice.readable) {
                ImGui::PopStyleColor();
                if (ImGui::IsItemHovered()) {
                    ImGui::SetTooltip("No filesystem the disk manager can read - it opens as raw blocks of the whole image.");
                }
            }
            if (picked && i != current && m_onPartitionSelected) m_onPartitionSelected(m_documentId, i - 1);
        }
        ImGui::EndCombo();
    } else if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Which partition of this hard-disk image the file list, block map and hex views show. "
                          "Block numbers are counted from the partition's start.");
    }
}

void FileListView::DrawVolumeHeader()
{
    ImGui::Text("Volume: %s", m_info.volumeName.c_str());
    ImGui::Text("File System: %s", m_info.fileSystem.c_str());
    if (!m_info.runtimeStatus.empty()) {
        ImVec4 colour(0.65f, 0.65f, 0.65f, 1.0f);
        if (m_info.activity == 2) colour = ImVec4(1.0f, 0.3f, 0.3f, 1.0f);
        else if (m_info.activity == 1) colour = ImVec4(0.3f, 1.0f, 0.45f, 1.0f);
        ImGui::TextColored(colour, "%s", m_info.runtimeStatus.c_str());
        ImGui::SameLine();
        ImGui::TextDisabled("R: %llu  W: %llu", static_cast<unsigned long long>(m_info.readCount),
                            static_cast<unsigned long long>(m_info.writeCount));
    }
    if (!m_info.lockNotice.empty()) ImGui::TextColored(ImVec4(1.0f, 0.65f, 0.15f, 1.0f), "%s", m_info.lockNotice.c_str());
    ImGui::Text("Size: %.2f KB  Free: %.2f KB", m_info.totalBytes / 1024.0, m_info.freeBytes / 1024.0);
    char used[32];
    std::snprintf(used, sizeof used, "%.1f%% Used", static_cast<double>(m_info.usage) * 100.0);
    ImGui::ProgressBar(m_info.usage, ImVec2(-1.0f, 0.0f), used);
    if (m_info.readOnly) ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.0f, 1.0f), "Read Only");
    ImGui::Separator();
    DrawToolbar();
    ImGui::Spacing();
    ImGui::Separator();
}

void FileListView::DrawToolbar()
{
    struct Button {
        const char* glyph;
        const char* id;
        const char* tooltip;
        bool enabled;
    };
    // Only importing has a service behind it so far; the others wait, drawn disabled.
    const Button buttons[] = {
        {kGlyphUpload, "##Import", "Import Files...", static_cast<bool>(m_onImportFile)},
        {kGlyphFolderPlus, "##NewFolder", "New Folder...", false},
        {kGlyphTrash, "##Delete", "Delete", false},
        {kGlyphEraser, "##Scrub", "Scrub", false},
        {kGlyphPen, "##Rename", "Rename", false},
        {kGlyphKey, "##Permissions", "Permissions", false},
        {kGlyphRotateLeft, "##Restore", "Restore", false},
        {kGlyphFileExport, "##Export", "Export...", false},
    };
    const float side = 32.0f * m_scale;
    bool first = true;
    for (const Button& button : buttons) {
        if (!first) ImGui::SameLine();
        first = false;
        const std::string label = std::string(button.glyph) + button.id;
        ImGui::BeginDisabled(!button.enabled);
        const bool clicked = ImGui::Button(label.c_str(), ImVec2(side, side));
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", button.tooltip);
        if (clicked && button.enabled && std::string(button.id) == "##Import") m_onImportFile(0);
    }
}

void FileListView::ApplySort()
{
    ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
    if (specs == nullptr) return;
    std::vector<FileListSortKey> keys;
    for (int i = 0; i < specs->SpecsCount; ++i) {
        keys.push_back({specs->Specs[i].ColumnIndex, specs->Specs[i].SortDirection == ImGuiSortDirection_Ascending});
    }
    if (!keys.empty()) {
        if (m_sortDirty || keys != m_lastSortSpecs) {
            SortFileNodes(m_root.children, keys);
            m_lastSortSpecs = keys;
            ++m_rowsGeneration;
        }
    } else if (m_sortDirty || !m_lastSortSpecs.empty()) {
        SortFileNodes(m_root.children, {});
        m_lastSortSpecs.clear();
        ++m_rowsGeneration;
    }
    specs->SpecsDirty = false;
    m_sortDirty = false;
}

void FileListView::CollectRows(const core::FileNode& node, int depth, bool changed, std::vector<Row>& rows)
{
    rows.push_back({&node, depth});
    if (!node.isDirectory) return;
    bool open = m_openDirectories.count(node.headerBlock) != 0;
    if (!open && changed && m_highlightedHeader != 0 && m_highlightedHeader != node.headerBlock &&
        ContainsBlock(node, m_highlightedHeader)) {
        m_openDirectories.insert(node.headerBlock);
        open = true;
    }
    if (!open) return;
    for (const core::FileNode& child : node.children) CollectRows(child, depth + 1, changed, rows);
}

void FileListView::DrawTable()
{
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                       ImGuiTableFlags_Hideable | ImGuiTableFlags_Sortable |
                                       ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                       ImGuiTableFlags_NoBordersInBody | ImGuiTableFlags_ScrollX |
                                       ImGuiTableFlags_ScrollY;
    static const ImGuiID kTableId = StableTableId("vsl.FileListView.FileTree");
    if (!ImGui::BeginTableEx("FileTree", kTableId, 6, kFlags, ImVec2(0, 0))) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    const float s = m_scale;
    ImGui::TableSetupColumn("Name",
                            ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultSort |
                                ImGuiTableColumnFlags_NoReorder | ImGuiTableColumnFlags_NoHide |
                                ImGuiTableColumnFlags_PreferSortDescending,
                            300 * s);
    ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthFixed, 100 * s);
    ImGui::TableSetupColumn("DataType", ImGuiTableColumnFlags_WidthFixed, 200 * s);
    ImGui::TableSetupColumn("Flags",
                            ImGuiTableColumnFlags_WidthFixed |
                                (m_capabilities.amigaMetadata ? ImGuiTableColumnFlags_None
                                                              : ImGuiTableColumnFlags_DefaultHide),
                            110 * s);
    ImGui::TableSetupColumn("Date", ImGuiTableColumnFlags_WidthFixed, 175 * s);
    ImGui::TableSetupColumn("Comment", ImGuiTableColumnFlags_WidthFixed, 300 * s);
    ImGui::TableHeadersRow();
    ApplySort();

    const bool changed = m_highlightedHeader != m_lastHighlightedHeader;
    m_rows.clear();
    if (m_root.name == "Root") {
        for (const core::FileNode& child : m_root.children) CollectRows(child, 0, changed, m_rows);
    } else if (!m_root.children.empty()) {
        CollectRows(m_root, 0, changed, m_rows);
    }
    m_visibleOrder.clear();
    m_visibleOrder.reserve(m_rows.size());
    int highlightedRow = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_visibleOrder.push_back(static_cast<int>(m_rows[i].node->headerBlock));
        if (m_highlightedHeader != 0 && m_rows[i].node->headerBlock == m_highlightedHeader) {
            highlightedRow = static_cast<int>(i);
        }
    }

    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(m_rows.size()));
    if (changed && highlightedRow >= 0) clipper.ForceDisplayRangeByIndices(highlightedRow, highlightedRow + 1);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            DrawRow(m_rows[static_cast<size_t>(i)], changed);
        }
    }
    clipper.End();
    ImGui::EndTable();
}

void FileListView::DrawRow(const Row& row, bool changed)
{
    const core::FileNode& node = *row.node;
    const int key = static_cast<int>(node.headerBlock);
    const bool deletedFolder = node.headerBlock == kDeletedFilesKey && node.name == kDeletedFilesName;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(key);

    bool selected = m_selection.count(key) != 0;
    if (ImGui::Checkbox("##select", &selected)) {
        if (selected) m_selection.insert(key);
        else m_selection.erase(key);
        m_anchor = key;
    }
    ImGui::SameLine();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + static_cast<float>(row.depth) * ImGui::GetStyle().IndentSpacing);

    const bool highlighted = m_highlightedHeader != 0 && m_highlightedHeader == node.headerBlock;
    int colours = 0;
    if (highlighted) {
        ImGui::PushStyleColor(ImGuiCol_Text, kHighlightColour);
        ++colours;
        if (changed) ImGui::SetScrollHereY(0.5f);
    } else if (node.isDeleted) {
        ImGui::PushStyleColor(ImGuiCol_Text, kDeletedColour);
        ++colours;
    }

    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_SpanFullWidth | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    if (selected) flags |= ImGuiTreeNodeFlags_Selected;
    if (node.isDirectory) {
        const bool wasOpen = m_openDirectories.count(node.headerBlock) != 0;
        flags |= ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick;
        ImGui::SetNextItemOpen(wasOpen, ImGuiCond_Always);
        const bool open = ImGui::TreeNodeEx("##node", flags, "%s", DisplayText(node.name).c_str());
        if (open != wasOpen) {
            if (open) m_openDirectories.insert(node.headerBlock);
            else m_openDirectories.erase(node.headerBlock);
        }
    } else {
        flags |= ImGuiTreeNodeFlags_Leaf;
        ImGui::TreeNodeEx("##node", flags, "%s", DisplayText(node.name).c_str());
    }
    bool clicked = RowTextClicked() && !ImGui::IsItemToggledOpen();
    const bool opened = !node.isDirectory && !node.isDeleted && !deletedFolder && ImGui::IsItemHovered() &&
                        ImGui::IsMouseDoubleClicked(0);

    if (deletedFolder) {
        for (int column = 1; column < 6; ++column) ImGui::TableSetColumnIndex(column);
    } else {
        ImGui::TableSetColumnIndex(1);
        if (node.isDirectory) ImGui::TextUnformatted("-");
        else ImGui::Text("%u B", node.size);
        clicked = clicked || RowTextClicked();
        ImGui::TableSetColumnIndex(2);
        if (!node.isDirectory) {
            if (node.dataType.empty()) ImGui::TextDisabled("-");
            else ImGui::TextUnformatted(node.dataType.c_str());
            clicked = clicked || RowTextClicked();
        }
        ImGui::TableSetColumnIndex(3);
        ImGui::TextUnformatted(FormatFlags(static_cast<int>(node.protection)).c_str());
        clicked = clicked || RowTextClicked();
        ImGui::TableSetColumnIndex(4);
        ImGui::Text("%04d-%02d-%02d %02d:%02d:%02d", node.year, node.month, node.day, node.hour, node.minute,
                    node.second);
        clicked = clicked || RowTextClicked();
        ImGui::TableSetColumnIndex(5);
        ImGui::TextUnformatted(DisplayText(node.comment).c_str());
        clicked = clicked || RowTextClicked();
    }
    if (clicked) {
        // A plain click selects the row alone; the selection's finer rules come with its actions.
        m_selection.clear();
        m_selection.insert(key);
        m_anchor = key;
    }
    ImGui::PopStyleColor(colours);
    ImGui::PopID();
    if (opened) {
        // A copy: opening may replace the tree this row belongs to.
        const core::FileNode file = node;
        OpenFile(file);
    }
}

namespace {

void DescribeNode(const core::FileNode& node, const std::string& prefix, std::string& out)
{
    const bool deletedFolder = node.headerBlock == kDeletedFilesKey && node.name == kDeletedFilesName;
    const std::string path = prefix + DisplayText(node.name) + (node.isDirectory ? "/" : "");
    out += std::to_string(node.headerBlock) + "\t" + path + "\t";
    if (!deletedFolder) {
        char date[48];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", node.year, node.month, node.day, node.hour,
                      node.minute, node.second);
        out += (node.isDirectory ? std::string("-") : std::to_string(node.size) + " B") + "\t" + node.dataType + "\t" +
               FormatFlags(static_cast<int>(node.protection)) + "\t" + date + "\t" + DisplayText(node.comment);
    } else {
        out += "\t\t\t\t";
    }
    out += "\n";
    for (const core::FileNode& child : node.children) DescribeNode(child, path, out);
}

}  // namespace

std::string FileListView::DescribeRows() const
{
    std::string out;
    const int current = m_currentPartition + 1;
    if (current >= 0 && current < static_cast<int>(m_partitionChoices.size())) {
        out += "partition:\t" + m_partitionChoices[static_cast<size_t>(current)].label + "\n";
    }
    if (m_root.name == "Root") {
        for (const core::FileNode& child : m_root.children) DescribeNode(child, "", out);
    } else if (!m_root.children.empty()) {
        DescribeNode(m_root, "", out);
    }
    return out;
}

const core::FileNode* FileListView::FindNode(uint32_t key) const
{
    if (m_root.headerBlock == key) return &m_root;
    for (const core::FileNode& child : m_root.children) {
        if (const core::FileNode* found = FindNodeRecursive(child, key)) return found;
    }
    return nullptr;
}

const core::FileNode* FileListView::FindNodeRecursive(const core::FileNode& node, uint32_t key)
{
    if (node.headerBlock == key) return &node;
    for (const core::FileNode& child : node.children) {
        if (const core::FileNode* found = FindNodeRecursive(child, key)) return found;
    }
    return nullptr;
}

bool FileListView::ContainsBlock(const core::FileNode& node, uint32_t key)
{
    if (key == 0) return false;
    for (const core::FileNode& child : node.children) {
        if (child.headerBlock == key) return true;
        if (child.isDirectory && ContainsBlock(child, key)) return true;
    }
    return false;
}

namespace {

void CollectIds(const core::FileNode& node, std::map<uint32_t, std::string>& keyToId,
                std::map<std::string, uint32_t>& idToKey)
{
    keyToId.emplace(node.headerBlock, node.id.Text());
    idToKey.emplace(node.id.Text(), node.headerBlock);
    for (const core::FileNode& child : node.children) CollectIds(child, keyToId, idToKey);
}

void CollectPaths(const core::FileNode& node, const std::string& prefix, std::map<uint32_t, std::string>& paths)
{
    const std::string path = prefix + DisplayText(node.name) + (node.isDirectory ? "/" : "");
    paths.emplace(node.headerBlock, path);
    for (const core::FileNode& child : node.children) CollectPaths(child, path, paths);
}

}  // namespace

void FileListView::ReplaceRootKeepingSelection(const core::FileNode& root)
{
    std::map<uint32_t, std::string> oldIds;
    std::map<std::string, uint32_t> unused;
    CollectIds(m_root, oldIds, unused);
    std::map<uint32_t, std::string> newIds;
    std::map<std::string, uint32_t> newKeys;
    CollectIds(root, newIds, newKeys);
    const auto carry = [&](int key) -> std::optional<int> {
        const auto id = oldIds.find(static_cast<uint32_t>(key));
        if (id == oldIds.end()) return std::nullopt;
        const auto found = newKeys.find(id->second);
        if (found == newKeys.end()) return std::nullopt;
        return static_cast<int>(found->second);
    };
    std::set<int> selection;
    for (const int key : m_selection) {
        if (const auto carried = carry(key)) selection.insert(*carried);
    }
    std::set<uint32_t> open;
    for (const uint32_t key : m_openDirectories) {
        if (const auto carried = carry(static_cast<int>(key))) open.insert(static_cast<uint32_t>(*carried));
    }
    const std::optional<int> anchor = m_anchor >= 0 ? carry(m_anchor) : std::nullopt;
    SetRoot(root);
    m_selection = std::move(selection);
    m_openDirectories = std::move(open);
    m_anchor = anchor.value_or(-1);
}

std::string FileListView::DescribeSelection() const
{
    std::map<uint32_t, std::string> paths;
    CollectPaths(m_root, "", paths);
    std::string out;
    for (const int key : m_selection) {
        const auto found = paths.find(static_cast<uint32_t>(key));
        if (found != paths.end()) out += std::to_string(key) + "\t" + found->second + "\n";
    }
    return out;
}

}  // namespace vsl::ui
