// The ".vlscn" scenario file, its manifest and the golden comparison over made-up scenarios: a
// scenario written by the program is walked by an independent Python reader written from the file
// format's description; truncated and hostile files are refused with their reason and leave the
// scenario empty; a save that cannot complete leaves the target as it was; the manifest's machine
// check and the golden comparison name the first difference.

#include "core/debug/ScenarioFile.h"
#include "core/debug/ScenarioPlayer.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::CompareToGolden;
using vsl::core::FrameInput;
using vsl::core::ScenarioFile;
using vsl::core::ScenarioManifest;
using vsl::core::ScenarioMedia;
using vsl::core::ScenarioPlayer;

namespace {

const fs::path kReader = fs::path(VSL_SOURCE_DIR) / "tests" / "tools" / "vlscn_reader.py";

// A scenario of `frames` frames with varied input, a seed, and a golden table when asked.
ScenarioFile MakeScenario(size_t frames, bool golden)
{
    ScenarioFile file;
    file.manifest.model = "A500";
    file.manifest.videoStandard = "PAL";
    file.manifest.videoResolution = "Hires";
    file.manifest.coldboot = false;
    file.manifest.notes = "n\xc3\xa4otes";
    file.manifest.userVariables = {{"puae_model", "A500"}, {"a", "1"}};
    file.manifest.media = {{0, "disk.adf", 901120, "0123456789abcdef0123456789abcdef"}, {1, "b.adf", 0, ""}};
    file.seedState.assign(3000, 0x5A);
    for (size_t i = 0; i < frames; ++i) {
        FrameInput input;
        input.joypad0 = static_cast<uint16_t>(i * 3);
        input.mouseDx = static_cast<int16_t>(-static_cast<int>(i));
        input.mouseButtons = static_cast<uint8_t>(i & 7);
        if (i % 3 == 0) input.heldKeys = {97, static_cast<uint16_t>(100 + i)};
        if (i % 4 == 1) input.keyEvents = {{13, 1, 0}, {13, 0, 0}};
        file.inputs.push_back(input);
        if (golden) file.golden.frames.push_back({i * 11, i * 13 + 1, static_cast<uint32_t>(882 + i)});
    }
    if (golden) {
        file.golden.ramHashes = {{0, 99}, {5, 100}};
        file.golden.keyframes = {{2, {1, 2, 3}}, {4, {}}};
    }
    return file;
}

std::vector<uint8_t> Chunk(const char* tag, const std::string& data)
{
    std::vector<uint8_t> out(tag, tag + 4);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(data.size()) >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> Header(uint32_t version = 1)
{
    std::vector<uint8_t> out{'V', 'L', 'S', 'C'};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(version >> (8 * i)));
    return out;
}

std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string Le(uint64_t value, int width)
{
    std::string out;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

}  // namespace

// What the program writes is what the format says, as a reader written apart from the program reads it:
// every chunk's length, the manifest's keys, each record's fields and the golden table's counts.
TEST(ScenarioFileTest, AnIndependentReaderWalksWhatTheProgramWrites)
{
    if (!vsl::test::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
    vsl::test::TempDir dir;
    const ScenarioFile file = MakeScenario(7, true);
    std::string error;
    ASSERT_TRUE(file.Save(dir.Path() / "s.vlscn", error)) << error;
    int status = -1;
    const std::string out =
        vsl::test::RunProgram({"python3", kReader.string(), (dir.Path() / "s.vlscn").string()}, &status);
    ASSERT_EQ(status, 0) << out;
    const nlohmann::json read = nlohmann::json::parse(out);
    EXPECT_EQ(read["chunks"].dump(), "[[\"MANI\"," + std::to_string(read["chunks"][0][1].get<uint64_t>()) +
                                         "],[\"SEED\",3000],[\"INPT\"," +
                                         std::to_string(read["chunks"][2][1].get<uint64_t>()) + "],[\"GOLD\",223]]");
    EXPECT_EQ(read["size"].get<uint64_t>(), fs::file_size(dir.Path() / "s.vlscn"));
    EXPECT_EQ(read["records"], 7);
    EXPECT_EQ(read["manifest"]["frameCount"], 7);
    EXPECT_EQ(read["manifest"]["seed"], "savestate");
    EXPECT_EQ(read["manifest"]["notes"], "n\xc3\xa4otes");
    EXPECT_EQ(read["manifest"]["media"][0]["md5"], "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(read["manifest"].contains("blessedCore"));
    for (size_t i = 0; i < 7; ++i) {
        const nlohmann::json& record = read["inputs"][i];
        EXPECT_EQ(record["joypad0"], file.inputs[i].joypad0) << i;
        EXPECT_EQ(record["mouseDx"], file.inputs[i].mouseDx) << i;
        EXPECT_EQ(record["heldKeys"].size(), file.inputs[i].heldKeys.size()) << i;
        EXPECT_EQ(record["keyEvents"].size(), file.inputs[i].keyEvents.size()) << i;
        EXPECT_EQ(read["golden"]["frames"][i][2], file.golden.frames[i].audioSamples) << i;
    }
    EXPECT_EQ(read["golden"]["ramHashes"].dump(), "[[0,99],[5,100]]");
    EXPECT_EQ(read["golden"]["keyframes"].dump(), "[[2,3],[4,0]]");
    // Keys sorted, compact, as the manifest's JSON is written.
    const std::vector<uint8_t> image = file.Serialize();
    const std::string manifest(image.begin() + 20, image.begin() + 20 + read["chunks"][0][1].get<size_t>());
    EXPECT_EQ(
        manifest.rfind(
            "{\"appCommit\":\"\",\"coreVersion\":\"\",\"created\":\"\",\"frameCount\":7,\"media\":[{\"drive\":0,", 0),
        0u)
        << manifest;

    ScenarioFile back;
    ASSERT_TRUE(back.Load(dir.Path() / "s.vlscn", error)) << error;
    EXPECT_EQ(back.Serialize(), image);
    EXPECT_EQ(back.golden.keyframes, file.golden.keyframes);
    EXPECT_EQ(back.inputs.size(), 7u);
    EXPECT_EQ(back.inputs[1].keyEvents, file.inputs[1].keyEvents);
    EXPECT_EQ(back.manifest.media.size(), 2u);
    // An empty scenario: the header, a manifest of 0 frames and an empty input chunk, which reads back.
    const std::vector<uint8_t> empty = ScenarioFile().Serialize();
    ASSERT_GT(empty.size(), 8u + 12 + 12);
    EXPECT_EQ(std::string(empty.end() - 12, empty.end() - 8), "INPT");
    EXPECT_TRUE(back.Deserialize(empty.data(), empty.size(), error)) << error;
    EXPECT_TRUE(back.inputs.empty());
}

// Each damaged or hostile file is refused with its reason and leaves the scenario empty, whatever it
// held before; the odd but valid ones load.
TEST(ScenarioFileTest, TruncatedAndHostileFilesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = MakeScenario(5, true).Serialize();
    std::vector<uint8_t> bigCount = Join({Header(), Chunk("MANI", "{}"), Chunk("GOLD", Le(~0ull, 8))});
    const std::string inpt = std::string("\0\0\0\0\0\0\0\0\0", 9) + Le(0x7FFFFFFF, 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;  // empty: loads
    };
    const std::vector<Case> cases = {
        {"empty", {}, "not a scenario file (too short)"},
        {"seven bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7), "not a scenario file (too short)"},
        {"bad magic", Join({{'V', 'L', 'F', 'H'}, std::vector<uint8_t>(good.begin() + 4, good.end())}),
         "not a scenario file (bad magic)"},
        {"version 2", Join({Header(2), Chunk("MANI", "{}")}), "unsupported scenario version 2"},
        {"header and 11 bytes", Join({Header(), std::vector<uint8_t>(11, 0)}), "scenario has no manifest"},
        {"cut in the golden table", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated chunk"},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "truncated chunk"},
        {"length past the end",
         Join({Header(), Chunk("MANI", "{}"), {'I', 'N', 'P', 'T', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
         "truncated chunk"},
        {"empty manifest", Join({Header(), Chunk("MANI", "")}), "manifest is not valid JSON"},
        {"manifest with a comment", Join({Header(), Chunk("MANI", "{} // x")}), "manifest is not valid JSON"},
        {"manifest array", Join({Header(), Chunk("MANI", "[1]")}), "manifest is not a JSON object"},
        {"frame count as text", Join({Header(), Chunk("MANI", "{\"frameCount\":\"12\"}")}), "manifest: "},
        {"notes null", Join({Header(), Chunk("MANI", "{\"notes\":null}")}), "manifest: "},
        // Counts are whole numbers within 64 bits, never truncated or wrapped.
        {"a 40-digit frame count",
         Join({Header(), Chunk("MANI", "{\"frameCount\":1234567890123456789012345678901234567890}")}),
         "manifest: frameCount must be a whole number from 0 to 18446744073709551615, not 1.2345678901234568e+39"},
        {"a fractional frame count", Join({Header(), Chunk("MANI", "{\"frameCount\":0.5}")}),
         "manifest: frameCount must be a whole number from 0 to 18446744073709551615, not 0.5"},
        {"a negative frame count", Join({Header(), Chunk("MANI", "{\"frameCount\":-1}")}),
         "manifest: frameCount must be a whole number from 0 to 18446744073709551615, not -1"},
        {"a drive beyond 32 bits", Join({Header(), Chunk("MANI", "{\"media\":[{\"drive\":4294967296}]}")}),
         "manifest: drive must be at most 4294967295, not 4294967296"},
        {"an image size of 1e3", Join({Header(), Chunk("MANI", "{\"media\":[{\"size\":1e3}]}")}),
         "manifest: size must be a whole number from 0 to 18446744073709551615, not 1000.0"},
        {"no manifest", Join({Header(), Chunk("INPT", "")}), "scenario has no manifest"},
        {"more frames promised", Join({Header(), Chunk("MANI", "{\"frameCount\":1}"), Chunk("INPT", "")}),
         "manifest says 1 frames, input stream has 0"},
        {"a key count past the record", Join({Header(), Chunk("MANI", "{}"), Chunk("INPT", inpt)}),
         "malformed input stream at frame 0"},
        {"a golden count past the table", bigCount, "malformed golden table"},
        {"golden without a RAM table", Join({Header(), Chunk("MANI", "{}"), Chunk("GOLD", Le(0, 8))}),
         "malformed golden RAM table"},
        {"golden without a keyframe table", Join({Header(), Chunk("MANI", "{}"), Chunk("GOLD", Le(0, 8) + Le(0, 8))}),
         "malformed golden keyframe table"},
        {"a keyframe past the table",
         Join({Header(), Chunk("MANI", "{}"),
               Chunk("GOLD", Le(0, 8) + Le(0, 8) + Le(1, 8) + Le(3, 8) + Le(5, 4) + "ab")}),
         "malformed golden keyframe"},
        {"an empty golden table over frames",
         Join({Header(), Chunk("MANI", "{\"frameCount\":1}"), Chunk("INPT", std::string(17, '\0')),
               Chunk("GOLD", Le(0, 8) + Le(0, 8) + Le(0, 8) + std::string(3, 'x'))}),
         ""},
        {"smallest file", Join({Header(), Chunk("MANI", "{}")}), ""},
        {"eleven stray bytes", Join({Header(), Chunk("MANI", "{}"), std::vector<uint8_t>(11, 0xEE)}), ""},
        {"input before manifest and an unknown chunk",
         Join({Header(), Chunk("INPT", std::string(17, '\0')), Chunk("XTRA", "zz"),
               Chunk("MANI", "{\"frameCount\":1}")}),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioFile file = MakeScenario(3, true);
        std::string error = "stale";
        const bool ok = file.Deserialize(c.bytes.data(), c.bytes.size(), error);
        if (c.error.empty()) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(file.manifest.frameCount, file.inputs.size());
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_TRUE(file.inputs.empty() && file.seedState.empty() && file.golden.frames.empty() &&
                    file.manifest.model.empty());
    }
    // The golden table of 9 entries over 10 frames, and a count larger than memory never sizes anything.
    ScenarioFile nine = MakeScenario(10, true);
    nine.golden.frames.pop_back();
    const std::vector<uint8_t> nineBytes = nine.Serialize();
    std::string error;
    ScenarioFile file;
    EXPECT_FALSE(file.Deserialize(nineBytes.data(), nineBytes.size(), error));
    EXPECT_EQ(error, "golden table covers 9 frames, input stream has 10");
}

TEST(ScenarioFileTest, ManifestReadsItsKeysAndTellsTheFirstMachineDifference)
{
    ScenarioManifest manifest;
    std::string error;
    EXPECT_TRUE(vsl::core::ReadManifestFields(nlohmann::json::parse(R"({"seed":"SaveState","frameCount":3,
        "userVariables":{"a":"1","b":2},"media":[1,{"drive":true},{"drive":2,"name":"x","size":5,"md5":"m"}]})"),
                                              manifest, error))
        << error;
    EXPECT_TRUE(manifest.coldboot);
    EXPECT_EQ(manifest.frameCount, 3u);
    EXPECT_EQ(manifest.userVariables.size(), 1u);
    ASSERT_EQ(manifest.media.size(), 2u);
    EXPECT_EQ(manifest.media[0].drive, 1u);
    EXPECT_EQ(manifest.media[1].size, 5u);

    ScenarioFile file = MakeScenario(1, false);
    ScenarioManifest machine = file.manifest;
    std::string why = "stale";
    EXPECT_TRUE(file.MachineMatches(machine, why));
    EXPECT_EQ(why, "");
    machine.media[0].name = "renamed.adf";
    machine.media[1].md5 = "anything";  // one side without an MD5 does not count
    EXPECT_TRUE(file.MachineMatches(machine, why)) << why;
    struct Case {
        std::function<void(ScenarioManifest&)> change;
        std::string why;
    };
    const std::vector<Case> cases = {
        {[](ScenarioManifest& m) { m.model = "A1200"; }, "model: scenario recorded \"A500\", machine is \"A1200\""},
        {[](ScenarioManifest& m) { m.videoStandard = "NTSC"; },
         "video standard: scenario recorded \"PAL\", machine is \"NTSC\""},
        {[](ScenarioManifest& m) { m.media.pop_back(); }, "media count: scenario has 2, machine has 1"},
        {[](ScenarioManifest& m) { std::swap(m.media[0], m.media[1]); },
         "media 0: scenario expects DF0, machine has DF1"},
        {[](ScenarioManifest& m) { m.media[0].md5 = "ffffffffffffffffffffffffffffffff"; },
         "DF0: scenario recorded \"disk.adf\" (0123456789abcdef0123456789abcdef), machine has \"disk.adf\" "
         "(ffffffffffffffffffffffffffffffff)"},
    };
    for (const Case& c : cases) {
        ScenarioManifest other = file.manifest;
        c.change(other);
        EXPECT_FALSE(file.MachineMatches(other, why));
        EXPECT_EQ(why, c.why);
    }
}

TEST(ScenarioFileTest, GoldenComparisonNamesTheFirstDivergence)
{
    const ScenarioFile file = MakeScenario(40, true);
    ScenarioPlayer::Result result;
    result.ok = true;
    result.frames = file.golden.frames;
    result.ramHashes = {{0, 99}, {30, 1}};
    struct Case {
        std::function<void(ScenarioPlayer::Result&)> change;
        std::string message;
        uint64_t frame, videoMatched, framesMatched;
    };
    const std::vector<Case> cases = {
        {[](ScenarioPlayer::Result&) {}, "all 40 frames matched (1 RAM samples checked)", 0, 40, 40},
        {[](ScenarioPlayer::Result& r) { r.frames[3].videoHash ^= 1; }, "diverged at frame 3 (video)", 3, 3, 3},
        {[](ScenarioPlayer::Result& r) { r.frames[3].audioHash ^= 1; }, "diverged at frame 3 (audio)", 3, 4, 3},
        {[](ScenarioPlayer::Result& r) { r.frames[7].audioSamples += 1; }, "diverged at frame 7 (audio sample count)",
         7, 8, 7},
        {[](ScenarioPlayer::Result& r) { r.ramHashes[0].ramHash = 5; }, "diverged at frame 0 (ram)", 0, 40, 40},
        {[](ScenarioPlayer::Result& r) { r.frames.pop_back(); },
         "golden table covers 40 frames, the replay produced 39", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ScenarioPlayer::Result changed = result;
        c.change(changed);
        const vsl::core::GoldenComparison verdict = CompareToGolden(file.golden, changed);
        EXPECT_EQ(verdict.message, c.message);
        EXPECT_EQ(verdict.matched, c.message.rfind("all ", 0) == 0);
        EXPECT_EQ(verdict.frame, c.frame) << c.message;
        EXPECT_EQ(verdict.videoFramesMatched, c.videoMatched) << c.message;
        EXPECT_EQ(verdict.framesMatched, c.framesMatched) << c.message;
    }
    EXPECT_EQ(CompareToGolden(MakeScenario(3, false).golden, result).message,
              "the scenario has no golden table - bless it first");
    ScenarioFile blessed = MakeScenario(3, false);
    ScenarioPlayer::Result replay;
    replay.frames = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    vsl::core::BlessScenario(blessed, replay, "core 1");
    EXPECT_EQ(blessed.golden.frames, replay.frames);
    EXPECT_EQ(blessed.manifest.blessedCore, "core 1");

    const vsl::core::ScenarioGolden& golden = file.golden;
    EXPECT_EQ(golden.NearestKeyframe(1)->frame, 2u);
    EXPECT_EQ(golden.NearestKeyframe(3)->frame, 2u);
    EXPECT_EQ(golden.NearestKeyframe(4000)->frame, 4u);
    EXPECT_EQ(vsl::core::ScenarioGolden{}.NearestKeyframe(4), nullptr);
    EXPECT_TRUE(vsl::core::EncodeRgbPng(std::vector<uint8_t>(160 * 128 * 3 - 1), 160, 128).empty());
    EXPECT_FALSE(vsl::core::EncodeRgbPng(std::vector<uint8_t>(160 * 128 * 3), 160, 128).empty());
}

// The file is replaced whole through a temporary name: an existing scenario keeps its mode, a save
// that is refused leaves it byte for byte, and no temporary file stays behind.
TEST(ScenarioFileTest, SavingReplacesTheFileWholeOrNotAtAll)
{
    vsl::test::TempDir dir;
    const fs::path path = dir.Path() / "run.vlscn";
    std::string error;
    ASSERT_TRUE(MakeScenario(2, false).Save(path, error)) << error;
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(MakeScenario(9, true).Save(path, error)) << error;
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0640));
    const std::vector<uint8_t> before = vsl::test::ReadFileBytes(path);
    EXPECT_EQ(before, MakeScenario(9, true).Serialize());

    // Text the JSON writer refuses: nothing is written.
    ScenarioFile bad = MakeScenario(1, false);
    bad.manifest.notes = "\xff\xfe";
    EXPECT_FALSE(bad.Save(path, error));
    EXPECT_NE(error.find("not valid UTF-8"), std::string::npos) << error;
    // A folder where the file would be.
    fs::create_directories(dir.Path() / "folder.vlscn");
    EXPECT_FALSE(MakeScenario(1, false).Save(dir.Path() / "folder.vlscn", error));
    EXPECT_EQ(error.rfind("cannot write " + (dir.Path() / "folder.vlscn").string(), 0), 0u) << error;
    EXPECT_EQ(vsl::test::ReadFileBytes(path), before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 2u);

    // A missing file keeps what was loaded; a corrupt one empties it.
    ScenarioFile file;
    ASSERT_TRUE(file.Load(path, error));
    EXPECT_FALSE(file.Load(dir.Path() / "missing.vlscn", error));
    EXPECT_EQ(error.rfind("cannot open " + (dir.Path() / "missing.vlscn").string(), 0), 0u) << error;
    EXPECT_EQ(file.inputs.size(), 9u);
    vsl::test::WriteFileBytes(dir.Path() / "cut.vlscn", std::vector<uint8_t>(before.begin(), before.begin() + 100));
    EXPECT_FALSE(file.Load(dir.Path() / "cut.vlscn", error));
    EXPECT_TRUE(file.inputs.empty());
}
