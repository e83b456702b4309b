#include "core/debug/ResidentScanner.h"

#include "core/disk/content/HunkParser.h"

namespace vsl::core {

namespace {

// Walks a zero-ended array of tag pointers whose entries with bit 31 set continue at another array;
// visit gets each tag address and whether a continuation was followed before it.
template <typename Visit>
void WalkTagArray(const exec::Readers& readers, uint32_t position, Visit visit)
{
    bool redirected = false;
    for (int step = 0; step < ResidentScanner::kMaxEntries; ++step) {
        if (!readers.readLong) return;
        bool ok = false;
        const uint32_t entry = readers.readLong(position, ok);
        if (!ok || entry == 0) return;
        if (entry & 0x80000000u) {
            position = entry & 0x7FFFFFFFu;
            redirected = true;
            continue;
        }
        visit(entry, redirected);
        position += 4;
    }
}

const ResidentScanner::Region* RegionHolding(const std::vector<ResidentScanner::Region>& regions, uint32_t address)
{
    for (const ResidentScanner::Region& region : regions)
        if (region.size != 0 && address >= region.base && address - region.base < region.size) return &region;
    return nullptr;
}

}  // namespace

bool RebootSurvivors::AnySurvivors() const
{
    for (const CaptureVector& capture : captures)
        if (capture.set) return true;
    return kickMemPtr != 0 || kickTagPtr != 0 || !stolenMemory.empty();
}

ResidentModule ResidentScanner::ReadResident(const exec::Readers& readers, uint32_t address)
{
    ResidentModule module;
    module.address = address;
    module.matchWord = readers.Word(address);
    module.matchTag = readers.Long(address + 2);
    module.endSkip = readers.Long(address + 6);
    module.flags = readers.Byte(address + 10);
    module.version = readers.Byte(address + 11);
    module.type = readers.Byte(address + 12);
    module.priority = int8_t(readers.Byte(address + 13));
    module.init = readers.Long(address + 22);
    const uint32_t name = readers.Long(address + 14), id = readers.Long(address + 18);
    if (name != 0) module.name = exec::ReadCString(readers, name, exec::kMaxNameLength);
    if (id != 0) module.idString = exec::ReadCString(readers, id, exec::kMaxNameLength);
    module.typeName = HunkParser::GetResidentTypeName(ResidentType(module.type));
    module.valid = module.matchWord == 0x4AFC && module.matchTag == address;
    return module;
}

std::vector<ResidentModule> ResidentScanner::ListResidentModules(const exec::Readers& readers, uint32_t execBase)
{
    std::vector<ResidentModule> modules;
    const uint32_t array = readers.Long(execBase + kResModules);
    if (array == 0) return modules;
    WalkTagArray(readers, array, [&](uint32_t tag, bool redirected) {
        modules.push_back(ReadResident(readers, tag));
        modules.back().indirect = redirected;
    });
    return modules;
}

uint32_t ResidentScanner::PointerSum(uint32_t kickMemPtr, uint32_t kickTagPtr)
{
    const uint64_t wide = uint64_t(kickMemPtr) + kickTagPtr;
    uint32_t sum = uint32_t(wide);
    if (wide >> 32) sum += 1;
    return ~sum;
}

RebootSurvivors ResidentScanner::ScanRebootSurvivors(const exec::Readers& readers, uint32_t execBase,
                                                     const std::vector<Region>& regions)
{
    RebootSurvivors result;
    if (execBase == 0) {
        result.error = "ExecBase unavailable \xE2\x80\x94 no AmigaOS is booted, so nothing can be registered to "
                       "survive a reset.";
        return result;
    }
    result.available = true;
    result.execBase = execBase;
    for (const auto& [name, offset] : {std::pair<const char*, uint32_t>{"ColdCapture", kColdCapture},
                                       {"CoolCapture", kCoolCapture},
                                       {"WarmCapture", kWarmCapture}}) {
        CaptureVector capture;
        capture.name = name;
        capture.field = execBase + offset;
        capture.value = readers.Long(capture.field);
        capture.set = capture.value != 0;
        const Region* region = RegionHolding(regions, capture.value);
        capture.pointsToRom = region != nullptr && region->rom;
        result.captures.push_back(std::move(capture));
    }
    result.kickMemPtr = readers.Long(execBase + kKickMemPtr);
    result.kickTagPtr = readers.Long(execBase + kKickTagPtr);
    result.kickCheckSum = readers.Long(execBase + kKickCheckSum);
    if (result.kickMemPtr != 0 || result.kickTagPtr != 0) {
        result.pointerSumCheckSum = PointerSum(result.kickMemPtr, result.kickTagPtr);
        result.matchesPointerSum = result.kickCheckSum == result.pointerSumCheckSum;
    }
    if (result.kickTagPtr != 0)
        WalkTagArray(readers, result.kickTagPtr,
                     [&](uint32_t tag, bool) { result.kickTags.push_back(ReadResident(readers, tag)); });
    uint32_t node = result.kickMemPtr;
    for (int count = 0; node != 0 && count < kMaxEntries; ++count) {
        const uint32_t entries = readers.Word(node + 14);
        for (uint32_t j = 0; j < entries && j < uint32_t(kMaxKickMemEntries); ++j)
            result.kickMemEntries.push_back({readers.Long(node + 16 + 8 * j), readers.Long(node + 20 + 8 * j)});
        node = readers.Long(node);
    }
    for (const exec::MemHeaderNode& header : exec::ListMemHeaders(readers, execBase)) {
        const Region* region = RegionHolding(regions, header.lower);
        if (region == nullptr) continue;
        const uint32_t end = region->base + region->size;
        if (header.upper >= end) continue;
        result.stolenMemory.push_back(
            {header.address, header.name.empty() ? region->name : header.name, header.upper, end, end - header.upper});
    }
    return result;
}

}  // namespace vsl::core
