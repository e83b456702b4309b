// gw-sim: a simulated Greaseweazle floppy controller on a pseudo-terminal, for the live-drive tests.
//
// Usage:  gw-sim [options] DISK.adf
//   --write-protected     the disk's write-protect tab is set (writes answer "write-protected")
//   --no-disk             the drive is empty: no index pulses, no flux, the disk-change line low
//   --save FILE           at the end, write the disk as its flux reads back then, decoded, as an ADF
//   --stop-after N        from the N-th command on, say nothing more (the device hangs)
//   --stop-in-read N      in the N-th flux read, send half the flux and then say nothing more
//   --trickle-in-read N   in the N-th flux read, send one byte of flux every --trickle-ms and never
//                         the NUL that ends it (the flux runs on with short tick counts), answering
//                         nothing else; prints "gw-sim: trickling" as it starts, and
//                         "gw-sim: trickled N" after every byte while anyone reads its output
//   --trickle-ms MS       the time between trickled bytes (default 1500)
//   --no-disk-change-pin  the model has no disk-change pin (that pin read is refused)
//   --corrupt-writes      a written track gets stray flux in its middle (a bad spot on the disk)
//   --overflow-reads N    the first N flux reads end in a flux overflow (as over a slow USB link)
//   --underflow-writes N  the first N writes end in a flux underflow
//   --slow-writes MS      answer each write's flux MS milliseconds after it came (a slow drive), and
//                         print "gw-sim: wrote track N" once it is answered
//   --unit N              the drive is unit N on the bus (0 or 1; default 0)
//   --firmware M.N        the firmware version it reports (default 1.4)
//   --update-mode         it runs its update loader, not its main firmware
//   --ignore-stdin        run until SIGTERM only (otherwise the end of standard input ends it too)
//
// It opens a pseudo-terminal, prints one line "gw-sim: ready on /dev/pts/N" on standard output once
// it serves, and speaks the device's command protocol on it: the answers carry the device's own
// acknowledgement codes, flux goes both ways in the device's stream encoding (72 MHz ticks) with
// index pulses, and a written track's flux replaces that track's flux from index to index. The disk
// starts as the flux of the ADF's AmigaDOS tracks, each turned by its own amount against the index
// (as an Amiga leaves them, the track gap anywhere and a sector across the index), and the index
// pulses come with a few microseconds of jitter, as a drive's sensor gives them; the disk
// turns on by a little between commands, so reads start anywhere in the revolution. The ADF itself is
// only read. It ends on SIGTERM or at the end of standard input; --save is written then, through a
// temporary file and a rename. Exit status 0, or 1 with a message on standard error.

#include "core/disk/import/ScpConverter.h"
#include "core/settings/AtomicFile.h"
#include "tests/disk_import/TestImages.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSampleFreq = 72000000;
constexpr unsigned kTracks = 160;
// Flux of the test images is made at 25 ns ticks; 25 ns is 1.8 ticks of the 72 MHz clock.
constexpr uint64_t kScpTickNum = 9;
constexpr uint64_t kScpTickDen = 5;
// The disk turns on this much between commands (50 us) and after each read (a millisecond).
constexpr uint64_t kTicksPerCommand = kSampleFreq / 20000;
constexpr uint64_t kTicksAfterRead = kSampleFreq / 1000;

enum Ack : uint8_t {
    AckOkay = 0,
    AckBadCommand = 1,
    AckNoIndex = 2,
    AckNoTrk0 = 3,
    AckWrprot = 6,
    AckNoUnit = 7,
    AckNoBus = 8,
    AckBadUnit = 9,
    AckBadPin = 10,
    AckBadCylinder = 11,
};

struct Options {
    std::string adf;
    std::string save;
    bool writeProtected = false;
    bool noDisk = false;
    bool noDiskChangePin = false;
    bool corruptWrites = false;
    long overflowReads = 0;
    long underflowWrites = 0;
    long slowWritesMs = 0;
    bool ignoreStdin = false;
    long stopAfter = 0;
    long stopInRead = 0;
    long trickleInRead = 0;
    long trickleMs = 1500;
    int unit = 0;
    int firmwareMajor = 1;
    int firmwareMinor = 4;
    bool updateMode = false;
};

