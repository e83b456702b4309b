#pragma once
// Reaches entries below one host folder through a descriptor of that folder, so that no path given to
// it can leave the folder, also when links inside the folder are swapped between a check and the use.
// Links are followed only while they stay below the root (the kernel resolves them beneath the root's
// descriptor); where the kernel cannot do that, every element is opened without following links.
//
// Relative texts are host paths in generic form with no ".." element and no leading "/"; the empty
// text (or ".") is the root itself. Failures return -1 or false with errno set (descriptor calls) or a
// host error text (the tree helpers).
//
// Threading: one owner; the helpers keep no state besides the root's descriptor.

#include "platform/UniqueFd.h"

#include <filesystem>
#include <string>
#include <utility>

namespace vsl::core {

class HostRootAccess {
public:
    // Opens the folder at `canonicalRoot`; false with errno set when it is no folder.
    bool OpenRoot(const std::filesystem::path& canonicalRoot);
    // Takes over a descriptor of the root folder.
    void Adopt(platform::UniqueFd root) { m_root = std::move(root); }
    void Close() { m_root.Reset(); }
    bool IsOpen() const { return m_root.IsValid(); }

    // Opens `relative` below the root with `flags` (O_CREAT needs `mode`). errno EXDEV or ELOOP means a
    // link would have led outside the root.
    platform::UniqueFd Open(const std::string& relative, int flags, unsigned mode = 0) const;

    // Opens the folder holding the last element of `relative` and gives that element in `name`.
    platform::UniqueFd OpenParent(const std::string& relative, std::string& name) const;

    // Deletes `name` in the folder `parentFd` and everything below it, never following a link.
    static bool RemoveTree(int parentFd, const std::string& name, std::string& error);

    // Copies the host file or folder `source` to the new entry `name` in the folder `parentFd`.
    // Nothing that exists is replaced; a file appears whole or not at all.
    static bool CopyInto(const std::filesystem::path& source, int parentFd, const std::string& name,
                         std::string& error);

    // The same for an open file or folder: its bytes are copied in bounded pieces, never held whole.
    static bool CopyOpenInto(int sourceFd, int parentFd, const std::string& name, std::string& error);

    // Writes `bytes` to a new temporary file in `parentFd` and renames it onto `name`, replacing a file
    // of that name when `replace` is set; a pipe, folder or other special entry and a file without
    // write permission are never replaced. `mode` gives the new file's permission bits.
    static bool WriteReplacing(int parentFd, const std::string& name, const void* bytes, size_t size, unsigned mode,
                               bool replace, std::string& error);

    // The host's text for errno `code`.
    static std::string ErrorText(int code);

private:
    platform::UniqueFd m_root;
};

}  // namespace vsl::core
