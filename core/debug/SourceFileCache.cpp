/*
 * Turns a recorded source path into display lines kept in memory. Get answers from the map or runs
 * Load, which tries the names from ProbeCandidates in order, reads the first regular file and
 * hands its text to SplitText. A failure is stored with its status like a success, so it is not
 * tried again until the entry is dropped. A changed setting drops entries: new search roots only
 * those not loaded, the other settings all of them.
 */
#include "core/debug/SourceFileCache.h"

#include "core/launch/PathText.h"
#include "core/settings/AtomicFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vsl::core {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMostComponents = 6;
constexpr int kMostFolders = 7;
constexpr size_t kTextProbeBytes = 4096;
constexpr size_t kMostColumns = 512;

// Backslashes become slashes and runs of separators one; a name that begins with two keeps both.
std::string NormalizeSeparators(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t leading = 0;
    while (leading < text.size() && (text[leading] == '/' || text[leading] == '\\')) ++leading;
    // Two or more leading separators become exactly two: \\host\dir gives //host/dir, while
    // a\\b//c gives a/b/c.
    if (leading >= 2)
        out = "//";
    else if (leading == 1)
        out = "/";
    bool lastSeparator = leading > 0;
    for (size_t i = leading; i < text.size(); ++i) {
        const bool separator = text[i] == '/' || text[i] == '\\';
        if (separator && lastSeparator) continue;
        out += separator ? '/' : text[i];
        lastSeparator = separator;
    }
    return out;
}

// An absolute path replaces the base when the two are joined. "." and ".." are folded in the text
// alone, without a look at the disk.
std::string CombineSourcePath(const std::string& base, const std::string& path)
{
    if (base.empty()) return path;
    const fs::path joined = (pathtext::FromUtf8(base) / pathtext::FromUtf8(path)).lexically_normal();
    return NormalizeSeparators(pathtext::Utf8(joined));
}

// The last n components joined: n = 2 of src, lib, a.c gives lib/a.c. An n of 0 or beyond the list
// gives an empty string, which AppendUnique drops.
std::string JoinSuffix(const std::vector<std::string>& components, size_t n)
{
    if (n == 0 || n > components.size()) return {};
    std::string out;
    for (size_t i = components.size() - n; i < components.size(); ++i) {
        if (!out.empty()) out += '/';
        out += components[i];
    }
    return out;
}

void AppendUnique(std::vector<std::string>& list, const std::string& text)
{
    if (text.empty() || std::find(list.begin(), list.end(), text) != list.end()) return;
    list.push_back(text);
}

bool IsRegularFile(const std::string& path)
{
    // With an error code the query does not throw on a file system error; such a candidate just
    // counts as no file.
    std::error_code ec;
    return fs::is_regular_file(pathtext::FromUtf8(path), ec);
}

// The number of continuation bytes a UTF-8 lead byte announces; 0 for a byte that leads nothing.
int ContinuationCount(uint8_t lead)
{
    // Each mask keeps the length bits and the zero after them: 0xE2 & 0xF0 is 0xE0, so two bytes
    // follow. A stray continuation byte such as 0x82 matches none of the three.
    if ((lead & 0xE0) == 0xC0) return 1;
    if ((lead & 0xF0) == 0xE0) return 2;
    if ((lead & 0xF8) == 0xF0) return 3;
    return 0;
}

}  // namespace

std::string_view SourceFile::Line(uint32_t line) const
{
    if (line == 0 || line > lines.size()) return {};
    return lines[line - 1];
}

const SourceFile& SourceFileCache::Get(const std::string& path)
{
    const auto found = m_files.find(path);
    if (found != m_files.end()) return found->second;
    SourceFile file = Load(path);
    // The counter runs on through Forget and Clear, so a reloaded file gets a new number.
    // SourceInterleave compares it to notice that its lexer states are stale.
    file.generation = m_nextGeneration++;
    return m_files.emplace(path, std::move(file)).first->second;
}

// Tells a line that does not exist (none) from one that is empty, which SourceFile::Line cannot.
// The view points into the cached entry and ends with it.
std::optional<std::string_view> SourceFileCache::GetLine(const std::string& path, uint32_t line)
{
    const SourceFile& file = Get(path);
    if (file.status != SourceFileStatus::Loaded || line == 0 || line > file.lines.size()) return std::nullopt;
    return file.Line(line);
}

