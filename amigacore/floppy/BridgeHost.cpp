/*
 * Carries each drive through a chain of states: Configure checks a text and marks the drive for
 * opening, VerticalBlank makes its LiveTrackSource, and Release stops that source and parks it in
 * m_released until its worker has finished. VerticalBlank or Shutdown takes it from there, turning
 * writes the device did not confirm into sentences in m_unconfirmed. Sources still running when
 * Shutdown's wait ends move to m_abandoned, where they are watched but not destroyed. A port
 * counts as held while a source in either list is unfinished, so VerticalBlank has to keep being
 * called for a reassigned port to open.
 */
#include "amigacore/floppy/BridgeHost.h"

#include "amigacore/floppy/GreaseweazleDevice.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vsl::builtin {

namespace {

// Takes plain digits, so a sign, a space or an empty field is refused and `value` stays as it was.
// Nine digits at most keep the number within an int: 999999999 fits, while ten digits might not.
bool ParseInt(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = std::atoi(text.c_str());
    return true;
}

// Cuts the text to leave room for the NUL, so a 64-byte name holds 63 bytes of text. `capacity`
// must be at least 1, since 0 would wrap around in the subtraction.
void CopyStatusText(char* target, size_t capacity, const std::string& text)
{
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

// A worker left to end by itself runs this library's code: the library stays loaded until the
// process ends, whoever unloads it.
void KeepThisCodeLoaded()
{
    // dladdr finds the library file from the address of this very function, so no file name has to
    // be known here. RTLD_NOLOAD takes a reference to the copy already in memory and never loads a
    // second one.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&KeepThisCodeLoaded), &info) == 0 || info.dli_fname == nullptr) return;
    // Another reference, never closed, that also keeps the last close from unmapping it.
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// "DF0: the Greaseweazle F7 v1.4 on /dev/ttyACM0 did not confirm the guest's writes to tracks 40
// (cylinder 20 side 0) and 41 (cylinder 20 side 1); ...", then the device's last message.
std::string UnconfirmedSentence(unsigned drive, const std::string& port, const LiveTrackSource& source,
                                const std::vector<int>& tracks)
{
    std::string list;
    // The last track is joined with "and", the ones before it with commas. A track number is
    // cylinder * 2 + side, so 41 reads as cylinder 20 side 1.
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (i > 0) list += i + 1 == tracks.size() ? " and " : ", ";
        list += std::to_string(tracks[i]) + " (cylinder " + std::to_string(tracks[i] / 2) + " side " +
                std::to_string(tracks[i] & 1) + ")";
    }
    const std::string name = source.Name().empty() ? "device" : source.Name();
    std::string sentence = "DF" + std::to_string(drive) + ": the " + name + " on " + port +
                           " did not confirm the guest's write" + (tracks.size() > 1 ? "s" : "") + " to track" +
                           (tracks.size() > 1 ? "s " : " ") + list + "; the disk may not hold what the guest wrote.";
    if (const std::string message = source.Message(); !message.empty()) sentence += " " + message;
    return sentence;
}

}  // namespace

// A name's position is the `type` number of the configuration text. The opener table and
// kBufferedXCopy count by the same positions, so reordering the names means changing those too.
const std::vector<std::string>& BridgeHost::Drivers()
{
    static const std::vector<std::string> kDrivers = {"DrawBridge aka Arduino Reader/Writer", "Greaseweazle",
                                                      "SuperCard Pro", "XCopy Standalone (streaming)",
                                                      "XCopy Standalone (buffered)"};
    return kDrivers;
}

std::vector<BridgeHost::Opener> BridgeHost::BuiltInOpeners()
{
    // One slot per driver name, empty to begin with; VerticalBlank tells a driver that is not
    // carried by its slot testing false.
    std::vector<Opener> openers(Drivers().size());
    openers[1] = [](const std::string& port, int unit, const std::shared_ptr<StopSignal>& stop, std::string& error) {
        return GreaseweazleDevice::Open(port, unit, stop, error);
    };
    return openers;
}

// Gathers three scattered bits into one number: 2 counts 1, 16 counts 2 and 32 counts 4. Flags 34
// (32 + 2) give unit 5, and the other flag bits have no effect.
int BridgeHost::UnitOf(int flags)
{
    return ((flags & 2) ? 1 : 0) | ((flags & 16) ? 2 : 0) | ((flags & 32) ? 4 : 0);
}

LiveTrackSource::Options BridgeHost::OptionsOf(const Settings& settings)
{
    LiveTrackSource::Options options;
    // The range is checked before the cast because ParseConfig accepts any number; a mode such as
    // 7 becomes Fast.
    options.mode = settings.mode >= 0 && settings.mode <= 3 ? static_cast<LiveTrackSource::Mode>(settings.mode)
                                                            : LiveTrackSource::Mode::Fast;
    options.readAhead = (settings.flags & 1) != 0;
    options.smartSpeed = (settings.flags & 8) != 0;
    // A driver that writes follows the disk's write-protect tab; the buffered XCopy driver, which
    // writes a whole disk from its own buffer, writes only when the frontend allows it as well.
    options.allowWrites = settings.type != kBufferedXCopy || (settings.flags & 64) != 0;
    // Density 2 is high density only; auto-detection and double density read double density.
    options.highDensity = settings.density == 2;
    return options;
}

BridgeHost::BridgeHost() : m_openers(BuiltInOpeners())
{}

// Can block as long as Shutdown does, since writes still on their way are waited for here as well.
BridgeHost::~BridgeHost()
{
    Shutdown();
}

// Takes effect for devices opened later; a source already made keeps its own copy of the opener. A
// type outside the driver list is ignored.
void BridgeHost::SetOpener(int type, Opener opener)
{
    if (type >= 0 && size_t(type) < m_openers.size()) m_openers[size_t(type)] = std::move(opener);
}

// Frees the drive at once while its device finishes in the background. `drive` must be an element
// of m_drives, because its number is worked out from its address. The port is copied into the
// Released entry before the drive is reset, so that PortHeld can still find it.
void BridgeHost::Release(Drive& drive)
{
    if (drive.source) {
        drive.source->Stop();
        m_released.push_back(
            Released{drive.settings.port, std::move(drive.source), unsigned(&drive - m_drives.data())});
    }
    drive = Drive{};
}

LiveTrackSource* BridgeHost::Source(unsigned drive) const
{
    if (drive > 3 || !m_drives[drive].source || !m_drives[drive].source->Opened()) return nullptr;
    return m_drives[drive].source.get();
}

// "[1|2|/dev/ttyACM0|0|2]" gives type 1, flags 2, that port, mode 0 and density 2. `settings` is
// written only when all five fields are good. Ranges are left to the users of the values:
// Configure checks the type and OptionsOf the mode.
bool BridgeHost::ParseConfig(const std::string& text, Settings& settings)
{
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
    std::vector<std::string> fields;
    size_t start = 1;
    for (;;) {
        const size_t bar = text.find('|', start);
        if (bar == std::string::npos || bar > text.size() - 1) {
            fields.push_back(text.substr(start, text.size() - 1 - start));
            break;
        }
        fields.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    // A port name containing a bar yields more than five fields and is refused here, as is an
    // empty port.
    if (fields.size() != 5 || fields[2].empty()) return false;
    Settings parsed;
    if (!ParseInt(fields[0], parsed.type) || !ParseInt(fields[1], parsed.flags) || !ParseInt(fields[3], parsed.mode) ||
        !ParseInt(fields[4], parsed.density)) {
        return false;
    }
    parsed.port = fields[2];
    settings = parsed;
    return true;
}

std::vector<std::string> BridgeHost::HostPorts(const std::string& devFolder)
{
    std::vector<std::string> ports;
    // With the error code, a folder that does not exist gives an empty listing instead of an
    // exception, as when no serial device is plugged in and serial/by-id is absent.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(devFolder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ttyACM", 0) == 0 || name.rfind("ttyUSB", 0) == 0) ports.push_back(entry.path().string());
    }
    // The names that stay with one controller whichever order the system found them in.
    std::vector<std::string> stable;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(devFolder) / "serial" / "by-id", ec))
        stable.push_back(entry.path().string());
    std::sort(ports.begin(), ports.end());
    std::sort(stable.begin(), stable.end());
    ports.insert(ports.end(), stable.begin(), stable.end());
    return ports;
}

