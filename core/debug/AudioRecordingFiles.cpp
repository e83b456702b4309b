#include "core/debug/AudioRecordingFiles.h"

#include <filesystem>

namespace vsl::core {

std::string AudioRecordingFiles::DeviceTapPath(const std::string& path)
{
    const std::filesystem::path file(path);
    std::filesystem::path device = file;
    device.replace_filename(file.stem().string() + ".device" + file.extension().string());
    return device.string();
}

std::vector<std::string> AudioRecordingFiles::Files(const AudioRecordRequest& request)
{
    std::vector<std::string> files;
    if (request.core) files.push_back(request.path);
    if (request.device) files.push_back(request.core ? DeviceTapPath(request.path) : request.path);
    const size_t waves = files.size();
    for (size_t i = 0; i < waves; ++i) files.push_back(files[i] + ".json");
    return files;
}

ToolOutputFolders::Companions AudioRecordingFiles::Companions(const AudioRecordRequest& request)
{
    return [request](const std::filesystem::path& target) {
        AudioRecordRequest files = request;
        files.path = target.string();
        std::vector<std::filesystem::path> paths;
        for (const std::string& file : Files(files))
            if (file != files.path) paths.emplace_back(file);
        return paths;
    };
}

}  // namespace vsl::core
