#pragma once
// Blank disk images that new disks start from: every ".adf" file directly in a template folder (the
// program's "images" folder). A template's bytes are used as they stand; its file system, density and
// size are those of the new disk.
//
// Stateless. Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class DiskTemplates {
public:
    // The file names (extension kept, in their own case) of the regular files (or links to one) whose
    // lower-cased extension is ".adf", sorted byte-wise. No value when the folder does not exist or is
    // not a folder.
    static std::optional<std::vector<std::string>> Scan(const std::filesystem::path& folder);
    // The bytes of one template. A name that is not a plain file name of the folder (empty, ".",
    // "..", or holding a separator) is refused like a missing file. No value (error: a sentence) when
    // it cannot be read; templates larger than a hard-disk-sized limit are refused too.
    static std::optional<std::vector<uint8_t>> Read(const std::filesystem::path& folder, const std::string& name,
                                                    std::string& error);

    // The blank templates this program ships: name, density (true: high density) and file system
    // (true: OFS), each named "Blank DD OFS.adf" and so on, labelled "Empty".
    struct Blank {
        const char* fileName;
        bool highDensity;
        bool ofs;
    };
    static const std::vector<Blank>& Blanks();
    // One blank template's bytes, made by our file-system library with a fixed date so that every
    // build ships the same bytes. Empty on failure (logged).
    static std::vector<uint8_t> MakeBlank(const Blank& blank);
};

}  // namespace vsl::core
