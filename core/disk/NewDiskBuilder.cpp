#include "core/disk/NewDiskBuilder.h"

#include "app/services/Logger.h"
#include "core/disk/AdfHandler.h"

#include <fmt/format.h>

namespace vsl::core {

bool NewDiskBuilder::Build(const std::vector<uint8_t>& templateBytes, const NewDiskOptions& options,
                           std::vector<uint8_t>& image, std::string& error)
{
    AdfHandler scratch;
    if (templateBytes.empty() || !scratch.Mount(templateBytes) || !scratch.HasFileSystem()) {
        error = "The template holds no AmigaDOS volume a new disk can start from.";
        return false;
    }
    scratch.SetWriteProtected(false);
    if (!options.volumeName.empty()) {
        if (!ValidateAmigaName(options.volumeName)) {
            error = fmt::format("'{}' cannot be a volume name: it must be 1 to 30 characters without ':' or '/'.",
                                options.volumeName);
            return false;
        }
        if (!scratch.SetVolumeName(options.volumeName)) {
            error = fmt::format("The volume name '{}' could not be written.", options.volumeName);
            return false;
        }
    }
    if (options.createStartupSequence) {
        uint32_t folder = scratch.FindFile(0, "S");
        if (folder == 0 && scratch.CreateDirectory(0, "S")) folder = scratch.FindFile(0, "S");
        if (folder == 0) {
            Logger::Log(LogLevel::Warning, "Could not create S/ directory for startup-sequence.");
            error = "Could not create the S directory for the startup-sequence.";
            return false;
        }
        if (scratch.FindFile(folder, "startup-sequence") == 0 && !scratch.ImportFile(folder, "startup-sequence", {})) {
            error = "Could not create S/startup-sequence.";
            return false;
        }
    }
    if (options.installBootBlock && !options.installBootBlock(scratch, error)) return false;
    image = scratch.GetFileContent();
    return true;
}

std::vector<uint8_t> NewDiskBuilder::FormatImage(const std::vector<uint8_t>& templateBytes,
                                                 const std::string& templateName, const std::string& label,
                                                 std::string& error, std::string& warning)
{
    if (label.empty()) return templateBytes;
    AdfHandler scratch;
    if (templateBytes.empty() || !scratch.Mount(templateBytes) || !scratch.HasFileSystem()) {
        error = fmt::format("Could not read the '{}' template.", templateName);
        return {};
    }
    scratch.SetWriteProtected(false);
    if (!scratch.SetVolumeName(label)) {
        warning = fmt::format("Could not label the format image '{}'; writing it unlabelled.", label);
        Logger::Log(LogLevel::Warning, "{}", warning);
        return templateBytes;
    }
    return scratch.GetFileContent();
}

}  // namespace vsl::core
