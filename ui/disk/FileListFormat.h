#pragma once
// The texts and the row order of a file list, without a frame: protection flags, byte counts, the
// window title, and the sort the table's headers drive. Kept apart from the window so that they
// can be checked without ImGui.
//
// Stateless; any thread.

#include "core/disk/FileNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

// The file list's columns, in table order.
enum class FileListColumn : int { Name = 0, Size = 1, DataType = 2, Flags = 3, Date = 4, Comment = 5 };

inline constexpr const char* kDeletedFilesName = "[Deleted Files]";
inline constexpr uint32_t kDeletedFilesKey = 0xFFFFFFFFu;

// One sort key of the table: a column and whether it is shown ascending.
struct FileListSortKey {
    int column = 0;
    bool ascending = true;
    bool operator==(const FileListSortKey&) const = default;
};

// "HSPARWED" with a dash for every right the bits do not give (the four low bits forbid when set).
std::string FormatFlags(int protection);

// "?" for negative counts, then B, KB (one decimal) or MB (two decimals).
std::string HumanBytes(int64_t bytes);

// An Amiga name or comment (ISO 8859-1 bytes) as the UTF-8 text the interface draws.
std::string DisplayText(const std::string& amigaBytes);

// "{name}###FileListView_{id}" ("File Browser" without a name); a window of document 0 is
// "{name}###File Browser", or just "File Browser".
// How a link's row reads: its kind ("Soft link"), what it names ("/dir1/dir11/"), and the DataType
// column (a file's type; for a link that is no file, its kind and target): what the column sorts by.
const char* LinkKindText(const core::FileNode& node);
std::string LinkShownTarget(const core::FileNode& node);
std::string ShownDataType(const core::FileNode& node);

std::string FileListTitle(const std::string& filename, uint32_t documentId);

// Whether a goes before b. "[Deleted Files]" is last whatever the keys; a positive comparison puts
// a first exactly when its key is ascending (so the table's descending Name order reads A to Z);
// ties end in the exact names, bytewise and ascending.
bool FileListRowBefore(const core::FileNode& a, const core::FileNode& b, const std::vector<FileListSortKey>& keys);

// Sorts the vector and every child vector below it.
void SortFileNodes(std::vector<core::FileNode>& nodes, const std::vector<FileListSortKey>& keys);
// Whether the vector and every child vector below it already stand in that order.
bool FileNodesSorted(const std::vector<core::FileNode>& nodes, const std::vector<FileListSortKey>& keys);

}  // namespace vsl::ui
