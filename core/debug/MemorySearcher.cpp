/*
 * Scans a list of host-backed memory regions, kept sorted by base, and turns offsets within a
 * region into guest addresses. FollowMachine or SetRegions supplies the list, which the searches
 * and ReadBytes then walk, skipping regions without bytes. FindNext goes through FindInRegion to
 * MatchesAt and stops at the first hit, whereas FindAll calls MatchesAt itself or, for modules,
 * looks for signatures and checks the header in front of them.
 */
#include "core/debug/MemorySearcher.h"

#include "emulator/AmigaEmulator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vsl::core {

namespace {

// Distance from a module's first byte to its four-byte signature; FindAll steps back by it from a
// tag to reach the header.
constexpr uint64_t kModuleTagOffset = 1080;
constexpr uint64_t kModuleLimit = 0x200000;

// The estimated length of a module whose signature sits at `tag`, or 0 when the header is implausible.
uint64_t ModuleLength(const uint8_t* module)
{
    // Each of the 31 sample headers takes 30 bytes, starting at offset 20. A volume byte above 64
    // cannot belong to a module, which weeds out chance signatures.
    for (int k = 0; k < 31; ++k)
        if (module[45 + 30 * k] > 64) return 0;
    const uint8_t songLength = module[950];
    if (songLength > 128) return 0;
    uint64_t patterns = 1;
    if (songLength != 0) {
        const uint8_t* order = module + 952;
        // Just the first songLength order entries count, and the highest of them plus one gives
        // the number of patterns: entries 0, 2, 1 mean 3.
        patterns = uint64_t(*std::max_element(order, order + songLength)) + 1;
        if (patterns > 128) return 0;
    }
    // Header, then 1024 bytes per pattern, then samples whose big-endian lengths count 16-bit
    // words. With 3 patterns and one sample with length bytes 01 00 this gives 1084 + 3072 + 512 =
    // 4668.
    uint64_t length = 1084 + patterns * 1024;
    for (int k = 0; k < 31; ++k) length += uint64_t(module[42 + 30 * k] << 8 | module[43 + 30 * k]) * 2;
    return length > kModuleLimit ? 0 : length;
}

std::string ModuleTitle(const uint8_t* module)
{
    // Zero and unprintable bytes are dropped rather than ending the title, so text after a zero is
    // still kept.
    std::string title;
    for (int i = 0; i < 20; ++i)
        if (module[i] != 0 && std::isprint(module[i])) title.push_back(char(module[i]));
    return title.empty() ? "Unknown" : title;
}

}  // namespace

void MemorySearcher::SetRegions(std::vector<Region> regions)
{
    // FindNext and ReadBytes walk the list in this order and rely on ascending bases to deliver
    // hits and bytes by address. Regions with equal bases keep the caller's order.
    std::stable_sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.base < b.base; });
    m_regions = std::move(regions);
}

void MemorySearcher::FollowMachine(const AmigaEmulator* running)
{
    if (running == nullptr) {
        // A zero signature marks the list as already emptied, so further calls without a machine
        // do nothing. The initial all-ones value differs from it, so a first call without a
        // machine still clears the list.
        if (m_followedSignature != 0) {
            m_followedSignature = 0;
            SetRegions({});
        }
        return;
    }
    const uint64_t signature = running->GetMemoryRegionsSignature();
    if (signature == m_followedSignature) return;
    m_followedSignature = signature;
    std::vector<Region> regions;
    for (const AmigaEmulator::MemoryRegion& region : running->GetMemoryRegions())
        if (region.host != nullptr && region.size != 0)
            regions.push_back({region.host, region.base, region.size, region.name});
    SetRegions(std::move(regions));
}

bool MemorySearcher::MatchesAt(const uint8_t* data, size_t length, size_t index, const std::vector<uint8_t>& pattern,
                               bool caseSensitive) const
{
    // Rejects a pattern longer than the bytes left before anything is read past the end.
    if (index + pattern.size() > length) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const uint8_t a = data[index + i], b = pattern[i];
        if (caseSensitive ? a != b : std::toupper(a) != std::toupper(b)) return false;
    }
    return true;
}

bool MemorySearcher::FindInRegion(const Region& region, const std::vector<uint8_t>& pattern, bool caseSensitive,
                                  bool backward, uint64_t from, uint64_t to, uint32_t& found) const
{
    // Positions [from, to) upwards, or (to, from] downwards when backward (`to` then one below).
    if (!backward) {
        for (uint64_t p = from; p < to; ++p) {
            if (MatchesAt(region.data, region.size, size_t(p), pattern, caseSensitive)) {
                found = uint32_t(region.base + p);
                return true;
            }
        }
        return false;
    }
    // The test compares before it decrements, so from 3 with to 0 visits 3, 2, 1 and 0, and the
    // unsigned counter needs no negative end value.
    for (uint64_t p = from + 1; p-- > to;) {
        if (MatchesAt(region.data, region.size, size_t(p), pattern, caseSensitive)) {
            found = uint32_t(region.base + p);
            return true;
        }
    }
    return false;
}

