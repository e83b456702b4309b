#pragma once
// The copies of changed documents kept in the profile's "unsaved" folder when the program was ended
// with nobody to ask about them (a signal, the window destroyed by another program): their names,
// made here so that the next start can read them back (the document's name, the local time it was
// kept, a number when two were kept in one second), the list the next start offers the user, and
// the discarding of one.
//
// Any thread; no state beyond the folder's path.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct KeptCopy {
    std::filesystem::path path;
    std::string document;  // the document's name as it was shown ("Untitled", "work")
    std::string keptAt;    // "2027-01-03 04:12:33", local time
};

class KeptDocuments {
public:
    // More files than this in the folder are not listed (the folder is the program's own).
    static constexpr size_t kMaxListed = 200;

    explicit KeptDocuments(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    const std::filesystem::path& Folder() const { return m_folder; }

    // A name in the folder no file has yet, for a copy of the document `stem` kept now; a stem that
    // is itself a kept copy's name gives the name of its document with the stamp of now.
    std::filesystem::path FreeName(std::string stem, const std::string& extension) const;
    // The name's parts, when it is one FreeName gives.
    static std::optional<KeptCopy> Parse(const std::filesystem::path& path);

    // The regular files of the folder with such names, oldest first; none when there is no folder.
    std::vector<KeptCopy> List() const;
    // Removes a copy the folder lists; false with a sentence when it is not one or cannot be removed.
    bool Discard(const std::filesystem::path& path, std::string& error) const;

private:
    std::filesystem::path m_folder;
};

}  // namespace vsl::core