void SourceFileCache::Forget(const std::string& path)
{
    m_files.erase(path);
}

void SourceFileCache::Clear()
{
    m_files.clear();
}

void SourceFileCache::RetryFailed()
{
    std::erase_if(m_files, [](const auto& entry) { return entry.second.status != SourceFileStatus::Loaded; });
}

void SourceFileCache::SetElfPath(std::string path)
{
    path = NormalizeSeparators(path);
    // Compared after normalizing, so setting the same path again, even with other separators,
    // keeps the cache.
    if (path == m_elfPath) return;
    m_elfPath = std::move(path);
    m_elfDir = m_elfPath.empty() ? std::string()
                                 : NormalizeSeparators(pathtext::Utf8(pathtext::FromUtf8(m_elfPath).parent_path()));
    Clear();
}

void SourceFileCache::SetSearchRoots(std::vector<std::string> roots)
{
    for (std::string& root : roots) root = NormalizeSeparators(root);
    if (roots == m_searchRoots) return;
    m_searchRoots = std::move(roots);
    // Loaded entries keep the file they were found as; only the other lookups are repeated with
    // the new roots.
    RetryFailed();
}

void SourceFileCache::SetTabWidth(int width)
{
    // The lower bound keeps the modulo in SplitText from dividing by zero. Tabs are expanded at
    // load, so a new width means reading the files again.
    width = std::clamp(width, 1, 16);
    if (width == m_tabWidth) return;
    m_tabWidth = width;
    Clear();
}

void SourceFileCache::SetMaxFileBytes(uint64_t bytes)
{
    if (bytes == m_maxFileBytes) return;
    m_maxFileBytes = bytes;
    Clear();
}

SourceFileCache::Stats SourceFileCache::GetStats() const
{
    Stats stats;
    for (const auto& [name, file] : m_files) {
        if (file.status == SourceFileStatus::PseudoPath) continue;
        ++stats.files;
        if (file.status != SourceFileStatus::Loaded) continue;
        ++stats.loaded;
        // Counts the display text after tabs and cuts, not the bytes on disk.
        for (const std::string& line : file.lines) stats.lineBytes += line.size();
    }
    return stats;
}

// The order is the priority, as ResolvePath takes the first hit. For src/a.c and an ELF in /p/out
// it is src/a.c, /p/out/src/a.c, /p/src/a.c, /src/a.c, then /p/out/a.c, /p/a.c, /a.c, and after
// these the search roots.
std::vector<std::string> SourceFileCache::ProbeCandidates(const std::string& path) const
{
    std::vector<std::string> candidates;
    if (path.empty()) return candidates;
    const std::string norm = NormalizeSeparators(path);
    AppendUnique(candidates, norm);
    if (!m_elfDir.empty()) AppendUnique(candidates, CombineSourcePath(m_elfDir, norm));
    std::vector<std::string> components;
    for (size_t start = 0; start <= norm.size();) {
        size_t end = norm.find('/', start);
        if (end == std::string::npos) end = norm.size();
        std::string component = norm.substr(start, end - start);
        if (!component.empty() && component != ".") components.push_back(std::move(component));
        start = end + 1;
    }
    // Only the last components are kept, which bounds the number of disk probes for a deeply
    // nested build path.
    if (components.size() > kMostComponents)
        components.erase(components.begin(), components.end() - static_cast<std::ptrdiff_t>(kMostComponents));
    const size_t k = components.size();
    if (!m_elfDir.empty()) {
        // The tail length is the outer loop, so a longer match in a folder further up wins over a
        // bare file name beside the ELF. With no components the loop does not run.
        for (size_t s = k; s >= 1; --s) {
            fs::path folder = pathtext::FromUtf8(m_elfDir);
            for (int count = 0; count < kMostFolders; ++count) {
                AppendUnique(candidates,
                             CombineSourcePath(NormalizeSeparators(pathtext::Utf8(folder)), JoinSuffix(components, s)));
                // The root folder is its own parent and a relative path ends in an empty one;
                // either stops the climb early.
                const fs::path parent = folder.parent_path();
                if (parent.empty() || parent == folder) break;
                folder = parent;
            }
        }
    }
    for (const std::string& root : m_searchRoots) {
        if (root.empty()) continue;
        for (size_t s = k; s >= 1; --s) AppendUnique(candidates, CombineSourcePath(root, JoinSuffix(components, s)));
    }
    return candidates;
}

