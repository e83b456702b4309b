#include "mcp_tools/DiskFileIndex.h"

#include "core/disk/content/AmigaTextCodec.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace vsl::core {

namespace {

std::string FromLatin1(const std::string& bytes)
{
    return DiskFileIndex::Utf8Of(bytes);
}

// The code points of a UTF-8 text with letter case folded as AmigaDOS folds it; empty for text that is
// no UTF-8 (which matches no name).
std::u32string Folded(const std::string& text)
{
    std::u32string folded;
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        if (!AmigaTextCodec::NextCodePoint(text, at, code)) return {};
        if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) code += 0x20;
        folded.push_back(char32_t(code));
    }
    return folded;
}

DiskFileEntry EntryOf(const FileNode& node, const std::string& path, int depth)
{
    DiskFileEntry entry;
    entry.name = FromLatin1(node.name);
    entry.path = path;
    entry.headerBlock = node.headerBlock;
    entry.parentBlock = static_cast<uint32_t>(node.parentBlock);
    entry.size = node.size;
    entry.isDir = node.isDirectory;
    switch (node.link) {
    case LinkKind::None: entry.kind = node.isDirectory ? "dir" : "file"; break;
    case LinkKind::HardFile:
    case LinkKind::HardDirectory: entry.kind = "hardlink"; break;
    case LinkKind::Soft: entry.kind = "softlink"; break;
    }
    if (node.link != LinkKind::None) {
        entry.linkTarget = FromLatin1(node.linkPath);
        entry.linkToDirectory = node.linkToDirectory || node.link == LinkKind::HardDirectory;
    }
    entry.deleted = node.isDeleted;
    entry.depth = depth;
    entry.protection = node.protection;
    entry.comment = FromLatin1(node.comment);
    if (node.year != 0)
        entry.modified = fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", node.year, node.month, node.day,
                                     node.hour, node.minute, node.second);
    entry.dataType = node.dataType;
    entry.dataTypeGroup = node.dataTypeGroup;
    return entry;
}

}  // namespace

std::string DiskFileIndex::Utf8Of(const std::string& latin1)
{
    // Each byte is the Latin-1 character of its value.
    std::string text;
    text.reserve(latin1.size());
    for (const unsigned char byte : latin1) AmigaTextCodec::AppendUtf8(text, byte);
    return text;
}

DiskFileIndex DiskFileIndex::Build(const FileNode& tree, const std::vector<FileNode>& deleted)
{
    DiskFileIndex index;
    index.AddChildren(tree, std::string(), 0);
    for (const FileNode& file : deleted) {
        DiskFileEntry entry = EntryOf(file, FromLatin1(file.name), 0);
        entry.deleted = true;
        index.m_entries.push_back(std::move(entry));
    }
    return index;
}

void DiskFileIndex::AddChildren(const FileNode& directory, const std::string& prefix, int depth)
{
    for (const FileNode& child : directory.children) {
        const std::string name = FromLatin1(child.name);
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        m_entries.push_back(EntryOf(child, path, depth));
        if (child.isDirectory) AddChildren(child, path, depth + 1);
    }
}

std::string DiskFileIndex::NormalisePath(const std::string& path)
{
    std::string normal = path;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    if (const size_t colon = normal.find(':'); colon != std::string::npos) normal.erase(0, colon + 1);
    const size_t first = normal.find_first_not_of('/');
    if (first == std::string::npos) return {};
    const size_t last = normal.find_last_not_of('/');
    return normal.substr(first, last - first + 1);
}

const DiskFileEntry* DiskFileIndex::FindByPath(const std::string& path) const
{
    const std::u32string wanted = Folded(NormalisePath(path));
    if (wanted.empty()) return nullptr;
    for (bool deleted : {false, true})
        for (const DiskFileEntry& entry : m_entries)
            if (entry.deleted == deleted && Folded(entry.path) == wanted) return &entry;
    return nullptr;
}

const DiskFileEntry* DiskFileIndex::FindByHeader(uint32_t headerBlock) const
{
    if (headerBlock == 0) return nullptr;
    for (const DiskFileEntry& entry : m_entries)
        if (entry.headerBlock == headerBlock) return &entry;
    return nullptr;
}

}  // namespace vsl::core
