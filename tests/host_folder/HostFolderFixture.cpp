/*
 * Builds a fresh scratch tree in the temporary directory for each fixture object and removes it
 * with the object. The static text helpers fill the tree and also serve the tests directly, while
 * SnapshotOutside() reads back what lies beside the root, so two snapshots can be compared. The
 * tree needs a case-sensitive file system, since it holds names that differ only in case.
 */
#include "HostFolderFixture.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vsl::test {

namespace fs = std::filesystem;

HostFolderFixture::HostFolderFixture()
{
    std::string pattern = (fs::temp_directory_path() / "vsl-hostfolder-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so afterwards the pattern is the name of the
    // created folder.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_base = pattern;
    const fs::path root = Root();
    fs::create_directories(root / "sub");
    fs::create_directories(root / "Zeta");
    fs::create_directories(m_base / "data");
    fs::create_directories(m_base / "outside");
    WriteText(root / "sub/inner.txt", "inner bytes");
    WriteText(root / "sub/victim.txt", "inside victim");
    WriteText(root / "alpha", "a");
    WriteText(root / "Beta", "bb");
    WriteText(root / "README", "upper");
    WriteText(root / "readme", "lower!");
    WriteText(m_base / "data/victim.txt", "outside victim");
    WriteText(m_base / "outside/secret.txt", "secret");
    // Link targets are resolved from the folder holding the link, so "../outside" below leads from
    // Data to its sibling.
    fs::create_symlink("sub/inner.txt", root / "inlink");
    fs::create_symlink("../outside/secret.txt", root / "outlink");
    fs::create_symlink("../data", root / "caselink");
}

HostFolderFixture::~HostFolderFixture()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_base, ec);
}

std::map<std::string, std::string> HostFolderFixture::SnapshotOutside() const
{
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(m_base); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(m_base);
        // The compare is case-sensitive: "Data" is skipped with all below it, while its sibling
        // "data" is recorded.
        if (*relative.begin() == "Data") {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = it->symlink_status();
        std::string value = std::to_string(static_cast<int>(status.type()));
        if (fs::is_regular_file(status)) value += ":" + ReadText(it->path());
        if (fs::is_symlink(status)) value += ":" + fs::read_symlink(it->path()).string();
        out[relative.string()] = value;
    }
    return out;
}

void HostFolderFixture::WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string HostFolderFixture::ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace vsl::test
