#pragma once
// A kit's identity, by which the user's trust in it is remembered, and the folders where kit work
// keeps its files.
//
// The identity is a SHA-256 over the names and contents of every file in the kit folder, in byte
// order of their paths, "__pycache__" folders included: any change to a file Python may load
// makes another identity, while the same kit in another place keeps its own.
//
// Threading: plain functions; they read the file system only.

#include <string>
#include <vector>

namespace vsl::core {

// 64 lower-case hexadecimal digits, or empty when the folder cannot be walked or holds no file.
// `leaveOut` names files relative to the folder with "/" between parts, matched exactly.
std::string ZevrokKitHash(const std::string& kitDir, const std::vector<std::string>& leaveOut);

// What the kit folder looks like without reading a file: every entry's path, type, size, inode and
// change times. Any write to a file changes its change time, so an equal stamp means the identity
// is unchanged and need not be computed again. Empty when the folder cannot be walked.
std::string ZevrokKitStamp(const std::string& kitDir);

// Where kit work keeps its files: "zevrok_temp" beside the document, else a folder of this user
// alone under the system's temporary folder. Only named here; ZevrokMakePrivateFolder makes it.
std::string ZevrokScratchDir(const std::string& documentPath);

// Makes `path` (and its missing parents) and leaves it a real folder of this user with mode 0700;
// false with a sentence in `error` when the name is taken by a link, a file or someone else's folder.
bool ZevrokMakePrivateFolder(const std::string& path, std::string* error);

}  // namespace vsl::core
