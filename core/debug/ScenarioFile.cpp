#include "core/debug/ScenarioFile.h"

#include "app/services/JsonText.h"
#include "core/debug/ByteReader.h"
#include "core/debug/FrameInputCodec.h"
#include "core/settings/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace vsl::core {

namespace {

void PutChunk(std::vector<uint8_t>& out, const char (&tag)[5], const std::vector<uint8_t>& data)
{
    out.insert(out.end(), tag, tag + 4);
    AppendLittle(out, data.size(), 8);
    out.insert(out.end(), data.begin(), data.end());
}

uint64_t ReadScenarioU64(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

}  // namespace

const ScenarioKeyframe* ScenarioGolden::NearestKeyframe(uint64_t frame) const
{
    if (keyframes.empty()) return nullptr;
    const ScenarioKeyframe* best = &keyframes.front();
    for (const ScenarioKeyframe& keyframe : keyframes) {
        if (keyframe.frame > frame) break;
        best = &keyframe;
    }
    return best;
}

std::vector<uint8_t> ScenarioFile::Serialize() const
{
    std::string error;
    return Serialize(error);
}

std::vector<uint8_t> ScenarioFile::Serialize(std::string& error) const
{
    std::string manifestText;
    try {
        manifestText =
            ManifestToJson(manifest, inputs.size()).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        error = "manifest text is not valid UTF-8";
        return {};
    }
    std::vector<uint8_t> out;
    out.reserve(seedState.size() + 24 * inputs.size() + 4096);
    out.insert(out.end(), kMagic, kMagic + 4);
    AppendLittle(out, kVersion, 4);
    PutChunk(out, "MANI", std::vector<uint8_t>(manifestText.begin(), manifestText.end()));
    if (!seedState.empty()) PutChunk(out, "SEED", seedState);
    std::vector<uint8_t> stream;
    stream.reserve(24 * inputs.size());
    for (const FrameInput& input : inputs) WriteFrameInput(stream, input);
    PutChunk(out, "INPT", stream);
    if (!golden.frames.empty()) {
        std::vector<uint8_t> table;
        AppendLittle(table, golden.frames.size(), 8);
        for (const ScenarioGoldenFrame& frame : golden.frames) {
            AppendLittle(table, frame.videoHash, 8);
            AppendLittle(table, frame.audioHash, 8);
            AppendLittle(table, frame.audioSamples, 4);
        }
        AppendLittle(table, golden.ramHashes.size(), 8);
        for (const ScenarioRamHash& ram : golden.ramHashes) {
            AppendLittle(table, ram.frame, 8);
            AppendLittle(table, ram.ramHash, 8);
        }
        AppendLittle(table, golden.keyframes.size(), 8);
        for (const ScenarioKeyframe& keyframe : golden.keyframes) {
            AppendLittle(table, keyframe.frame, 8);
            AppendLittle(table, keyframe.state.size(), 4);
            table.insert(table.end(), keyframe.state.begin(), keyframe.state.end());
        }
        PutChunk(out, "GOLD", table);
    }
    return out;
}

bool ScenarioFile::Save(const std::filesystem::path& path, std::string& error) const
{
    std::string why;
    const std::vector<uint8_t> image = Serialize(why);
    if (image.empty()) {
        error = "cannot write " + path.string() + ": " + why;
        return false;
    }
    std::string hostError;
    SafeWriteOptions options;
    options.shownName = path.string();
    const SafeWriteStatus status = WriteFileSafely(path, FillWith(image.data(), image.size()), options, hostError);
    if (status == SafeWriteStatus::Written) return true;
    error = (status == SafeWriteStatus::Failed ? "write failed for " : "cannot write ") + path.string();
    if (!hostError.empty()) error += " (" + hostError + ")";
    return false;
}

bool ScenarioFile::Deserialize(const uint8_t* data, size_t size, std::string& error)
{
    Clear();
    error.clear();
    const auto fail = [this, &error](const std::string& why) {
        Clear();
        error = why;
        return false;
    };
    if (data == nullptr || size < 8) return fail("not a scenario file (too short)");
    if (std::memcmp(data, kMagic, 4) != 0) return fail("not a scenario file (bad magic)");
    ByteReader header(data + 4, 4);
    const uint32_t version = header.U32();
    if (version != kVersion) return fail("unsupported scenario version " + std::to_string(version));
    if (size - 8 < 12) return fail("scenario has no manifest");
    bool sawManifest = false;
    size_t offset = 8;
    while (size - offset >= 12) {
        char tag[5] = {};
        std::memcpy(tag, data + offset, 4);
        const uint64_t length = ReadScenarioU64(data + offset + 4);
        if (length > size - offset - 12) return fail("truncated chunk");
        std::string why;
        if (!ReadChunk(tag, data + offset + 12, length, sawManifest, why)) return fail(why);
        offset += 12 + static_cast<size_t>(length);
    }
    if (!sawManifest) return fail("scenario has no manifest");
    if (manifest.frameCount != inputs.size()) {
        return fail("manifest says " + std::to_string(manifest.frameCount) + " frames, input stream has " +
                    std::to_string(inputs.size()));
    }
    if (!golden.frames.empty() && golden.frames.size() != manifest.frameCount) {
        return fail("golden table covers " + std::to_string(golden.frames.size()) + " frames, input stream has " +
                    std::to_string(manifest.frameCount));
    }
    manifest.frameCount = inputs.size();
    return true;
}

bool ScenarioFile::ReadChunk(const char* tag, const uint8_t* data, uint64_t size, bool& sawManifest, std::string& error)
{
    if (std::memcmp(tag, "MANI", 4) == 0) {
        const nlohmann::json object = ParseJsonOrDiscarded(std::string_view(reinterpret_cast<const char*>(data), size));
        if (object.is_discarded()) {
            error = "manifest is not valid JSON";
            return false;
        }
        if (!object.is_object()) {
            error = "manifest is not a JSON object";
            return false;
        }
        try {
            if (!ReadManifestFields(object, manifest, error)) return false;
        } catch (const nlohmann::json::exception& e) {
            error = std::string("manifest: ") + e.what();
            return false;
        }
        sawManifest = true;
    } else if (std::memcmp(tag, "SEED", 4) == 0) {
        seedState.assign(data, data + size);
    } else if (std::memcmp(tag, "INPT", 4) == 0) {
        ByteReader reader(data, static_cast<size_t>(size));
        while (reader.Left() > 0) {
            FrameInput input;
            if (!ReadFrameInput(reader, input)) {
                error = "malformed input stream at frame " + std::to_string(inputs.size());
                return false;
            }
            inputs.push_back(std::move(input));
        }
    } else if (std::memcmp(tag, "GOLD", 4) == 0) {
        return ReadGolden(data, size, error);
    }
    return true;
}

bool ScenarioFile::ReadGolden(const uint8_t* data, uint64_t size, std::string& error)
{
    ByteReader reader(data, static_cast<size_t>(size));
    const auto count = [&reader](uint64_t entryBytes, uint64_t& n) {
        if (reader.Left() < 8) return false;
        n = reader.U64();
        return n <= reader.Left() / entryBytes;
    };
    uint64_t n = 0;
    if (!count(20, n)) {
        error = "malformed golden table";
        return false;
    }
    golden.frames.reserve(golden.frames.size() + n);
    for (uint64_t i = 0; i < n; ++i) {
        ScenarioGoldenFrame frame;
        frame.videoHash = reader.U64();
        frame.audioHash = reader.U64();
        frame.audioSamples = reader.U32();
        golden.frames.push_back(frame);
    }
    if (!count(16, n)) {
        error = "malformed golden RAM table";
        return false;
    }
    golden.ramHashes.reserve(golden.ramHashes.size() + n);
    for (uint64_t i = 0; i < n; ++i) {
        ScenarioRamHash ram;
        ram.frame = reader.U64();
        ram.ramHash = reader.U64();
        golden.ramHashes.push_back(ram);
    }
    if (!count(12, n)) {
        error = "malformed golden keyframe table";
        return false;
    }
    for (uint64_t i = 0; i < n; ++i) {
        if (reader.Left() < 12) {
            error = "malformed golden keyframe";
            return false;
        }
        ScenarioKeyframe keyframe;
        keyframe.frame = reader.U64();
        const uint32_t length = reader.U32();
        if (length > reader.Left()) {
            error = "malformed golden keyframe";
            return false;
        }
        const uint8_t* bytes = reader.Take(length);
        if (length > 0) keyframe.state.assign(bytes, bytes + length);
        golden.keyframes.push_back(std::move(keyframe));
    }
    return true;
}

bool ScenarioFile::Load(const std::filesystem::path& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadRegularFile(path, kMaxFileBytes, bytes, nullptr, why)) {
        error = "cannot open " + path.string() + (why.empty() ? std::string() : " (" + why + ")");
        return false;
    }
    return Deserialize(bytes.data(), bytes.size(), error);
}

void ScenarioFile::Clear()
{
    manifest = ScenarioManifest{};
    seedState.clear();
    seedState.shrink_to_fit();
    inputs.clear();
    inputs.shrink_to_fit();
    golden = ScenarioGolden{};
}

bool ScenarioFile::MachineMatches(const ScenarioManifest& machine, std::string& why) const
{
    return ManifestMatchesMachine(manifest, machine, why);
}

}  // namespace vsl::core
