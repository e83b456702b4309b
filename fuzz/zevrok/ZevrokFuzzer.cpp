// The tracker reads bytes it cannot trust: key tables a kit packed, a running program's memory, a
// kit's JSON report and production documents. None of them may make a reader touch memory outside
// what it was given, and what reads must hold its own invariants (a document saves to text that
// loads back to the same document).
#include "app/services/JsonText.h"
#include "zevrok/DroskMemMap.h"
#include "zevrok/ZevrokBin.h"
#include "zevrok/ZevrokBlock.h"
#include "zevrok/ZevrokCheck.h"
#include "zevrok/ZevrokDiskMap.h"
#include "zevrok/ZevrokDump.h"
#include "zevrok/ZevrokPack.h"
#include "zevrok/ZevrokPlace.h"
#include "zevrok/ZevrokRuntime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

using namespace vsl::core;

namespace {

void Check(bool holds)
{
    if (!holds) __builtin_trap();
}

[[maybe_unused]] void KeyTable(const uint8_t* data, size_t size)
{
    ZevrokBin bin;
    if (!bin.Parse(data, size, nullptr)) return;
    for (const ZevrokBinTrack& track : bin.tracks)
        for (uint32_t row = 0; row < 4; ++row)
            (void)ZevrokValueAt(track.keys, track.fallback, row * 97, uint16_t(row * 20000), ZevrokType(track.type));
    ZevrokRuntime run(std::move(bin));
    run.SetDirector(0);
    for (int g = 0; g < 32; ++g) run.Enable(g, true);
    for (uint32_t frame = 0; frame < 64; frame += 7) run.UpdateFrame(frame * 13);
    run.Update(0, 0);
    Check(run.values.size() == run.Table().tracks.size());
}

[[maybe_unused]] void Block(const uint8_t* data, size_t size)
{
    constexpr uint32_t kBase = 0x1000;
    const std::vector<uint8_t> ram(data, data + size);
    const std::vector<ZevrokRam> rams = {{kBase, static_cast<uint32_t>(size)}};
    const ZevrokRead read = [&ram](uint32_t address, uint8_t* out, uint32_t length) {
        // Anything outside the RAM given would be a reader's fault: trap rather than answer false.
        Check(address >= kBase && uint64_t(address) + length <= kBase + ram.size());
        std::memcpy(out, ram.data() + (address - kBase), length);
        return true;
    };
    ZevrokBlockState state;
    const uint32_t found = FindZevrokBlock(read, rams, {{kBase, static_cast<uint32_t>(size), ram.data()}}, state);
    Check(found == 0 || (state.found && state.values.size() == state.tracks));
    for (uint32_t at : {kBase, kBase + 0x100u}) {
        ReadZevrokBlock(read, rams, at, state);
        DroskMemMapTable table;
        ReadDroskMemMap(read, rams, at, table);
        (void)LayOutDroskMemory({DroskMemHeader{"chip", 2, kBase, kBase + static_cast<uint32_t>(size), 0, {}}}, table);
    }
    if (state.found && state.memmapAddress != 0) {
        DroskMemMapTable table;
        ReadDroskMemMap(read, rams, state.memmapAddress, table);
    }
}

[[maybe_unused]] void Report(const uint8_t* data, size_t size)
{
    // As the kit runner reads a report.
    const nlohmann::json report =
        vsl::core::ParseJsonOrDiscarded(std::string_view(reinterpret_cast<const char*>(data), size));
    ZevrokCheck check;
    try {
        check.Parse(report);
    } catch (const std::exception&) {
        return;  // the check job reports it as an issue
    }
    for (const ZevrokRow& row : check.rows) {
        int song = 0, pos = 0, r = 0, pass = 0;
        Check(ZevrokParsePlace(ZevrokPlaceLabel(row, true), &song, &pos, &r, &pass));
        Check(check.FindRow(song, pos, r, pass) >= 0);
        for (const auto& cell : row.cells) (void)ZevrokNoteName(cell[1]);
    }
    (void)check.RowAtFrame(check.frames);
    for (const ZevrokIssue& issue : check.issues) (void)issue.ToJson();
}

[[maybe_unused]] void Document(const uint8_t* data, size_t size)
{
    // A private folder for the document files, removed at exit; a plain array, so that it still
    // exists when the exit handler runs.
    static char folder[] = "/tmp/vsl_zevrok_fuzz.XXXXXX";
    static const bool made = [] {
        if (::mkdtemp(folder) == nullptr) return false;
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    if (!made) return;
    const std::string path = std::string(folder) + "/fuzz.zevrok";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    ZevrokPack pack;
    if (!pack.Load(path, nullptr)) return;
    const std::string text = pack.Dump();
    ZevrokPack again;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    // Invalid UTF-8 is written as U+FFFD: a document without any comes back exactly.
    bool validText = true;
    try {
        (void)pack.doc.dump();
    } catch (const std::exception&) {
        validText = false;
    }
    const bool reloaded = again.Load(path, nullptr);
    if (validText) Check(reloaded && again.doc == pack.doc && again.Dump() == text);
    for (const ZevrokTrackInfo& track : pack.tracks) {
        pack.SetKey(track.name, 0, 0, 1, 0, track.min, "linear", nullptr, "", 1);
        (void)pack.Keys(track.name);
    }
    pack.SetBookmark({0, 0, 1, 0, 1, "b"}, nullptr);
    pack.SetSampleSetting(3, "4bit", nullptr);
    pack.SetAutoDb(12.5, "");
    (void)pack.Bookmarks();
    (void)pack.MusicText();
    (void)pack.ModulePaths();
    (void)pack.KitPath();
    while (pack.Undo()) {}
    Check(pack.doc == pack.saved);
    ZevrokDiskLayout spec;
    if (pack.doc.contains("disk") && ParseZevrokDiskLayout(pack.doc["disk"], &spec, nullptr)) {
        spec.sectors = std::min<uint32_t>(spec.sectors, 256);
        spec.sectorBytes = std::min<uint32_t>(spec.sectorBytes, 512);
        std::vector<uint8_t> disk(uint64_t(spec.sectors) * spec.sectorBytes);
        (void)ReadZevrokDiskMap(spec, disk);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if VSL_FUZZ_ZEVROK == 1
    KeyTable(data, size);
#elif VSL_FUZZ_ZEVROK == 2
    Block(data, size);
#elif VSL_FUZZ_ZEVROK == 3
    Report(data, size);
#else
    Document(data, size);
#endif
    return 0;
}
