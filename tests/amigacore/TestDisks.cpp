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

std::vector<uint8_t> WithDosFlags(std::vector<uint8_t> image, uint8_t flags, std::string& error)
{
    if (image.size() < 1024) {
        error = "The image has no boot block.";
        return {};
    }
    image[3] = flags;
    if (!vsl::core::InstallStandardBootBlock(image, error)) return {};
    return image;
}

std::vector<uint8_t> FirstDataBlockOf(const std::vector<uint8_t>& image, const std::string& name)
{
    const auto longAt = [&](size_t offset) {
        return (uint32_t{image[offset]} << 24) | (uint32_t{image[offset + 1]} << 16) |
               (uint32_t{image[offset + 2]} << 8) | uint32_t{image[offset + 3]};
    };
    const size_t blocks = image.size() / 512;
    for (size_t block = 2; block < blocks; ++block) {
        const size_t at = block * 512;
        if (longAt(at) != 2 || longAt(at + 508) != 0xFFFFFFFDu) continue;
        const size_t length = std::min<size_t>(image[at + 432], 30);
        if (std::string(image.begin() + at + 433, image.begin() + at + 433 + length) != name) continue;
        const uint32_t data = longAt(at + 16);
        if (data == 0 || data >= blocks) return {};
        return std::vector<uint8_t>(image.begin() + data * 512, image.begin() + (data + 1) * 512);
    }
    return {};
}

bool WriteImage(const std::string& path, const std::vector<uint8_t>& image)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

}  // namespace vsl::testing
