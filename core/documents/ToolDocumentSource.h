#pragma once
// Where a document named by an assistant's tool (load_document) may be read from: a plain file name
// from the program's documents folder, as the console's LOAD takes it from a tool; a path only from
// below a folder the user has open in the program, or below one of the program's own folders (its
// output folders under the profile, the private temporary folder it writes sent documents to).
// Anything else is refused with a sentence that names the rule.
//
// The file is opened below the descriptor of the folder it lies in, by the kernel's beneath-the-root
// walk: a ".." or a link that leads out of that folder is refused, also one swapped in after a check.
// Only a regular file is taken, opened without blocking (a pipe never holds the program); the loader
// reads from the descriptor, never by the name again.
//
// Threading: UI thread only (the documents folder's helper is).

#include "core/settings/ToolOutputFolders.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class ToolDocumentSource {
public:
    using Folders = std::function<std::vector<std::filesystem::path>()>;

    // userFolders: the folders open in the program now; programFolders: the program's own folders
    // besides the output folders (asked on each call; either may be empty).
    ToolDocumentSource(ToolOutputFolders& outputs, Folders userFolders, Folders programFolders);

    // The file the tool named, opened; none with the sentence in error.
    std::optional<ToolOutputFolders::OpenedFile> Open(const std::string& typed, std::string& error) const;

private:
    ToolOutputFolders& m_outputs;
    Folders m_userFolders;
    Folders m_programFolders;
};

}  // namespace vsl::core
