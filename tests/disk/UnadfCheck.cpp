#include "tests/disk/UnadfCheck.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vsl::test {

using core::AdfHandler;
using core::FileNode;

namespace {

struct Listed {
    std::string path;  // unadf's form: directories end in "/"
    uint32_t headerBlock = 0;
    bool isDirectory = false;
};

// Our tree in unadf's line format, files and directories only (unadf does not list links).
void ListTree(const AdfHandler& handler, const FileNode& dir, const std::string& prefix,
              std::vector<std::string>& lines, std::vector<Listed>& entries)
{
    for (const FileNode& node : dir.children) {
        const std::vector<uint8_t> header = handler.ReadBlock(node.headerBlock);
        const int32_t secType = core::amigafs::GetBE32Signed(header.data() + core::amigafs::kOffSecType);
        if (secType != core::amigafs::kSecFile && secType != core::amigafs::kSecUserDir) continue;
        const std::string path = prefix + node.name + (node.isDirectory ? "/" : "");
        std::string line = node.isDirectory ? std::string(9, ' ') : fmt::format("{:7}  ", node.size);
        line += fmt::format("{:4}/{:02}/{:02}  {:2}:{:02}:{:02}  {}", node.year, node.month, node.day, node.hour,
                            node.minute, node.second, path);
        if (!node.comment.empty()) line += ", " + node.comment;
        lines.push_back(line);
        entries.push_back({prefix + node.name, node.headerBlock, node.isDirectory});
        if (node.isDirectory) ListTree(handler, node, path, lines, entries);
    }
}

}  // namespace

std::vector<std::string> UnadfEntryLines(const std::vector<std::string>& args)
{
    const std::string out = RunProgram(args);
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Entry lines carry a date column; the banner and the device/volume lines do not.
        if (line.size() > 20 && line[13] == '/' && line[16] == '/') lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> TreeInUnadfForm(const AdfHandler& handler)
{
    std::vector<std::string> lines;
    std::vector<Listed> entries;
    ListTree(handler, handler.GetFileTree(), "", lines, entries);
    std::sort(lines.begin(), lines.end());
    return lines;
}

void CompareWithUnadf(AdfHandler& handler, const std::filesystem::path& image, size_t* fileCount)
{
    std::vector<std::string> ours;
    std::vector<Listed> entries;
    ListTree(handler, handler.GetFileTree(), "", ours, entries);
    const std::vector<std::string> theirs = UnadfEntryLines({"unadf", "-r", "-l", image.string()});
    EXPECT_FALSE(theirs.empty()) << image;
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, theirs) << image;

    size_t files = 0;
    for (const Listed& e : entries) {
        if (e.isDirectory) continue;
        ++files;
        const std::string expected = RunProgram({"unadf", "-p", image.string(), e.path});
        const std::string content = handler.ReadFileContent(e.headerBlock);
        EXPECT_EQ(content.size(), expected.size()) << image << " " << e.path;
        EXPECT_TRUE(content == expected) << image << " " << e.path;
    }
    if (fileCount) *fileCount = files;
}

}  // namespace vsl::test
