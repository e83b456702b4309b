#pragma once
// The capsimg plug-in, loaded at run time, that turns IPF images into raw MFM tracks.
//
// Loading is tried once per loader; the process-wide loader looks for "emulation/capsimg.so" beside
// the executable, then "capsimg.so" through the system's library search. The current folder is
// never searched, so a file placed there cannot be loaded by accident.
//
// Threading: no locks; one thread at a time (the UI thread in the program).

#include "platform/SharedLibrary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct CapsTrack {
    uint32_t cylinder = 0;
    uint32_t head = 0;
    std::vector<uint8_t> cells;
    uint32_t bitLength = 0;  // buffer length in bytes x 8
    uint32_t weakAreas = 0;
    uint32_t density = 0;  // 1 unformatted, 2 automatic, 3 variable
};

struct CapsImage {
    std::vector<CapsTrack> tracks;  // cylinder-major, head minor
    uint32_t minCylinder = 0;
    uint32_t maxCylinder = 0;
    uint32_t minHead = 0;
    uint32_t maxHead = 0;
};

class CapsImageLoader {
public:
    // The process-wide loader with the default places.
    static CapsImageLoader& Instance();
    static std::vector<std::string> DefaultCandidates();

    // A loader trying the given library paths in order (tests use their own plug-ins).
    explicit CapsImageLoader(std::vector<std::string> candidates);
    ~CapsImageLoader();
    CapsImageLoader(const CapsImageLoader&) = delete;
    CapsImageLoader& operator=(const CapsImageLoader&) = delete;

    // Loads on the first call; later calls give the same answer without trying again.
    bool EnsureLoaded();
    bool Available() { return EnsureLoaded(); }

    // Every track the plug-in can lock, or no value with LastError() set.
    std::optional<CapsImage> Decode(const std::vector<uint8_t>& bytes);

    // Text of the last failure; cleared by a successful load and a successful decode.
    const std::string& LastError() const { return m_lastError; }

private:
    using VoidFn = int32_t (*)();
    using IdFn = int32_t (*)(int32_t);
    using LockImageMemoryFn = int32_t (*)(int32_t, uint8_t*, uint32_t, uint32_t);
    using GetImageInfoFn = int32_t (*)(void*, int32_t);
    using LockTrackFn = int32_t (*)(void*, int32_t, uint32_t, uint32_t, uint32_t);
    using UnlockTrackFn = int32_t (*)(int32_t, uint32_t, uint32_t);

    bool Fail(std::string message, bool warning);

    std::vector<std::string> m_candidates;
    platform::SharedLibrary m_library;
    bool m_attempted = false;
    bool m_ready = false;
    std::string m_lastError;
    VoidFn m_init = nullptr;
    VoidFn m_exit = nullptr;
    VoidFn m_addImage = nullptr;
    IdFn m_remImage = nullptr;
    LockImageMemoryFn m_lockImageMemory = nullptr;
    IdFn m_unlockImage = nullptr;
    GetImageInfoFn m_getImageInfo = nullptr;
    LockTrackFn m_lockTrack = nullptr;
    UnlockTrackFn m_unlockTrack = nullptr;
};

}  // namespace vsl::core
