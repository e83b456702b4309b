#pragma once
// The bytes of a recording while it runs: a private temporary file (mode 0600, created exclusively
// in the run's private temporary folder) that the recorder writes, seeks and rewrites as it likes,
// and that reaches the user's file whole at the end through the safe write (a temporary file beside
// the target, the old file's mode kept, a rename). Until then a file of the target's name keeps its
// bytes, and a program that dies mid-recording leaves it as it was; the next start removes the
// private folder it left. A link at the target's name is replaced, never written through.
//
// Threading: one owner thread. States: closed --Open--> open --Commit / Discard / destructor--> closed.

#include <cstdint>
#include <cstdio>
#include <string>

namespace vsl::core {

class PrivateStagingFile {
public:
    enum class OpenResult {
        Opened,
        TargetRefused,  // the folder takes no file, or a folder, pipe or device holds the name
        NoTemporary,    // the private temporary file could not be made
    };

    PrivateStagingFile() = default;
    ~PrivateStagingFile();
    PrivateStagingFile(const PrivateStagingFile&) = delete;
    PrivateStagingFile& operator=(const PrivateStagingFile&) = delete;

    // Discards a file still open, checks the target and makes the temporary file, named after stem
    // and extension. Anything but Opened leaves nothing behind; `why` then holds the host's reason.
    OpenResult Open(const std::string& target, const std::string& stem, const std::string& extension, std::string& why);
    std::FILE* File() const { return m_file; }
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Target() const { return m_target; }

    // Whether the file system of the target's folder still has room for `bytes` (what is staged so
    // far): a full disk there shows while the recording runs, not only when it is put in place.
    bool TargetHasRoomFor(uint64_t bytes) const;

    // Copies the whole staged file to the target through the safe write, then closes and removes the
    // temporary file. False with the sentence in `error` when it was not put in place (the target is
    // then as it was).
    bool Commit(std::string& error);
    // Closes and removes the temporary file; the target is not touched.
    void Discard();

private:
    std::FILE* m_file = nullptr;
    std::string m_temporaryPath;
    std::string m_target;
};

}  // namespace vsl::core
