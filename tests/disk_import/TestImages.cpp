#include "tests/disk_import/TestImages.h"

#include "core/disk/import/AmigaMfmDecoder.h"
#include "core/disk/import/DmsArchive.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vsl::test {

using core::AmigaMfmDecoder;
using core::DmsArchive;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> LoadTestAdf()
{
    auto bytes = ReadFile(std::filesystem::path(VSL_TESTDATA_DIR) / "adf" / "testffs.adf");
    if (bytes.size() != kAdfBytes) {
        throw std::runtime_error("testffs.adf missing or not a DD image");
    }
    return bytes;
}

std::vector<uint8_t> MakeCapsStub(const std::vector<StubTrack>& tracks, uint32_t minCyl, uint32_t maxCyl)
{
    std::vector<uint8_t> out = {'C', 'A', 'P', 'S'};
    const auto put = [&out](uint32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    };
    put(minCyl);
    put(maxCyl);
    put(0);
    put(1);
    put(static_cast<uint32_t>(tracks.size()));
    for (const auto& t : tracks) {
        put(t.cylinder);
        put(t.head);
        put(t.density);
        put(t.weak);
        put(static_cast<uint32_t>(t.cells.size()));
        out.insert(out.end(), t.cells.begin(), t.cells.end());
    }
    return out;
}

std::vector<std::array<uint8_t, 512>> TrackSectors(const std::vector<uint8_t>& adf, unsigned track)
{
    std::vector<std::array<uint8_t, 512>> sectors(11);
    for (unsigned s = 0; s < 11; ++s) {
        std::copy_n(adf.begin() + static_cast<std::ptrdiff_t>(track * kTrackBytes + s * 512), 512, sectors[s].begin());
    }
    return sectors;
}

std::vector<uint8_t> EncodeTrack(const std::vector<uint8_t>& adf, unsigned track)
{
    return AmigaMfmDecoder::EncodeWritableTrack(static_cast<uint8_t>(track), TrackSectors(adf, track), 700);
}

std::vector<std::vector<uint8_t>> DiskCells(const std::vector<uint8_t>& adf)
{
    std::vector<std::vector<uint8_t>> cells;
    for (unsigned t = 0; t < 160; ++t) {
        cells.push_back(EncodeTrack(adf, t));
    }
    return cells;
}

std::vector<std::vector<uint16_t>> CellsToFlux(const std::vector<uint8_t>& cells, unsigned revolutions, unsigned tickNs,
                                               int jitterTicks)
{
    const uint64_t perRev = uint64_t(cells.size()) * 8;
    const double ticksPerCell = 2000.0 / tickNs;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> jitter(-jitterTicks, jitterTicks);
    std::vector<std::vector<uint16_t>> revs(revolutions);
    int64_t previous = -1;
    for (unsigned r = 0; r < revolutions; ++r) {
        for (uint64_t n = 0; n < perRev; ++n) {
            if (((cells[n >> 3] >> (7 - (n & 7))) & 1) == 0) {
                continue;
            }
            const int64_t position = int64_t(r * perRev + n);
            int64_t ticks = int64_t((position - previous) * ticksPerCell + 0.5) + (jitterTicks ? jitter(random) : 0);
            previous = position;
            while (ticks > 0xFFFF) {
                revs[r].push_back(0);
                ticks -= 0x10000;
            }
            revs[r].push_back(static_cast<uint16_t>(ticks));
        }
    }
    return revs;
}

namespace {

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = uint8_t(v >> (8 * i));
    }
}

void PushBe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PushBe32(std::vector<uint8_t>& out, uint32_t v)
{
    PushBe16(out, uint16_t(v >> 16));
    PushBe16(out, uint16_t(v));
}

}  // namespace