struct Track {
    // Transition times within the revolution, in ticks from the index; the revolution's length.
    std::vector<uint64_t> times;
    uint64_t revolution = 0;
};

[[noreturn]] void Die(const std::string& message)
{
    std::fprintf(stderr, "gw-sim: %s\n", message.c_str());
    std::exit(1);
}

class Simulator {
public:
    Simulator(const Options& options, int master, int signals)
        : m_options(options), m_master(master), m_signals(signals)
    {
        const std::vector<uint8_t> adf = vsl::test::ReadFile(options.adf);
        if (adf.size() != vsl::test::kAdfBytes) {
            Die(options.adf + " is not a double-density ADF");
        }
        for (unsigned t = 0; t < kTracks; ++t) {
            const std::vector<uint8_t> cells = vsl::test::EncodeTrack(adf, t);
            const auto flux = vsl::test::CellsToFlux(cells, 1, 25, 0);
            Track track;
            uint64_t at25 = 0;
            for (uint16_t w : flux[0]) {
                at25 += w == 0 ? 65536 : w;
                if (w != 0) {
                    track.times.push_back(at25 * kScpTickNum / kScpTickDen);
                }
            }
            track.revolution = uint64_t(cells.size()) * 8 * 2 * kSampleFreq / 1000000;
            // As an Amiga writes them, the tracks start anywhere: the gap is not at the index.
            const uint64_t turn = (uint64_t(t) * 7919 * 144) % track.revolution;
            for (uint64_t& at : track.times) at = (at + turn) % track.revolution;
            std::sort(track.times.begin(), track.times.end());
            m_tracks.push_back(std::move(track));
        }
    }

    // Serves until the end; false when the line failed.
    void Run()
    {
        std::vector<uint8_t> input;
        for (;;) {
            pollfd fds[3] = {{m_master, POLLIN, 0}, {m_signals, POLLIN, 0}, {0, POLLIN, 0}};
            const nfds_t count = m_options.ignoreStdin ? 2 : 3;
            int timeout = -1;
            if (m_trickling) {
                const auto now = std::chrono::steady_clock::now();
                timeout =
                    now >= m_nextTrickle
                        ? 0
                        : int(std::chrono::duration_cast<std::chrono::milliseconds>(m_nextTrickle - now).count()) + 1;
            }
            if (::poll(fds, count, timeout) < 0) {
                if (errno == EINTR) continue;
                Die(std::string("poll: ") + std::strerror(errno));
            }
            if (m_trickling && std::chrono::steady_clock::now() >= m_nextTrickle) {
                Trickle();
                if (m_ended) return;
            }
            if (fds[1].revents != 0) {
                return;
            }
            if (count == 3 && fds[2].revents != 0) {
                char buffer[256];
                const ssize_t n = ::read(0, buffer, sizeof(buffer));
                if (n <= 0) return;
            }
            if (fds[0].revents & POLLIN) {
                uint8_t buffer[4096];
                const ssize_t n = ::read(m_master, buffer, sizeof(buffer));
                if (n > 0 && !m_silent) {
                    input.insert(input.end(), buffer, buffer + n);
                    Process(input);
                    if (m_ended) return;
                }
            }
        }
    }

