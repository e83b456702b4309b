/*
 * Finds the tracker block and decodes it into a ZevrokBlockState. FindZevrokBlock searches host
 * memory for the tag only, then ReadZevrokBlock reads each candidate through the callback, with
 * RamHolds checking addresses first. Damage in the header, values, arena range, fired events or
 * cuts rejects the whole block, while unreadable part names or tags only leave those lists shorter
 * or empty. The state is built locally and handed over once complete.
 */
#include "zevrok/ZevrokBlock.h"

#include "core/disk/amigafs/Endian.h"

#include <algorithm>
#include <cstring>

namespace vsl::core {

using amigafs::GetBE16;
using amigafs::GetBE32;

namespace {

char Printable(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
}

// Names lie back to back, each ended by a NUL, and an empty one ends the list: "ab", NUL, "c",
// NUL, NUL gives "ab" and "c". A last name without its NUL is dropped, and at most 32 are taken.
std::vector<std::string> SplitPartNames(const uint8_t* table, size_t size)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (names.size() < 32 && at < size) {
        if (table[at] == 0) break;
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(table + at, 0, size - at));
        if (end == nullptr) break;
        std::string name;
        for (const uint8_t* p = table + at; p < end; ++p) name += Printable(*p);
        names.push_back(std::move(name));
        at = static_cast<size_t>(end - table) + 1;
    }
    return names;
}

