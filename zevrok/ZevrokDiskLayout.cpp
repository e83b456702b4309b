/*
 * Checks the "disk" map of a document and turns it into a ZevrokDiskLayout. ParseZevrokDiskLayout
 * fills a local layout section by section and moves it to the caller only after the last check,
 * while ParseFields computes the byte offsets of the directory's header and entries. Faults go
 * through one helper that stores the message and returns false, so the first one ends the parse.
 * The checks on the count field and on the entry roles matter to ReadZevrokDiskMap, which looks
 * those fields up without testing for them again.
 */
#include "zevrok/ZevrokDiskLayout.h"

#include "app/services/WholeNumber.h"

#include <fmt/format.h>

#include <bit>

namespace vsl::core {

using Json = nlohmann::ordered_json;

namespace {

// A missing key and a value of another type both give an empty string, so optional texts need no
// check and required ones are tested for empty by the caller.
std::string Str(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An absent key counts as success and leaves *value alone, which is how the defaults in
// ZevrokDiskLayout survive. False means the key is there but is not a whole number that fits 32
// bits.
bool Whole(const Json& object, const char* key, uint32_t* value)
{
    const auto it = object.find(key);
    if (it == object.end()) return true;
    const std::optional<uint64_t> n = WholeNumber::Unsigned(*it, 0, UINT32_MAX);
    if (!n) return false;
    *value = static_cast<uint32_t>(*n);
    return true;
}

// Null stands for an absent key, so callers can test the result with is_null or let a type check
// refuse it.
Json MemberOrNull(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fault(std::string* error, const std::string& message)
{
    if (error != nullptr) *error = message;
    return false;
}

// Fields lie one after another with no padding, so each offset is the sum of the sizes before it:
// u16, char8, u32 get offsets 0, 2 and 10, and *bytes becomes 14. On a fault, fields may already
// hold the earlier ones.
bool ParseFields(const Json& list, const char* what, std::vector<ZevrokDiskField>* fields, uint64_t* bytes,
                 std::string* error)
{
    if (!list.is_array() || list.empty()) return Fault(error, fmt::format("the directory's {} lists no fields", what));
    uint64_t offset = 0;
    for (const Json& element : list) {
        if (!element.is_object()) return Fault(error, fmt::format("a {} field is not an object", what));
        ZevrokDiskField field;
        field.name = Str(element, "name");
        field.type = Str(element, "type");
        field.unit = Str(element, "unit");
        field.role = Str(element, "role");
        field.text = Str(element, "text");
        if (field.name.empty()) return Fault(error, fmt::format("a {} field has no name", what));
        if (field.type == "u8") {
            field.size = 1;
        } else if (field.type == "u16") {
            field.size = 2;
        } else if (field.type == "u32") {
            field.size = 4;
        } else if (field.type.size() > 4 && field.type.compare(0, 4, "char") == 0) {
            const std::string digits = field.type.substr(4);
            // At most three digits are let through, which caps a text field at 999 bytes and means
            // std::stoul below can neither throw nor overflow.
            bool allDigits = digits.size() <= 3;
            for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
            if (!allDigits) return Fault(error, fmt::format("{} field {}: type {}", what, field.name, field.type));
            field.size = std::stoul(digits);
            field.isText = true;
        }
        // Size 0 is the mark of a type that no branch above knew; char0 ends up here as well.
        if (field.size == 0)
            return Fault(error, fmt::format("{} field {}: type \"{}\" is not u8, u16, u32 or charN", what, field.name,
                                            field.type));
        field.offset = offset;
        offset += field.size;
        fields->push_back(std::move(field));
    }
    *bytes = offset;
    return true;
}

}  // namespace

// The first match wins when a value is listed twice. The pointer goes into kinds, so it is valid
// only while that vector is unchanged.
const ZevrokDiskKind* ZevrokDiskLayout::FindKind(int value) const
{
    for (const ZevrokDiskKind& kind : kinds)
        if (kind.value == value) return &kind;
    return nullptr;
}

// Names are compared exactly and the first match wins; the pointer goes into header.
const ZevrokDiskField* ZevrokDiskLayout::FindHeader(const std::string& fieldName) const
{
    for (const ZevrokDiskField& field : header)
        if (field.name == fieldName) return &field;
    return nullptr;
}

bool ParseZevrokDiskLayout(const Json& disk, ZevrokDiskLayout* out, std::string* error)
{
    if (!disk.is_object()) return Fault(error, "\"disk\" is not an object");
    ZevrokDiskLayout spec;
    spec.name = Str(disk, "name");
    spec.text = Str(disk, "text");
    // Absent keys keep 512, 1760 and 11, which makes a disk of 901120 bytes. The tests for 0 catch
    // a zero that was written out, which would later be a divisor in the sector arithmetic.
    if (!Whole(disk, "sector_bytes", &spec.sectorBytes) || !Whole(disk, "sectors", &spec.sectors) ||
        !Whole(disk, "sectors_per_track", &spec.sectorsPerTrack) || spec.sectorBytes == 0 || spec.sectors == 0 ||
        spec.sectorsPerTrack == 0)
        return Fault(error, "sector_bytes, sectors and sectors_per_track must be whole numbers above 0");
    if (const auto regions = disk.find("regions"); regions != disk.end()) {
        if (!regions->is_array()) return Fault(error, "\"regions\" is not a list");
        for (const Json& element : *regions) {
            if (!element.is_object()) return Fault(error, "a region is not an object");
            ZevrokDiskRegionLayout region;
            region.name = Str(element, "name");
            region.text = Str(element, "text");
            region.first = MemberOrNull(element, "first");
            region.count = MemberOrNull(element, "count");
            region.end = MemberOrNull(element, "end");
            // Comparing the two null tests refuses a region with both a count and an end as well
            // as one with neither; exactly one must be given. The values stay as JSON, since a
            // header field name can only be resolved against a real disk.
            if (region.name.empty() || region.first.is_null() || region.count.is_null() == region.end.is_null())
                return Fault(error,
                             fmt::format("region \"{}\" needs a name, a first, and a count or an end", region.name));
            spec.regions.push_back(std::move(region));
        }
    }
    const auto directory = disk.find("directory");
    if (directory == disk.end() || !directory->is_object()) return Fault(error, "no \"directory\"");
    if (!Whole(*directory, "sector", &spec.directorySector) || !Whole(*directory, "sectors", &spec.directorySectors) ||
        spec.directorySectors == 0)
        return Fault(error, "the directory's sector and sectors must be whole numbers");
    spec.directoryMagic = Str(*directory, "magic");
    // Without a version the layout keeps -1, and ReadZevrokDiskMap then makes no version check.
    if (const auto version = directory->find("version"); version != directory->end()) {
        if (!version->is_number_integer()) return Fault(error, "the directory's version is not a number");
        const std::optional<int64_t> number = WholeNumber::Signed(*version, INT32_MIN, INT32_MAX);
        if (!number)
            return Fault(error, WholeNumber::Refusal("the directory's version", int64_t(INT32_MIN), int64_t(INT32_MAX),
                                                     *version));
        spec.directoryVersion = static_cast<int32_t>(*number);
    }
    spec.countField = Str(*directory, "count");
    // A missing "header" or "entry" arrives as null, which ParseFields refuses. The message is
    // already in *error, so only false is returned here.
    if (!ParseFields(MemberOrNull(*directory, "header"), "header", &spec.header, &spec.headerBytes, error) ||
        !ParseFields(MemberOrNull(*directory, "entry"), "entry", &spec.entry, &spec.entryBytes, error))
        return false;
    // The reader takes the entry count from the numeric header fields by this name, so the name
    // must exist and must not be a char field.
    const ZevrokDiskField* count = spec.countField.empty() ? nullptr : spec.FindHeader(spec.countField);
    if (count == nullptr || count->isText)
        return Fault(error, "the directory's \"count\" must name a number field of the header");
    // These three roles cannot be worked out from others. "unpacked" and "sectors" may be missing,
    // because the reader derives them from the packed size. A char field does not satisfy a role,
    // since the reader skips text fields in entries.
    for (const char* role : {"sector", "packed", "kind"}) {
        bool held = false;
        for (const ZevrokDiskField& field : spec.entry) held = held || (field.role == role && !field.isText);
        if (!held) return Fault(error, fmt::format("no entry field has the role \"{}\"", role));
    }
    if (const auto slices = disk.find("slices"); slices != disk.end()) {
        if (!slices->is_object()) return Fault(error, "\"slices\" is not an object");
        uint32_t flag = 0x8000;
        // The flag shares a 16-bit word with the slice's byte count, and the reader masks it off
        // to get that count. One bit such as 0x8000 leaves 15 bits for the count; 0xC000 is
        // refused.
        if (!Whole(*slices, "zx0_flag", &flag) || flag < 1 || flag > 65535 || !std::has_single_bit(flag))
            return Fault(error, "the slices' zx0_flag must be one bit of a word");
        spec.zx0Flag = static_cast<uint16_t>(flag);
        // The mere presence of "slices" turns on packer detection in ReadZevrokDiskMap.
        spec.slices = true;
        spec.slicesText = Str(*slices, "text");
    }
    if (const auto kinds = disk.find("kinds"); kinds != disk.end()) {
        if (!kinds->is_array()) return Fault(error, "\"kinds\" is not a list");
        for (const Json& element : *kinds) {
            // find is called only on an object; for other elements the first test below ends the
            // condition before value is looked at.
            const auto value = element.is_object() ? element.find("value") : element.end();
            if (!element.is_object() || value == element.end() || !value->is_number_integer())
                return Fault(error, "a kind needs a whole-number value");
            const std::optional<int64_t> number = WholeNumber::Signed(*value, INT32_MIN, INT32_MAX);
            if (!number)
                return Fault(error,
                             WholeNumber::Refusal("a kind's value", int64_t(INT32_MIN), int64_t(INT32_MAX), *value));
            ZevrokDiskKind kind;
            kind.value = static_cast<int32_t>(*number);
            kind.name = Str(element, "name");
            kind.packer = Str(element, "packer");
            kind.text = Str(element, "text");
            // An empty packer is accepted and means the kind declares none, so the reader takes
            // whatever it finds.
            if (!kind.packer.empty() && kind.packer != "zx0" && kind.packer != "lz4" && kind.packer != "none")
                return Fault(error,
                             fmt::format("kind {}: packer \"{}\" is not zx0, lz4 or none", kind.name, kind.packer));
            spec.kinds.push_back(std::move(kind));
        }
    }
    *out = std::move(spec);
    return true;
}

}  // namespace vsl::core
