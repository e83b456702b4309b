/*
 * Builds floppy images in memory, one kind that starts a given program and one that carries given
 * boot blocks. Create works on a single AdfHandler in a fixed order: mount a template or a
 * formatted blank, import the program, find or make the S directory, replace startup-sequence, and
 * only then take the image out. An unusable template falls back to the blank disk, while a failure
 * in a later step gives an empty vector. BootBlockImage needs no handler, since it just overlays
 * the first 1024 bytes of a raw image.
 */
#include "core/bootblock/BootableDiskBuilder.h"

#include "app/services/Logger.h"
#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/content/AmigaTextCodec.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace vsl::core {

namespace {

constexpr size_t kMaxNameLength = 30;

void TrimTrailingSpaces(std::string& text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

std::optional<std::vector<uint8_t>> ReadFirst(const std::vector<std::string>& paths, std::string& found)
{
    // The first candidate that opens ends the search, even when it turns out to be empty; nullopt
    // means that none could be opened.
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        found = path;
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return std::nullopt;
}

const std::vector<std::string>& RunTemplatePaths()
{
    static const std::vector<std::string> paths = {"assets/run.adf", "../assets/run.adf", "../../assets/run.adf"};
    return paths;
}

const std::vector<std::string>& BootBlockTemplatePaths()
{
    static const std::vector<std::string> paths = {"images/bootblock_template.adf", "../images/bootblock_template.adf",
                                                   "../../images/bootblock_template.adf"};
    return paths;
}

// The blank floppy used without a template: OFS, named "InstantRun", with the standard boot block
// so that it boots into its startup-sequence like a template would.
bool MountBlank(AdfHandler& handler)
{
    // kFloppyBytes is 1760 sectors of 512 bytes, the size of a double-density Amiga floppy. The
    // boot block is not written here: Create installs it once the files are in place.
    if (!handler.Mount(std::vector<uint8_t>(BootableDiskBuilder::kFloppyBytes, 0))) {
        Logger::Log(LogLevel::Error, "Emulator: Failed to mount blank memory buffer.");
        return false;
    }
    handler.SetWriteProtected(false);
    if (!handler.Format("InstantRun", true)) {
        Logger::Log(LogLevel::Error, "Emulator: Failed to format memory disk.");
        return false;
    }
    return true;
}

}  // namespace

std::string BootableDiskBuilder::ProgramName(const std::string& name)
{
    // Both slash kinds are accepted as separators. A name ending in one leaves an empty component,
    // which ends up as "Program".
    const size_t separator = name.find_last_of("/\\");
    // A host name is UTF-8 and an Amiga name ISO 8859-1: converted as every import converts it, each
    // character Latin-1 lacks becoming '-' (the program must get some name).
    const std::string host = separator == std::string::npos ? name : name.substr(separator + 1);
    std::string result = AmigaTextCodec::NameFromUtf8(host, '-');
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        // A double quote inside the name would end the quoted command in startup-sequence early,
        // and '/' and ':' are path syntax in AmigaDOS.
        if (byte < 0x20 || c == '"' || c == '/' || c == ':' || c == '\\') c = '-';
    }
    TrimTrailingSpaces(result);
    if (result.size() > kMaxNameLength) {
        const size_t dot = result.find_last_of('.');
        // The length tested includes the dot, so up to four characters after it count as a short
        // extension. A 36-character name ending in ".info" keeps those 5 characters and the first
        // 25 of its stem, 30 in total.
        if (dot != std::string::npos && dot > 0 && result.size() - dot <= 5) {
            const std::string extension = result.substr(dot);
            std::string stem = result.substr(0, kMaxNameLength - extension.size());
            // The cut can land just after a space, so the shortened text is trimmed again.
            TrimTrailingSpaces(stem);
            result = stem + extension;
        } else {
            result.resize(kMaxNameLength);
            TrimTrailingSpaces(result);
        }
    }
    return result.empty() ? "Program" : result;
}

std::vector<uint8_t> BootableDiskBuilder::Create(const std::vector<uint8_t>& executable, const std::string& name)
{
    return Create(executable, name, RunTemplatePaths());
}

