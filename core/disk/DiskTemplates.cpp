#include "core/disk/DiskTemplates.h"

#include "app/services/Logger.h"
#include "core/disk/MemoryDevice.h"
#include "core/disk/amigafs/Formatter.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

// A template is a whole disk; nothing larger than a big hard-disk image is read into memory.
constexpr uintmax_t kMaxTemplateBytes = uintmax_t{1} << 30;

// 2026-01-01 00:00:00 UTC: the shipped templates carry this date, so every build makes the same bytes.
constexpr std::time_t kBlankDate = 1767225600;

bool IsAdfName(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".adf";
}

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::vector<std::string>> DiskTemplates::Scan(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // A link counts when what it names is a regular file.
        if (!fs::is_regular_file(it->path(), typeError) || !IsAdfName(it->path())) continue;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<uint8_t>> DiskTemplates::Read(const fs::path& folder, const std::string& name,
                                                        std::string& error)
{
    const fs::path path = folder / name;
    std::error_code ec;
    const bool regular = IsPlainName(name) && fs::is_regular_file(path, ec);
    const uintmax_t size = regular ? fs::file_size(path, ec) : 0;
    std::ifstream in(path, std::ios::binary);
    if (!regular || ec || !in) {
        error = fmt::format("Template not found:\n{}", path.string());
        return std::nullopt;
    }
    if (size > kMaxTemplateBytes) {
        error = fmt::format("The template '{}' is larger than any disk image this program opens.", name);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = fmt::format("Template not found:\n{}", path.string());
        return std::nullopt;
    }
    return bytes;
}

const std::vector<DiskTemplates::Blank>& DiskTemplates::Blanks()
{
    static const std::vector<Blank> blanks = {
        {"Blank DD FFS.adf", false, false},
        {"Blank DD OFS.adf", false, true},
        {"Blank HD FFS.adf", true, false},
        {"Blank HD OFS.adf", true, true},
    };
    return blanks;
}

std::vector<uint8_t> DiskTemplates::MakeBlank(const Blank& blank)
{
    constexpr size_t kDoubleDensityBytes = 901120;
    MemoryDevice memory;
    amigafs::Device* device = memory.Open(std::vector<uint8_t>(kDoubleDensityBytes * (blank.highDensity ? 2 : 1), 0));
    std::string error;
    if (device == nullptr ||
        !amigafs::Formatter::FormatFloppy(*device, "Empty", blank.ofs ? 0 : 1, kBlankDate, error)) {
        Logger::Log(LogLevel::Error, "Could not make the blank template '{}': {}", blank.fileName, error);
        return {};
    }
    return memory.GetData();
}

}  // namespace vsl::core
