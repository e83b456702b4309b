/*
 * Reads a disk image through a ZevrokDiskLayout and builds a map of its entries, runs, totals per
 * kind and regions. LoadZevrokDiskMap goes from the pack to the layout to the image, and
 * ReadZevrokDiskMap does the reading. The header comes first, because the version, the entry count
 * and the region bounds are all looked up by name among its numbers. Problems that make the
 * directory unreadable set an error and end the read; disagreements between map and disk become
 * warnings and the read goes on.
 */
#include "zevrok/ZevrokDiskMap.h"

#include "core/settings/AtomicFile.h"
#include "zevrok/ZevrokPack.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace vsl::core {

namespace {

// Bytes outside printable ASCII become \xHH, so 41 00 reads as "A\x00". Nothing is trimmed:
// padding zeros show up in the result.
std::string ReadText(const uint8_t* bytes, uint64_t length)
{
    std::string text;
    for (uint64_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0x20 && b <= 0x7E)
            text += static_cast<char>(b);
        else
            text += fmt::format("\\x{:02X}", b);
    }
    return text;
}

// Big-endian: the bytes 01 2C give 300. Sizes come from the u8, u16 and u32 fields of the layout,
// so the value fits 32 bits.
uint32_t ReadNumber(const uint8_t* bytes, uint64_t size)
{
    uint32_t value = 0;
    for (uint64_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
    return value;
}

// Folds packer names into one. An empty held value takes the next name, equal names stay, and
// differing ones give "mixed", which then sticks because no single packer name equals it.
std::string Merge(const std::string& held, const std::string& next)
{
    return held.empty() || held == next ? next : "mixed";
}

}  // namespace

// Tells the packer from the block's structure alone, without unpacking anything. A sliced block is
// a chain of 4-byte heads (flag and byte count, then unpacked size), each followed by its data and
// padded to an even offset. The chain counts only if it ends exactly at length and its unpacked
// sizes add up to unpacked.
std::string ZevrokDetectPacker(const ZevrokDiskLayout& spec, const uint8_t* bytes, uint32_t length, uint32_t unpacked,
                               int* slices)
{
    // Cleared first, so every result other than a complete chain reports 0 slices.
    if (slices != nullptr) *slices = 0;
    if (spec.slices && length >= 4) {
        uint64_t offset = 0, sum = 0;
        int zx0 = 0, lz4 = 0;
        while (offset + 4 <= length) {
            const uint16_t head = static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
            const uint32_t count = head & ~uint32_t(spec.zx0Flag) & 0xFFFF;
            const uint32_t out = static_cast<uint32_t>(bytes[offset + 2] << 8 | bytes[offset + 3]);
            // A zero in either word cannot belong to a slice. Refusing a zero count also means
            // each step moves on by at least 6 bytes, so the walk ends.
            if (count == 0 || out == 0) break;
            (head & spec.zx0Flag ? zx0 : lz4)++;
            sum += out;
            // Rounds up to even. With zx0Flag 0x8000, a head of 0x8005 at offset 0 means 5 bytes
            // of data, and (0 + 4 + 5 + 1) with the low bit cleared is 10. If length is 10 and the
            // second word equals unpacked, the answer is "zx0" with one slice.
            const uint64_t next = (offset + 4 + count + 1) & ~uint64_t(1);
            // Reaching or passing the end settles the matter: an exact landing with the right sum
            // is a match, anything else falls through to the size test.
            if (next >= length) {
                if (next == length && sum == unpacked) {
                    if (slices != nullptr) *slices = zx0 + lz4;
                    return zx0 > 0 && lz4 > 0 ? "mixed" : zx0 > 0 ? "zx0" : "lz4";
                }
                break;
            }
            offset = next;
        }
    }
    // With no valid chain, equal sizes mean the block is stored as it is; otherwise the format is
    // unknown.
    return length == unpacked ? "none" : "?";
}

