#pragma once
// The "disk" map of a production document: the demo disk's geometry, named regions, where its own
// directory lies and the byte layout of the directory's header and entries, the packer's slice
// format and the kinds of blocks. ParseZevrokDiskLayout checks every key and names the first fault.
//
// Threading: plain values and a free function.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

// A number of sectors, or the name of a numeric header field, left unresolved until a disk is read.
struct ZevrokDiskRegionLayout {
    std::string name;
    std::string text;
    nlohmann::ordered_json first;
    nlohmann::ordered_json count;
    nlohmann::ordered_json end;
};

struct ZevrokDiskField {
    std::string name, type, unit, role, text;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool isText = false;  // a charN field
};

struct ZevrokDiskKind {
    int32_t value = 0;
    std::string name;
    std::string packer;  // empty, "zx0", "lz4" or "none"
    std::string text;
};

struct ZevrokDiskLayout {
    std::string name;
    std::string text;
    uint32_t sectorBytes = 512;
    uint32_t sectors = 1760;
    uint32_t sectorsPerTrack = 11;
    std::vector<ZevrokDiskRegionLayout> regions;
    uint32_t directorySector = 0;
    uint32_t directorySectors = 1;
    std::string directoryMagic;
    int32_t directoryVersion = -1;
    std::string countField;
    std::string magicField = "magic";
    std::string versionField = "version";
    std::vector<ZevrokDiskField> header;
    std::vector<ZevrokDiskField> entry;
    uint64_t headerBytes = 0;
    uint64_t entryBytes = 0;
    bool slices = false;
    uint16_t zx0Flag = 0x8000;
    std::string slicesText;
    std::vector<ZevrokDiskKind> kinds;

    const ZevrokDiskKind* FindKind(int value) const;
    const ZevrokDiskField* FindHeader(const std::string& name) const;
};

// True with *out replaced whole; false with *out untouched and the fault in *error.
bool ParseZevrokDiskLayout(const nlohmann::ordered_json& disk, ZevrokDiskLayout* out, std::string* error);

}  // namespace vsl::core
