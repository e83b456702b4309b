#include "ui/disk/FileListFormat.h"

#include "core/disk/content/AmigaTextCodec.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vsl::ui {

namespace {

// Bytewise over the shorter length, then the shorter first.
int CompareBytes(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// As CompareBytes on both texts lowered, without making the lowered copies: a sort of a large
// folder compares names a million times.
int CompareLowered(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    // The program runs in the "C" locale, where lowering changes A to Z alone.
    const auto lower = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return static_cast<unsigned char>(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    };
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = lower(a[i]);
        const unsigned char cb = lower(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int Sign(int64_t value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int CompareByColumn(const core::FileNode& a, const core::FileNode& b, int column)
{
    switch (static_cast<FileListColumn>(column)) {
    case FileListColumn::Name: return CompareLowered(a.name, b.name);
    case FileListColumn::Size:
        // Sizes are at most 32 bits; the difference is taken as a signed 32-bit value.
        return Sign(static_cast<int32_t>(static_cast<uint32_t>(a.size) - static_cast<uint32_t>(b.size)));
    case FileListColumn::DataType: return CompareBytes(ShownDataType(a), ShownDataType(b));
    case FileListColumn::Date: {
        const int32_t left[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
        const int32_t right[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
        for (int i = 0; i < 6; ++i) {
            if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
        }
        return 0;
    }
    case FileListColumn::Flags:
    case FileListColumn::Comment: break;
    }
    return 0;
}

}  // namespace

std::string FormatFlags(int protection)
{
    const auto bits = static_cast<unsigned>(protection);
    std::string text(8, '-');
    if (bits & 0x80u) text[0] = 'H';
    if (bits & 0x40u) text[1] = 'S';
    if (bits & 0x20u) text[2] = 'P';
    if (bits & 0x10u) text[3] = 'A';
    if (!(bits & 0x08u)) text[4] = 'R';
    if (!(bits & 0x04u)) text[5] = 'W';
    if (!(bits & 0x02u)) text[6] = 'E';
    if (!(bits & 0x01u)) text[7] = 'D';
    return text;
}

std::string HumanBytes(int64_t bytes)
{
    if (bytes < 0) return "?";
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (bytes < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
    return fmt::format("{:.2f} MB", static_cast<double>(bytes) / 1048576.0);
}

std::string DisplayText(const std::string& amigaBytes)
{
    return core::AmigaTextCodec::NameToUtf8(amigaBytes);
}

std::string FileListTitle(const std::string& filename, uint32_t documentId)
{
    if (documentId != 0) {
        return fmt::format("{}###FileListView_{}", filename.empty() ? "File Browser" : filename, documentId);
    }
    return filename.empty() ? std::string("File Browser") : filename + "###File Browser";
}

bool FileListRowBefore(const core::FileNode& a, const core::FileNode& b, const std::vector<FileListSortKey>& keys)
{
    if (a.name == kDeletedFilesName) return false;
    if (b.name == kDeletedFilesName) return true;
    for (const FileListSortKey& key : keys) {
        const int c = CompareByColumn(a, b, key.column);
        if (c > 0) return key.ascending;
        if (c < 0) return !key.ascending;
    }
    return CompareBytes(a.name, b.name) < 0;
}

void SortFileNodes(std::vector<core::FileNode>& nodes, const std::vector<FileListSortKey>& keys)
{
    // The order is found on indices and the nodes are moved once: a node is large, and a folder of
    // many thousand entries would otherwise move them a million times.
    if (nodes.size() > 1) {
        std::vector<size_t> order(nodes.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        if (!keys.empty() && keys.front().column == static_cast<int>(FileListColumn::Name)) {
            // By name first (the usual order): the names are compared from a compact copy, not
            // from nodes spread over memory; the rest decides only between equal names.
            struct Item {
                std::string name;
                bool deleted;
            };
            std::vector<Item> items(nodes.size());
            for (size_t i = 0; i < nodes.size(); ++i) items[i] = {nodes[i].name, nodes[i].name == kDeletedFilesName};
            const bool ascending = keys.front().ascending;
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                if (items[a].deleted || items[b].deleted) return FileListRowBefore(nodes[a], nodes[b], keys);
                const int c = CompareLowered(items[a].name, items[b].name);
                if (c != 0) return c > 0 ? ascending : !ascending;
                return FileListRowBefore(nodes[a], nodes[b], keys);
            });
        } else {
            std::sort(order.begin(), order.end(),
                      [&](size_t a, size_t b) { return FileListRowBefore(nodes[a], nodes[b], keys); });
        }
        if (!std::is_sorted(order.begin(), order.end())) {
            std::vector<core::FileNode> sorted;
            sorted.reserve(nodes.size());
            for (const size_t i : order) sorted.push_back(std::move(nodes[i]));
            nodes = std::move(sorted);
        }
    }
    for (core::FileNode& node : nodes) SortFileNodes(node.children, keys);
}

bool FileNodesSorted(const std::vector<core::FileNode>& nodes, const std::vector<FileListSortKey>& keys)
{
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        if (FileListRowBefore(nodes[i + 1], nodes[i], keys)) return false;
    for (const core::FileNode& node : nodes)
        if (!FileNodesSorted(node.children, keys)) return false;
    return true;
}

const char* LinkKindText(const core::FileNode& node)
{
    switch (node.link) {
    case core::LinkKind::Soft: return node.linkTarget != 0 ? "Soft link" : "Soft link (not found)";
    case core::LinkKind::HardFile:
    case core::LinkKind::HardDirectory: return "Hard link";
    case core::LinkKind::None: break;
    }
    return "";
}

std::string LinkShownTarget(const core::FileNode& node)
{
    if (node.link == core::LinkKind::Soft) return node.linkPath;
    if (node.linkTarget == 0) return "(nothing)";
    return "/" + node.linkPath + (node.linkToDirectory ? "/" : "");
}

std::string ShownDataType(const core::FileNode& node)
{
    if (node.link != core::LinkKind::Soft && node.link != core::LinkKind::HardDirectory) return node.dataType;
    return std::string(LinkKindText(node)) + " -> " + LinkShownTarget(node);
}

}  // namespace vsl::ui