ZevrokDiskMap ReadZevrokDiskMap(const ZevrokDiskLayout& spec, const std::vector<uint8_t>& image)
{
    ZevrokDiskMap map;
    // Widened before multiplying, so a large geometry cannot wrap. The image must have exactly
    // this size, which lets the checks against the disk size below stand for checks against the
    // buffer.
    const uint64_t diskBytes = uint64_t(spec.sectors) * spec.sectorBytes;
    if (image.size() != diskBytes) {
        map.error = fmt::format("The image is {} bytes; the map is for {} sectors of {} ({} bytes).", image.size(),
                                spec.sectors, spec.sectorBytes, diskBytes);
        return map;
    }
    const uint64_t start = uint64_t(spec.directorySector) * spec.sectorBytes;
    const uint64_t size = uint64_t(spec.directorySectors) * spec.sectorBytes;
    // The second test covers the header reads below and keeps size - spec.headerBytes from going
    // under zero when the room for entries is worked out.
    if (start + size > diskBytes || size < spec.headerBytes) {
        map.error = "The directory is not inside the disk.";
        return map;
    }
    const uint8_t* directory = image.data() + start;
    // Holds only the numeric header fields, by name; a text field can therefore never serve as a
    // version, a count or a region bound.
    std::map<std::string, uint32_t> numbers;
    for (size_t i = 0; i < spec.header.size(); ++i) {
        const ZevrokDiskField& field = spec.header[i];
        ZevrokDiskHeaderValue value;
        value.field = i;
        if (field.isText) {
            value.text = ReadText(directory + field.offset, field.size);
        } else {
            value.value = ReadNumber(directory + field.offset, field.size);
            numbers[field.name] = value.value;
        }
        map.header.push_back(std::move(value));
    }
    if (!spec.directoryMagic.empty()) {
        std::string text;
        const ZevrokDiskField* magic = spec.FindHeader(spec.magicField);
        // A text field with the magic's name is compared over its full length, padding included.
        // Without one, the directory's first bytes are taken, as many as the magic has characters
        // but no more than the directory holds.
        if (magic != nullptr && magic->isText)
            text = ReadText(directory + magic->offset, magic->size);
        else
            text = ReadText(directory, std::min<uint64_t>(spec.directoryMagic.size(), size));
        if (text != spec.directoryMagic) {
            map.error = fmt::format("Not a {} disk: the directory at sector {} starts \"{}\", not \"{}\".",
                                    spec.name.empty() ? spec.directoryMagic : spec.name, spec.directorySector, text,
                                    spec.directoryMagic);
            return map;
        }
    }
    // A negative version means the map asks for none. A difference only warns, and a header
    // without a numeric version field is let through silently.
    if (spec.directoryVersion >= 0) {
        const auto version = numbers.find(spec.versionField);
        if (version != numbers.end() && version->second != uint32_t(spec.directoryVersion))
            map.warnings.push_back(
                fmt::format("The disk's directory is version {}; the map is for version {}: fields may have moved.",
                            version->second, spec.directoryVersion));
    }
    // ParseZevrokDiskLayout has made sure that this names a numeric header field, so the lookup
    // finds the value read above.
    const uint64_t count = numbers[spec.countField];
    // Whole entries that fit behind the header: a directory of 512 bytes with a 16-byte header and
    // 20-byte entries has room for 496 / 20 = 24. The check against it keeps the entry loop inside
    // the directory.
    const uint64_t room = spec.entryBytes == 0 ? 0 : (size - spec.headerBytes) / spec.entryBytes;
    if (count > room) {
        map.error = fmt::format("The header says {} entries; the directory has room for {}.", count, room);
        return map;
    }
    const bool hasUnpacked = std::any_of(spec.entry.begin(), spec.entry.end(),
                                         [](const ZevrokDiskField& f) { return f.role == "unpacked"; });
    const bool hasSectors =
        std::any_of(spec.entry.begin(), spec.entry.end(), [](const ZevrokDiskField& f) { return f.role == "sectors"; });
    // Keyed by kind value, so the kinds are listed by ascending value at the end, whatever their
    // order in the directory.
    std::map<int32_t, uint64_t> streams;
    std::map<int32_t, uint32_t> mismatches;
    std::map<int32_t, ZevrokDiskKindTotal> totals;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* bytes = directory + spec.headerBytes + uint64_t(i) * spec.entryBytes;
        ZevrokDiskEntry e;
        e.index = i;
        // Only the five roles tested here reach the entry. If two fields share a role, the later
        // one wins.
        for (const ZevrokDiskField& field : spec.entry) {
            if (field.isText) continue;
            const uint32_t value = ReadNumber(bytes + field.offset, field.size);
            if (field.role == "sector")
                e.sector = value;
            else if (field.role == "packed")
                e.packed = value;
            else if (field.role == "unpacked")
                e.unpacked = value;
            else if (field.role == "kind")
                e.kind = static_cast<int32_t>(value);
            else if (field.role == "sectors")
                e.sectors = value;
        }
        // Rounds up to whole sectors: 1300 bytes at 512 per sector give (1300 + 511) / 512 = 3.
        const uint32_t ceiling = (e.packed + spec.sectorBytes - 1) / spec.sectorBytes;
        bool fitsBySize = true;
        // When the directory stores a sector count it must agree with the packed size; otherwise
        // the computed count is used and there is nothing to disagree with.
        if (hasSectors)
            fitsBySize = e.sectors == ceiling;
        else
            e.sectors = ceiling;
        // A layout with no "unpacked" field has its blocks taken as unpacked to their packed size,
        // which the stream offsets and the packer detection below then use.
        if (!hasUnpacked && e.unpacked == 0) e.unpacked = e.packed;
        // With 1760 sectors, 3 sectors from 1758 would end at 1761 and do not fit. Such an entry
        // is warned about but still goes into the totals and runs.
        e.fits = fitsBySize && uint64_t(e.sector) + e.sectors <= spec.sectors;
        if (!e.fits)
            map.warnings.push_back(
                fmt::format("Entry {} (sector {}, {} sectors, {} bytes) is not a block this disk could hold.", i,
                            e.sector, e.sectors, e.packed));
        const ZevrokDiskKind* kind = spec.FindKind(e.kind);
        e.label = kind != nullptr ? kind->name : fmt::format("kind {}", e.kind);
        const std::string declared = kind != nullptr ? kind->packer : std::string();
        // The offset is the unpacked size of all earlier entries of the same kind, so it is read
        // before this entry is added: sizes 1000, 500 and 200 start at 0, 1000 and 1500.
        e.streamOffset = static_cast<uint32_t>(streams[e.kind]);
        streams[e.kind] += e.unpacked;
        if (spec.slices) {
            const uint64_t at = uint64_t(e.sector) * spec.sectorBytes;
            // Tested apart from fits, because the detector reads e.packed bytes straight from the
            // image and must not run past its end.
            if (at + e.packed > image.size()) {
                e.packer = "?";
            } else {
                int slices = 0;
                e.packer = ZevrokDetectPacker(spec, image.data() + at, e.packed, e.unpacked, &slices);
                e.slices = slices;
            }
            // A kind that is unknown or declares no packer accepts any result. A declared one must
            // match exactly, so "mixed" and "?" count as mismatches.
            e.packerOk = declared.empty() || declared == e.packer;
            if (!e.packerOk) ++mismatches[e.kind];
        } else {
            // Without slices in the layout nothing is examined, and the entry just repeats what
            // the map declares.
            e.packer = declared;
        }
        // fresh is true for the first entry of a kind only, and that entry supplies the label and
        // texts of the total.
        auto [total, fresh] = totals.try_emplace(e.kind);
        if (fresh) {
            total->second.kind = e.kind;
            total->second.label = e.label;
            if (kind != nullptr) {
                total->second.text = kind->text;
                total->second.declaredPacker = kind->packer;
            }
        }
        total->second.foundPacker = Merge(total->second.foundPacker, e.packer);
        ++total->second.entries;
        total->second.sectors += e.sectors;
        total->second.packed += e.packed;
        total->second.unpacked += e.unpacked;
        // A run grows only when the next entry in directory order has the same kind and starts
        // where the run ended: 3 sectors at 20 and 2 at 23 make one run that ends before 25.
        // Neighbours on the disk that are listed apart stay separate runs.
        if (!map.runs.empty() && map.runs.back().kind == e.kind && map.runs.back().endSector == e.sector) {
            ZevrokDiskRun& run = map.runs.back();
            run.lastEntry = i;
            run.endSector = e.sector + e.sectors;
            ++run.entries;
            run.packed += e.packed;
            run.unpacked += e.unpacked;
            run.packer = Merge(run.packer, e.packer);
            run.packerOk = run.packerOk && e.packerOk;
        } else {
            map.runs.push_back(ZevrokDiskRun{i, i, e.kind, e.label, e.sector, e.sector + e.sectors, 1, e.packed,
                                             e.unpacked, e.packer, e.packerOk});
        }
        map.usedEnd = std::max(map.usedEnd, e.sector + e.sectors);
        map.entries.push_back(std::move(e));
    }
    // One warning per kind with the number of differing blocks, in place of one for each block.
    for (auto& [value, total] : totals) {
        if (const auto m = mismatches.find(value); m != mismatches.end())
            map.warnings.push_back(fmt::format("{}: {} of its {} blocks are {} on the disk; the map says {}.",
                                               total.label, m->second, total.entries, total.foundPacker,
                                               total.declaredPacker));
        map.kinds.push_back(total);
    }
    // Turns a region bound into a number. The JSON library keeps signed and unsigned integers
    // apart, hence two numeric branches; both demand 0 to FFFFFFFF. A string is looked up among
    // the numeric header fields.
    auto resolve = [&numbers](const nlohmann::ordered_json& value, uint32_t& out) {
        if (value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFFFFFFull) {
            out = static_cast<uint32_t>(value.get<uint64_t>());
            return true;
        }
        if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() <= 0xFFFFFFFFll) {
            out = static_cast<uint32_t>(value.get<int64_t>());
            return true;
        }
        if (value.is_string()) {
            const auto it = numbers.find(value.get<std::string>());
            if (it == numbers.end()) return false;
            out = it->second;
            return true;
        }
        return false;
    };
    for (const ZevrokDiskRegionLayout& region : spec.regions) {
        uint32_t first = 0, regionCount = 0, end = 0;
        bool ok = resolve(region.first, first);
        if (ok && !region.count.is_null()) {
            ok = resolve(region.count, regionCount);
        } else if (ok) {
            // end is the first sector after the region, so first 11 and end 40 give 29 sectors.
            // Testing the order first keeps the subtraction from wrapping, as a region that fails
            // is skipped before its count is used.
            ok = resolve(region.end, end) && end >= first;
            regionCount = end - first;
        }
        if (!ok) {
            map.warnings.push_back(
                fmt::format("Region {}: its first, count or end is not a number or a header field.", region.name));
            continue;
        }
        map.regions.push_back({region.name, region.text, first, regionCount, false});
    }
    // The true at the end marks regions worked out here, as against false for those the map names.
    // "blocks" is one span from the lowest entry to the highest end, including any gaps between
    // entries.
    if (!map.entries.empty()) {
        uint32_t lowest = map.entries.front().sector;
        for (const ZevrokDiskEntry& e : map.entries) lowest = std::min(lowest, e.sector);
        map.regions.push_back(
            {"blocks", fmt::format("{} entries", map.entries.size()), lowest, map.usedEnd - lowest, true});
    }
    if (map.usedEnd < spec.sectors)
        map.regions.push_back({"unused", "", map.usedEnd, spec.sectors - map.usedEnd, true});
    // Stable, so regions that start at the same sector keep the map's order, with the computed
    // ones after them. The neighbour comparison below depends on this sorting.
    std::stable_sort(map.regions.begin(), map.regions.end(),
                     [](const ZevrokDiskRegion& a, const ZevrokDiskRegion& b) { return a.first < b.first; });
    // Written as i + 1 < size so that an empty list does not wrap. A region of 2 sectors at 0
    // followed by one at 4 reports sectors 2-3.
    for (size_t i = 0; i + 1 < map.regions.size(); ++i) {
        const ZevrokDiskRegion& a = map.regions[i];
        const ZevrokDiskRegion& b = map.regions[i + 1];
        const uint64_t end = uint64_t(a.first) + a.count;
        if (b.first < end)
            map.warnings.push_back(fmt::format("Regions {} and {} overlap at sector {}.", a.name, b.name, b.first));
        else if (end < b.first)
            map.warnings.push_back(fmt::format("Sectors {}-{} are in no region.", end, b.first - 1));
    }
    // Warnings do not matter here; ok means that the directory could be read to its end.
    map.ok = true;
    return map;
}

