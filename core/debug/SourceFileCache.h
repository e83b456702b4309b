#pragma once
// Host copies of the source files a program's line table names. The compiler recorded the paths it
// saw (absolute on the build machine, relative to the build folder, or pseudo files such as
// <built-in>); a name is looked for as it stands, beside the ELF and in the folders above it, and
// under the user's search roots, ever shorter tails of the name in turn. Every lookup, found or
// not, is kept under the name asked for, so a window drawn every frame reads the disk once per file.
// Files are read as regular files only (never a FIFO or device, never a blocking open), at most
// 4 MiB by default, and kept as display lines: tabs expanded, control bytes as spaces, broken UTF-8
// as "?", lines cut at 512 columns.
//
// UI thread only; no locking. A file returned by reference stays valid until its entry is dropped
// (Forget, Clear, RetryFailed or a setting change).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vsl::core {

enum class SourceFileStatus : uint8_t {
    Loaded = 0,
    NotFound = 1,
    Unreadable = 2,
    TooLarge = 3,
    NotText = 4,
    PseudoPath = 5
};

struct SourceFile {
    SourceFileStatus status = SourceFileStatus::NotFound;
    std::string path;          // the name as asked for
    std::string resolvedPath;  // the host file found; empty when none
    std::vector<std::string> lines;
    uint64_t fileBytes = 0;
    uint32_t generation = 0;

    // A 1-based line; empty for 0 or beyond the last line.
    std::string_view Line(uint32_t line) const;
};

class SourceFileCache {
public:
    static constexpr uint64_t kDefaultMaxFileBytes = 4ull << 20;

    struct Stats {
        uint64_t files = 0;
        uint64_t loaded = 0;
        uint64_t lineBytes = 0;
    };

    const SourceFile& Get(const std::string& path);
    std::optional<std::string_view> GetLine(const std::string& path, uint32_t line);
    void Forget(const std::string& path);
    void Clear();
    void RetryFailed();

    void SetElfPath(std::string path);
    void SetSearchRoots(std::vector<std::string> roots);
    void SetTabWidth(int width);
    void SetMaxFileBytes(uint64_t bytes);
    const std::string& ElfPath() const { return m_elfPath; }
    const std::vector<std::string>& SearchRoots() const { return m_searchRoots; }
    int TabWidth() const { return m_tabWidth; }

    Stats GetStats() const;
    std::vector<std::string> ProbeCandidates(const std::string& path) const;
    std::optional<std::string> ResolvePath(const std::string& path) const;
    static bool IsPseudoPath(std::string_view path);

    SourceFile Load(const std::string& path) const;
    std::vector<std::string> SplitText(std::string_view text) const;

private:
    std::string m_elfPath;
    std::string m_elfDir;
    std::vector<std::string> m_searchRoots;
    int m_tabWidth = 4;
    uint64_t m_maxFileBytes = kDefaultMaxFileBytes;
    uint32_t m_nextGeneration = 1;
    std::unordered_map<std::string, SourceFile> m_files;
};

}  // namespace vsl::core
