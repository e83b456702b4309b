// A stand-in for the capsimg plug-in. Its "IPF" files are made by the tests:
//   "CAPS", then u32 minCylinder, maxCylinder, minHead, maxHead, trackCount, and per track
//   u32 cylinder, head, density, weakAreas, length, followed by `length` cell bytes (host order).
// Tracks not listed fail to lock. Built in variants: STUB_NO_UNLOCK_TRACK leaves out one entry
// point, STUB_INIT_FAILS makes CAPSInit fail.

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The cells point into the buffer given to CAPSLockImageMemory and are not owned, so that buffer
// must stay alive until the image is unlocked.
struct Track {
    uint32_t cylinder, head, density, weak, length;
    const uint8_t* cells;
};

// There is one image for all ids: locking another one replaces the tracks of the first.
const uint8_t* g_image = nullptr;
uint32_t g_size = 0;
uint32_t g_range[4] = {};
std::vector<Track> g_tracks;
int g_images = 0;

// Copied bytewise because cell data of any length precedes later records, so their fields may be
// unaligned.
uint32_t Read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t CAPSInit()
{
#ifdef STUB_INIT_FAILS
    return -1;
#else
    return 0;
#endif
}

__attribute__((visibility("default"))) int32_t CAPSExit()
{
    return 0;
}

__attribute__((visibility("default"))) int32_t CAPSAddImage()
{
    return g_images++;
}

__attribute__((visibility("default"))) int32_t CAPSRemImage(int32_t)
{
    return 0;
}

__attribute__((visibility("default"))) int32_t CAPSLockImageMemory(int32_t, uint8_t* buffer, uint32_t size, uint32_t)
{
    // The size is tested first, so a short buffer is not read. 24 is the magic plus five u32.
    if (size < 24 || std::memcmp(buffer, "CAPS", 4) != 0) {
        return -7;
    }
    g_image = buffer;
    g_size = size;
    for (int i = 0; i < 4; ++i) {
        g_range[i] = Read32(buffer + 4 + 4 * i);
    }
    const uint32_t count = Read32(buffer + 20);
    g_tracks.clear();
    size_t pos = 24;
    for (uint32_t i = 0; i < count; ++i) {
        // pos never passes size, so the subtraction cannot wrap, and a huge length cannot overflow
        // a sum. A 24-byte file that claims one track has 0 bytes left and fails here.
        if (size - pos < 20) {
            return -3;
        }
        Track t{Read32(buffer + pos),      Read32(buffer + pos + 4),  Read32(buffer + pos + 8),
                Read32(buffer + pos + 12), Read32(buffer + pos + 16), nullptr};
        pos += 20;
        if (size - pos < t.length) {
            return -3;
        }
        t.cells = buffer + pos;
        pos += t.length;
        g_tracks.push_back(t);
    }
    return 0;
}

__attribute__((visibility("default"))) int32_t CAPSUnlockImage(int32_t)
{
    g_image = nullptr;
    g_tracks.clear();
    return 0;
}

__attribute__((visibility("default"))) int32_t CAPSGetImageInfo(void* info, int32_t)
{
    if (g_image == nullptr) {
        return -1;
    }
    // Fills bytes 12 to 27 of the caller's record and leaves the rest alone.
    std::memcpy(static_cast<uint8_t*>(info) + 12, g_range, sizeof g_range);
    return 0;
}

__attribute__((visibility("default"))) int32_t CAPSLockTrack(void* record, int32_t, uint32_t cylinder, uint32_t head,
                                                             uint32_t flags)
{
    uint32_t type;
    // The first field is the type on entry and receives the density on success, so a caller
    // reusing the record must set it again.
    std::memcpy(&type, record, 4);
    if (type != 2 || flags != 0x23D) {
        return -2;
    }
    for (const Track& t : g_tracks) {
        if (t.cylinder == cylinder && t.head == head) {
            auto* r = static_cast<uint8_t*>(record);
            std::memcpy(r, &t.density, 4);
            // On a 64-bit build the pointer fills bytes 20 to 27, right up to the length at 28.
            std::memcpy(r + 20, &t.cells, sizeof t.cells);
            std::memcpy(r + 28, &t.length, 4);
            std::memcpy(r + 56, &t.weak, 4);
            return 0;
        }
    }
    return -1;
}

#ifndef STUB_NO_UNLOCK_TRACK
// Nothing to release, as locking a track allocates nothing.
__attribute__((visibility("default"))) int32_t CAPSUnlockTrack(int32_t, uint32_t, uint32_t)
{
    return 0;
}
#endif
}
