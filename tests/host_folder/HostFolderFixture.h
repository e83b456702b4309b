#pragma once
// A real folder tree under /tmp for host-folder tests:
//
//   base/Data/          the document's root
//         sub/inner.txt, sub/victim.txt
//         Zeta/  alpha  Beta  README  readme
//         inlink   -> sub/inner.txt          (stays inside)
//         outlink  -> ../outside/secret.txt  (leaves the root)
//         caselink -> ../data                (sibling whose name differs only in case)
//   base/data/victim.txt
//   base/outside/secret.txt
//
// Snapshot() records everything outside the root (names, types, bytes) so a test can show that a
// refused operation touched none of it.

#include <filesystem>
#include <map>
#include <string>

namespace vsl::test {

class HostFolderFixture {
public:
    HostFolderFixture();
    ~HostFolderFixture();

    const std::filesystem::path& Base() const { return m_base; }
    std::filesystem::path Root() const { return m_base / "Data"; }

    // Every path below base but outside the root, with its type and bytes.
    std::map<std::string, std::string> SnapshotOutside() const;

    static void WriteText(const std::filesystem::path& p, const std::string& text);
    static std::string ReadText(const std::filesystem::path& p);

private:
    std::filesystem::path m_base;
};

}  // namespace vsl::test