std::vector<uint8_t> MakeScpFromFlux(const std::vector<std::vector<std::vector<uint16_t>>>& trackFlux,
                                     const ScpOptions& options)
{
    std::vector<uint8_t> out(688, 0);
    out[0] = 'S';
    out[1] = 'C';
    out[2] = 'P';
    out[5] = static_cast<uint8_t>(options.revolutions);
    out[6] = static_cast<uint8_t>(options.firstTrack);
    out[7] = static_cast<uint8_t>(options.lastTrack);
    out[11] = options.resolution;
    for (unsigned t = 0; t < 168 && t < trackFlux.size(); ++t) {
        const auto& revs = trackFlux[t];
        if (revs.empty() ||
            std::find(options.absentTracks.begin(), options.absentTracks.end(), t) != options.absentTracks.end()) {
            continue;
        }
        const size_t header = out.size();
        PutLe32(out, 16 + 4 * t, static_cast<uint32_t>(header));
        out.resize(header + 4 + 12 * revs.size(), 0);
        out[header] = 'T';
        out[header + 1] = 'R';
        out[header + 2] = 'K';
        out[header + 3] = static_cast<uint8_t>(t);
        for (size_t r = 0; r < revs.size(); ++r) {
            const size_t at = out.size();
            PutLe32(out, header + 8 + 12 * r, static_cast<uint32_t>(revs[r].size()));
            PutLe32(out, header + 12 + 12 * r, static_cast<uint32_t>(at - header));
            for (uint16_t w : revs[r]) {
                out.push_back(uint8_t(w >> 8));
                out.push_back(uint8_t(w));
            }
        }
    }
    return out;
}

std::vector<uint8_t> MakeScp(const std::vector<std::vector<uint8_t>>& trackCells, const ScpOptions& options)
{
    const unsigned tickNs = 25u * (options.resolution + 1u);
    std::vector<std::vector<std::vector<uint16_t>>> flux(trackCells.size());
    for (unsigned t = options.firstTrack; t <= options.lastTrack && t < trackCells.size(); ++t) {
        if (!trackCells[t].empty()) {
            flux[t] = CellsToFlux(trackCells[t], options.revolutions, tickNs, options.jitterTicks);
        }
    }
    return MakeScpFromFlux(flux, options);
}

std::vector<uint8_t> MakeExtAdf(const std::vector<ExtTrack>& tracks)
{
    std::vector<uint8_t> out = {'U', 'A', 'E', '-', '1', 'A', 'D', 'F', 0, 0};
    PushBe16(out, static_cast<uint16_t>(tracks.size()));
    for (const auto& t : tracks) {
        PushBe16(out, 0);
        PushBe16(out, t.raw ? 1 : 0);
        PushBe32(out, static_cast<uint32_t>(t.data.size()));
        PushBe32(out, t.bits ? t.bits : static_cast<uint32_t>(t.data.size() * 8));
    }
    for (const auto& t : tracks) {
        out.insert(out.end(), t.data.begin(), t.data.end());
    }
    return out;
}

std::vector<uint8_t> DmsRle(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < data.size()) {
        size_t j = i;
        while (j < data.size() && data[j] == data[i] && j - i < 65535) {
            ++j;
        }
        const size_t run = j - i;
        if (run >= 4) {
            if (run < 255) {
                out.insert(out.end(), {0x90, uint8_t(run), data[i]});
            } else {
                out.insert(out.end(), {0x90, 0xFF, data[i], uint8_t(run >> 8), uint8_t(run)});
            }
            i = j;
        } else {
            if (data[i] == 0x90) {
                out.insert(out.end(), {0x90, 0x00});
            } else {
                out.push_back(data[i]);
            }
            ++i;
        }
    }
    return out;
}

