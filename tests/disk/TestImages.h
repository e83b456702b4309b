#pragma once
// Shared helpers of the disk tests: the shared test images, a private temporary folder, unadf runs and
// a log capture.

#include "app/services/Logger.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::test {

std::filesystem::path AdfDir();
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A fresh 0700 folder removed at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The six-partition hard disk (or its unformatted twin), unpacked once per process into a temp folder.
std::vector<uint8_t> HardDiskImage(bool formatted = true);

// Runs a program (no shell) and returns its standard output; exit status in *status when given.
std::string RunProgram(const std::vector<std::string>& args, int* status = nullptr);
bool HaveProgram(const char* name);

// Collects every log line while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;
    std::vector<std::string> lines;
};

// A 512-byte block with a big-endian long set.
void PutLong(std::vector<uint8_t>& image, uint32_t block, uint32_t offset, uint32_t value);
// Recomputes the normal checksum (offset 20) of a block inside an image.
void FixChecksum(std::vector<uint8_t>& image, uint32_t block);

}  // namespace vsl::test