// Returns the length without the NUL, but the NUL must fit too: "a" and "b" make 4 bytes and need
// a capacity of 5. An empty list gives an empty string and 0. The buffer is left untouched when
// the text does not fit.
int BridgeHost::FillList(const std::vector<std::string>& items, char* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0) return -1;
    std::string text;
    for (const std::string& item : items) text += item + "\n";
    if (text.size() + 1 > size_t(capacity)) return -1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return int(text.size());
}

bool BridgeHost::Configure(unsigned drive, const std::string& text)
{
    Settings settings;
    // Every check comes before Release, so a refused text leaves the drive with the device it had.
    if (drive > 3 || !ParseConfig(text, settings)) return false;
    if (settings.type < 0 || size_t(settings.type) >= Drivers().size()) return false;
    for (unsigned other = 0; other < 4; ++other) {
        // The drive's own port is not compared: configuring it again for the same port is allowed,
        // and the new opening then waits until the old device has finished.
        if (other != drive && m_drives[other].assigned && m_drives[other].settings.port == settings.port) return false;
    }
    Drive& d = m_drives[drive];
    Release(d);
    d.assigned = true;
    d.openRequested = true;
    d.settings = settings;
    return true;
}

void BridgeHost::Clear(unsigned drive)
{
    if (drive <= 3) Release(m_drives[drive]);
}

