#pragma once
// The tracker block ("ZEVB", version 4) that a demo's player keeps in its memory: play position,
// groups on, the values it computed, the events fired, cuts, arena and music buffer and a few
// optional tables. Read once a frame from the emulated machine through a read callback; every
// address the block names is checked against the machine's RAM ranges before it is read, so a
// damaged or foreign block can never make the reader touch anything else.
//
// Header, big-endian, 180 bytes at the block's address:
//    0 "ZEVB"   4 u16 version 4   6 u16 tracks N (1..255)   8 u32 manifest   12 u16 row
//   14 u16 fraction   16 u16 song frame   18 u16 clock (0 player, 1 counted frames)   20 u32 groups
//   24 u16 push generation   26 u16 generation seen   28 u16 fired count   30 u32 values (N u32)
//   34 u32 arena   38 u32 arena bytes (40..1048576)   42 fired ring (16 x track, row, frame)
//  138 u16 cuts (<= 32)   140 u32 cut table (8 bytes: ready row, ready frame, cut row, cut frame)
//  144 u16 reseat   146 u16 reseat seen   148 u16 reseat row   150 u16 reseat error
//  152 u32 music buffer   156 u32 music bytes   160 u32 memory map   164 u16 shown part
//  166 u16 loaded part   168 u32 part names (256 bytes)   172 u16 flags   174 u16 fps (50, 60)
//  176 u32 tag table (8-byte entries: 4 characters, u32 name address)
// Flags: bit 0 music fields, bit 1 memory map, bit 2 parts, bit 3 tag table.
//
// Threading: free functions; they touch the machine only through the callback.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

struct ZevrokRam {
    uint32_t base = 0;
    uint32_t size = 0;
};

struct ZevrokHostBank {
    uint32_t base = 0;
    uint32_t size = 0;
    const uint8_t* data = nullptr;
};

// Copies guest memory into the buffer; false when it cannot.
using ZevrokRead = std::function<bool(uint32_t address, uint8_t* buffer, uint32_t length)>;

struct ZevrokFire {
    uint16_t track = 0, row = 0, frame = 0;
    bool operator==(const ZevrokFire&) const = default;
};

struct ZevrokBlockCut {
    uint16_t cut = 0;
    uint16_t readyRow = 0, readyFrame = 0, cutRow = 0, cutFrame = 0;
    bool operator==(const ZevrokBlockCut&) const = default;
};

struct ZevrokBlockTag {
    std::string tag;  // four characters
    std::string name;
    bool operator==(const ZevrokBlockTag&) const = default;
};

struct ZevrokBlockState {
    static constexpr uint32_t kHeaderBytes = 180;

    bool found = false;
    uint32_t address = 0;
    uint16_t version = 0, tracks = 0;
    uint32_t manifest = 0;
    uint16_t row = 0, frac = 0, frame = 0, clock = 0;
    uint32_t enabledGroups = 0;
    uint16_t generation = 0, seen = 0, firedCount = 0;
    uint32_t valuesAddress = 0;
    std::vector<uint32_t> values;
    uint32_t arenaAddress = 0, arenaBytes = 0;
    bool arenaValid = false;
    uint16_t arenaVersion = 0, arenaTracks = 0;
    uint32_t arenaManifest = 0, arenaSongDigest = 0, arenaMainDigest = 0;
    uint16_t arenaRows = 0, arenaKeys = 0, arenaSpans = 0, arenaFrames = 0;
    std::vector<ZevrokFire> fired;  // oldest first
    std::vector<ZevrokBlockCut> cuts;
    uint16_t reseat = 0, reseatSeen = 0, reseatRow = 0, reseatError = 0;
    uint32_t musicAddress = 0, musicBytes = 0;
    uint32_t memmapAddress = 0;
    uint16_t shownPart = 0, loadedPart = 0;
    std::vector<std::string> partNames;
    uint16_t flags = 0;
    uint16_t fps = 50;
    std::vector<ZevrokBlockTag> tags;

    bool operator==(const ZevrokBlockState&) const = default;
};

// Whether one RAM range holds all of [address, address + length).
bool RamHolds(const std::vector<ZevrokRam>& rams, uint32_t address, uint32_t length);
// Reads [address, address + length) when the callback exists, the address is even and not 0, and one
// RAM range holds the whole stretch.
bool ReadStruct(const ZevrokRead& read, const std::vector<ZevrokRam>& rams, uint32_t address, uint8_t* buffer,
                uint32_t length);
// Decodes the block at address; the state is reset first and stays so unless the block is valid.
bool ReadZevrokBlock(const ZevrokRead& read, const std::vector<ZevrokRam>& rams, uint32_t address,
                     ZevrokBlockState& state);
// Scans the banks' host bytes at even offsets for a valid block whose arena holds a key table;
// its address, or 0 with the state reset.
uint32_t FindZevrokBlock(const ZevrokRead& read, const std::vector<ZevrokRam>& rams,
                         const std::vector<ZevrokHostBank>& banks, ZevrokBlockState& state);

}  // namespace vsl::core
