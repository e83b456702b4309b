#include "core/disk/import/ScpConverter.h"

#include "app/services/Logger.h"
#include "core/disk/import/AmigaMfmDecoder.h"
#include "core/disk/import/FluxCellDecoder.h"
#include "core/disk/import/ImportCommon.h"

#include <algorithm>
#include <cstring>

namespace vsl::core {

namespace {

constexpr size_t kTableOffset = 16;
constexpr int32_t kNominalCellNs = 2000;
constexpr uint64_t kCellsPerFileByte = 16;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The PLL's state is carried across revolutions of one track.
FluxCellDecoder MakeDecoder(uint64_t maxCells)
{
    return FluxCellDecoder(kNominalCellNs, maxCells);
}

// One stored revolution: big-endian tick counts, 0 adding 65,536 ticks to the next one.
void FeedRevolution(FluxCellDecoder& pll, uint32_t tickNs, const uint8_t* words, size_t count)
{
    if (pll.Overflowed()) {
        return;
    }
    // MFM has two to four cells per transition: four cells a word is room for nearly every track.
    pll.Reserve(pll.CellCount() + uint64_t(count) * 4);
    uint64_t carry = 0;
    for (size_t i = 0; i < count && !pll.Overflowed(); ++i) {
        const uint32_t w = (uint32_t(words[2 * i]) << 8) | words[2 * i + 1];
        if (w == 0) {
            carry += 65536;
            continue;
        }
        pll.Transition(static_cast<int64_t>((w + carry) * tickNs));
        carry = 0;
    }
}

struct Rev {
    const uint8_t* words;
    size_t count;
};

// The stored revolutions of one track, or none when the track is absent or its table is unreadable.
// With usedFlux, a track whose first `passes` revolutions overlap flux an earlier track listed there
// is refused too, and its own ranges are added.
std::vector<Rev> TrackRevolutions(const std::vector<uint8_t>& bytes, const ScpHeader& header, int track, int passes,
                                  std::vector<std::pair<uint64_t, uint64_t>>* usedFlux)
{
    const size_t size = bytes.size();
    const uint64_t trackOffset = Le32(bytes.data() + kTableOffset + 4 * size_t(track));
    const uint64_t revCount = header.revolutions;
    if (trackOffset == 0 || trackOffset >= size || size - trackOffset < 4 + 12 * revCount) {
        return {};
    }
    const uint8_t* trk = bytes.data() + trackOffset;
    if (std::memcmp(trk, "TRK", 3) != 0 || trk[3] != track) {
        return {};
    }
    std::vector<Rev> revs;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (uint64_t r = 0; r < revCount; ++r) {
        const uint64_t count = Le32(trk + 8 + 12 * r);
        const uint64_t offset = Le32(trk + 12 + 12 * r);
        if (count == 0 || offset > size - trackOffset || (size - trackOffset - offset) / 2 < count) {
            return {};
        }
        revs.push_back({trk + offset, static_cast<size_t>(count)});
        if (r < uint64_t(passes)) {
            ranges.emplace_back(trackOffset + offset, trackOffset + offset + 2 * count);
        }
    }
    // Every track has flux of its own: one that reuses flux another track already decoded is refused,
    // so a small file cannot make every track decode the same large block again.
    if (usedFlux != nullptr) {
        for (const auto& mine : ranges) {
            for (const auto& other : *usedFlux) {
                if (mine.first < other.second && other.first < mine.second) {
                    return {};
                }
            }
        }
        usedFlux->insert(usedFlux->end(), ranges.begin(), ranges.end());
    }
    return revs;
}

}  // namespace

bool ScpConverter::IsScp(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 3 && std::memcmp(bytes.data(), "SCP", 3) == 0;
}

bool ScpConverter::ParseHeader(const std::vector<uint8_t>& bytes, ScpHeader& header, bool log)
{
    if (bytes.size() < kHeaderBytes || !IsScp(bytes)) {
        return false;
    }
    const uint8_t revolutions = bytes[5];
    const uint8_t first = bytes[6];
    const uint8_t last = bytes[7];
    const uint8_t cellWidth = bytes[9];
    if (revolutions == 0) {
        if (log) {
            Logger::Log(LogLevel::Error, "SCP: header declares 0 revolutions");
        }
        return false;
    }
    if (cellWidth != 0 && cellWidth != 16) {
        if (log) {
            Logger::Log(LogLevel::Error, "SCP: unsupported bit cell width {}", cellWidth);
        }
        return false;
    }
    if (last < first || last > kMaxTrack) {
        if (log) {
            Logger::Log(LogLevel::Error, "SCP: implausible track range {}..{}", first, last);
        }
        return false;
    }
    header.revolutions = revolutions;
    header.firstTrack = first;
    header.lastTrack = last;
    header.tickNs = 25u * (uint32_t(bytes[11]) + 1u);
    return true;
}

std::vector<uint8_t> ScpConverter::DecodeTrackMfm(const std::vector<uint8_t>& bytes, int track, int revolutions)
{
    return DecodeTrackMfm(bytes, track, revolutions, nullptr, nullptr);
}

std::vector<uint8_t> ScpConverter::DecodeTrackMfm(const std::vector<uint8_t>& bytes, int track, int revolutions,
                                                  std::vector<std::pair<uint64_t, uint64_t>>* usedFlux,
                                                  uint64_t* cellBudget)
{
    ScpHeader header;
    if (!ParseHeader(bytes, header, false) || track < 0 || track > kMaxTrack) {
        return {};
    }
    const int passes = std::max(1, revolutions);
    const std::vector<Rev> revs = TrackRevolutions(bytes, header, track, passes, usedFlux);
    if (revs.empty()) {
        return {};
    }
    FluxCellDecoder pll = MakeDecoder(cellBudget != nullptr ? *cellBudget : UINT64_MAX);
    for (int j = 0; j < passes && !pll.Overflowed(); ++j) {
        const Rev& rev = revs[static_cast<size_t>(j) % revs.size()];
        FeedRevolution(pll, header.tickNs, rev.words, rev.count);
    }
    if (pll.Overflowed()) {
        return {};
    }
    std::vector<uint8_t> cells = pll.Take();
    if (cellBudget != nullptr) {
        *cellBudget -= std::min<uint64_t>(*cellBudget, uint64_t(cells.size()) * 8);
    }
    return cells;
}

std::optional<std::vector<uint8_t>> ScpConverter::ConvertToBuffer(const std::vector<uint8_t>& bytes,
                                                                  std::vector<IpfTrackInfo>* tracks)
{
    ScpHeader header;
    if (!ParseHeader(bytes, header)) {
        Logger::Log(LogLevel::Error, "SCP: not a SuperCard Pro image or unsupported header");
        return std::nullopt;
    }
    std::vector<uint8_t> image(kDdImageBytes, 0);
    TrackTally tally;
    std::vector<std::pair<uint64_t, uint64_t>> usedFlux;
    // Real flux gives one to three cells per file byte; far more means long empty gaps made to cost
    // decoding time, so the whole file gets a budget of cells.
    uint64_t cellBudget = uint64_t(bytes.size()) * kCellsPerFileByte;
    for (int t = header.firstTrack; t <= header.lastTrack; ++t) {
        IpfTrackInfo info;
        info.cylinder = uint32_t(t) >> 1;
        info.head = uint32_t(t) & 1u;
        // The first revolution alone gives a sound track its sectors; the second (the PLL running on
        // from the first) is decoded only when some sector is missing or damaged.
        constexpr int kPasses = 2;
        const std::vector<Rev> revs = TrackRevolutions(bytes, header, t, kPasses, &usedFlux);
        FluxCellDecoder pll = MakeDecoder(cellBudget);
        AmigaMfmDecoder::DecodedTrack decoded;
        int passes = 0;
        size_t firstPassBytes = 0;
        while (!revs.empty() && passes < kPasses && !pll.Overflowed() && (passes == 0 || !decoded.complete)) {
            const Rev& rev = revs[static_cast<size_t>(passes) % revs.size()];
            FeedRevolution(pll, header.tickNs, rev.words, rev.count);
            ++passes;
            if (passes == 1) {
                firstPassBytes = pll.CellBytes();
            }
            if (!pll.Overflowed()) {
                decoded = AmigaMfmDecoder::DecodeTrack(pll.Cells(), pll.CellBytes());
            }
        }
        const size_t cellBytes = pll.CellBytes();
        if (revs.empty() || pll.Overflowed() || cellBytes == 0) {
            info.format = kFormatMissing;
            ++tally.unreadable;
        } else {
            cellBudget -= std::min<uint64_t>(cellBudget, uint64_t(cellBytes) * 8);
            // One revolution's length in cells.
            info.bitLength = static_cast<uint32_t>(std::min<size_t>(cellBytes * 8 / size_t(passes), UINT32_MAX));
            ClassifyDecodedTrack(decoded, pll.Cells(), firstPassBytes, info, tally);
            PlaceValidSectors(decoded, AmigaMfmDecoder::kSectorsPerTrack, image);
        }
        if (tracks != nullptr) {
            tracks->push_back(std::move(info));
        }
    }
    Logger::Log(LogLevel::Info,
                "SCP: tracks {}..{} ({} revolutions, {} ns/tick) - {} standard AmigaDOS, {} protected/raw, {} "
                "unreadable",
                header.firstTrack, header.lastTrack, header.revolutions, header.tickNs, tally.standard,
                tally.protectedRaw, tally.unreadable);
    return image;
}

}  // namespace vsl::core