bool BridgeHost::GetStatus(unsigned drive, Status& status) const
{
    // Cleared first, so the caller gets a zeroed record even when the answer is false, and no old
    // bytes follow the shorter texts.
    status = Status{};
    if (drive > 3 || !m_drives[drive].assigned) return false;
    const Drive& d = m_drives[drive];
    status.states[0] = 1;
    std::string name = Drivers()[size_t(d.settings.type)];
    std::string message = d.message;
    // Once a source exists, its message replaces the host's own. The disk states are reported as 0
    // until the device is open, and the driver's name stands in while the source has no name.
    if (d.source) {
        const bool open = d.source->Opened();
        status.states[1] = open ? 1 : 0;
        status.states[2] = open && d.source->DiskPresent() ? 1 : 0;
        status.states[3] = open && d.source->GuestWriteProtected() ? 1 : 0;
        status.cylinder = d.source->Cylinder();
        if (const std::string device = d.source->Name(); !device.empty()) name = device;
        message = d.source->Message();
    }
    CopyStatusText(status.name, sizeof status.name, name);
    CopyStatusText(status.message, sizeof status.message, message);
    return true;
}

int BridgeHost::Shutdown()
{
    int stopped = 0;
    for (Drive& d : m_drives) {
        if (d.assigned) ++stopped;
        Release(d);
    }
    // What the guest wrote is waited for while the devices answer it.
    for (Released& r : m_released) {
        LiveTrackSource& source = *r.source;
        for (;;) {
            // The count is read before asking whether writes are outstanding, so an answer
            // arriving between the two shows as a change from `answered`. The time limit applies
            // to each answer, not to the whole queue.
            const uint64_t answered = source.WritesAnswered();
            if (!source.WritesOutstanding() || !source.WaitForWriteAnswer(answered, m_writeAnswerMs)) break;
        }
        if (const std::vector<int> tracks = source.UnconfirmedWrites(); !tracks.empty())
            m_unconfirmed.push_back(UnconfirmedSentence(r.drive, r.port, source, tracks));
    }
    // One deadline shared by all devices: if the first takes 200 of the 250 ms, the next has 50
    // left. After that the wait is 0, which just asks whether the worker has finished.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kShutdownWaitMs);
    for (Released& r : m_released) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (r.source->WaitUntilFinished(int(std::max<int64_t>(0, left.count())))) continue;
        // The library is pinned before the worker is let go, as nothing waits for that worker
        // afterwards. release() gives up ownership, so clearing m_released below does not destroy
        // an object its thread still uses.
        KeepThisCodeLoaded();
        r.source->Abandon();
        m_abandoned.push_back(Abandoned{r.port, r.source.release()});
    }
    m_released.clear();  // the finished ones: their workers end at once
    return stopped;
}

