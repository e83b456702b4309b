#include "core/identify/DiskIdentifier.h"

#include "app/services/Logger.h"
#include "core/disk/Sha1.h"
#include "core/disk/import/DmsConverter.h"
#include "core/disk/import/HardfileInspector.h"
#include "core/disk/import/ZipUtils.h"
#include "core/identify/IdentifyResultFields.h"
#include "core/identify/MD5.h"
#include "core/identify/TosecManager.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>

namespace vsl::core {

namespace {

enum class Container { None, Zip, Dms, Gzip };

std::string FileNamePart(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string LowerExtension(const std::string& path)
{
    const std::string name = FileNamePart(path);
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

Container ContainerOfPath(const std::string& path)
{
    const std::string extension = LowerExtension(path);
    if (extension == ".zip") return Container::Zip;
    if (extension == ".dms") return Container::Dms;
    if (extension == ".adz") return Container::Gzip;
    return Container::None;
}

Container ContainerOfBytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 0x03 && bytes[3] == 0x04)
        return Container::Zip;
    if (bytes.size() >= 4 && bytes[0] == 'D' && bytes[1] == 'M' && bytes[2] == 'S' && bytes[3] == '!')
        return Container::Dms;
    if (bytes.size() >= 3 && bytes[0] == 0x1f && bytes[1] == 0x8b && bytes[2] == 0x08) return Container::Gzip;
    return Container::None;
}

// Decompresses a whole gzip stream held in memory; false (and `error` set) when it is damaged, cut
// short or unpacks to more than `limit` bytes.
bool GunzipBytes(const std::vector<uint8_t>& packed, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    bytes.clear();
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    uint8_t chunk[65536];
    while (status == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const size_t got = sizeof chunk - stream.avail_out;
        if (bytes.size() + got > limit) {
            status = Z_MEM_ERROR;
            error = "the unpacked image is too large";
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) error = "the compressed data ends early";
    }
    if (status != Z_STREAM_END && error.empty()) error = stream.msg != nullptr ? stream.msg : "damaged compressed data";
    inflateEnd(&stream);
    if (status != Z_STREAM_END) bytes.clear();
    return status == Z_STREAM_END;
}

std::string HexOf(const std::array<uint8_t, 20>& digest)
{
    std::string text;
    text.reserve(40);
    for (uint8_t byte : digest) text += fmt::format("{:02x}", byte);
    return text;
}

}  // namespace

DiskIdentifier::DiskIdentifier() : DiskIdentifier(TosecManager::Instance())
{}

DiskIdentifier::DiskIdentifier(const TosecManager& catalogue) : m_catalogue(catalogue)
{}

DiskIdentifier::~DiskIdentifier()
{
    if (m_worker.joinable()) m_worker.join();
}

void DiskIdentifier::StartTosecOnly(const std::string& path)
{
    if (m_worker.joinable()) m_worker.join();
    {
        std::lock_guard lock(m_resultMutex);
        m_result = IdentifyResult();
        m_statusMessage = "Computing MD5...";
    }
    m_state.exchange(IdentifyState::Hashing);
    m_worker = std::thread(&DiskIdentifier::RunTosecOnly, this, path);
}

void DiskIdentifier::Reset()
{
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard lock(m_resultMutex);
    m_result = IdentifyResult();
    m_statusMessage.clear();
    m_state.exchange(IdentifyState::Idle);
}

IdentifyResult DiskIdentifier::GetResult() const
{
    std::lock_guard lock(m_resultMutex);
    return m_result;
}

std::string DiskIdentifier::GetStatusMessage() const
{
    std::lock_guard lock(m_resultMutex);
    return m_statusMessage;
}

void DiskIdentifier::RunTosecOnly(std::string path)
{
    Logger::Log(LogLevel::Info, "Identify: Computing TOSEC lookup for '{}'", FileNamePart(path));
    std::string hashedFileName;
    const std::string md5 = ComputeMD5(path, &hashedFileName);
    Logger::Log(LogLevel::Info, "Identify: MD5={}", md5);
    while (!m_catalogue.IsLoaded()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const TosecEntry* entry = LookUp(path, md5);
    if (entry != nullptr) Logger::Log(LogLevel::Info, "Identify: Found in TOSEC: {}", entry->romName);

    std::lock_guard lock(m_resultMutex);
    m_result.md5 = md5;
    m_result.hashedFileName = hashedFileName;
    IdentifyResultFields::ApplyTosecEntry(m_result, entry);
    m_statusMessage = entry != nullptr ? "TOSEC match found" : "Not in TOSEC database";
    m_state.exchange(IdentifyState::Complete);
}

void DiskIdentifier::SetSourceBytes(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    std::lock_guard lock(m_sourceMutex);
    m_sourceBytes = std::move(bytes);
}

std::shared_ptr<const std::vector<uint8_t>> DiskIdentifier::SourceBytes() const
{
    std::lock_guard lock(m_sourceMutex);
    return m_sourceBytes;
}

std::string DiskIdentifier::ComputeMD5(const std::string& path, std::string* hashedFileName)
{
    const auto source = SourceBytes();
    std::string name = FileNamePart(path);

    if (source) {
        std::string md5;
        if (!source->empty()) {
            const std::vector<uint8_t>* hashed = source.get();
            std::vector<uint8_t> inner;
            switch (ContainerOfBytes(*source)) {
            case Container::Zip: {
                std::string entryName, error;
                if (ExtractFromZipBuffer(*source, ZipPayload::AnyImage, inner, entryName, error)) {
                    Logger::Log(LogLevel::Info, "DiskIdentifier: Computed MD5 from ZIP entry '{}'", entryName);
                    name = entryName;
                    hashed = &inner;
                } else {
                    Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to extract from ZIP for MD5: {}", error);
                }
                break;
            }
            case Container::Dms:
                if (auto image = DmsConverter::ConvertToBuffer(*source)) {
                    inner = std::move(*image);
                    hashed = &inner;
                }
                break;
            case Container::Gzip: {
                std::string error;
                if (GunzipBytes(*source, kMaxUnpackedBytes, inner, error))
                    hashed = &inner;
                else
                    Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to decompress '{}' for MD5: {}", name, error);
                break;
            }
            default: break;
            }
            md5 = MD5::Compute(*hashed);
        }
        if (hashedFileName) *hashedFileName = name;
        return md5;
    }

    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    const bool sizeKnown = !ec;
    std::filesystem::file_time_type written{};
    if (sizeKnown) {
        written = std::filesystem::last_write_time(path, ec);
        if (ec) written = {};
        std::lock_guard lock(m_md5MemoMutex);
        const auto it = m_md5Memo.find(path);
        if (it != m_md5Memo.end() && it->second.fileSize == size && it->second.lastWriteTime == written) {
            if (hashedFileName) *hashedFileName = it->second.hashedFileName;
            return it->second.md5;
        }
    }

    std::string md5;
    switch (ContainerOfPath(path)) {
    case Container::Zip: {
        std::vector<uint8_t> inner;
        std::string entryName, error;
        if (ExtractFromZip(path, ZipPayload::AnyImage, inner, entryName, error)) {
            Logger::Log(LogLevel::Info, "DiskIdentifier: Computed MD5 from ZIP entry '{}'", entryName);
            md5 = MD5::Compute(inner);
            name = entryName;
        } else {
            Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to extract from ZIP for MD5: {}", error);
        }
        break;
    }
    case Container::Dms:
        if (auto image = DmsConverter::ConvertToBuffer(path)) md5 = MD5::Compute(*image);
        break;
    case Container::Gzip: {
        std::vector<uint8_t> inner;
        std::string error;
        if (HardfileInspector::Gunzip(path, kMaxUnpackedBytes, inner, error) == HardfileInspector::kGunzipOk)
            md5 = MD5::Compute(inner);
        else
            Logger::Log(LogLevel::Error, "DiskIdentifier: Failed to decompress '{}' for MD5: {}", name, error);
        break;
    }
    case Container::None: md5 = MD5::ComputeFile(path); break;
    }

    if (hashedFileName) *hashedFileName = name;
    if (sizeKnown && !md5.empty()) {
        std::lock_guard lock(m_md5MemoMutex);
        m_md5Memo[path] = Md5CacheEntry{md5, name, size, written};
    }
    return md5;
}

std::string DiskIdentifier::ComputeSHA1(const std::string& path)
{
    const auto source = SourceBytes();
    sha1::SHA1 sha;
    if (source) {
        if (source->empty()) {
            Logger::Log(LogLevel::Error, "DiskIdentifier: No bytes to hash for '{}'", path);
            return "";
        }
        sha.Update(source->data(), source->size());
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            Logger::Log(LogLevel::Error, "DiskIdentifier: Cannot open file for hashing: {}", path);
            return "";
        }
        char chunk[8192];
        while (file) {
            file.read(chunk, sizeof chunk);
            const std::streamsize got = file.gcount();
            if (got <= 0) break;
            sha.Update(reinterpret_cast<const uint8_t*>(chunk), static_cast<size_t>(got));
        }
    }
    return HexOf(sha.Final());
}

std::string DiskIdentifier::ContainerMD5(const std::string& path)
{
    const auto source = SourceBytes();
    if (source) return ContainerOfBytes(*source) == Container::None ? "" : MD5::Compute(*source);
    return ContainerOfPath(path) == Container::None ? "" : MD5::ComputeFile(path);
}

const TosecEntry* DiskIdentifier::LookUp(const std::string& path, const std::string& md5)
{
    const TosecEntry* entry = md5.empty() ? nullptr : m_catalogue.FindByMD5(md5);
    if (entry == nullptr) {
        const std::string outer = ContainerMD5(path);
        if (!outer.empty() && outer != md5) entry = m_catalogue.FindByMD5(outer);
    }
    return entry;
}

IdentifyResult DiskIdentifier::ComputeTosec(const std::string& path)
{
    IdentifyResult result;
    result.md5 = ComputeMD5(path, &result.hashedFileName);
    IdentifyResultFields::ApplyTosecEntry(result, LookUp(path, result.md5));
    return result;
}

}  // namespace vsl::core
