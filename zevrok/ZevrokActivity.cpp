/*
 * Keeps one byte per row for the rows seen and one such array per group for the rows where it was
 * enabled, with running counts beside them. SetSong sizes the record, Mark adds to it and the
 * query methods read it. ToJson and FromJson turn the arrays into spans and back. The revision
 * rises with every Clear, every Mark that sets a new flag and every successful FromJson, so
 * comparing it shows whether the record changed.
 */
#include "zevrok/ZevrokActivity.h"

#include "zevrok/ZevrokJson.h"

#include <cstdio>

namespace vsl::core {
namespace {

std::string ActivityDigestText(uint32_t digest)
{
    // Ten characters and the NUL fit. The zero padding matters because FromJson compares this text
    // exactly: 0x1f is stored as "0x0000001f".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", digest);
    return text;
}

// Sets the spans' rows in flags, counting those that were clear; false for anything but spans inside it.
bool ReadSpans(const nlohmann::json& value, std::vector<uint8_t>& flags, int& count)
{
    // Anything but an array counts as no spans. FromJson refuses such a value for a group before
    // calling, so this applies to its "seen" entry.
    if (!value.is_array()) return true;
    for (const nlohmann::json& span : value) {
        int64_t first = 0, last = 0;
        // The second bound starts at first, so a reversed span such as [5, 3] is refused. With
        // zero rows the upper limit is -1 and no span fits.
        if (!span.is_array() || span.size() != 2 || !zevjson::IntegerIn(span[0], 0, int64_t(flags.size()) - 1, first) ||
            !zevjson::IntegerIn(span[1], first, int64_t(flags.size()) - 1, last))
            return false;
        for (int64_t r = first; r <= last; ++r)
            if (!flags[size_t(r)]) {
                // Counting only clear rows keeps the count right when spans overlap: [0, 3] and
                // [2, 5] give 6, not 8.
                flags[size_t(r)] = 1;
                ++count;
            }
    }
    return true;
}

nlohmann::json SpansJson(const std::vector<ZevrokActivity::Span>& spans)
{
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [first, last] : spans) out.push_back({first, last});
    return out;
}

}  // namespace

void ZevrokActivity::SetSong(uint32_t digest, int count)
{
    count = std::max(count, 0);
    // The same song with the same row count keeps what was recorded, so repeated calls cost
    // nothing and lose nothing.
    if (digest == song && count == rows && seen.size() == size_t(count)) return;
    song = digest;
    rows = count;
    // Clear sizes the array from rows, so rows has to be set first.
    Clear();
}

void ZevrokActivity::Clear()
{
    seen.assign(size_t(rows), 0);
    seenCount = 0;
    groupRows.clear();
    groupCounts.clear();
    ++revision;
}

// Bit i of groups stands for names[i]: groups 5 with three names marks the first and the third. A
// row outside the song is ignored.
void ZevrokActivity::Mark(int row, uint32_t groups, const std::vector<std::string>& names)
{
    if (row < 0 || row >= rows) return;
    bool changed = false;
    if (!seen[size_t(row)]) {
        seen[size_t(row)] = 1;
        ++seenCount;
        changed = true;
    }
    // The mask has 32 bits, and shifting it by 32 or more would be undefined, so later names are
    // skipped.
    for (size_t i = 0; i < names.size() && i < 32; ++i) {
        if (!(groups >> i & 1)) continue;
        // Creates an empty array the first time a group is enabled; the next line brings it to the
        // row count.
        std::vector<uint8_t>& flags = groupRows[names[i]];
        if (flags.size() != size_t(rows)) flags.assign(size_t(rows), 0);
        if (!flags[size_t(row)]) {
            flags[size_t(row)] = 1;
            ++groupCounts[names[i]];
            changed = true;
        }
    }
    if (changed) ++revision;
}

ZevrokActivity::State ZevrokActivity::At(const std::string& group, int row) const
{
    // NotSeen wins even if the group has a flag on this row, which a loaded record can contain
    // because FromJson does not compare group spans with the seen ones. A group without a record
    // is NotEnabled on a seen row.
    if (!Seen(row)) return NotSeen;
    const auto it = groupRows.find(group);
    return it != groupRows.end() && size_t(row) < it->second.size() && it->second[size_t(row)] ? Enabled : NotEnabled;
}

bool ZevrokActivity::Seen(int row) const
{
    return row >= 0 && size_t(row) < seen.size() && seen[size_t(row)];
}

int ZevrokActivity::ActiveRows(const std::string& group) const
{
    const auto it = groupCounts.find(group);
    return it == groupCounts.end() ? 0 : it->second;
}

// Turns runs of set flags into inclusive spans: 0 1 1 0 1 gives [1, 2] and [4, 4]. The inner loop
// stops on the run's last row, and the outer step moves past it.
std::vector<ZevrokActivity::Span> ZevrokActivity::SpansOf(const std::vector<uint8_t>& flags)
{
    std::vector<Span> spans;
    for (size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i]) continue;
        const size_t first = i;
        while (i + 1 < flags.size() && flags[i + 1]) ++i;
        spans.emplace_back(int(first), int(i));
    }
    return spans;
}

std::vector<ZevrokActivity::Span> ZevrokActivity::ActiveSpans(const std::string& group) const
{
    const auto it = groupRows.find(group);
    return it == groupRows.end() ? std::vector<Span>() : SpansOf(it->second);
}

std::vector<ZevrokActivity::Span> ZevrokActivity::SeenSpans() const
{
    return SpansOf(seen);
}

std::vector<std::string> ZevrokActivity::GroupNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : groupRows) names.push_back(entry.first);
    return names;
}

// The counts are not written, since ReadSpans works them out again on loading.
nlohmann::json ZevrokActivity::ToJson() const
{
    nlohmann::json groups = nlohmann::json::object();
    for (const auto& [name, flags] : groupRows) groups[name] = SpansJson(SpansOf(flags));
    return {{"song", ActivityDigestText(song)}, {"rows", rows}, {"seen", SpansJson(SeenSpans())}, {"groups", groups}};
}

bool ZevrokActivity::FromJson(const nlohmann::json& entry, uint32_t digest, int count)
{
    int64_t storedRows = 0;
    if (!entry.is_object() || !entry.contains("song") || !entry["song"].is_string() ||
        entry["song"].get<std::string>() != ActivityDigestText(digest) ||
        !zevjson::ReadInteger(entry, "rows", INT32_MIN, INT32_MAX, storedRows) || storedRows != count || count < 0)
        return false;
    // Everything is built in a separate record, so a bad span found late leaves the current one
    // untouched.
    ZevrokActivity loaded;
    loaded.song = digest;
    loaded.rows = count;
    loaded.seen.assign(size_t(count), 0);
    if (entry.contains("seen") && !ReadSpans(entry["seen"], loaded.seen, loaded.seenCount)) return false;
    if (entry.contains("groups") && entry["groups"].is_object())
        for (const auto& [name, value] : entry["groups"].items()) {
            if (!value.is_array()) return false;
            std::vector<uint8_t> flags(size_t(count), 0);
            int groupCount = 0;
            if (!ReadSpans(value, flags, groupCount)) return false;
            loaded.groupRows[name] = std::move(flags);
            loaded.groupCounts[name] = groupCount;
        }
    // Continues from this object's revision. The loaded record's own starts at 0, and taking it
    // over could repeat a number already handed out.
    loaded.revision = revision + 1;
    *this = std::move(loaded);
    return true;
}

}  // namespace vsl::core
