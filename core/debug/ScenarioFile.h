#pragma once
// One input scenario in memory and its ".vlscn" file: "VLSC", version 1, then chunks of a 4-byte tag
// and a 64-bit length (little-endian, no padding): "MANI" the manifest as compact JSON, "SEED" the save
// state a replay starts from (absent for a cold boot), "INPT" one frame input record per frame back to
// back, and "GOLD" the golden table a replay is judged by (absent until the scenario is blessed).
// Unknown tags are skipped; every count is checked against the bytes present before anything is sized.
//
// A plain value, used by one thread at a time. The recorder fills one, the player replays one.

#include "core/debug/ScenarioManifest.h"
#include "emulator/FrameInput.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::core {

// What one replayed frame gave: the digest of its pictures, of its sound, and its sample count.
struct ScenarioGoldenFrame {
    uint64_t videoHash = 0;
    uint64_t audioHash = 0;
    uint32_t audioSamples = 0;

    bool operator==(const ScenarioGoldenFrame&) const = default;
};

struct ScenarioRamHash {
    uint64_t frame = 0;
    uint64_t ramHash = 0;

    bool operator==(const ScenarioRamHash&) const = default;
};

struct ScenarioKeyframe {
    uint64_t frame = 0;
    std::vector<uint8_t> state;

    bool operator==(const ScenarioKeyframe&) const = default;
};

struct ScenarioGolden {
    std::vector<ScenarioGoldenFrame> frames;  // empty, or one per input record
    std::vector<ScenarioRamHash> ramHashes;
    std::vector<ScenarioKeyframe> keyframes;  // ascending frames

    // The last keyframe not after `frame`; the first one when all lie after it; null for none.
    const ScenarioKeyframe* NearestKeyframe(uint64_t frame) const;
};

class ScenarioFile {
public:
    static constexpr char kMagic[4] = {'V', 'L', 'S', 'C'};
    static constexpr uint32_t kVersion = 1;
    // The largest file Load reads: hours of input with a seed and keyframes fit well below it.
    static constexpr uint64_t kMaxFileBytes = 512ull * 1024 * 1024;

    ScenarioManifest manifest;
    std::vector<uint8_t> seedState;
    std::vector<FrameInput> inputs;
    ScenarioGolden golden;

    // The whole file image; empty when the manifest's texts are not valid UTF-8 (error says so).
    std::vector<uint8_t> Serialize(std::string& error) const;
    std::vector<uint8_t> Serialize() const;
    // Writes the image through a temporary file renamed over the target, keeping an existing file's
    // mode; a failure leaves the target as it was.
    bool Save(const std::filesystem::path& path, std::string& error) const;
    // Replaces the whole content; on false the scenario is empty and error holds one line.
    bool Deserialize(const uint8_t* data, size_t size, std::string& error);
    // Reads a regular file of at most kMaxFileBytes and deserialises it. A file that cannot be opened
    // leaves the scenario as it was.
    bool Load(const std::filesystem::path& path, std::string& error);
    void Clear();
    bool MachineMatches(const ScenarioManifest& machine, std::string& why) const;

private:
    bool ReadChunk(const char* tag, const uint8_t* data, uint64_t size, bool& sawManifest, std::string& error);
    bool ReadGolden(const uint8_t* data, uint64_t size, std::string& error);
};

}  // namespace vsl::core
