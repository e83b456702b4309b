// NETWORK and SOUNDCARD over a recording host: the core value each line stores, the listings, and the
// refusals that store nothing.

#include "console/ArCommandInterpreter.h"
#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::core::ArHost;

// Each test gets a fresh fixture. The callbacks read its members when they are called, so a test
// can change what the core offers between two commands on the same console.
class ExpansionCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArHost host;
        host.getNetworkInfo = [this] { return network; };
        // Network and sound board settings go into one list in call order, so a command that
        // stored through the wrong callback shows up as a wrong entry.
        host.setNetworkSetting = [this](const std::string& key, const std::string& value) {
            stored.push_back(key + "=" + value);
        };
        host.getSoundCardInfo = [this] { return sound; };
        host.setSoundBoard = [this](const std::string& value) { stored.push_back("board=" + value); };
        // Succeeds exactly while restartError is empty, so a test makes APPLY fail by setting that
        // text.
        host.restartMachine = [this](std::string& error) {
            error = restartError;
            return restartError.empty();
        };
        console.Start(&memory, std::move(host));
        // Setting these after Start is fine, as the callbacks look them up at call time. Without
        // them the commands would answer that the core lacks the feature.
        network.bsdsocketAvailable = true;
        network.a2065Available = true;
        sound.available = true;
    }

    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    ArHost::NetworkInfo network;
    ArHost::SoundCardInfo sound;
    std::vector<std::string> stored;
    std::string restartError;
};

TEST_F(ExpansionCommandsTest, EachWordStoresItsCoreValue)
{
    // The typed words differ from the stored ones: NAT becomes slirp, OPEN becomes slirp_inbound,
    // and UAENET is kept under puae_sana2. Mixed case in the rows checks that the words match in
    // either case.
    const struct {
        const char* line;
        const char* stored;
        const char* answer;
    } cases[] = {
        {"NETWORK BSDSOCKET ON", "puae_bsdsocket=enabled",
         "bsdsocket.library on; it takes effect at the next power-on (NETWORK APPLY restarts now)."},
        {"network a2065 nat", "puae_a2065=slirp",
         "A2065 on NAT; it takes effect at the next power-on (NETWORK APPLY restarts now)."},
        {"NETWORK A2065 OPEN", "puae_a2065=slirp_inbound",
         "A2065 on NAT with open ports; it takes effect at the next power-on (NETWORK APPLY restarts now)."},
        {"NETWORK UAENET OFF", "puae_sana2=disabled",
         "uaenet.device off; it takes effect at the next power-on (NETWORK APPLY restarts now)."},
        {"SOUNDCARD uaesndz3", "board=uaesnd_z3",
         "Sound card UAESNDZ3; it takes effect at the next power-on (SOUNDCARD APPLY restarts now)."},
        {"SOUNDCARD OFF", "board=disabled",
         "Sound card off; it takes effect at the next power-on (SOUNDCARD APPLY restarts now)."},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so the comparison below demands exactly one store per command.
        stored.clear();
        EXPECT_EQ(console.One(c.line), c.answer) << c.line;
        EXPECT_EQ(stored, std::vector<std::string>{c.stored}) << c.line;
    }
    // restartError is still empty here, so both restarts succeed.
    EXPECT_EQ(console.One("NETWORK APPLY"), "Machine restarted with the network settings.");
    EXPECT_EQ(console.One("SOUNDCARD APPLY"), "Machine restarted with the sound card setting.");

    // Cleared once for all the refusals that follow; the check at the end of the test then covers
    // them together.
    stored.clear();
    restartError = "the machine is not running; the settings apply when it is powered on";
    const std::string networkUsage = "Usage: NETWORK | NETWORK BSDSOCKET ON|OFF | NETWORK A2065 OFF|NAT|OPEN | NETWORK "
                                     "UAENET ON|OFF | NETWORK APPLY";
    const std::string soundUsage =
        "Usage: SOUNDCARD | SOUNDCARD OFF|TOCCATA|PRELUDE|PRELUDE1200|UAESND|UAESNDZ3 | SOUNDCARD APPLY";
    // The host's own sentence is printed behind "Error: ", while a badly formed command gets its
    // usage line without that prefix.
    const struct {
        const char* line;
        std::string error;
    } refusals[] = {
        {"NETWORK BSDSOCKET ON OFF", networkUsage},
        {"NETWORK A2065", networkUsage},
        {"NETWORK PPP ON", networkUsage},
        {"NETWORK APPLY", "Error: the machine is not running; the settings apply when it is powered on"},
        {"SOUNDCARD GUS", soundUsage},
        {"SOUNDCARD TOCCATA PRELUDE", soundUsage},
        {"SOUNDCARD APPLY", "Error: the machine is not running; the settings apply when it is powered on"},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    // One flag stands for both A2065 and uaenet.device. bsdsocket is still available, so the
    // refusal names UAENET and not networking as a whole.
    network.a2065Available = false;
    EXPECT_EQ(console.One("NETWORK UAENET ON"), "Error: this PuAE core has no UAENET (core 1.92.0, Windows)");
    // With both flags off even the plain listing is refused, and the core version named is a
    // different one.
    network.bsdsocketAvailable = false;
    EXPECT_EQ(console.One("NETWORK"), "Error: this PuAE core has no networking (core 1.91.0 or later)");
    sound.available = false;
    EXPECT_EQ(console.One("SOUNDCARD"), "Error: this PuAE core has no sound cards (core 1.93.0 or later)");
    EXPECT_TRUE(stored.empty());
}

TEST_F(ExpansionCommandsTest, ListingsShowTheStoredState)
{
    // Without A2065 support the two devices share one row, which makes four rows; with it each has
    // its own, which makes five.
    network.a2065Available = false;
    network.bsdsocketOn = true;
    std::vector<std::string> rows = console.Run("NETWORK");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], "  bsdsocket.library  on - programs use the host's TCP/IP stack");
    EXPECT_EQ(rows[3], "  A2065, uaenet.device  not in this core (core 1.92.0, Windows)");
    network.a2065Available = true;
    // The listing translates the core value back into the typed word, so slirp is shown as NAT.
    network.a2065Mode = "slirp";
    rows = console.Run("NETWORK");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3], "  A2065              NAT - the Amiga is 10.0.2.15");
    EXPECT_EQ(rows[4], "  uaenet.device      off");
    // at() throws when the row is missing, which fails the test instead of reading past the end.
    EXPECT_EQ(console.Run("SOUNDCARD").at(2), "  none");
    sound.board = "prelude1200";
    EXPECT_EQ(console.Run("SOUNDCARD").at(2), "  PRELUDE1200");

    // A host with no callbacks at all gets "unavailable", which is kept apart from a core that
    // reports the feature as absent.
    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("NETWORK"), "Error: networking unavailable");
    EXPECT_EQ(bare.One("SOUNDCARD"), "Error: sound cards unavailable");
}

}  // namespace
