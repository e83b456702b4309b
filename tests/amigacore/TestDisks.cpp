#include "tests/amigacore/TestDisks.h"

#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/AdfHandler.h"

#include <algorithm>
#include <fstream>

namespace vsl::testing {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> MakeBootableImage(const std::vector<DiskFile>& files, std::string& error, size_t imageBytes)
{
    vsl::core::AdfHandler handler;
    if (!handler.Mount(std::vector<uint8_t>(imageBytes, 0))) {
        error = "Our library did not take an empty floppy image.";
        return {};
    }
    handler.SetWriteProtected(false);
    if (!handler.Format("Vislanto", true)) {
        error = "Our library did not format the floppy.";
        return {};
    }
    for (const DiskFile& file : files) {
        uint32_t parent = 0;
        std::string name = file.path;
        if (const size_t slash = name.find('/'); slash != std::string::npos) {
            const std::string folder = name.substr(0, slash);
            name = name.substr(slash + 1);
            parent = handler.FindFile(0, folder);
            if (parent == 0) {
                if (!handler.CreateDirectory(0, folder)) {
                    error = "Our library did not create the folder " + folder + ".";
                    return {};
                }
                parent = handler.FindFile(0, folder);
            }
        }
        if (!handler.ImportFile(parent, name, file.bytes)) {
            error = "Our library did not store " + file.path + ".";
            return {};
        }
    }
    std::vector<uint8_t> image = handler.GetImageContent();
    if (image.size() != imageBytes) {
        error = "Our library returned an image of the wrong size.";
        return {};
    }
    if (!vsl::core::InstallStandardBootBlock(image, error)) return {};
    return image;
}

bool WriteImage(const std::string& path, const std::vector<uint8_t>& image)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

}  // namespace vsl::testing
