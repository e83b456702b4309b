#pragma once
// How a service asks the user for host paths without knowing which chooser is up: the application
// supplies a function that shows its chooser (the desktop's, or the program's own dialog) and later
// calls the answer back on the UI thread. The answer may come frames later, or never (the document
// was closed meanwhile); whoever answers must not call it for a service that no longer exists.

#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

struct HostPathRequest {
    enum class Kind {
        PickFolder,  // one folder
        OpenFiles,   // one or more existing files
        OpenFile,    // one existing file
        SaveFile,    // a file name to write, suggestedName offered
    };
    Kind kind = Kind::OpenFile;
    std::string suggestedName;
};

struct HostPathAnswer {
    enum class Status { Chosen, Cancelled, Failed };
    Status status = Status::Cancelled;
    std::vector<std::string> paths;  // Chosen: absolute paths, in the chooser's order
    std::string error;               // Failed: what went wrong, as a sentence
};

using HostPathAnswerFn = std::function<void(const HostPathAnswer&)>;
// Empty: the service acts as if every request was cancelled.
using HostPathChooser = std::function<void(const HostPathRequest&, HostPathAnswerFn)>;

}  // namespace vsl::core
