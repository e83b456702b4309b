/*
 * Decodes the profile block from guest memory by following its pointers: the header names the
 * frame counters and the first section record, and each record names its text and the next record.
 * Every stretch is tested against the readable ranges before the callback runs. Values collect in
 * a local result that reaches the caller only after the whole list has been read, so a failure
 * halfway leaves the caller's stats at their defaults.
 */
#include "zevrok/DroskProfile.h"

#include <algorithm>
#include <set>

namespace vsl::core {

namespace {

uint16_t DroskProfileWord(const uint8_t* at)
{
    return uint16_t(at[0] << 8 | at[1]);
}

uint32_t DroskProfileLong(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// The bytes of [address, address + length) when they lie inside one readable range.
bool DroskProfileRead(const ZevrokRead& read, const std::vector<ZevrokRam>& ranges, uint32_t address, uint8_t* buffer,
                      uint32_t length)
{
    // The tests run left to right, so the callback is not called for address 0, an odd address or
    // a stretch that leaves its range.
    return address != 0 && (address & 1) == 0 && RamHolds(ranges, address, length) && read(address, buffer, length);
}

// A section's name: 1 to 31 printable characters and a NUL, never read past its range's end.
bool DroskProfileName(const ZevrokRead& read, const std::vector<ZevrokRam>& ranges, uint32_t address, std::string& name)
{
    if (address == 0) return false;
    uint32_t available = 0;
    // Caps the read at the end of the range that holds the address: a name starting 10 bytes
    // before the end gets 10 bytes, not 32. The sums are 64-bit, so a range ending at 4 GiB does
    // not wrap to 0.
    for (const ZevrokRam& range : ranges)
        if (address >= range.base && uint64_t(address) < uint64_t(range.base) + range.size)
            available = uint32_t(std::min<uint64_t>(32, uint64_t(range.base) + range.size - address));
    if (available == 0) return false;
    uint8_t bytes[32] = {};
    if (!read(address, bytes, available)) return false;
    for (uint32_t i = 0; i < available; ++i) {
        // A NUL in the first byte means an empty name, which is refused. The test looks at the
        // whole string, so the caller has to pass an empty one.
        if (bytes[i] == 0) return !name.empty();
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
        name.push_back(char(bytes[i]));
    }
    // No NUL within the bytes available: the name is too long or cut off by the range's end.
    return false;
}

}  // namespace

bool ReadDroskProfile(const ZevrokRead& read, const std::vector<ZevrokRam>& ranges, uint32_t address,
                      DroskProfileStats& stats)
{
    stats = DroskProfileStats();
    DroskProfileStats found;
    uint8_t header[20];
    if (!DroskProfileRead(read, ranges, address, header, sizeof header)) return false;
    if (header[0] != 'P' || header[1] != 'R' || header[2] != 'F' || header[3] != '1') return false;
    found.version = DroskProfileWord(header + 4);
    found.windowFields = DroskProfileWord(header + 6);
    found.linesPer2Fields = DroskProfileWord(header + 8);
    found.timingOk = DroskProfileWord(header + 10) != 0;
    // Both limits are inclusive: 620 and 630 pass, 619 and 631 refuse the block.
    if (found.version != 1 || found.linesPer2Fields < 620 || found.linesPer2Fields > 630) return false;
    uint8_t frames[30];
    if (!DroskProfileRead(read, ranges, DroskProfileLong(header + 12), frames, sizeof frames)) return false;
    found.rendered = DroskProfileWord(frames + 10);
    found.worstGap = DroskProfileWord(frames + 12);
    found.lastFields = DroskProfileWord(frames + 14);
    found.lastRendered = DroskProfileWord(frames + 16);
    found.lastDropped = DroskProfileWord(frames + 18);
    found.lastWorstGap = DroskProfileWord(frames + 20);
    found.totalRendered = DroskProfileLong(frames + 22);
    found.totalDropped = DroskProfileLong(frames + 26);
    // Addresses of records already read. Meeting one again means the list loops, and the whole
    // block is refused.
    std::set<uint32_t> visited;
    for (uint32_t record = DroskProfileLong(header + 16); record != 0;) {
        // Tested before the next record is read, so a list that is too long still succeeds with
        // its first kMaxSections sections, and the records beyond are neither read nor checked.
        if (found.sections.size() == DroskProfileStats::kMaxSections) {
            found.sectionsTruncated = true;
            break;
        }
        uint8_t bytes[38];
        if (!visited.insert(record).second || !DroskProfileRead(read, ranges, record, bytes, sizeof bytes))
            return false;
        DroskProfileSection section;
        if (!DroskProfileName(read, ranges, DroskProfileLong(bytes), section.name)) return false;
        section.windowTotal = DroskProfileLong(bytes + 14);
        section.windowCount = DroskProfileLong(bytes + 18);
        section.windowMin = DroskProfileWord(bytes + 22);
        section.windowMax = DroskProfileWord(bytes + 24);
        section.lastMin = DroskProfileWord(bytes + 26);
        section.lastAvg = DroskProfileWord(bytes + 28);
        section.lastMax = DroskProfileWord(bytes + 30);
        section.lastCount = DroskProfileLong(bytes + 32);
        section.lastLines = DroskProfileWord(bytes + 36);
        found.sections.push_back(std::move(section));
        // The loop's only step: the link at offset 4 leads to the next record, and 0 ends the
        // list. A 0 already in the header gives a valid block without sections.
        record = DroskProfileLong(bytes + 4);
    }
    found.present = true;
    found.blockAddress = address;
    stats = std::move(found);
    return true;
}

}  // namespace vsl::core
