/*
 * Names the type of a file's bytes from JSON descriptors, each a set of byte patterns at fixed
 * offsets. Construction fills the descriptor list through LoadDescriptors and LoadDescriptor;
 * Identify then walks that list in load order and falls back to a plain-text test. Loading again
 * clears and refills the same list that Identify reads.
 */
#include "core/disk/content/DataTypeManager.h"

#include "app/services/JsonText.h"
#include "app/services/Logger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace vsl::core {

// Both default folders are relative, so they depend on the process's working directory.
DataTypeManager::DataTypeManager() : DataTypeManager({"datatypes", "../../datatypes"})
{}

DataTypeManager::DataTypeManager(std::vector<std::filesystem::path> candidateFolders)
    : folders(std::move(candidateFolders))
{
    LoadDescriptors();
}

void DataTypeManager::LoadDescriptors()
{
    descriptors.clear();
    for (const auto& folder : folders) {
        std::error_code error;
        // The error_code overload makes a folder that does not exist a plain "no" instead of an
        // exception.
        if (!std::filesystem::is_directory(folder, error)) {
            continue;
        }
        // Sorted, so which of two matching descriptors wins does not depend on the file system.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::error_code kindError;
            if (entry.is_regular_file(kindError) && entry.path().extension() == ".json") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            LoadDescriptor(file.string());
        }
        // Folders are alternatives and are not merged: the first one to yield a descriptor ends
        // the search. A folder whose files all fail to load lets the next one be tried.
        if (!descriptors.empty()) {
            Logger::Log(LogLevel::Info, "Loaded {} data type descriptors from {}", descriptors.size(), folder.string());
            return;
        }
    }
    Logger::Log(LogLevel::Warning, "No data type descriptors found in datatypes/ directory");
}

// Adds one descriptor or none. It is built in a local and appended only once it has a name and a
// rule, and parse or type errors are caught here, so a bad file does not keep the others from
// loading.
bool DataTypeManager::LoadDescriptor(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    try {
        const nlohmann::json root = ParseJsonOrThrow(in);
        if (!root.is_object()) {
            throw std::runtime_error("the root is not an object");
        }
        DataTypeDescriptor descriptor;
        if (root.contains("name")) {
            descriptor.name = root.at("name").get<std::string>();
        }
        if (root.contains("group")) {
            descriptor.group = root.at("group").get<std::string>();
        }
        if (descriptor.name.empty()) {
            Logger::Log(LogLevel::Warning, "Data type descriptor {} missing 'name' field", path);
            return false;
        }
        if (root.contains("rules") && root.at("rules").is_array()) {
            for (const auto& rule : root.at("rules")) {
                if (!rule.is_object()) {
                    throw std::runtime_error("a rule is not an object");
                }
                DataTypeRule parsed;
                // Tested before value() is called, because the JSON library converts between
                // number types silently: an offset of -1 would become 4294967295.
                if (rule.contains("offset") && !rule.at("offset").is_number_unsigned()) {
                    throw std::runtime_error("a rule's offset is not an unsigned integer");
                }
                parsed.offset = rule.value("offset", uint32_t(0));
                const std::string hex = rule.value("bytes", std::string());
                // A rule without bytes is skipped and does not fail the file. Kept, it would match
                // any data long enough to reach its offset.
                if (hex.empty()) {
                    continue;
                }
                parsed.bytes = ParseHexString(hex);
                if (!parsed.bytes.empty()) {
                    descriptor.rules.push_back(std::move(parsed));
                }
            }
        }
        // MatchesRules returns true for an empty rule list, so a descriptor without rules would
        // claim every file that gets to it.
        if (descriptor.rules.empty()) {
            Logger::Log(LogLevel::Warning, "Data type descriptor {} has no valid rules", path);
            return false;
        }
        descriptors.push_back(std::move(descriptor));
        return true;
    } catch (const std::exception& e) {
        Logger::Log(LogLevel::Error, "Failed to load data type descriptor {}: {}", path, e.what());
        return false;
    }
}

// Takes two characters at a time as one byte: "464F" gives 0x46, 0x4F. A pair from which strtoul
// reads no digit adds nothing.
std::vector<uint8_t> DataTypeManager::ParseHexString(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 2 <= text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        if (end == pair.c_str()) {
            continue;
        }
        bytes.push_back(uint8_t(value & 0xFF));
    }
    return bytes;
}

// Every rule has to match; the first miss ends the test.
bool DataTypeManager::MatchesRules(const DataTypeDescriptor& descriptor, std::span<const uint8_t> data) const
{
    for (const DataTypeRule& rule : descriptor.rules) {
        // Must come before std::equal, which does not know where the data ends. A rule of 4 bytes
        // at offset 8 needs 12 bytes of data. The sum is 64-bit, so an offset near the top of the
        // 32-bit range cannot wrap to a small number.
        if (uint64_t(data.size()) < uint64_t(rule.offset) + rule.bytes.size()) {
            return false;
        }
        if (!std::equal(rule.bytes.begin(), rule.bytes.end(), data.begin() + rule.offset)) {
            return false;
        }
    }
    return true;
}

DataTypeResult DataTypeManager::Identify(std::span<const uint8_t> data) const
{
    for (const DataTypeDescriptor& descriptor : descriptors) {
        if (MatchesRules(descriptor, data)) {
            return {descriptor.name, descriptor.group};
        }
    }
    // The text test comes last, so a text format with a descriptor of its own gets that name and
    // not the general one.
    if (LooksLikePlainText(data)) return {kPlainTextName, "Text"};
    return {};
}

bool DataTypeManager::LooksLikePlainText(std::span<const uint8_t> data)
{
    // Printable ASCII with some Latin-1 letters (at most one byte in four), tabs, line ends, form
    // feeds and the console's escape sequences (ESC and CSI); a NUL or another control byte means
    // binary. An empty file is no text.
    if (data.empty()) return false;
    size_t latin1 = 0;
    for (const uint8_t byte : data) {
        const bool allowedControl = byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == 0x1B;
        if ((byte < 0x20 && !allowedControl) || byte == 0x7F || (byte >= 0x80 && byte < 0xA0 && byte != 0x9B))
            return false;
        if (byte >= 0xA0) ++latin1;
    }
    // Multiplying keeps the quarter exact without fractions: in 100 bytes, 25 letters from 0xA0 up
    // pass (100 <= 100) and 26 do not (104).
    return latin1 * 4 <= data.size();
}

}  // namespace vsl::core
