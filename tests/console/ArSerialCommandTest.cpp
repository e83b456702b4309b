// SERIAL over a recording host: the target each line hands over, the listing, and the refusals that
// hand nothing over (a server other machines could reach, a file that is no serial device). PARALLEL:
// the output file, always inside the console's file folder, and its listing.

#include "console/ArCommandInterpreter.h"
#include "tests/console/RecordingConsole.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::core::ArHost;
using vsl::core::SerialPortTarget;

// Runs SERIAL, MIDI and PARALLEL lines through a recording console whose host callbacks are
// lambdas over test state. Each setter lambda appends what it was given to a list and also writes
// it into the info struct that the matching getter returns, so a later line or listing sees what
// an earlier one chose, and the order of the lines matters. Accepted lines are checked by their
// answer and by that list, refused ones by their error and by the list staying as it was.
class SerialCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArHost host;
        // The getter copies info at the time of the call, so a test can change info after Start
        // and the next line sees the change. SetUp relies on this too: it fills in the
        // availability and the devices last.
        host.getHostPortsInfo = [this] { return info; };
        host.setSerialTarget = [this](const SerialPortTarget& target) {
            info.serialTarget = target;
            set.push_back(target.ToCoreName());
        };
        host.NotifyDebuggerChanged = [this] { ++notices; };
        console.Start(&memory, std::move(host));
        info.available = true;
        info.serialDevices = {"/dev/ttyS0", "/dev/ttyUSB0"};
    }

    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    ArHost::HostPortsInfo info;
    std::vector<std::string> set;
    // Never reset between lines, unlike set, so the expected values are running totals.
    int notices = 0;
};

TEST_F(SerialCommandTest, EachLineRoutesThePortOrIsRefusedWithoutChange)
{
    const struct {
        const char* line;
        std::string answer;
        std::string target;  // empty: nothing handed over
    } cases[] = {
        {"SERIAL LISTEN 5555", "Serial port set to TCP://127.0.0.1:5555; it opens when the machine runs.",
         "TCP://127.0.0.1:5555"},
        {"serial connect 23", "Serial port set to TCP://127.0.0.1:23/connect; it opens when the machine runs.",
         "TCP://127.0.0.1:23/connect"},
        {"SERIAL CONNECT bbs.example:23",
         "Serial port set to TCP://bbs.example:23/connect; it opens when the machine runs.",
         "TCP://bbs.example:23/connect"},
        {"SERIAL /dev/ttyUSB0", "Serial port set to /dev/ttyUSB0; it opens when the machine runs.", "/dev/ttyUSB0"},
        {"SERIAL OFF", "Serial port disconnected.", ""},
        {"SERIAL none", "Serial port disconnected.", ""},
    };
    for (const auto& c : cases) {
        // Clearing first makes the size check below mean exactly one hand-over per line. OFF and
        // none count as well: they hand over one target whose core name is the empty string.
        set.clear();
        EXPECT_EQ(console.One(c.line), c.answer) << c.line;
        // This has to be an ASSERT: with nothing handed over, set[0] below would read past the end
        // of the vector.
        ASSERT_EQ(set.size(), 1u) << c.line;
        EXPECT_EQ(set[0], c.target) << c.line;
    }
    // Six accepted lines give one notice each, the two disconnects included.
    EXPECT_EQ(notices, 6);

    const std::string usage = "Usage: SERIAL | SERIAL LISTEN [host:]port | SERIAL CONNECT host:port | SERIAL <device> "
                              "| SERIAL TCP://host:port(/connect) | SERIAL OFF";
    const struct {
        const char* line;
        std::string error;
    } refusals[] = {
        {"SERIAL LISTEN 1 2", usage},
        {"SERIAL OPEN 1", usage},
        {"SERIAL TCP://h:1/later", usage},
        {"SERIAL LISTEN 0.0.0.0:5555",
         "Error: listening on 0.0.0.0 would let other machines on the network reach the Amiga's serial port; "
         "confirm that in Emulator > Preferences > Ports. SERIAL LISTEN <port> listens on this computer only."},
        {"SERIAL /etc/passwd", "Error: /etc/passwd is not a serial device of this computer (SERIAL lists them)"},
    };
    // One clear before the whole loop is enough, since a target handed over by any of the refused
    // lines would still be in set at the check after it.
    set.clear();
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(notices, 6);

    // Two ways of having no port give two different errors: a host that reports the port as not
    // available, and a console started without any callbacks.
    info.available = false;
    EXPECT_EQ(console.One("SERIAL"), "Error: this PuAE core has no host serial port (core 1.89.0 or later)");
    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("SERIAL"), "Error: serial port unavailable");
}

