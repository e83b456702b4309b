#include "core/launch/MachineRoms.h"

#include <array>
#include <cstring>
#include <fstream>
#include <system_error>

namespace vsl::core {
namespace fs = std::filesystem;

namespace {

struct RomAlias {
    const char* canonical;
    const char* amigaForever;
    const char* tosecVerified;
    const char* tosecPlain;
};

const RomAlias kRomAliases[] = {
    {"kick31034.A1000", "amiga-os-110-ntsc.rom", "", "Kickstart v1.1 rev 31.34 (1985)(Commodore)(A1000)(NTSC).rom"},
    {"kick32034.A1000", "amiga-os-110-pal.rom", "", "Kickstart v1.1 rev 32.34 (1986)(Commodore)(A1000)(PAL).rom"},
    {"kick33180.A500", "amiga-os-120.rom", "Kickstart v1.2 rev 33.180 (1986)(Commodore)(A500-A2000)[!].rom",
     "Kickstart v1.2 rev 33.180 (1986)(Commodore)(A500-A1000-A2000).rom"},
    {"kick34005.A500", "amiga-os-130.rom", "Kickstart v1.3 rev 34.5 (1987)(Commodore)(A500-A1000-A2000-CDTV)[!].rom",
     "Kickstart v1.3 rev 34.5 (1987)(Commodore)(A500-A1000-A2000-CDTV).rom"},
    {"kick37175.A500", "amiga-os-204.rom", "Kickstart v2.04 rev 37.175 (1991)(Commodore)(A500+)[!].rom",
     "Kickstart v2.04 rev 37.175 (1991)(Commodore)(A500+).rom"},
    {"kick37350.A600", "amiga-os-205-a600.rom", "Kickstart v2.05 rev 37.350 (1992)(Commodore)(A600HD)[!].rom", ""},
    {"kick40063.A600", "amiga-os-310-a600.rom", "Kickstart v3.1 rev 40.63 (1993)(Commodore)(A500-A600-A2000)[!].rom",
     "Kickstart v3.1 rev 40.63 (1993)(Commodore)(A500-A600-A2000).rom"},
    {"kick39106.A1200", "amiga-os-300-a1200.rom", "Kickstart v3.0 rev 39.106 (1992)(Commodore)(A1200)[!].rom", ""},
    {"kick40068.A1200", "amiga-os-310-a1200.rom", "Kickstart v3.1 rev 40.68 (1993)(Commodore)(A1200)[!].rom",
     "Kickstart v3.1 rev 40.68 (1993)(Commodore)(A1200).rom"},
    {"kick39106.A4000", "amiga-os-300-a4000.rom", "Kickstart v3.0 rev 39.106 (1992)(Commodore)(A4000)[!].rom", ""},
    {"kick40068.A4000", "amiga-os-310-a4000.rom", "", "Kickstart v3.1 rev 40.68 (1993)(Commodore)(A4000).rom"},
    {"kick34005.CDTV", "amiga-os-130-cdtv-ext.rom", "CDTV Extended-ROM v1.0 (1991)(Commodore)(CDTV)[!].rom",
     "CDTV Extended-ROM v1.0 (1992)(Commodore)(CDTV).rom"},
    {"kick40060.CD32", "amiga-os-310-cd32.rom", "", "Kickstart v3.1 rev 40.60 (1993)(Commodore)(CD32).rom"},
    {"kick40060.CD32.ext", "amiga-os-310-cd32-ext.rom", "", "CD32 Extended-ROM rev 40.60 (1993)(Commodore)(CD32).rom"},
};

bool IsRegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Mentions(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

const std::vector<MachineRomNeed>& MachineRomNeeds()
{
    static const std::vector<MachineRomNeed> kNeeds = {
        {"Amiga 500 / 2000", "A500", "Kickstart 1.3", {"kick34005.A500"}},
        {"Amiga 500+ / 2000", "A500+", "Kickstart 2.04", {"kick37175.A500"}},
        {"Amiga 600", "A600", "Kickstart 2.05", {"kick37350.A600"}},
        {"Amiga 1200", "A1200", "Kickstart 3.1", {"kick40068.A1200"}},
        {"Amiga 4000", "A4040", "Kickstart 3.1", {"kick40068.A4000"}},
        {"Amiga CDTV", "CDTV", "Kickstart 1.3 + CDTV", {"kick34005.A500", "kick34005.CDTV"}},
        {"Amiga CD32", "CD32", "Kickstart 3.1 CD32", {"kick40060.CD32", "kick40060.CD32.ext"}},
    };
    return kNeeds;
}

bool HasEncryptedRoms(const fs::path& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    const fs::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        const bool regular = fs::is_regular_file(it->path(), entryError);
        if (entryError || !regular) continue;
        const uint64_t size = fs::file_size(it->path(), entryError);
        if (entryError || size < 131072 + kEncryptedRomHeaderSize || size > 2097152 + kEncryptedRomHeaderSize) continue;
        std::ifstream in(it->path(), std::ios::binary);
        char header[kEncryptedRomHeaderSize] = {};
        if (in.read(header, sizeof header) && std::memcmp(header, kEncryptedRomHeader, sizeof header) == 0) return true;
    }
    return false;
}

std::optional<std::vector<uint8_t>> DecodeCloantoRom(const std::vector<uint8_t>& image, const std::vector<uint8_t>& key)
{
    if (key.empty() || image.size() <= kEncryptedRomHeaderSize) return std::nullopt;
    if (std::memcmp(image.data(), kEncryptedRomHeader, kEncryptedRomHeaderSize) != 0) return std::nullopt;
    // The payload is the plain image with the key's bytes laid over it again and again by exclusive or.
    std::vector<uint8_t> plain(image.begin() + kEncryptedRomHeaderSize, image.end());
    for (size_t i = 0; i < plain.size(); ++i) plain[i] ^= key[i % key.size()];
    return plain;
}

std::vector<std::string> PresetRomNames(const std::string& modelId)
{
    if (modelId == "A500OG" || modelId == "A500" || modelId == "A2000OG") return {"kick34005.A500"};
    if (modelId == "A500+" || modelId == "A2000") return {"kick37175.A500"};
    if (modelId == "A600") return {"kick37350.A600"};
    if (modelId == "A1200OG" || modelId == "A1200") return {"kick40068.A1200"};
    if (modelId == "A4030" || modelId == "A4040" || modelId == "A4040RTG") return {"kick40068.A4000"};
    if (modelId == "CDTV") return {"kick34005.A500", "kick34005.CDTV"};
    if (modelId == "CD32" || modelId == "CD32FR") return {"kick40060.CD32", "kick40060.CD32.ext"};
    return {};
}

std::string AmigaForeverRomName(const std::string& canonicalName)
{
    for (const RomAlias& alias : kRomAliases) {
        if (canonicalName == alias.canonical) return alias.amigaForever;
    }
    return {};
}

std::optional<fs::path> FindPresetRom(const fs::path& folder, const std::string& romName, const RomIdentifier& identify)
{
    std::vector<fs::path> candidates{folder / romName};
    for (const RomAlias& alias : kRomAliases) {
        if (romName != alias.canonical) continue;
        for (const char* name : {alias.amigaForever, alias.tosecVerified, alias.tosecPlain}) {
            if (*name) candidates.push_back(folder / name);
        }
    }
    for (const fs::path& candidate : candidates) {
        if (!IsRegularFile(candidate)) continue;
        if (!identify) return candidate;
        const std::optional<RomIdentity> rom = identify(candidate, folder);
        if (rom && rom->identified && CanonicalRomName(*rom) == romName) return candidate;
    }
    return std::nullopt;
}

std::string CanonicalRomName(const RomIdentity& rom)
{
    if (!rom.identified) return {};
    const int32_t kind = rom.kind;
    const bool cd32 = (kind & 0x200) || (kind & 0x20000000);
    if ((kind & 0x400) && !cd32) return "kick40060.CD32.ext";
    if ((kind & 0x800) && Mentions(rom.model, "CDTV") && Mentions(rom.name, "v1.0")) return "kick34005.CDTV";
    auto is = [&](int v, int r) { return rom.version == v && rom.revision == r; };
    if (cd32) {
        if (kind & 0x400) return {};
        return is(40, 60) ? "kick40060.CD32" : "";
    }
    if (!(kind & 0x100)) return {};
    if ((is(31, 34) || is(32, 34)) && Mentions(rom.model, "A1000")) {
        if (is(32, 34)) return "kick32034.A1000";
        return Mentions(rom.name, "PAL") ? "kick32034.A1000" : "kick31034.A1000";
    }
    if (is(33, 180)) return Mentions(rom.model, "A500") ? "kick33180.A500" : "";
    if (is(34, 5)) return Mentions(rom.model, "A500") ? "kick34005.A500" : "";
    if (is(37, 175)) return Mentions(rom.model, "A500") ? "kick37175.A500" : "";
    if (is(37, 350)) return Mentions(rom.model, "A600") ? "kick37350.A600" : "";
    if (is(40, 63)) return Mentions(rom.model, "A600") ? "kick40063.A600" : "";
    if (is(39, 106)) {
        if (Mentions(rom.model, "A1200")) return "kick39106.A1200";
        return Mentions(rom.model, "A4000") ? "kick39106.A4000" : "";
    }
    if (is(40, 68)) {
        if (Mentions(rom.model, "A1200")) return "kick40068.A1200";
        return Mentions(rom.model, "A4000") ? "kick40068.A4000" : "";
    }
    return {};
}

bool MachineRoms::IsCdMachine(const std::string& modelId)
{
    return modelId == "CDTV" || modelId == "CD32" || modelId == "CD32FR";
}

std::vector<RomRequirement> MachineRoms::ExtraRequirements(const std::string& modelId)
{
    if (modelId == "CDTV") {
        return {
            {"extended ROM",
             {"kick34005.CDTV", "amiga-os-130-cdtv-ext.rom", "CDTV Extended-ROM v1.0 (1991)(Commodore)(CDTV)[!].rom",
              "CDTV Extended-ROM v1.0 (1992)(Commodore)(CDTV).rom"},
             {262144}}};
    }
    if (modelId == "CD32" || modelId == "CD32FR") {
        return {{"Kickstart",
                 {"kick40060.CD32", "amiga-os-310-cd32.rom", "Kickstart v3.1 rev 40.60 (1993)(Commodore)(CD32).rom"},
                 {524288, 1048576}},
                {"extended ROM",
                 {"kick40060.CD32.ext", "amiga-os-310-cd32-ext.rom",
                  "CD32 Extended-ROM rev 40.60 (1993)(Commodore)(CD32).rom"},
                 {524288}}};
    }
    return {};
}

std::string MachineRoms::MissingRoms(const std::string& modelId, const fs::path& romFolder)
{
    const std::vector<RomRequirement> requirements = ExtraRequirements(modelId);
    if (requirements.empty()) return {};
    bool combined = false;
    std::vector<std::string> missing;
    for (const RomRequirement& requirement : requirements) {
        bool found = false;
        for (const std::string& name : requirement.names) {
            const fs::path candidate = romFolder / name;
            if (!IsRegularFile(candidate)) continue;
            std::error_code ec;
            const uint64_t size = fs::file_size(candidate, ec);
            if (ec) continue;
            bool sizeOk = requirement.sizes.empty();
            for (uint64_t wanted : requirement.sizes) sizeOk = sizeOk || size == wanted || size == wanted + 11;
            if (!sizeOk) continue;
            found = true;
            if (requirement.label == "Kickstart" && (modelId == "CD32" || modelId == "CD32FR") && size >= 1048576) {
                combined = true;
            }
            break;
        }
        if (found) continue;
        if (combined && requirement.label == "extended ROM") continue;
        const std::string second = requirement.names.size() > 1 ? requirement.names[1] : std::string();
        missing.push_back(requirement.label + " " + requirement.names.front() + " (or " + second + ")");
    }
    if (missing.empty()) return {};
    std::string text = "needs ";
    for (size_t i = 0; i < missing.size(); ++i) {
        if (i) text += " and ";
        text += missing[i];
    }
    return text + " in " + romFolder.string();
}

}  // namespace vsl::core
