#include "core/documents/ToolDocumentSource.h"

#include "core/disk/HostRootAccess.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

constexpr ToolOutput kOutputKinds[] = {ToolOutput::Documents, ToolOutput::HardDrives,  ToolOutput::CdImages,
                                       ToolOutput::Scenarios, ToolOutput::Recordings,  ToolOutput::MemoryDumps,
                                       ToolOutput::Trainers,  ToolOutput::ParallelPort};

// The path of `file` below `root` ("a/b.adf"), both canonical; none when it is not below it.
std::optional<std::string> Below(const fs::path& root, const fs::path& file)
{
    const fs::path relative = file.lexically_relative(root);
    if (relative.empty() || relative == ".") return std::nullopt;
    for (const fs::path& element : relative) {
        if (element == "..") return std::nullopt;
    }
    return relative.generic_string();
}

}  // namespace

ToolDocumentSource::ToolDocumentSource(ToolOutputFolders& outputs, Folders userFolders, Folders programFolders)
    : m_outputs(outputs), m_userFolders(std::move(userFolders)), m_programFolders(std::move(programFolders))
{}

std::optional<ToolOutputFolders::OpenedFile> ToolDocumentSource::Open(const std::string& typed,
                                                                      std::string& error) const
{
    // A plain name is the console's: a file of the documents folder.
    if (typed.find('/') == std::string::npos) return m_outputs.OpenForReading(ToolOutput::Documents, typed, error);
    std::string folderError;
    const std::optional<fs::path> documents = m_outputs.Folder(ToolOutput::Documents, folderError);
    const std::string rule = fmt::format(
        "a tool loads a document only from a folder open in the program or from the program's own folders (a "
        "plain file name is read from {})",
        documents ? documents->string() : std::string("the documents folder"));
    const fs::path path(typed);
    const fs::path name = path.filename();
    if (!path.is_absolute() || name.empty() || name == "." || name == "..") {
        error = fmt::format("'{}' is not an absolute path to a file: {}", typed, rule);
        return std::nullopt;
    }
    // The folder it names, as the kernel resolves it; the file itself is opened below a root's
    // descriptor, so a link in its place cannot lead out.
    std::error_code ec;
    const fs::path parent = fs::canonical(path.parent_path(), ec);
    if (ec) {
        error =
            fmt::format("'{}' cannot be loaded: its folder {}: {}", typed, path.parent_path().string(), ec.message());
        return std::nullopt;
    }
    const fs::path file = parent / name;

    std::vector<fs::path> roots = m_userFolders ? m_userFolders() : std::vector<fs::path>();
    for (const ToolOutput kind : kOutputKinds) {
        std::string ignored;
        if (const std::optional<fs::path> folder = m_outputs.Folder(kind, ignored)) roots.push_back(*folder);
    }
    if (m_programFolders) {
        for (const fs::path& folder : m_programFolders()) roots.push_back(folder);
    }
    for (const fs::path& given : roots) {
        const fs::path root = fs::canonical(given, ec);
        if (ec) continue;
        const std::optional<std::string> relative = Below(root, file);
        if (!relative) continue;
        HostRootAccess access;
        if (!access.OpenRoot(root)) continue;
        platform::UniqueFd fd = access.Open(*relative, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (!fd) {
            const int code = errno;
            error = code == EXDEV || code == ELOOP
                        ? fmt::format("'{}' leads out of the folder {} through a link: {}", typed, root.string(), rule)
                        : fmt::format("'{}' cannot be opened: {}", typed, HostRootAccess::ErrorText(code));
            return std::nullopt;
        }
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            error = fmt::format("'{}' is not a plain file; a tool loads only files", typed);
            return std::nullopt;
        }
        return ToolOutputFolders::OpenedFile{file, std::make_shared<const platform::UniqueFd>(std::move(fd))};
    }
    error = fmt::format("'{}' is outside the folders a tool may read: {}", typed, rule);
    return std::nullopt;
}

}  // namespace vsl::core