TEST_F(SerialCommandTest, TheListingShowsTargetStatusAndDevices)
{
    // No status has been put into info yet, and the listing shows that as a machine that is not
    // running.
    std::vector<std::string> rows = console.Run("SERIAL");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Serial port (SERIAL LISTEN|CONNECT|<device>|OFF changes it)");
    EXPECT_EQ(rows[2], "  Target   off");
    EXPECT_EQ(rows[3], "  Status   the machine is not running");
    EXPECT_EQ(rows[4], "  Devices  /dev/ttyS0 /dev/ttyUSB0");

    // The result of Parse is dereferenced without a check, so this text must stay one that parses.
    info.serialTarget = *SerialPortTarget::Parse("TCP://127.0.0.1:5555");
    vsl::core::HostPortsStatus status;
    // An open listening port with nothing else set reads as "no client", and the byte counts, left
    // at their defaults, print as 0. The non-empty serialError adds the Note row, which takes the
    // listing from five rows to six.
    status.serialMode = SerialPortTarget::TcpListen;
    status.serialOpen = true;
    status.serialTarget = "TCP://127.0.0.1:5555";
    status.serialError = "one client at a time";
    info.status = status;
    info.serialDevices.clear();
    rows = console.Run("SERIAL");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2], "  Target   TCP://127.0.0.1:5555");
    EXPECT_EQ(rows[3], "  Status   listening on 127.0.0.1:5555, no client - 0 out, 0 in");
    EXPECT_EQ(rows[4], "  Note     one client at a time");
    EXPECT_EQ(rows[5], "  Devices  none found");
}

TEST(MidiCommand, PairsChooseTheDevicesAndBadPairsChooseNothing)
{
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    ArHost::MidiInfo info;
    info.available = true;
    info.outputs = {{0, "Synth"}, {2, "Port B"}};
    info.inputs = {{0, "Keys"}};
    std::vector<std::pair<int, int>> chosen;
    ArHost host;
    host.getMidiInfo = [&info] { return info; };
    // Both numbers are written back so that a line naming only one direction can keep the other as
    // it was.
    host.setMidiDevices = [&](int out, int in) {
        chosen.emplace_back(out, in);
        info.out = out;
        info.in = in;
    };
    console.Start(&memory, std::move(host));

    // The four lines build on each other. OUT 2 IN 0 sets both, "out mapper" keeps in 0, and in
    // "IN OFF IN 1" the later pair wins. Input 1 is not in the list, yet it is still chosen and
    // only marked as not present; OUT NONE then leaves it in place.
    EXPECT_EQ(console.One("MIDI OUT 2 IN 0"), "MIDI out 2 (Port B), in 0 (Keys).");
    EXPECT_EQ(console.One("midi out mapper"), "MIDI out system mapper, in 0 (Keys).");
    EXPECT_EQ(console.One("MIDI IN OFF IN 1"), "MIDI out system mapper, in 1 (not present).");
    EXPECT_EQ(console.One("MIDI OUT NONE"), "MIDI out none, in 1 (not present).");
    EXPECT_EQ(chosen.size(), 4u);
    for (const char* line : {"MIDI OUT 256", "MIDI OUT 0001", "MIDI IN MAPPER", "MIDI OUT", "MIDI THRU 1"})
        EXPECT_EQ(console.One(line), "Usage: MIDI | MIDI OUT <n>|MAPPER|NONE | MIDI IN <n>|NONE") << line;
    // Still four, so none of the refused lines reached the setter.
    EXPECT_EQ(chosen.size(), 4u);

    // The Out and In rows show what the last accepted lines left behind. The device rows carry the
    // device's own number, not its place in the list.
    const std::vector<std::string> rows = console.Run("MIDI");
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[2], "  Out      none");
    EXPECT_EQ(rows[3], "  In       1 (not present)");
    EXPECT_EQ(rows[4], "  Status   the machine is not running");
    EXPECT_EQ(rows[5], "  out 0    Synth");
    EXPECT_EQ(rows[7], "  in  0    Keys");
}

