/*
 * Turns the kit's JSON report into a ZevrokCheck and answers lookups on it. Parse fills the struct
 * in one pass: issues first, then the music data, the played rows with their place index, the
 * samples and the keys. FindRow and RowAtFrame depend on what that pass left in placeIndex and
 * rows, and both give positions in rows. A wrongly typed entry does not stop the pass; it is
 * counted, and one warning at the end sums them up.
 */
#include "zevrok/ZevrokCheck.h"

#include "zevrok/ZevrokJson.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vsl::core {

using zevjson::ReadInteger;
using ReportJson = nlohmann::json;

namespace {

// "0x" and hex digits, read as the C library's base-16 conversion reads what follows the first two
// characters; FFFFFFFF when the number does not fit.
uint32_t DigestText(const std::string& text, uint32_t fallback)
{
    // Two characters or fewer leave no digits after the prefix, so the caller's fallback stands.
    if (text.size() <= 2) return fallback;
    const std::string digits = text.substr(2);
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise turn a good digest into FFFFFFFF.
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, 16);
    if (errno == ERANGE || value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

// Values that are not integers in the int range are dropped and leave no gap, so later ones move
// down. Anything but a list gives an empty vector.
std::vector<int> Integers(const ReportJson& list)
{
    std::vector<int> out;
    if (!list.is_array()) return out;
    for (const ReportJson& value : list) {
        int64_t n = 0;
        if (zevjson::IntegerIn(value, INT32_MIN, INT32_MAX, n)) out.push_back(static_cast<int>(n));
    }
    return out;
}

ZevrokSampleInfo ReadSample(const ReportJson& object)
{
    ZevrokSampleInfo sample;
    ReadInteger(object, "index", INT32_MIN, INT32_MAX, sample.index);
    zevjson::ReadText(object, "name", sample.name);
    ReadInteger(object, "bytes", 0, UINT32_MAX, sample.bytes);
    ReadInteger(object, "volume", INT32_MIN, INT32_MAX, sample.volume);
    zevjson::ReadFlag(object, "loop", sample.loop);
    // The presence of "codec" decides whether the packing figures are read at all; without it they
    // keep their zero or empty defaults and hasCodec tells the two cases apart.
    sample.hasCodec = object.contains("codec");
    if (sample.hasCodec) {
        ReadInteger(object, "packed", 0, UINT32_MAX, sample.packed);
        ReadInteger(object, "delta4", 0, UINT32_MAX, sample.delta4);
        zevjson::ReadNumber(object, "db", sample.db);
        ReadInteger(object, "worst", INT32_MIN, INT32_MAX, sample.worst);
        zevjson::ReadText(object, "setting", sample.setting);
        zevjson::ReadText(object, "codec", sample.codec);
        zevjson::ReadText(object, "why", sample.why);
        zevjson::ReadFlag(object, "used", sample.used);
    }
    return sample;
}

}  // namespace

// Packs the four numbers into one map key: song from bit 48, pos from bit 32, row from bit 16,
// pass at the bottom. The unsigned casts stop a negative pos from spreading its sign bits over the
// song: song 1, pos -2, row 3, pass 0 gives 0x0001FFFE00030000.
uint64_t ZevrokCheck::Place(int song, int pos, int row, int pass)
{
    return uint64_t(uint8_t(song)) << 48 | uint64_t(uint16_t(pos)) << 32 | uint64_t(uint16_t(row)) << 16 |
           uint64_t(uint16_t(pass));
}

// Gives the index in rows, or -1 when no played row has that place.
int ZevrokCheck::FindRow(int song, int pos, int row, int pass) const
{
    const auto it = placeIndex.find(Place(song, pos, row, pass));
    return it == placeIndex.end() ? -1 : it->second;
}

// Binary search for the last row that starts at or before the frame, so rows must be in ascending
// frame order; Parse keeps the report's order and does not sort. With rows at frames 0, 6 and 12,
// frame 7 gives row 1 and frame 50 gives row 2. A frame before the first row gives 0, and -1 means
// there are no rows.
int ZevrokCheck::RowAtFrame(uint32_t frame) const
{
    if (rows.empty()) return -1;
    const auto after =
        std::upper_bound(rows.begin(), rows.end(), frame, [](uint32_t f, const ZevrokRow& r) { return f < r.frame; });
    return after == rows.begin() ? 0 : static_cast<int>(after - rows.begin()) - 1;
}

std::string ZevrokCheck::ReportFault(const ReportJson& report)
{
    // Null is tested first because it would also fail the object test and get the less exact
    // sentence.
    if (report.is_null()) return "The check wrote no report.json, or one that is not JSON.";
    if (!report.is_object()) return "The check's report.json is not a JSON object.";
    const ReportJson* rowList = zevjson::Member(report, "rows");
    if (rowList == nullptr) return "The check's report.json has no \"rows\" list.";
    if (!rowList->is_array()) return "The check's report.json has \"rows\" that is not a list.";
    return std::string();
}

bool ZevrokCheck::Parse(const ReportJson& report)
{
    *this = ZevrokCheck();
    // Read before the rows are tested, so a report that Parse refuses still hands over its issues.
    issues = ZevrokParseIssues(report);
    const ReportJson* rowList = zevjson::Member(report, "rows");
    if (rowList == nullptr || !rowList->is_array()) return false;

    if (const ReportJson* m = zevjson::Member(report, "music"); m != nullptr && m->is_object()) {
        music = *m;
        ReadInteger(*m, "channels", INT32_MIN, INT32_MAX, channels);
        ReadInteger(*m, "frames", 0, UINT32_MAX, frames);
        if (const ReportJson* d = zevjson::Member(*m, "digest"); d != nullptr && d->is_string())
            digest = DigestText(d->get<std::string>(), digest);
        if (const ReportJson* o = zevjson::Member(*m, "order")) order = Integers(*o);
        if (const ReportJson* songs = zevjson::Member(*m, "songs"); songs != nullptr && songs->is_array()) {
            for (size_t i = 0; i < songs->size(); ++i) {
                const ReportJson& song = (*songs)[i];
                bool resident = false;
                zevjson::ReadFlag(song, "resident", resident);
                // The last song not marked resident wins; musicSong stays -1 when the list is
                // empty or all its songs are resident.
                if (!resident) musicSong = static_cast<int>(i);
                std::string text;
                zevjson::ReadText(song, "digest", text);
                // Pushed for every song, with 0 for a missing digest, so that songDigests keeps
                // the same indices as the report's "songs".
                songDigests.push_back(DigestText(text, 0));
            }
        }
        if (const ReportJson* o = zevjson::Member(*m, "orders"); o != nullptr && o->is_array()) {
            for (const ReportJson& list : *o) orders.push_back(Integers(list));
        }
        // A report without per-song lists is treated as a single song, built from the plain
        // "digest" and "order". This has to follow both list reads, and the digest is then taken
        // from the first song in either case.
        if (songDigests.empty()) songDigests.push_back(digest);
        if (orders.empty()) orders.push_back(order);
        digest = songDigests.front();
    }
    if (const ReportJson* z = zevjson::Member(report, "zevrok")) zevrok = *z;

    int malformed = 0;
    rows.reserve(rowList->size());
    for (const ReportJson& entry : *rowList) {
        if (!entry.is_object()) {
            ++malformed;
            continue;
        }
        ZevrokRow row;
        // The ranges passed here match the widths of the ZevrokRow fields.
        ReadInteger(entry, "song", 0, 65535, row.song);
        ReadInteger(entry, "pos", -32768, 32767, row.pos);
        ReadInteger(entry, "pattern", 0, 65535, row.pattern);
        ReadInteger(entry, "row", 0, 65535, row.row);
        ReadInteger(entry, "pass", 0, 65535, row.pass);
        ReadInteger(entry, "frame", 0, UINT32_MAX, row.frame);
        ReadInteger(entry, "frames", 0, 65535, row.frames);
        if (const ReportJson* cells = zevjson::Member(entry, "cells"); cells != nullptr && cells->is_array()) {
            for (const ReportJson& cellEntry : *cells) {
                std::array<uint16_t, 4> cell{};
                if (!cellEntry.is_array()) {
                    ++malformed;
                } else {
                    // A cell may have fewer than four numbers, and the rest stay 0; numbers past
                    // the fourth are ignored.
                    for (size_t k = 0; k < 4 && k < cellEntry.size(); ++k) {
                        int64_t n = 0;
                        if (zevjson::IntegerIn(cellEntry[k], 0, 65535, n))
                            cell[k] = static_cast<uint16_t>(n);
                        else
                            ++malformed;
                    }
                }
                // A bad cell is still added, as zeros, because a cell's position in the list is
                // its channel.
                row.cells.push_back(cell);
            }
        }
        // Must come before the push, while rows.size() is still this row's index. Skipped entries
        // do not count, so the index follows rows and not the report's list. When two rows share a
        // place, the later one is found.
        placeIndex[Place(row.song, row.pos, row.row, row.pass)] = static_cast<int>(rows.size());
        rows.push_back(std::move(row));
    }

    if (const ReportJson* list = zevjson::Member(report, "samples"); list != nullptr && list->is_array()) {
        for (const ReportJson& entry : *list) {
            if (entry.is_object())
                samples.push_back(ReadSample(entry));
            else
                ++malformed;
        }
    }

    if (const ReportJson* tracks = zevjson::Member(report, "keys"); tracks != nullptr && tracks->is_object()) {
        for (const auto& [name, list] : tracks->items()) {
            // The track is created before its list is tested, so a malformed track is present but
            // empty.
            std::vector<ZevrokKey>& track = keys[name];
            if (!list.is_array()) {
                ++malformed;
                continue;
            }
            for (const ReportJson& entry : list) {
                if (!entry.is_object()) {
                    ++malformed;
                    continue;
                }
                ZevrokKey key;
                ReadInteger(entry, "row", 0, 65535, key.row);
                ReadInteger(entry, "interp", 0, 255, key.interp);
                ReadInteger(entry, "value", INT32_MIN, INT32_MAX, key.value);
                ReadInteger(entry, "sub", 0, 255, key.frac);
                track.push_back(key);
            }
        }
    }

    if (malformed > 0)
        issues.push_back(ZevrokMakeIssue(
            "warn", "kit.report", "The kit's report has malformed entries",
            std::to_string(malformed) + " row, cell, sample or key entries were the wrong type and were skipped.", {}));
    // Set last, so an exception on the way leaves ok false.
    ok = true;
    return true;
}

}  // namespace vsl::core
