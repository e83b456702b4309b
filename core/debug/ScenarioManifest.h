#pragma once
// What a scenario file says about its recording: when and with what it was made, the machine and the
// media it ran on, how it starts, how many frames it holds, notes and the core's user variables. It is
// the file's "MANI" chunk, one JSON object; a replay compares it with the running machine first.
//
// Plain values; any thread, one at a time.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vsl::core {

// One disk image a floppy drive held.
struct ScenarioMedia {
    uint32_t drive = 0;  // DF0 = 0 ... DF3 = 3
    std::string name;    // the image's file name
    uint64_t size = 0;   // bytes of the image file; 0 when not known
    std::string md5;     // 32 lower-case hexadecimal digits, or empty when not known
};

struct ScenarioManifest {
    std::string created;
    std::string coreVersion;
    std::string appCommit;
    std::string model;
    std::string videoStandard;
    std::string videoResolution;
    std::map<std::string, std::string> userVariables;
    std::vector<ScenarioMedia> media;
    uint64_t frameCount = 0;
    bool coldboot = true;  // "seed": "coldboot"; false is "savestate"
    std::string notes;
    std::string blessedCore;
    std::string blessedCoreHash;
};

// The manifest as one JSON object, with frameCount as the number of input records given.
nlohmann::json ManifestToJson(const ScenarioManifest& manifest, uint64_t frameCount);

// Fills every member from a parsed object, absent keys taking their defaults. A count ("frameCount",
// a medium's "drive" and "size") is a JSON integer from 0 to 2^64-1: anything else (a fraction, a
// number too large for 64 bits, a text) gives false with a sentence naming the key in error. Throws
// the JSON library's type error for a text key of the wrong type.
bool ReadManifestFields(const nlohmann::json& object, ScenarioManifest& manifest, std::string& error);

// Whether the machine described by `machine` is the one `recorded` ran on: model, video standard and
// resolution, and the media drive by drive (an MD5 counts only when both sides have one). False with
// the first difference in `why`; true with `why` emptied.
bool ManifestMatchesMachine(const ScenarioManifest& recorded, const ScenarioManifest& machine, std::string& why);

}  // namespace vsl::core