std::vector<uint8_t> DmsTrackRecord(uint16_t number, const std::vector<uint8_t>& unpacked, uint8_t mode)
{
    const std::vector<uint8_t> packed = mode == 1 ? DmsRle(unpacked) : unpacked;
    std::vector<uint8_t> out = {'T', 'R'};
    PushBe16(out, number);
    PushBe16(out, 0);
    PushBe16(out, static_cast<uint16_t>(packed.size()));
    PushBe16(out, static_cast<uint16_t>(packed.size()));
    PushBe16(out, static_cast<uint16_t>(unpacked.size()));
    out.push_back(0);
    out.push_back(mode);
    PushBe16(out, DmsArchive::Checksum(unpacked.data(), unpacked.size()));
    PushBe16(out, DmsArchive::Crc16(packed.data(), packed.size()));
    PushBe16(out, DmsArchive::Crc16(out.data(), out.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

std::vector<uint8_t> NoiseDms(uint8_t mode, const std::vector<uint16_t>& sums)
{
    std::vector<uint8_t> body;
    uint32_t seed = 0x12345678;
    for (uint16_t track = 0; track < 80; ++track) {
        std::vector<uint8_t> packed(6000);
        for (uint8_t& b : packed) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
        std::vector<uint8_t> record = {'T', 'R'};
        PushBe16(record, track);
        PushBe16(record, 0);
        PushBe16(record, static_cast<uint16_t>(packed.size()));
        PushBe16(record, static_cast<uint16_t>(packed.size()));
        PushBe16(record, static_cast<uint16_t>(2 * kTrackBytes));
        record.push_back(0);
        record.push_back(mode);
        PushBe16(record, track < sums.size() ? sums[track] : 1);
        PushBe16(record, DmsArchive::Crc16(packed.data(), packed.size()));
        PushBe16(record, DmsArchive::Crc16(record.data(), record.size()));
        body.insert(body.end(), record.begin(), record.end());
        body.insert(body.end(), packed.begin(), packed.end());
    }
    std::vector<uint8_t> header = {'D', 'M', 'S', '!', 0, 0, 0, 0, 0, 0};
    PushBe16(header, 0);
    PushBe32(header, 1700000000);
    PushBe16(header, 0);
    PushBe16(header, 79);
    PushBe32(header, static_cast<uint32_t>(body.size()));
    PushBe32(header, 80 * 2 * kTrackBytes);
    header.resize(46, 0);
    PushBe16(header, 111);
    PushBe16(header, 0);
    PushBe16(header, 1);
    PushBe16(header, mode);
    PushBe16(header, DmsArchive::Crc16(header.data() + 4, 50));
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

std::vector<uint8_t> MakeDms(const std::vector<uint8_t>& adf, const DmsOptions& options)
{
    std::vector<unsigned> cylinders = options.cylinders;
    if (cylinders.empty()) {
        for (unsigned c = 0; c < 80; ++c) {
            cylinders.push_back(c);
        }
    }
    std::vector<uint8_t> body;
    const auto append = [&body](const std::vector<uint8_t>& record) {
        body.insert(body.end(), record.begin(), record.end());
    };
    if (!options.banner.empty()) {
        append(DmsTrackRecord(0xFFFF, {options.banner.begin(), options.banner.end()}, options.mode));
    }
    for (unsigned c : cylinders) {
        const auto begin = adf.begin() + static_cast<std::ptrdiff_t>(c * 2 * kTrackBytes);
        append(DmsTrackRecord(static_cast<uint16_t>(c), {begin, begin + 2 * kTrackBytes}, options.mode));
    }
    if (!options.fileId.empty()) {
        append(DmsTrackRecord(80, {options.fileId.begin(), options.fileId.end()}, options.mode));
    }
    std::vector<uint8_t> header = {'D', 'M', 'S', '!', 0, 0, 0, 0, 0, 0};
    PushBe16(header, 0);           // general info
    PushBe32(header, 1700000000);  // creation date
    PushBe16(header, static_cast<uint16_t>(*std::min_element(cylinders.begin(), cylinders.end())));
    PushBe16(header, static_cast<uint16_t>(*std::max_element(cylinders.begin(), cylinders.end())));
    PushBe32(header, static_cast<uint32_t>(body.size()));
    PushBe32(header, static_cast<uint32_t>(cylinders.size() * 2 * kTrackBytes));
    header.resize(46, 0);
    PushBe16(header, 111);  // archiver version 1.11
    PushBe16(header, 0);
    PushBe16(header, 1);  // disk type
    PushBe16(header, options.mode);
    PushBe16(header, DmsArchive::Crc16(header.data() + 4, 50));
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

std::vector<uint8_t> MakeZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    ScratchDir dir;
    const auto path = dir.Path() / "test.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("zip_open failed");
    }
    for (const auto& [name, data] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("zip_file_add failed for " + name);
        }
    }
    if (zip_close(archive) != 0) {
        throw std::runtime_error("zip_close failed");
    }
    return ReadFile(path);
}

int RunQuiet(const std::vector<std::string>& args)
{
    if (args.empty()) {
        return -1;
    }
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vsl-import-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace vsl::test