TEST(ParallelCommand, TheOutputFileStaysInTheConsolesFolderAndTheListingShowsIt)
{
    vsl::test::TempFolder dir;
    // The temporary folder's path may contain symbolic links. With the canonical form the expected
    // strings hold whether or not the console resolves the path itself.
    const std::filesystem::path folder = std::filesystem::canonical(dir.Path());
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    ArHost::HostPortsInfo info;
    info.available = true;
    std::vector<std::string> set;
    int notices = 0;
    ArHost host;
    host.getHostPortsInfo = [&info] { return info; };
    host.setParallelOutput = [&](const std::string& path) {
        set.push_back(path);
        info.parallelOutputPath = path;
    };
    host.getFileFolder = [&folder] { return folder; };
    host.NotifyDebuggerChanged = [&notices] { ++notices; };
    console.Start(&memory, std::move(host));

    const struct {
        const char* line;
        std::string answer;
        std::string path;  // what the port was given
    } cases[] = {
        {"PARALLEL printer.txt", "Parallel port output appends to printer.txt.", (folder / "printer.txt").string()},
        {"PARALLEL \"my print.txt\"", "Parallel port output appends to my print.txt.",
         (folder / "my print.txt").string()},
        {"parallel off", "Parallel port disconnected.", ""},
        {"PARALLEL None", "Parallel port disconnected.", ""},
    };
    for (const auto& c : cases) {
        set.clear();
        EXPECT_EQ(console.One(c.line), c.answer) << c.line;
        // Comparing the whole vector checks the count and the path together: "off" must hand over
        // exactly one empty path, not nothing.
        EXPECT_EQ(set, std::vector<std::string>{c.path}) << c.line;
    }
    EXPECT_EQ(notices, 4);

    set.clear();
    const struct {
        const char* line;
        std::string error;
    } refusals[] = {
        {"PARALLEL a.txt b.txt", "Usage: PARALLEL | PARALLEL <file> | PARALLEL OFF"},
        {"PARALLEL /etc/passwd", "Error: /etc/passwd is outside the console's file folder " + folder.string()},
        {"PARALLEL ../out.txt", "Error: ../out.txt is outside the console's file folder " + folder.string()},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(notices, 4);
    // From the console's folder, ../out.txt names a file in the parent of the temporary folder, so
    // this checks that the refused line created nothing there.
    EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "out.txt"));

    // "Nothing connected" depends on the last accepted line above, PARALLEL None, which left the
    // output path empty; the refusals did not change it.
    std::vector<std::string> rows = console.Run("PARALLEL");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Parallel port (PARALLEL <file>|OFF changes it)");
    EXPECT_EQ(rows[2], "  Output   nothing connected");
    info.parallelOutputPath = (folder / "printer.txt").string();
    vsl::core::HostPortsStatus status;
    // The status adds the Written row and the error adds the row marked "!", so three rows become
    // five.
    status.parallelBytesWritten = 42;
    status.parallelError = "cannot open the file";
    info.status = status;
    rows = console.Run("PARALLEL");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], "  Output   " + (folder / "printer.txt").string());
    EXPECT_EQ(rows[3], "  Written  42 bytes");
    EXPECT_EQ(rows[4], "  !        cannot open the file");

    info.available = false;
    EXPECT_EQ(console.One("PARALLEL"), "Error: this PuAE core has no host parallel port (core 1.89.0 or later)");
    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("PARALLEL x.txt"), "Error: parallel port unavailable");
}

}  // namespace
