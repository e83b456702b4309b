// LOAD and LIST over a recording host: which path and force flag each line hands the loader, the
// recent-file numbers, the dialog, and the refusals that load nothing.

#include "console/ArCommandInterpreter.h"
#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vsl::core::ArHost;

class MediaCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArHost host;
        host.GetRecentFiles = [] { return std::vector<std::string>{"/games/one.adf", "/games/two words.adf"}; };
        host.LoadDocument = [this](const std::string& path, bool force) {
            loads.push_back(path + (force ? " !" : ""));
            return path.find("modified") == std::string::npos || force;
        };
        host.PickOpenFile = [this] { return picked; };
        console.Start(&memory, std::move(host));
    }

    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    std::vector<std::string> loads;
    std::optional<std::string> picked;
};

TEST_F(MediaCommandsTest, LoadHandsOverThePathAndTheForceFlag)
{
    const struct {
        const char* line;
        const char* load;  // what the loader got
    } cases[] = {
        {"LOAD /games/demo.adf", "/games/demo.adf"},
        {"L /games/a b.adf  ", "/games/a b.adf"},
        {"LOAD /games/x.adf FORCE", "/games/x.adf !"},
        {"LOAD /games/x.adf force", "/games/x.adf !"},
        {"LOAD /games/x.adf!", "/games/x.adf !"},
        {"LOAD /games/x.adf !", "/games/x.adf !"},
        {"LOAD file:/games/f1.adf", "/games/f1.adf"},
        {"LOAD f2", "/games/two words.adf"},
        {"load F1x", "/games/one.adf"},
        {"LOAD f99999999999", "f99999999999"},
    };
    for (const auto& c : cases) {
        loads.clear();
        const std::vector<std::string> rows = console.Run(c.line);
        ASSERT_EQ(loads.size(), 1u) << c.line;
        EXPECT_EQ(loads[0], c.load) << c.line;
        ASSERT_EQ(rows.size(), 1u) << c.line;
        EXPECT_EQ(rows[0].rfind("Loading ", 0), 0u) << rows[0];
    }
    EXPECT_EQ(console.Run("LOAD /work/modified.adf").back(),
              "Error: failed to open modified.adf (unsaved changes? add FORCE or ! to replace)");

    loads.clear();
    const struct {
        const char* line;
        const char* error;
    } refusals[] = {
        {"LOAD f3", "Error: bad file number (1-2)"},
        {"LOAD f0", "Error: bad file number (1-2)"},
        {"LOAD d1", "Error: docs not available"},
        {"LOAD doc:one.adf", "Error: docs not available"},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
    EXPECT_EQ(console.One("LOAD"), "Load cancelled.");
    EXPECT_TRUE(loads.empty());
    picked = "/games/picked.adf";
    EXPECT_EQ(console.One("LOAD FORCE"), "Loading /games/picked.adf...");
    EXPECT_EQ(loads, std::vector<std::string>{"/games/picked.adf !"});

    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("LOAD"), "Error: no file dialog available");
    EXPECT_EQ(bare.One("LOAD x.adf"), "Error: load not available");
    EXPECT_EQ(bare.One("LOAD f1"), "Error: recent files not available");
    EXPECT_EQ(bare.One("LIST"), "Error: recent files not available");
}

TEST_F(MediaCommandsTest, ListShowsRecentFilesInTheFormLoadTakes)
{
    const std::vector<std::string> rows = console.Run("LIST");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Recent files");
    EXPECT_EQ(rows[2], "  f1:  file:/games/one.adf");
    EXPECT_EQ(rows[3], "  f2:  file:/games/two words.adf");
}

}  // namespace