// Reads up to 64 entries and stops at the first that is unreadable or starts with a zero byte,
// keeping those before it. The caller checks that the table address is even and not 0.
std::vector<ZevrokBlockTag> ReadTags(const ZevrokRead& read, const std::vector<ZevrokRam>& rams, uint32_t address)
{
    std::vector<ZevrokBlockTag> tags;
    for (uint32_t i = 0; i < 64; ++i) {
        // Computed in 64 bits so that an entry running past 4 GiB is caught before the address is
        // narrowed.
        const uint64_t at = uint64_t(address) + 8 * i;
        if (at + 8 > 0x100000000ull || !RamHolds(rams, static_cast<uint32_t>(at), 8)) break;
        uint8_t entry[8];
        if (!read(static_cast<uint32_t>(at), entry, 8) || entry[0] == 0) break;
        ZevrokBlockTag tag;
        tag.tag.assign(reinterpret_cast<const char*>(entry), 4);
        // Only the first character is replaced when unprintable; the other three are kept as raw
        // bytes.
        if (entry[0] < 0x20 || entry[0] > 0x7E) tag.tag[0] = '.';
        uint32_t name = GetBE32(entry + 4);
        // Goes byte by byte because a name may start at an odd address or end right at the edge of
        // RAM. It takes at most 31 characters and keeps what it has when a read fails.
        for (int n = 0; n < 31; ++n, ++name) {
            uint8_t byte = 0;
            if (!RamHolds(rams, name, 1) || !read(name, &byte, 1) || byte == 0) break;
            tag.name += Printable(byte);
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

}  // namespace

// The end is computed in 64 bits: 4 bytes at 0xFFFFFFFE end at 0x100000002 instead of wrapping to
// 2. A stretch spanning two adjoining ranges is not held, since one range must contain it all.
bool RamHolds(const std::vector<ZevrokRam>& rams, uint32_t address, uint32_t length)
{
    const uint64_t start = address;
    const uint64_t end = start + length;
    return std::any_of(rams.begin(), rams.end(), [&](const ZevrokRam& ram) {
        return ram.size != 0 && ram.base <= start && end <= uint64_t(ram.base) + ram.size;
    });
}

bool ReadStruct(const ZevrokRead& read, const std::vector<ZevrokRam>& rams, uint32_t address, uint8_t* buffer,
                uint32_t length)
{
    if (!read || address == 0 || (address & 1) != 0 || !RamHolds(rams, address, length)) return false;
    return read(address, buffer, length);
}

bool ReadZevrokBlock(const ZevrokRead& read, const std::vector<ZevrokRam>& rams, uint32_t address,
                     ZevrokBlockState& state)
{
    state = ZevrokBlockState();
    uint8_t h[ZevrokBlockState::kHeaderBytes];
    if (!ReadStruct(read, rams, address, h, sizeof h)) return false;
    if (std::memcmp(h, "ZEVB", 4) != 0 || GetBE16(h + 4) != 4) return false;
    ZevrokBlockState s;
    s.version = 4;
    s.tracks = GetBE16(h + 6);
    s.clock = GetBE16(h + 18);
    // At least one track means the values array below is never empty, and at most 255 keeps it
    // within 1020 bytes.
    if (s.tracks < 1 || s.tracks > 255 || s.clock > 1) return false;
    s.manifest = GetBE32(h + 8);
    s.row = GetBE16(h + 12);
    s.frac = GetBE16(h + 14);
    s.frame = GetBE16(h + 16);
    s.enabledGroups = GetBE32(h + 20);
    s.generation = GetBE16(h + 24);
    s.seen = GetBE16(h + 26);
    s.firedCount = GetBE16(h + 28);

    s.valuesAddress = GetBE32(h + 30);
    std::vector<uint8_t> raw(size_t(s.tracks) * 4);
    if (!ReadStruct(read, rams, s.valuesAddress, raw.data(), static_cast<uint32_t>(raw.size()))) return false;
    s.values.resize(s.tracks);
    for (size_t i = 0; i < s.tracks; ++i) s.values[i] = GetBE32(raw.data() + 4 * i);

    s.arenaAddress = GetBE32(h + 34);
    s.arenaBytes = GetBE32(h + 38);
    // The whole arena must lie in RAM although only its first 40 bytes are read here; the lower
    // limit guarantees that those exist.
    if (s.arenaBytes < 40 || s.arenaBytes > 1048576 || !RamHolds(rams, s.arenaAddress, s.arenaBytes)) return false;
    uint8_t arena[40];
    if (!ReadStruct(read, rams, s.arenaAddress, arena, sizeof arena)) return false;
    // An arena without a key table does not reject the block. It only leaves arenaValid false,
    // which FindZevrokBlock does not accept.
    if (std::memcmp(arena, "ZEV1", 4) == 0 && GetBE16(arena + 4) == 3) {
        s.arenaValid = true;
        s.arenaVersion = 3;
        s.arenaTracks = GetBE16(arena + 6);
        s.arenaManifest = GetBE32(arena + 8);
        s.arenaSongDigest = GetBE32(arena + 12);
        s.arenaRows = GetBE16(arena + 16);
        s.arenaKeys = GetBE16(arena + 18);
        s.arenaSpans = GetBE16(arena + 20);
        s.arenaFrames = GetBE16(arena + 22);
        s.arenaMainDigest = GetBE32(arena + 36);
    }

    // The count selects the ring slot by its low four bits. With 18 fired, k runs from 16 to 1 and
    // takes events 2 to 17 from slots 2 to 15, then 0 and 1, oldest first. With 3 fired it takes
    // slots 0 to 2.
    const int taken = std::min<int>(s.firedCount, 16);
    for (int k = taken; k >= 1; --k) {
        const uint8_t* entry = h + 42 + 6 * ((s.firedCount - k) & 15);
        const ZevrokFire fire{GetBE16(entry), GetBE16(entry + 2), GetBE16(entry + 4)};
        if (fire.track >= s.tracks) return false;
        s.fired.push_back(fire);
    }

    const uint16_t cutCount = GetBE16(h + 138);
    // This limit also keeps the table within the 256-byte buffer below.
    if (cutCount > 32) return false;
    if (cutCount > 0) {
        uint8_t cuts[32 * 8];
        if (!ReadStruct(read, rams, GetBE32(h + 140), cuts, cutCount * 8u)) return false;
        for (uint16_t c = 0; c < cutCount; ++c) {
            const uint8_t* e = cuts + 8 * c;
            // Stores the table position, so the remaining cuts keep their numbers when others are
            // skipped: if entry 0 is dropped, the next is still cut 1. An entry is dropped only
            // when both frames are 0xFFFF.
            const ZevrokBlockCut cut{c, GetBE16(e), GetBE16(e + 2), GetBE16(e + 4), GetBE16(e + 6)};
            if (cut.readyFrame == 0xFFFF && cut.cutFrame == 0xFFFF) continue;
            s.cuts.push_back(cut);
        }
    }

    s.fps = GetBE16(h + 174);
    if (s.fps != 50 && s.fps != 60) return false;
    s.flags = GetBE16(h + 172);
    // Fields whose flag bit is clear keep their defaults, so whatever the header holds there is
    // not passed on.
    if (s.flags & 1) {
        s.reseat = GetBE16(h + 144);
        s.reseatSeen = GetBE16(h + 146);
        s.reseatRow = GetBE16(h + 148);
        s.reseatError = GetBE16(h + 150);
        s.musicAddress = GetBE32(h + 152);
        s.musicBytes = GetBE32(h + 156);
    }
    if (s.flags & 2) s.memmapAddress = GetBE32(h + 160);
    if (s.flags & 4) {
        s.shownPart = GetBE16(h + 164);
        s.loadedPart = GetBE16(h + 166);
        uint8_t names[256];
        // A failed read leaves the names empty but keeps the part numbers and the block.
        if (ReadStruct(read, rams, GetBE32(h + 168), names, sizeof names)) s.partNames = SplitPartNames(names, 256);
    }
    if (s.flags & 8) {
        const uint32_t tags = GetBE32(h + 176);
        if (tags != 0 && (tags & 1) == 0) s.tags = ReadTags(read, rams, tags);
    }
    s.found = true;
    s.address = address;
    state = std::move(s);
    return true;
}

uint32_t FindZevrokBlock(const ZevrokRead& read, const std::vector<ZevrokRam>& rams,
                         const std::vector<ZevrokHostBank>& banks, ZevrokBlockState& state)
{
    state = ZevrokBlockState();
    for (const ZevrokHostBank& bank : banks) {
        if (bank.data == nullptr || bank.size < 4) continue;
        // Steps by 2 because ReadStruct refuses odd addresses. The 64-bit sum keeps the bound
        // right for a bank close to 4 GiB.
        for (uint32_t j = 0; uint64_t(j) + 4 <= bank.size; j += 2) {
            if (std::memcmp(bank.data + j, "ZEVB", 4) != 0) continue;
            ZevrokBlockState candidate;
            const uint32_t address = bank.base + j;
            // The tag alone may be a chance match or a stray copy, so the scan goes on until a
            // block decodes fully and has a key table. The first such block wins, in bank order.
            if (ReadZevrokBlock(read, rams, address, candidate) && candidate.arenaValid) {
                state = std::move(candidate);
                return address;
            }
        }
    }
    return 0;
}

}  // namespace vsl::core