std::vector<uint8_t> BootableDiskBuilder::Create(const std::vector<uint8_t>& executable, const std::string& name,
                                                 const std::vector<std::string>& templatePaths)
{
    const std::string programName = ProgramName(name);
    AdfHandler handler;
    handler.SetWriteProtected(false);
    std::string templatePath;
    std::optional<std::vector<uint8_t>> templateBytes = ReadFirst(templatePaths, templatePath);
    bool mounted = false;
    if (templateBytes && !templateBytes->empty()) {
        Logger::Log(LogLevel::Info, "Emulator: Loaded run template from: {}", templatePath);
        // A mount can succeed without yielding a volume, so both are required. The template bytes
        // are moved away here and must not be read afterwards.
        mounted = handler.Mount(std::move(*templateBytes)) && handler.GetVolume() != nullptr;
        if (!mounted) Logger::Log(LogLevel::Error, "Emulator: Failed to mount run.adf template.");
        handler.SetWriteProtected(false);
    }
    bool blank = false;
    if (!mounted) {
        Logger::Log(LogLevel::Warning, "Emulator: Template not found or invalid. Creating blank OFS disk.");
        if (!MountBlank(handler)) return {};
        blank = true;
    }
    if (!handler.ImportFile(0, programName, executable)) {
        Logger::Log(LogLevel::Error, "Emulator: Failed to inject executable '{}'.", programName);
        return {};
    }
    // FindFile reports "not found" as 0, while 0 passed as the parent stands for the root.
    // CreateDirectory returns just success or failure, so the new directory has to be looked up
    // again.
    uint32_t folder = handler.FindFile(0, "S");
    if (folder == 0) {
        if (!handler.CreateDirectory(0, "S")) {
            Logger::Log(LogLevel::Error, "Emulator: Failed to create S directory.");
            return {};
        }
        folder = handler.FindFile(0, "S");
        if (folder == 0) {
            Logger::Log(LogLevel::Error, "Emulator: Could not find/create S directory sector.");
            return {};
        }
    }
    if (handler.FindFile(folder, "startup-sequence") != 0) handler.DeleteFile(folder, "startup-sequence");
    // The quotes keep a name with spaces together: My Game is written as "My Game" and a newline.
    const std::string line = "\"" + programName + "\"\n";
    if (!handler.ImportFile(folder, "startup-sequence", std::vector<uint8_t>(line.begin(), line.end()))) {
        Logger::Log(LogLevel::Error, "Emulator: Failed to create startup-sequence.");
        return {};
    }
    std::vector<uint8_t> image = handler.GetImageContent();
    // The boot block goes into the extracted image, not into the handler. A disk made from a
    // template keeps the boot block it came with.
    if (blank) {
        std::string error;
        if (!InstallStandardBootBlock(image, error)) {
            Logger::Log(LogLevel::Error, "Emulator: {}", error);
            return {};
        }
    }
    return image;
}

std::vector<uint8_t> BootableDiskBuilder::BootBlockImage(const std::vector<uint8_t>& block0,
                                                         const std::vector<uint8_t>& block1)
{
    return BootBlockImage(block0, block1, BootBlockTemplatePaths());
}

std::vector<uint8_t> BootableDiskBuilder::BootBlockImage(const std::vector<uint8_t>& block0,
                                                         const std::vector<uint8_t>& block1,
                                                         const std::vector<std::string>& templatePaths)
{
    std::string found;
    std::optional<std::vector<uint8_t>> image = ReadFirst(templatePaths, found);
    // A template that is too short is dropped whole in favour of zeros, which also guarantees room
    // for the two copies below. A longer one keeps its size.
    if (!image || image->size() < kFloppyBytes) image = std::vector<uint8_t>(kFloppyBytes, 0);
    // A short block overwrites just its own length: 100 bytes replace bytes 0 to 99 and leave 100
    // to 511 from the template. No checksum is recomputed.
    std::copy_n(block0.begin(), std::min<size_t>(block0.size(), 512), image->begin());
    std::copy_n(block1.begin(), std::min<size_t>(block1.size(), 512), image->begin() + 512);
    // Dereferencing the optional is not an implicit move, so without std::move the whole image
    // would be copied.
    return std::move(*image);
}

}  // namespace vsl::core