// Runs the stages in order and stops at the first failure, leaving in the result what was reached
// so far. A null pack is an expected case, explained by noPackReason if the caller has one.
ZevrokDiskMapLoad LoadZevrokDiskMap(const ZevrokPack* pack, const std::string& noPackReason,
                                    const std::string& imagePath)
{
    ZevrokDiskMapLoad load;
    if (pack == nullptr) {
        load.error = noPackReason.empty() ? "No .zevrok beside the disk." : noPackReason;
        return load;
    }
    // Also needed for the lookup below, since reading a missing key from a const JSON object is
    // not allowed. noMap lets a caller tell an absent map from a faulty one.
    if (!pack->doc.is_object() || !pack->doc.contains("disk")) {
        load.error = "The .zevrok has no \"disk\" map.";
        load.noMap = true;
        return load;
    }
    std::string error;
    if (!ParseZevrokDiskLayout(pack->doc["disk"], &load.spec, &error)) {
        load.error = "The .zevrok's disk map: " + error;
        return load;
    }
    // Set before the image is touched, so the layout can be used even when the image is missing or
    // cannot be read.
    load.specParsed = true;
    if (imagePath.empty()) {
        load.error = "No disk image.";
        return load;
    }
    std::vector<uint8_t> image;
    if (!ReadRegularFile(imagePath, kZevrokMaxDiskBytes, image, nullptr, error)) {
        load.error = "Cannot read " + imagePath;
        return load;
    }
    load.map = ReadZevrokDiskMap(load.spec, image);
    if (!load.map.ok) load.error = load.map.error;
    return load;
}

}  // namespace vsl::core
