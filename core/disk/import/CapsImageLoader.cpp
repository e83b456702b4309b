#include "core/disk/import/CapsImageLoader.h"

#include "app/services/Logger.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

namespace vsl::core {

namespace {

constexpr size_t kImageInfoBytes = 72;
constexpr size_t kTrackInfoBytes = 60;
constexpr uint32_t kLockTrackFlags = 0x23D;
// Far beyond any floppy; keeps a confused plug-in from running the loops away.
constexpr uint32_t kMaxCylinders = 256;
constexpr uint32_t kMaxHeads = 2;
constexpr uint32_t kMaxTrackBytes = 1u << 20;

template <typename T>
T Field(const uint8_t* record, size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

std::string ExecutableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

CapsImageLoader& CapsImageLoader::Instance()
{
    static CapsImageLoader loader(DefaultCandidates());
    return loader;
}

std::vector<std::string> CapsImageLoader::DefaultCandidates()
{
    std::vector<std::string> names;
    const std::string folder = ExecutableFolder();
    if (!folder.empty()) {
        names.push_back(folder + "/emulation/capsimg.so");
    }
    names.emplace_back("capsimg.so");
    return names;
}

CapsImageLoader::CapsImageLoader(std::vector<std::string> candidates) : m_candidates(std::move(candidates))
{}

CapsImageLoader::~CapsImageLoader()
{
    if (m_ready && m_exit != nullptr) {
        m_exit();
    }
}

bool CapsImageLoader::Fail(std::string message, bool warning)
{
    m_lastError = std::move(message);
    Logger::LogMessage(warning ? LogLevel::Warning : LogLevel::Error, m_lastError);
    return false;
}

bool CapsImageLoader::EnsureLoaded()
{
    if (m_attempted) {
        return m_ready && m_library.IsOpen();
    }
    m_attempted = true;
    std::string tried;
    for (const auto& name : m_candidates) {
        tried += (tried.empty() ? "" : ", ") + name;
        std::string error;
        if (m_library.Open(name, error)) {
            Logger::Log(LogLevel::Info, "capsimg: loaded plugin from '{}'", name);
            break;
        }
    }
    if (!m_library.IsOpen()) {
        return Fail("capsimg plugin not found (tried: " + tried +
                        "). Place capsimg.dll / capsimg.so / capsimg.dylib in the emulation/ folder to open IPF files.",
                    true);
    }
    m_init = m_library.Function<VoidFn>("CAPSInit");
    m_exit = m_library.Function<VoidFn>("CAPSExit");
    m_addImage = m_library.Function<VoidFn>("CAPSAddImage");
    m_remImage = m_library.Function<IdFn>("CAPSRemImage");
    m_lockImageMemory = m_library.Function<LockImageMemoryFn>("CAPSLockImageMemory");
    m_unlockImage = m_library.Function<IdFn>("CAPSUnlockImage");
    m_getImageInfo = m_library.Function<GetImageInfoFn>("CAPSGetImageInfo");
    m_lockTrack = m_library.Function<LockTrackFn>("CAPSLockTrack");
    m_unlockTrack = m_library.Function<UnlockTrackFn>("CAPSUnlockTrack");
    if (!m_init || !m_exit || !m_addImage || !m_remImage || !m_lockImageMemory || !m_unlockImage || !m_getImageInfo ||
        !m_lockTrack || !m_unlockTrack) {
        m_library.Close();
        return Fail("capsimg plugin is missing required symbols; it may be an incompatible version.", true);
    }
    if (m_init() != 0) {
        m_library.Close();
        return Fail("capsimg CAPSInit() failed.", true);
    }
    m_ready = true;
    m_lastError.clear();
    return true;
}

std::optional<CapsImage> CapsImageLoader::Decode(const std::vector<uint8_t>& bytes)
{
    if (!EnsureLoaded()) {
        return std::nullopt;
    }
    const int32_t id = m_addImage();
    if (id < 0) {
        Fail("capsimg CAPSAddImage() failed.", false);
        return std::nullopt;
    }
    // The plug-in may keep reading the buffer until the image is unlocked.
    std::vector<uint8_t> file(bytes);
    const auto size = static_cast<uint32_t>(std::min<size_t>(file.size(), UINT32_MAX));
    const int32_t lockCode = m_lockImageMemory(id, file.data(), size, 0);
    if (lockCode != 0) {
        m_remImage(id);
        Fail("capsimg failed to lock the IPF image (error " + std::to_string(lockCode) + ").", false);
        return std::nullopt;
    }
    alignas(8) std::array<uint8_t, kImageInfoBytes> info{};
    if (m_getImageInfo(info.data(), id) != 0) {
        m_unlockImage(id);
        m_remImage(id);
        Fail("capsimg CAPSGetImageInfo() failed.", false);
        return std::nullopt;
    }
    CapsImage image;
    image.minCylinder = Field<uint32_t>(info.data(), 12);
    image.maxCylinder = Field<uint32_t>(info.data(), 16);
    image.minHead = Field<uint32_t>(info.data(), 20);
    image.maxHead = Field<uint32_t>(info.data(), 24);
    const uint64_t lastCylinder =
        std::min<uint64_t>(image.maxCylinder, uint64_t(image.minCylinder) + kMaxCylinders - 1);
    const uint64_t lastHead = std::min<uint64_t>(image.maxHead, uint64_t(image.minHead) + kMaxHeads - 1);
    for (uint64_t cyl = image.minCylinder; cyl <= lastCylinder; ++cyl) {
        for (uint64_t head = image.minHead; head <= lastHead; ++head) {
            alignas(8) std::array<uint8_t, kTrackInfoBytes> track{};
            const uint32_t type = 2;
            std::memcpy(track.data(), &type, sizeof type);
            if (m_lockTrack(track.data(), id, uint32_t(cyl), uint32_t(head), kLockTrackFlags) != 0) {
                continue;
            }
            CapsTrack t;
            t.cylinder = uint32_t(cyl);
            t.head = uint32_t(head);
            t.density = track[0];
            t.weakAreas = Field<uint32_t>(track.data(), 56);
            const auto* cells = Field<const uint8_t*>(track.data(), 20);
            const uint32_t length = std::min(Field<uint32_t>(track.data(), 28), kMaxTrackBytes);
            t.bitLength = length * 8;
            if (cells != nullptr && length != 0) {
                t.cells.assign(cells, cells + length);
            }
            image.tracks.push_back(std::move(t));
            m_unlockTrack(id, uint32_t(cyl), uint32_t(head));
        }
    }
    m_unlockImage(id);
    m_remImage(id);
    if (image.tracks.empty()) {
        Fail("capsimg decoded no tracks from the IPF image.", false);
        return std::nullopt;
    }
    m_lastError.clear();
    return image;
}

}  // namespace vsl::core
