#include "tests/disk/TestImages.h"

#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vsl::test {

std::filesystem::path AdfDir()
{
    return std::filesystem::path(VSL_TESTDATA_DIR) / "adf";
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vsl_disk_test_XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    ::chmod(path_.c_str(), 0700);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string RunProgram(const std::vector<std::string>& args, int* status)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    std::array<char, 65536> buf{};
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buf.data(), buf.size())) > 0) out.append(buf.data(), static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

bool HaveProgram(const char* name)
{
    int status = 0;
    RunProgram({"sh", "-c", std::string("command -v ") + name}, &status);
    return status == 0;
}

std::vector<uint8_t> HardDiskImage(bool formatted)
{
    static std::mutex mutex;
    static std::vector<uint8_t> images[2];
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<uint8_t>& image = images[formatted ? 0 : 1];
    if (image.empty()) {
        const auto gz =
            AdfDir() / (formatted ? "a590_WD93028XA_6parts.hdd.gz" : "a590_WD93028XA_6parts_not_formatted.hdd.gz");
        TempDir dir;
        const auto copy = dir.Path() / "disk.hdd.gz";
        std::filesystem::copy_file(gz, copy);
        int status = 0;
        RunProgram({"gzip", "-d", copy.string()}, &status);
        image = ReadFileBytes(dir.Path() / "disk.hdd");
    }
    return image;
}

LogCapture::LogCapture()
{
    core::Logger::SetCallback([this](core::LogLevel, const std::string& text) { lines.push_back(text); });
}

LogCapture::~LogCapture()
{
    core::Logger::SetCallback({});
}

bool LogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

size_t LogCapture::Count(const std::string& text) const
{
    size_t n = 0;
    for (const auto& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

void PutLong(std::vector<uint8_t>& image, uint32_t block, uint32_t offset, uint32_t value)
{
    core::amigafs::PutBE32(image.data() + size_t{block} * 512 + offset, value);
}

void FixChecksum(std::vector<uint8_t>& image, uint32_t block)
{
    uint8_t* p = image.data() + size_t{block} * 512;
    core::amigafs::PutBE32(p + 20, core::amigafs::NormalChecksum(p, 20));
}

}  // namespace vsl::test
