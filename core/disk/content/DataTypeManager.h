#pragma once
// Recognises what kind of file a file is from its leading bytes. Each kind is a JSON descriptor in
// the "datatypes" folder beside the program (a name, a group and byte-pattern rules); the first
// descriptor, in file-name order, whose rules all match names the file. The group "Executable"
// makes the file list look at the file as an Amiga executable.
//
// Built once (the application owns one) and only read afterwards, so concurrent readers are safe.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

struct DataTypeRule {
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;
};

struct DataTypeDescriptor {
    std::string name;
    std::string group;
    std::vector<DataTypeRule> rules;
};

struct DataTypeResult {
    std::string name;
    std::string group;
};

class DataTypeManager {
public:
    // Loads "datatypes", else "../../datatypes" (relative to the working folder, the program's).
    DataTypeManager();
    // Loads the first of these folders that yields a descriptor.
    explicit DataTypeManager(std::vector<std::filesystem::path> folders);

    void LoadDescriptors();
    bool LoadDescriptor(const std::string& path);
    static std::vector<uint8_t> ParseHexString(const std::string& text);
    bool MatchesRules(const DataTypeDescriptor& descriptor, std::span<const uint8_t> data) const;
    // The first descriptor whose rules match; failing that, bytes that read as text are plain text.
    DataTypeResult Identify(std::span<const uint8_t> data) const;
    static bool LooksLikePlainText(std::span<const uint8_t> data);
    static constexpr const char* kPlainTextName = "Plain Text";

    const std::vector<DataTypeDescriptor>& Descriptors() const { return descriptors; }

private:
    std::vector<std::filesystem::path> folders;
    std::vector<DataTypeDescriptor> descriptors;
};

}  // namespace vsl::core