    void Save() const
    {
        if (m_options.save.empty()) return;
        if (m_options.noDisk) {
            std::fprintf(stderr, "gw-sim: no disk in the drive, nothing saved\n");
            return;
        }
        std::vector<std::vector<std::vector<uint16_t>>> scp(kTracks);
        // Two revolutions each, the second running on from the first, as a drive reads them: a
        // sector across the index is whole in the pair.
        for (unsigned t = 0; t < kTracks; ++t) {
            const Track& track = m_tracks[t];
            if (track.times.empty()) continue;
            uint64_t previous = 0;
            for (uint64_t round = 0; round < 2; ++round) {
                std::vector<uint16_t> words;
                for (uint64_t at : track.times) {
                    const uint64_t at25 =
                        ((at + round * track.revolution) * kScpTickDen + kScpTickNum / 2) / kScpTickNum;
                    uint64_t interval = at25 - previous;
                    previous = at25;
                    while (interval > 0xFFFF) {
                        words.push_back(0);
                        interval -= 0x10000;
                    }
                    words.push_back(static_cast<uint16_t>(interval));
                }
                scp[t].push_back(std::move(words));
            }
        }
        vsl::test::ScpOptions scpOptions;
        scpOptions.revolutions = 2;
        const auto image =
            vsl::core::ScpConverter::ConvertToBuffer(vsl::test::MakeScpFromFlux(scp, scpOptions), nullptr);
        if (!image) Die("the disk's flux does not decode");
        std::string error;
        if (!vsl::core::WriteFileAtomically(
                m_options.save, std::string_view(reinterpret_cast<const char*>(image->data()), image->size()), 0644,
                error)) {
            Die(error);
        }
    }

private:
    const Options& m_options;
    int m_master;
    int m_signals;
    std::vector<Track> m_tracks;
    int m_bus = 0;
    int m_selected = -1;
    bool m_motor = false;
    bool m_initialised = false;
    int m_cylinder = 0;
    int m_head = 0;
    uint8_t m_fluxStatus = AckOkay;
    uint64_t m_clock = 0;
    long m_commands = 0;
    long m_reads = 0;
    long m_writes = 0;
    bool m_silent = false;
    bool m_ended = false;
    // A write's flux follows its acknowledgement.
    bool m_inWrite = false;
    // A read that trickles: the flux still to send, what has gone, and when the next byte goes.
    bool m_trickling = false;
    std::vector<uint8_t> m_trickle;
    size_t m_trickled = 0;
    std::chrono::steady_clock::time_point m_nextTrickle;

    // Its output lines, dropped when nobody reads them.
    static void Say(const std::string& line)
    {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t n = ::write(1, text.data(), text.size());
    }

