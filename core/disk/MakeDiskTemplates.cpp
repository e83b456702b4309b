// Writes the blank disk templates the program ships into the folder given as the only argument,
// each through a temporary file and a rename. Run by the build.

#include "core/disk/DiskTemplates.h"
#include "core/settings/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    for (const auto& blank : vsl::core::DiskTemplates::Blanks()) {
        const std::vector<uint8_t> bytes = vsl::core::DiskTemplates::MakeBlank(blank);
        std::string error;
        if (bytes.empty() ||
            !vsl::core::WriteFileAtomically(folder / blank.fileName,
                                            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                            0644, error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", blank.fileName, error.c_str());
            return 1;
        }
    }
    return 0;
}