int BridgeHost::Closing() const
{
    int closing = 0;
    for (const Released& r : m_released) closing += r.source->Finished() ? 0 : 1;
    for (const Abandoned& a : m_abandoned) closing += a.source->Finished() ? 0 : 1;
    return closing;
}

// The deadline is shared, with the time left worked out anew for each device. Finished entries
// stay in their lists; VerticalBlank collects them.
int BridgeHost::WaitClosed(int timeoutMs) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    auto left = [&] {
        return int(std::max<int64_t>(
            0,
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count()));
    };
    for (const Released& r : m_released) r.source->WaitUntilFinished(left());
    for (const Abandoned& a : m_abandoned) a.source->WaitUntilFinished(left());
    return Closing();
}

// Goes by whether the worker has finished, not by whether the entry is still listed. An abandoned
// worker keeps its port held too, since it may still have it open.
bool BridgeHost::PortHeld(const std::string& port) const
{
    for (const Released& r : m_released) {
        if (r.port == port && !r.source->Finished()) return true;
    }
    for (const Abandoned& a : m_abandoned) {
        if (a.port == port && !a.source->Finished()) return true;
    }
    return false;
}

void BridgeHost::VerticalBlank()
{
    // A device let go has written what the guest wrote before it (it was that disk's).
    for (auto r = m_released.begin(); r != m_released.end();) {
        if (!r->source->Finished()) {
            ++r;
            continue;
        }
        // Read before the erase, which destroys the source together with its record of writes.
        if (const std::vector<int> tracks = r->source->UnconfirmedWrites(); !tracks.empty())
            m_unconfirmed.push_back(UnconfirmedSentence(r->drive, r->port, *r->source, tracks));
        r = m_released.erase(r);
    }
    for (unsigned i = 0; i < m_drives.size(); ++i) {
        const Drive& d = m_drives[i];
        if (!d.source) continue;
        // These drives stay in use, so the tracks are taken out of the source; merely reading them
        // would report the same loss at every vertical blank.
        if (const std::vector<int> tracks = d.source->TakeDroppedWrites(); !tracks.empty())
            m_unconfirmed.push_back(UnconfirmedSentence(i, d.settings.port, *d.source, tracks));
    }
    // An abandoned worker that has ended is forgotten (its object stays: it may still be returning).
    m_abandoned.erase(
        std::remove_if(m_abandoned.begin(), m_abandoned.end(), [](const Abandoned& a) { return a.source->Finished(); }),
        m_abandoned.end());
    for (Drive& d : m_drives) {
        if (!d.assigned || !d.openRequested) continue;
        // openRequested stays set, so the drive tries again at the next vertical blank, and
        // GetStatus shows this message meanwhile.
        if (PortHeld(d.settings.port)) {
            d.message = Drivers()[size_t(d.settings.type)] + ": waiting for " + d.settings.port +
                        " to be let go by the drive detached from it.";
            continue;
        }
        // Cleared before the attempt: a failed opening is not repeated until the drive is
        // configured again.
        d.openRequested = false;
        d.message.clear();
        const std::string& driver = Drivers()[size_t(d.settings.type)];
        if (const Opener& opener = m_openers[size_t(d.settings.type)]) {
            // The lambda holds copies of the port, unit and opener, because it may run on the
            // worker after this drive has been reset or given another configuration.
            const std::string port = d.settings.port;
            const int unit = UnitOf(d.settings.flags);
            d.source = std::make_unique<LiveTrackSource>(
                [opener, port, unit](const std::shared_ptr<StopSignal>& stop, std::string& error) {
                    return opener(port, unit, stop, error);
                },
                OptionsOf(d.settings), driver);
            continue;
        }
        // Without a driver, the port is opened just to tell an unreachable device from a missing
        // driver in the message. O_NONBLOCK keeps the open from waiting for a carrier signal, and
        // O_NOCTTY keeps the port from becoming the controlling terminal.
        const int fd = ::open(d.settings.port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            d.message = driver + ": " + d.settings.port + " does not answer (" + std::strerror(errno) + ").";
            continue;
        }
        ::close(fd);
        d.message = driver + ": this core has no driver for it, so the drive cannot be opened.";
    }
}

}  // namespace vsl::builtin