    void Trickle()
    {
        // Past the read's own flux it runs on with tick counts of 100: never a NUL.
        const uint8_t byte = m_trickled < m_trickle.size() ? m_trickle[m_trickled] : 100;
        Send({byte});
        ++m_trickled;
        Say("gw-sim: trickled " + std::to_string(m_trickled));
        m_nextTrickle = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.trickleMs);
    }

    uint64_t m_jitterSeed = 12345;

    // A few microseconds either way, as an index sensor gives it (two cells at the most).
    int64_t IndexJitter()
    {
        m_jitterSeed = m_jitterSeed * 6364136223846793005ull + 1442695040888963407ull;
        return int64_t((m_jitterSeed >> 33) % 577) - 288;
    }

    bool DriveHere() const { return m_selected == m_options.unit; }
    bool Spinning() const { return DriveHere() && m_motor && !m_options.noDisk; }
    int TrackNumber() const { return m_cylinder * 2 + m_head; }

    void Send(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) Die(std::string("write: ") + std::strerror(errno));
            pollfd fds[2] = {{m_master, POLLOUT, 0}, {m_signals, POLLIN, 0}};
            ::poll(fds, 2, -1);
            if (fds[1].revents != 0) {
                m_ended = true;
                return;
            }
        }
    }

    void Process(std::vector<uint8_t>& input)
    {
        size_t at = 0;
        while (!m_silent && !m_ended) {
            if (m_inWrite) {
                const auto end = std::find(input.begin() + long(at), input.end(), uint8_t(0));
                if (end == input.end()) break;
                const std::vector<uint8_t> stream(input.begin() + long(at), end);
                at = size_t(end - input.begin()) + 1;
                m_inWrite = false;
                FinishWrite(stream);
                continue;
            }
            if (input.size() - at < 2) break;
            const size_t length = std::max<size_t>(input[at + 1], 2);
            if (input.size() - at < length) break;
            const std::vector<uint8_t> command(input.begin() + long(at), input.begin() + long(at + length));
            at += length;
            ++m_commands;
            if (m_options.stopAfter > 0 && m_commands >= m_options.stopAfter) {
                m_silent = true;
                break;
            }
            m_clock += kTicksPerCommand;
            Handle(command);
        }
        input.erase(input.begin(), input.begin() + long(std::min(at, input.size())));
    }

    void Answer(uint8_t command, uint8_t ack, const std::vector<uint8_t>& result = {})
    {
        std::vector<uint8_t> out = {command, ack};
        out.insert(out.end(), result.begin(), result.end());
        Send(out);
    }

    void Handle(const std::vector<uint8_t>& c)
    {
        const uint8_t cmd = c[0];
        const size_t len = c.size();
        switch (cmd) {
        case 0: {  // get info
            if (len != 3 || c[2] != 0) return Answer(cmd, AckBadCommand);
            std::vector<uint8_t> info(32, 0);
            info[0] = uint8_t(m_options.firmwareMajor);
            info[1] = uint8_t(m_options.firmwareMinor);
            info[2] = m_options.updateMode ? 0 : 1;  // main firmware
            info[3] = 22;                            // last command
            for (int i = 0; i < 4; ++i) info[4 + i] = uint8_t(kSampleFreq >> (8 * i));
            info[8] = 7;  // F7
            info[10] = 1;
            return Answer(cmd, AckOkay, info);
        }
        case 2: {  // seek
            if (len != 3) return Answer(cmd, AckBadCommand);
            if (m_selected < 0) return Answer(cmd, AckNoUnit);
            if (!DriveHere()) return Answer(cmd, AckNoTrk0);
            const int cylinder = int8_t(c[2]);
            if (cylinder < 0 || cylinder > 100) return Answer(cmd, AckBadCylinder);
            m_initialised = true;
            m_cylinder = cylinder;
            return Answer(cmd, AckOkay);
        }
        case 3:  // head
            if (len != 3 || c[2] > 1) return Answer(cmd, AckBadCommand);
            m_head = c[2];
            return Answer(cmd, AckOkay);
        case 5: {  // get params: the factory delays
            if (len != 4 || c[2] != 0 || c[3] > 10) return Answer(cmd, AckBadCommand);
            const std::vector<uint8_t> delays = {10, 0, 0x10, 0x27, 15, 0, 0xEE, 0x02, 0x10, 0x27};
            return Answer(cmd, AckOkay, std::vector<uint8_t>(delays.begin(), delays.begin() + c[3]));
        }
        case 4:   // set params
        case 16:  // reset
            return Answer(cmd, AckOkay);
        case 6:  // motor
            if (len != 4 || (c[3] & ~1)) return Answer(cmd, AckBadCommand);
            if (m_bus == 0) return Answer(cmd, AckNoBus);
            if (c[2] > 1) return Answer(cmd, AckBadUnit);
            if (c[2] == m_options.unit) m_motor = c[3] != 0;
            return Answer(cmd, AckOkay);
        case 7: return Read(c);
        case 8: return StartWrite(c);
        case 9:  // flux status
            if (len != 2) return Answer(cmd, AckBadCommand);
            return Answer(cmd, m_fluxStatus);
        case 12:  // select
            if (len != 3) return Answer(cmd, AckBadCommand);
            if (m_bus == 0) return Answer(cmd, AckNoBus);
            if (c[2] > 1) return Answer(cmd, AckBadUnit);
            m_selected = c[2];
            return Answer(cmd, AckOkay);
        case 13:  // deselect
            m_selected = -1;
            return Answer(cmd, AckOkay);
        case 14:  // bus type
            if (len != 3 || c[2] > 2) return Answer(cmd, AckBadCommand);
            m_bus = c[2];
            return Answer(cmd, AckOkay);
        case 20: {  // get pin
            if (len != 3) return Answer(cmd, AckBadCommand);
            const bool here = DriveHere();
            switch (c[2]) {
            case 26: return Answer(cmd, AckOkay, {uint8_t(here && m_initialised && m_cylinder == 0 ? 0 : 1)});
            case 28:
                return Answer(cmd, AckOkay, {uint8_t(here && m_options.writeProtected && !m_options.noDisk ? 0 : 1)});
            case 34:
                if (m_options.noDiskChangePin) return Answer(cmd, AckBadPin);
                return Answer(cmd, AckOkay, {uint8_t(here && !m_options.noDisk ? 1 : 0)});
            default: return Answer(cmd, AckBadPin);
            }
        }
        case 22:  // no-click step
            if (!DriveHere()) return Answer(cmd, AckNoUnit);
            m_cylinder = 0;
            return Answer(cmd, AckOkay);
        default: return Answer(cmd, AckBadCommand);
        }
    }

    static void Push28(std::vector<uint8_t>& out, uint64_t value)
    {
        out.push_back(uint8_t(1 | (value << 1)));
        out.push_back(uint8_t(1 | (value >> 6)));
        out.push_back(uint8_t(1 | (value >> 13)));
        out.push_back(uint8_t(1 | (value >> 20)));
    }

    static void PushInterval(std::vector<uint8_t>& out, uint64_t ticks)
    {
        if (ticks == 0) return;
        if (ticks < 250) {
            out.push_back(uint8_t(ticks));
        } else if (ticks < 250 + 5 * 255) {
            out.push_back(uint8_t(250 + (ticks - 250) / 255));
            out.push_back(uint8_t(1 + (ticks - 250) % 255));
        } else {
            out.push_back(255);
            out.push_back(2);
            Push28(out, ticks - 249);
            out.push_back(249);
        }
    }

    void Read(const std::vector<uint8_t>& c)
    {
        if (c.size() < 8 || c.size() > 12) return Answer(7, AckBadCommand);
        uint64_t maxTicks = 0;
        for (int i = 0; i < 4; ++i) maxTicks |= uint64_t(c[2 + i]) << (8 * i);
        unsigned maxIndex = unsigned(c[6]) | (unsigned(c[7]) << 8);
        uint64_t linger = kSampleFreq / 2000;  // 500 us
        if (c.size() == 12) {
            linger = 0;
            for (int i = 0; i < 4; ++i) linger |= uint64_t(c[8 + i]) << (8 * i);
        }
        ++m_reads;
        Answer(7, AckOkay);
        std::vector<uint8_t> stream;
        m_fluxStatus = AckOkay;
        const Track* track = TrackNumber() < int(kTracks) ? &m_tracks[size_t(TrackNumber())] : nullptr;
        if (!Spinning()) {
            // No disk turning: no index within the device's two seconds, unless the read ends first.
            if (maxTicks != 0 && maxTicks < 2ull * kSampleFreq) {
                stream.push_back(255);
                stream.push_back(2);
                Push28(stream, maxTicks);
            } else if (maxIndex != 0) {
                m_fluxStatus = AckNoIndex;
            }
        } else {
            const uint64_t revolution = track != nullptr ? track->revolution : m_tracks[0].revolution;
            // Without a limit the device streams on; ten revolutions stand for that here.
            if (maxIndex == 0 && maxTicks == 0) maxTicks = 10 * revolution;
            const uint64_t start = m_clock % revolution;
            // The index pulses in stream time (0 = the read's start), each off its place by the
            // sensor's jitter; the read ends at its tick limit or a linger after its last pulse.
            uint64_t end = maxTicks != 0 ? maxTicks : UINT64_MAX;
            std::vector<uint64_t> indexes;
            for (uint64_t nominal = revolution - start; nominal < end && indexes.size() < 64; nominal += revolution) {
                const uint64_t at = nominal + uint64_t(IndexJitter());
                if (at >= end) break;
                indexes.push_back(at);
                if (maxIndex != 0 && indexes.size() >= maxIndex) end = std::min(end, at + linger);
            }
            // The transitions, from where the disk is, merged with the pulses.
            const std::vector<uint64_t> none;
            const std::vector<uint64_t>& times = track != nullptr ? track->times : none;
            uint64_t cursor = 0;
            size_t nextIndex = 0;
            const auto pushIndexesBefore = [&](uint64_t at) {
                for (; nextIndex < indexes.size() && indexes[nextIndex] <= at; ++nextIndex) {
                    stream.push_back(255);
                    stream.push_back(1);
                    Push28(stream, indexes[nextIndex] - cursor);
                }
            };
            for (uint64_t base = 0; base < end && !times.empty(); base += revolution) {
                const uint64_t from = base == 0 ? start : 0;
                const uint64_t offset = base == 0 ? 0 : base - start;
                auto it = std::lower_bound(times.begin(), times.end(), from);
                for (; it != times.end(); ++it) {
                    const uint64_t at = *it - from + offset;
                    if (at >= end) break;
                    pushIndexesBefore(at);
                    PushInterval(stream, at - cursor);
                    cursor = at;
                }
            }
            pushIndexesBefore(UINT64_MAX);
            m_clock += std::min(end, 10 * revolution) + kTicksAfterRead;
        }
        if (m_reads <= m_options.overflowReads) {
            // The device gave up part way and sends what it had.
            stream.resize(stream.size() / 3);
            m_fluxStatus = 4;
        }
        stream.push_back(0);
        if (m_options.trickleInRead > 0 && m_reads == m_options.trickleInRead) {
            stream.pop_back();
            m_trickle = std::move(stream);
            m_trickling = true;
            m_silent = true;
            Say("gw-sim: trickling");
            m_nextTrickle = std::chrono::steady_clock::now();
            return;
        }
        if (m_options.stopInRead > 0 && m_reads == m_options.stopInRead) {
            stream.resize(stream.size() / 2);
            Send(stream);
            m_silent = true;
            return;
        }
        Send(stream);
    }

    void StartWrite(const std::vector<uint8_t>& c)
    {
        if (c.size() != 4) return Answer(8, AckBadCommand);
        if (DriveHere() && m_options.writeProtected && !m_options.noDisk) return Answer(8, AckWrprot);
        Answer(8, AckOkay);
        m_inWrite = true;
    }

    void FinishWrite(const std::vector<uint8_t>& stream)
    {
        std::vector<uint64_t> written;
        uint64_t cursor = 0;
        uint64_t astable = 0;
        bool bad = false;
        for (size_t i = 0; i < stream.size() && !bad;) {
            const uint8_t b = stream[i];
            if (b == 255) {
                if (stream.size() - i < 6) {
                    bad = true;
                    break;
                }
                const uint64_t value = (uint64_t(stream[i + 2]) >> 1) | (uint64_t(stream[i + 3] & 0xFE) << 6) |
                                       (uint64_t(stream[i + 4] & 0xFE) << 13) | (uint64_t(stream[i + 5] & 0xFE) << 20);
                if (stream[i + 1] == 2) {
                    astable = value;
                    cursor += value;
                } else if (stream[i + 1] == 3 && value > 0) {
                    // Regular transitions over the space just given.
                    for (uint64_t at = cursor - astable + value; at <= cursor; at += value) written.push_back(at);
                } else {
                    bad = true;
                }
                i += 6;
            } else if (b < 250) {
                cursor += b;
                written.push_back(cursor);
                i += 1;
            } else {
                if (stream.size() - i < 2) {
                    bad = true;
                    break;
                }
                cursor += 250 + uint64_t(b - 250) * 255 + stream[i + 1] - 1;
                written.push_back(cursor);
                i += 2;
            }
        }
        uint8_t status = AckOkay;
        ++m_writes;
        if (m_writes <= m_options.underflowWrites) {
            status = 5;  // nothing written
        } else if (bad) {
            status = AckBadCommand;
        } else if (!Spinning()) {
            status = AckNoIndex;
        } else if (TrackNumber() < int(kTracks)) {
            Track& track = m_tracks[size_t(TrackNumber())];
            // The last transition is never written; the write starts and ends at the index.
            if (!written.empty()) written.pop_back();
            const uint64_t writeEnd = std::min(cursor, track.revolution);
            std::vector<uint64_t> times;
            for (uint64_t at : written) {
                if (at < track.revolution) times.push_back(at);
            }
            for (uint64_t at : track.times) {
                if (at > writeEnd) times.push_back(at);
            }
            if (m_options.corruptWrites && times.size() > 100) {
                // A flux transition one cell after each of forty in the middle: every cell under
                // them reads as a 1, whatever was written there.
                const size_t middle = times.size() / 2;
                std::vector<uint64_t> extra;
                for (size_t i = middle; i < middle + 40; ++i) extra.push_back(times[i] + kSampleFreq / 500000);
                times.insert(times.end(), extra.begin(), extra.end());
                std::sort(times.begin(), times.end());
            }
            track.times = std::move(times);
            m_clock += track.revolution;
        }
        m_fluxStatus = status;
        if (m_options.slowWritesMs > 0) {
            // The drive takes its time; a signal to end still ends it at once.
            pollfd fds[1] = {{m_signals, POLLIN, 0}};
            if (::poll(fds, 1, int(m_options.slowWritesMs)) > 0) {
                m_ended = true;
                return;
            }
        }
        Send({status});
        if (m_options.slowWritesMs > 0) Say("gw-sim: wrote track " + std::to_string(TrackNumber()));
    }
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) Die(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--write-protected") {
            options.writeProtected = true;
        } else if (arg == "--no-disk") {
            options.noDisk = true;
        } else if (arg == "--no-disk-change-pin") {
            options.noDiskChangePin = true;
        } else if (arg == "--firmware") {
            const std::string version = value();
            if (std::sscanf(version.c_str(), "%d.%d", &options.firmwareMajor, &options.firmwareMinor) != 2) {
                Die("--firmware wants a version such as 1.4");
            }
        } else if (arg == "--update-mode") {
            options.updateMode = true;
        } else if (arg == "--overflow-reads") {
            options.overflowReads = std::atol(value().c_str());
        } else if (arg == "--underflow-writes") {
            options.underflowWrites = std::atol(value().c_str());
        } else if (arg == "--slow-writes") {
            options.slowWritesMs = std::max(1L, std::atol(value().c_str()));
        } else if (arg == "--corrupt-writes") {
            options.corruptWrites = true;
        } else if (arg == "--ignore-stdin") {
            options.ignoreStdin = true;
        } else if (arg == "--save") {
            options.save = value();
        } else if (arg == "--stop-after") {
            options.stopAfter = std::atol(value().c_str());
        } else if (arg == "--stop-in-read") {
            options.stopInRead = std::atol(value().c_str());
        } else if (arg == "--trickle-in-read") {
            options.trickleInRead = std::atol(value().c_str());
        } else if (arg == "--trickle-ms") {
            options.trickleMs = std::max(1L, std::atol(value().c_str()));
        } else if (arg == "--unit") {
            options.unit = std::atoi(value().c_str());
            if (options.unit < 0 || options.unit > 1) Die("--unit must be 0 or 1");
        } else if (!arg.empty() && arg[0] == '-') {
            Die("unknown option " + arg);
        } else if (options.adf.empty()) {
            options.adf = arg;
        } else {
            Die("more than one disk given");
        }
    }
    if (options.adf.empty()) {
        Die("usage: gw-sim [--write-protected] [--no-disk] [--save FILE] [--stop-after N] [--stop-in-read N] "
            "[--trickle-in-read N] [--trickle-ms MS] [--no-disk-change-pin] [--corrupt-writes] [--overflow-reads N] "
            "[--underflow-writes N] [--unit N] "
            "[--firmware M.N] [--update-mode] [--ignore-stdin] "
            "DISK.adf");
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);

    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int signals = signalfd(-1, &mask, SFD_CLOEXEC);
    if (signals < 0) Die(std::string("signalfd: ") + std::strerror(errno));
    ::signal(SIGPIPE, SIG_IGN);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        Die(std::string("no pseudo-terminal: ") + std::strerror(errno));
    }
    const std::string port = ptsname(master);
    // Holding the terminal's other side open keeps the line up while no driver has it open, and
    // makes it raw from the start: an echoing line would send the answers back as commands.
    const int slave = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) Die(port + ": " + std::strerror(errno));
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    Simulator simulator(options, master, signals);
    std::printf("gw-sim: ready on %s\n", port.c_str());
    std::fflush(stdout);
    // Later lines are dropped rather than waited for when nobody reads them.
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    simulator.Run();
    simulator.Save();
    ::close(slave);
    ::close(master);
    return 0;
}