bool MemorySearcher::FindNext(const std::vector<uint8_t>& pattern, bool caseSensitive, bool backward, uint32_t start,
                              uint32_t& foundAddress, uint64_t& foundLength)
{
    if (pattern.empty() || m_regions.empty()) return false;
    const auto hit = [&](uint32_t address) {
        foundAddress = address;
        foundLength = pattern.size();
        return true;
    };
    uint32_t found = 0;
    if (!backward) {
        for (const Region& region : m_regions) {
            if (!Usable(region) || uint64_t(start) >= uint64_t(region.base) + region.size) continue;
            // A region that contains start is entered part-way: base 0x1000 and start 0x1010 give
            // offset 0x10. Regions above start are searched from offset 0.
            const uint64_t from = region.base < start ? start - region.base : 0;
            if (FindInRegion(region, pattern, caseSensitive, false, from, region.size, found)) return hit(found);
        }
        // Nothing was found from start upwards, so the walk begins again at the lowest region. The
        // part already searched is gone through once more, which costs time but cannot change the
        // result.
        for (const Region& region : m_regions)
            if (Usable(region) && FindInRegion(region, pattern, caseSensitive, false, 0, region.size, found))
                return hit(found);
        return false;
    }
    for (auto it = m_regions.rbegin(); it != m_regions.rend(); ++it) {
        const Region& region = *it;
        if (!Usable(region) || region.base >= start) continue;
        // The highest offset whose address is still below start: with base 0x1000 and size 0x100,
        // start 0x1010 gives 0x0F, and start 0x2000 lies past the region and gives 0xFF.
        const uint64_t top =
            uint64_t(start) < uint64_t(region.base) + region.size ? start - region.base - 1 : region.size - 1;
        if (FindInRegion(region, pattern, caseSensitive, true, top, 0, found)) return hit(found);
    }
    for (auto it = m_regions.rbegin(); it != m_regions.rend(); ++it)
        if (Usable(*it) && FindInRegion(*it, pattern, caseSensitive, true, it->size - 1, 0, found)) return hit(found);
    return false;
}

std::vector<uint8_t> MemorySearcher::ReadBytes(uint32_t address, uint64_t count) const
{
    std::vector<uint8_t> out;
    // The reservation stops at 16 MiB, so a huge count does not claim host memory that the mapped
    // regions may never fill.
    out.reserve(size_t(std::min<uint64_t>(count, 1u << 24)));
    const uint32_t end = uint32_t(address + count);
    for (const Region& region : m_regions) {
        if (out.size() >= count) break;
        if (!Usable(region)) continue;
        const uint32_t from = std::max(region.base, address);
        const uint32_t to = std::min(uint32_t(region.base + region.size), end);
        if (from >= to) continue;
        const uint8_t* begin = region.data + (from - region.base);
        // Gaps leave no filler, so after one the index of a byte in out no longer equals its
        // distance from address.
        out.insert(out.end(), begin, begin + (to - from));
    }
    return out;
}

std::vector<MemorySearchResult> MemorySearcher::FindAll(const std::vector<uint8_t>& pattern, bool caseSensitive,
                                                        DiskSearcher::SearchType type,
                                                        std::function<void(float)> progress)
{
    std::vector<MemorySearchResult> results;
    if (m_regions.empty()) return results;
    const bool modules = type == DiskSearcher::SearchType::ModFile;
    // A module search works from the signatures and ignores the pattern, so an empty pattern ends
    // the other search types only.
    if (!modules && pattern.empty()) return results;
    uint64_t total = 0;
    for (const Region& region : m_regions) total += region.size;
    uint64_t before = 0;
    const auto report = [&](uint64_t position) {
        if (progress && (position & 0xFFFF) == 0) progress(float(double(before + position) / double(total)));
    };
    const std::vector<std::string>& tags = DiskSearcher::ModuleTags();
    for (const Region& region : m_regions) {
        if (Usable(region)) {
            uint64_t p = 0;
            while (p < region.size) {
                report(p);
                if (modules) {
                    // The length test comes first, so the four-byte compare stays inside the
                    // region.
                    const bool tagged =
                        p + 4 <= region.size && std::any_of(tags.begin(), tags.end(), [&](const std::string& t) {
                            return std::memcmp(region.data + p, t.data(), 4) == 0;
                        });
                    if (tagged && p >= kModuleTagOffset) {
                        const uint64_t start = p - kModuleTagOffset;
                        const uint8_t* module = region.data + start;
                        // The order table reaches offset 952 + 128, inside the 1084 bytes before the tag's end.
                        if (const uint64_t length = ModuleLength(module)) {
                            // A module whose estimated length runs past the region is reported
                            // with the bytes that remain there.
                            results.push_back({uint32_t(region.base + start),
                                               std::min<uint64_t>(length, region.size - start), region.name,
                                               ModuleTitle(module)});
                        }
                    }
                    ++p;
                    continue;
                }
                if (!MatchesAt(region.data, region.size, size_t(p), pattern, caseSensitive)) {
                    ++p;
                    continue;
                }
                MemorySearchResult result{uint32_t(region.base + p), pattern.size(), region.name, {}};
                if (type == DiskSearcher::SearchType::Ascii) {
                    // Up to ten bytes on either side, clipped to the region: a 3-byte hit at
                    // offset 4 shows offsets 0 to 16.
                    const uint64_t from = p >= 10 ? p - 10 : 0;
                    const uint64_t to = std::min<uint64_t>(region.size, p + pattern.size() + 10);
                    for (uint64_t i = from; i < to; ++i)
                        result.context.push_back(std::isprint(region.data[i]) ? char(region.data[i]) : '.');
                } else {
                    // Shows the pattern as given, not the bytes in memory; the two can differ when
                    // case is ignored.
                    for (size_t i = 0; i < pattern.size() && i < 8; ++i)
                        result.context += fmt::format("{:02X} ", pattern[i]);
                    if (pattern.size() > 8) result.context += "...";
                }
                results.push_back(std::move(result));
                // Stepping over the whole hit keeps hits apart: a pattern of two equal bytes in a
                // run of four such bytes gives offsets 0 and 2.
                p += pattern.size();
            }
        }
        // Skipped regions count here because total includes them too; otherwise the reported
        // fraction would lag.
        before += region.size;
    }
    if (progress) progress(1.0f);
    return results;
}

}  // namespace vsl::core