std::optional<std::string> SourceFileCache::ResolvePath(const std::string& path) const
{
    for (const std::string& candidate : ProbeCandidates(path))
        if (IsRegularFile(candidate)) return candidate;
    return std::nullopt;
}

bool SourceFileCache::IsPseudoPath(std::string_view path)
{
    if (path.empty()) return true;
    const size_t slash = path.find_last_of("/\\");
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Matches <built-in> and dir/<built-in>; a lone "<" is too short to count.
    return last.size() > 1 && last.front() == '<' && last.back() == '>';
}

SourceFile SourceFileCache::Load(const std::string& path) const
{
    SourceFile file;
    file.path = path;
    if (IsPseudoPath(path)) {
        file.status = SourceFileStatus::PseudoPath;
        return file;
    }
    const std::optional<std::string> resolved = ResolvePath(path);
    // The status is still the default, NotFound.
    if (!resolved) return file;
    file.resolvedPath = *resolved;
    std::error_code ec;
    const uintmax_t size = fs::file_size(pathtext::FromUtf8(*resolved), ec);
    if (ec) {
        file.status = SourceFileStatus::Unreadable;
        return file;
    }
    file.fileBytes = size;
    // Checked first so that an oversized file gets its own status; the same limit goes to the read
    // below, since the file can grow in between.
    if (size > m_maxFileBytes) {
        file.status = SourceFileStatus::TooLarge;
        return file;
    }
    // Read as the other outside files are: a regular file only, never a blocking open, capped.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadRegularFile(pathtext::FromUtf8(*resolved), m_maxFileBytes, bytes, nullptr, error)) {
        file.status = SourceFileStatus::Unreadable;
        return file;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.size() >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF)
        text.remove_prefix(3);
    // A zero byte near the start marks binary data, and also UTF-16 text, whose ASCII characters
    // contain one. Zero bytes further on are let through and become spaces.
    if (text.substr(0, kTextProbeBytes).find('\0') != std::string_view::npos) {
        file.status = SourceFileStatus::NotText;
        return file;
    }
    file.lines = SplitText(text);
    file.status = SourceFileStatus::Loaded;
    return file;
}

std::vector<std::string> SourceFileCache::SplitText(std::string_view text) const
{
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    // A lone CR separates lines only in a text without any LF; otherwise LF does, and a CR before
    // it is stripped below.
    const char separator =
        text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos ? '\r' : '\n';
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view segment = text.substr(start, end - start);
        if (separator == '\n' && !segment.empty() && segment.back() == '\r') segment.remove_suffix(1);
        if (last && segment.empty() && start > 0) break;
        std::string line;
        size_t column = 0;
        for (size_t i = 0; i < segment.size(); ++i) {
            if (column >= kMostColumns) {
                line += "...";
                break;
            }
            const uint8_t byte = uint8_t(segment[i]);
            if (byte == '\t') {
                // Fills up to the next tab stop: at column 5 with width 4 this adds 3 spaces and
                // reaches column 8.
                const size_t spaces = size_t(m_tabWidth) - column % size_t(m_tabWidth);
                line.append(spaces, ' ');
                column += spaces;
            } else if (byte < 32 || byte == 127) {
                line += ' ';
                ++column;
            } else if (byte & 0x80) {
                const int more = ContinuationCount(byte);
                // The last continuation byte must still lie in this line. A whole sequence is
                // copied as it is and counts as one column, so a line can hold more bytes than
                // columns.
                bool whole = more > 0 && i + size_t(more) < segment.size() + 0;
                for (int k = 1; whole && k <= more; ++k)
                    whole = i + size_t(k) < segment.size() && (uint8_t(segment[i + size_t(k)]) & 0xC0) == 0x80;
                if (whole) {
                    line.append(segment.substr(i, size_t(more) + 1));
                    i += size_t(more);
                } else {
                    // Only the lead byte is used up, so the bytes after it are examined on their
                    // own: 0xC3 followed by A gives "?A".
                    line += '?';
                }
                ++column;
            } else {
                line += char(byte);
                ++column;
            }
            if (column >= kMostColumns && i + 1 == segment.size()) line += "...";
        }
        lines.push_back(std::move(line));
        if (last) break;
        start = end + 1;
        // A final separator ends the last line and opens no new one: "a\nb\n" is two lines.
        if (start == text.size()) break;
    }
    return lines;
}

}  // namespace vsl::core
