// The real program under its own Xvfb, used as a person would: Emulator > Preferences..., the RAM tab,
// Slow RAM set to None and Apply: the settings file holds it. The program is closed and started
// again: the window shows the kept value, an edit closed without Apply leaves the settings file
// byte-identical, and Apply after reopening writes both the kept and the new value. The online
// identification settings of the General tab are typed in and saved at once. The MCP token is shown
// as bullets until Reveal, Copy puts it on the clipboard unseen, and the configuration snippet on the
// clipboard starts the bridge that reaches the program.

#include "tests/amigacore/CommandOutput.h"
#include "tests/app/WalkFixture.h"
#include "tests/mcp_client/BridgeSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Places on a 1600x1200 screen with the program's window at (100, 80), 1000x700; the Preferences
// window opens at its first-use place near the top left of the program's window.
constexpr int kEmulatorMenuX = 310;
constexpr int kMenuBarY = 91;
constexpr int kPreferencesRowX = 360;
constexpr int kPreferencesRowY = 118;
constexpr int kRamTabX = 604;
constexpr int kRamTabY = 225;
constexpr int kGeneralTabX = 218;
constexpr int kAppearanceTabX = 303;
// The Appearance tab's "+" (Larger) button of the interface size.
constexpr int kLargerX = 435;
constexpr int kLargerY = 360;
// The Disk Identification section at the foot of the General tab, scrolled to the end.
constexpr int kOnlineBoxX = 179;
constexpr int kOnlineBoxY = 498;
constexpr int kFieldX = 290;
constexpr int kGameDatabaseY = 543;
constexpr int kLoginX = 258;
constexpr int kUserY = 570;
constexpr int kPasswordY = 595;
constexpr int kComboX = 360;
constexpr int kChipRamY = 279;
constexpr int kSlowRamY = 333;
constexpr int kEntryX = 200;
constexpr int kSlowNoneY = 380;  // second entry of Slow RAM's list
constexpr int kChip1MbY = 346;   // third entry of Chip RAM's list
constexpr int kApplyX = 212;
constexpr int kCloseX = 876;
constexpr int kButtonsY = 746;
// The MCP server's rows of the General tab.
constexpr int kTokenRowY = 434;
constexpr int kRevealX = 362;
constexpr int kTokenCopyX = 420;
constexpr int kSnippetX = 280;
constexpr int kSnippetY = 457;
// The Ports tab and its Parallel Port section.
constexpr int kPortsTabX = 815;
constexpr int kParallelPathX = 490;
constexpr int kParallelPathY = 648;
constexpr int kParallelApplyX = 250;
constexpr int kParallelApplyY = 674;

class PreferencesProgramTest : public vsl::test::WalkFixture {
protected:
    PreferencesProgramTest() : WalkFixture("vsl_preferences", {"profile"}) {}

    fs::path Settings() const { return m_dir / "profile" / "user_prefs.json"; }
    std::string Option(const std::string& key) const
    {
        const nlohmann::json root = nlohmann::json::parse(ReadText(Settings()), nullptr, false);
        if (!root.is_object() || !root.contains("emulatorSettings")) return {};
        return root["emulatorSettings"].value(key, "");
    }
    std::string Log() const { return ReadText(m_dir / "out.log"); }
    size_t Count(const std::string& line) const
    {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        return count;
    }

    void StartProgram(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> environment = Environment();
        // Its frames write what they took of the pointer: each step of a SlowClick waits for them.
        environment.push_back("VSL_FILE_LIST_DUMP=" + (m_dir / "dump").string());
        vsl::platform::SpawnOptions options;
        options.environment = &environment;
        options.workdir = m_dir.string();
        const int out = ::open((m_dir / "out.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        options.stdoutFd = out;
        int error = 0;
        std::vector<std::string> command = {Program().string(), "--profile", (m_dir / "profile").string(), "--mute"};
        command.insert(command.end(), extra.begin(), extra.end());
        const bool spawned = m_program.Spawn(WithOwnHttpPort(command), options, error);
        ::close(out);
        ASSERT_TRUE(spawned) << error;
        WatchPointer();
        ASSERT_TRUE(WaitFor([&] { return Log().find("Startup: Starting main loop") != std::string::npos; }, 60s))
            << Log();
        // The menu bar drawn: the window takes clicks.
        ASSERT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width > 0; }, 120s)) << Log();
    }

    // Emulator > Preferences... until the window says it opened once more.
    void OpenPreferences()
    {
        const size_t before = Count("Preferences: opened");
        for (int attempt = 0; attempt < 5 && Count("Preferences: opened") == before; ++attempt) {
            SlowClick(kEmulatorMenuX, kMenuBarY);
            WaitFor([&] { return PopupsDrawn(m_dir / "dump") > 0; }, 30s);
            SlowClick(kPreferencesRowX, kPreferencesRowY);
            WaitFor([&] { return Count("Preferences: opened") > before; }, 3s);
        }
        ASSERT_GT(Count("Preferences: opened"), before) << Log();
    }

    // Picks an entry of a combo of the RAM tab and presses Apply until the settings file shows it.
    void PickAndApply(int comboY, int entryY, const std::string& key, const std::string& value)
    {
        for (int attempt = 0; attempt < 5 && Option(key) != value; ++attempt) {
            SlowClick(kRamTabX, kRamTabY);
            SlowClick(kComboX, comboY);
            SlowClick(kEntryX, entryY);
            SlowClick(kApplyX, kButtonsY);
            WaitFor([&] { return Option(key) == value; }, 3s);
        }
        ASSERT_EQ(Option(key), value) << ReadText(Settings());
    }

    // The window's close button, as a window manager would press it; the program ends by itself.
    void CloseProgram()
    {
        const std::string close = std::string(VSL_CLOSE_WINDOW_TOOL) + " VISLanto >/dev/null 2>&1";
        ASSERT_TRUE(WaitFor([&] { return std::system(close.c_str()) == 0; }, 30s));
        EXPECT_EQ(m_program.Reap(), 0);
    }

    static std::string Clipboard() { return vsl::testing::CommandOutput("xclip -o -selection clipboard 2>/dev/null"); }
    // The General tab's configuration snippet, copied by its button onto the clipboard and read back.
    static std::string CopySnippet()
    {
        const auto copied = [] { return Clipboard().find("\"mcpServers\"") != std::string::npos; };
        for (int attempt = 0; attempt < 3 && !copied(); ++attempt) {
            SlowClick(kSnippetX, kSnippetY);
            WaitFor(copied, 3s);
        }
        return Clipboard();
    }
};

TEST_F(PreferencesProgramTest, ASettingAppliedInTheWindowIsKeptAcrossARestartUnderRealInput)
{
    std::ofstream(Settings()) << R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
                                 R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false})";
    StartProgram();
    OpenPreferences();
    if (HasFatalFailure()) return;
    Screenshot("preferences_tabs.png");
    SlowClick(kAppearanceTabX, kRamTabY);  // waits for the frames after the click
    Screenshot("preferences_appearance.png");
    // The Appearance tab's larger button steps the interface size, saved at once; Ctrl+0 from anywhere
    // brings it back.
    const auto uiScale = [&] {
        const nlohmann::json root = nlohmann::json::parse(ReadText(Settings()), nullptr, false);
        return root.is_object() && root.contains("fonts") ? root["fonts"].value("uiScale", 0.0) : 0.0;
    };
    for (int attempt = 0; attempt < 3 && std::abs(uiScale() - 1.1) > 0.01; ++attempt) {
        SlowClick(kLargerX, kLargerY);
        WaitFor([&] { return std::abs(uiScale() - 1.1) < 0.01; }, 3s);
    }
    EXPECT_NEAR(uiScale(), 1.1, 0.01) << ReadText(Settings());
    Screenshot("preferences_appearance_larger.png");
    for (int attempt = 0; attempt < 3 && std::abs(uiScale() - 1.0) > 0.01; ++attempt) {
        Input("key ctrl+0");
        WaitFor([&] { return std::abs(uiScale() - 1.0) < 0.01; }, 3s);
    }
    ASSERT_NEAR(uiScale(), 1.0, 0.01) << ReadText(Settings());
    PickAndApply(kSlowRamY, kSlowNoneY, "puae_bogomem_size", "0");
    if (HasFatalFailure()) return;
    Screenshot("preferences_applied.png");
    EXPECT_EQ(Option("puae_chipmem_size"), "auto");

    // The General tab's last section, scrolled into view: online identification turned on, the game
    // database's address, user and password typed, each saved at once. The password goes into the
    // private file only: the field shows it no more, the log never. An address that is no web
    // address is refused and the file stays as it was.
    SlowClick(kGeneralTabX, kRamTabY);
    Input("mousemove 700 300");
    for (int wheel = 0; wheel < 15; ++wheel) Input("click 5");
    std::this_thread::sleep_for(500ms);
    const auto saved = [&](const std::string& key) {
        const nlohmann::json root = nlohmann::json::parse(ReadText(Settings()), nullptr, false);
        return root.is_object() && root.contains(key) ? root[key].dump() : std::string();
    };
    for (int attempt = 0; attempt < 3 && saved("identifyOnline") != "true"; ++attempt) {
        SlowClick(kOnlineBoxX, kOnlineBoxY);
        WaitFor([&] { return saved("identifyOnline") == "true"; }, 3s);
    }
    ASSERT_EQ(saved("identifyOnline"), "true") << ReadText(Settings());
    const std::string secret = "prefs-walk-secret-93";
    // The field's whole text replaced: keys held long enough for a frame to see them.
    const auto typeInto = [&](int x, int y, const std::string& text) {
        SlowClick(x, y);
        Input("keydown ctrl+a");
        std::this_thread::sleep_for(150ms);
        Input("keyup ctrl+a");
        std::this_thread::sleep_for(100ms);
        Input("type --delay 40 '" + text + "'");
        Input("keydown Return");
        std::this_thread::sleep_for(150ms);
        Input("keyup Return");
    };
    // Typed again when the value did not reach the file: on a busy machine a frame can miss the click
    // that gives the field its focus, and the keys typed before it are lost.
    const auto typeUntilSaved = [&](int x, int y, const std::string& text, const std::string& key) {
        const std::string wanted = nlohmann::json(text).dump();
        for (int attempt = 0; attempt < 3 && saved(key) != wanted; ++attempt) {
            typeInto(x, y, text);
            WaitFor([&] { return saved(key) == wanted; }, 5s);
        }
        return saved(key) == wanted;
    };
    EXPECT_TRUE(typeUntilSaved(kFieldX, kGameDatabaseY, "https://games.example", "gameDatabaseUrl"))
        << ReadText(Settings());
    EXPECT_TRUE(typeUntilSaved(kLoginX, kUserY, "walker", "gameDatabaseUser")) << ReadText(Settings());
    EXPECT_TRUE(typeUntilSaved(kLoginX, kPasswordY, secret, "gameDatabasePassword")) << ReadText(Settings());
    const std::string settled = ReadText(Settings());
    const size_t refusals = Count("Preferences: game database address refused");
    typeInto(kFieldX, kGameDatabaseY, "ftp://games.example");
    // The program says it refused the address; what it wrote by then is all it wrote for it.
    EXPECT_TRUE(WaitFor([&] { return Count("Preferences: game database address refused") > refusals; }, 120s)) << Log();
    EXPECT_EQ(ReadText(Settings()), settled) << "a refused address changed the settings file";
    SlowMove(900, 900);
    ASSERT_TRUE(Screenshot("preferences_disk_identification.png"));
    EXPECT_EQ(Log().find(secret), std::string::npos) << "the password reached the log";
    EXPECT_EQ(fs::status(Settings()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    CloseProgram();
    if (HasFatalFailure()) return;

    // The second start: the machine's options come from the settings file, and so does the window.
    StartProgram();
    OpenPreferences();
    if (HasFatalFailure()) return;
    SlowClick(kRamTabX, kRamTabY);
    ASSERT_TRUE(Screenshot("preferences_kept.png"));
    // An edit closed without Apply writes nothing.
    const std::string before = ReadText(Settings());
    SlowClick(kComboX, kChipRamY);
    SlowClick(kEntryX, kChip1MbY);
    const size_t closes = Count("Preferences: closed");
    SlowClick(kCloseX, kButtonsY);
    // Closed: the window is gone and would have written the edit by now.
    EXPECT_TRUE(WaitFor([&] { return Count("Preferences: closed") > closes; }, 120s)) << Log();
    EXPECT_EQ(ReadText(Settings()), before) << "closing the window without Apply changed the settings file";
    // Opened again, the unapplied edit is still there; Apply writes it beside the kept value.
    OpenPreferences();
    if (HasFatalFailure()) return;
    PickAndApply(kChipRamY, kChip1MbY, "puae_chipmem_size", "2");
    if (HasFatalFailure()) return;
    EXPECT_EQ(Option("puae_bogomem_size"), "0") << "the value applied before the restart was lost";
    Screenshot("preferences_second_apply.png");
    CloseProgram();
}

}  // namespace

TEST_F(PreferencesProgramTest, TheMcpTokenIsHiddenUntilRevealedAndCopiedWithoutBeingShown)
{
    ASSERT_FALSE(vsl::testing::CommandOutput("command -v xclip").empty()) << "xclip is needed";
    const std::string client = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(client.empty()) << client;
    const std::string token = "4f3e2d1c0b0a99887766554433221100";
    const int port = vsl::test::FreeLoopbackPort();
    std::ofstream(Settings()) << R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
                                 R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false,)"
                                 R"("mcpEnabled":true,"mcpPort":)"
                              << port << R"(,"mcpToken":")" << token << R"("})";
    StartProgram();
    OpenPreferences();
    if (HasFatalFailure()) return;
    SlowClick(kGeneralTabX, kRamTabY);
    const auto bright = [](const vsl::test::PixelColour& p) { return p.r + p.g + p.b > 1.5; };
    // The token's place on the row "Token: ..." of the General tab.
    const std::string tokenText = "107x14+218+427";
    int hidden = -1;
    ASSERT_TRUE(WaitFor([&] {
        hidden = Screenshot("preferences_mcp_token_hidden.png")
                     ? PixelsWhere(Screenshots() / "preferences_mcp_token_hidden.png", tokenText, bright)
                     : -1;
        return hidden > 0;
    })) << "the token row never showed";

    // Copy puts the token on the clipboard without showing it.
    for (int attempt = 0; attempt < 3 && Clipboard() != token; ++attempt) {
        SlowClick(kTokenCopyX, kTokenRowY);
        WaitFor([&] { return Clipboard() == token; }, 3s);
    }
    EXPECT_EQ(Clipboard(), token);
    ASSERT_TRUE(Screenshot("preferences_mcp_token_copied.png"));
    EXPECT_EQ(PixelsWhere(Screenshots() / "preferences_mcp_token_copied.png", tokenText, bright), hidden)
        << "copying showed the token";

    // Reveal shows it: the 32 digits take far more of the row than the bullets did.
    int revealed = hidden;
    for (int attempt = 0; attempt < 3 && revealed < 2 * hidden; ++attempt) {
        SlowClick(kRevealX, kTokenRowY);
        WaitFor(
            [&] {
                revealed = Screenshot("preferences_mcp_token_revealed.png")
                               ? PixelsWhere(Screenshots() / "preferences_mcp_token_revealed.png", tokenText, bright)
                               : -1;
                return revealed >= 2 * hidden;
            },
            3s);
    }
    EXPECT_GE(revealed, 2 * hidden);

    // Closed and opened again, the window hides it again.
    SlowClick(kCloseX, kButtonsY);
    OpenPreferences();
    if (HasFatalFailure()) return;
    SlowClick(kGeneralTabX, kRamTabY);
    int again = -1;
    EXPECT_TRUE(WaitFor([&] {
        again = Screenshot("preferences_mcp_token_hidden_again.png")
                    ? PixelsWhere(Screenshots() / "preferences_mcp_token_hidden_again.png", tokenText, bright)
                    : -1;
        return again == hidden;
    })) << again
        << " bright pixels, hidden showed " << hidden;

    // The configuration snippet starts the bridge beside the program, which reaches this program.
    const std::string snippet = CopySnippet();
    const nlohmann::json config = nlohmann::json::parse(snippet, nullptr, false);
    ASSERT_TRUE(config.is_object()) << snippet;
    const nlohmann::json& server = config["mcpServers"]["vislanto"];
    EXPECT_EQ(server.value("command", ""), "python3");
    EXPECT_EQ(server["args"][0], (Program().parent_path() / "mcp" / "vislanto_mcp_bridge.py").string());
    EXPECT_EQ(server["env"].value("VISLANTO_MCP_TOKEN", ""), token);
    EXPECT_EQ(server["env"].value("VISLANTO_MCP_URL", ""), "http://127.0.0.1:" + std::to_string(port));
    const nlohmann::json report = vsl::test::RunBridgeSession(
        m_dir / "session", snippet,
        nlohmann::json{{"steps", nlohmann::json::array({nlohmann::json{{"do", "call"}, {"name", "get_status"}}})}});
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    EXPECT_FALSE(report["steps"][0]["ok"].value("isError", true)) << report.dump().substr(0, 2000);
    EXPECT_EQ(Log().find(token), std::string::npos) << "the token reached the log";
    CloseProgram();
}

// A run given a token file and a port of its own beside other saved ones: the snippet the General
// tab copies holds the token and port this run's server takes, and the bridge it starts reaches the
// program; the tab says why they are not the saved ones, which stay in the settings as they were.
TEST_F(PreferencesProgramTest, TheSnippetReachesARunGivenItsOwnTokenAndPort)
{
    ASSERT_FALSE(vsl::testing::CommandOutput("command -v xclip").empty()) << "xclip is needed";
    const std::string client = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(client.empty()) << client;
    const std::string saved = "0123456789abcdef0123456789abcdef", given = "fedcba9876543210fedcba9876543210";
    const int savedPort = vsl::test::FreeLoopbackPort(), port = vsl::test::FreeLoopbackPort();
    std::ofstream(Settings()) << R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
                                 R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false,)"
                                 R"("mcpEnabled":true,"mcpPort":)"
                              << savedPort << R"(,"mcpToken":")" << saved << R"("})";
    const fs::path tokenFile = m_dir / "token";
    {
        const int fd = ::open(tokenFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string line = given + "\n";
        ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
    }
    StartProgram({"--mcp-token-file", tokenFile.string(), "--mcp-port", std::to_string(port)});
    OpenPreferences();
    if (HasFatalFailure()) return;
    SlowClick(kGeneralTabX, kRamTabY);
    const std::string snippet = CopySnippet();
    const nlohmann::json config = nlohmann::json::parse(snippet, nullptr, false);
    ASSERT_TRUE(config.is_object()) << snippet;
    const nlohmann::json& env = config["mcpServers"]["vislanto"]["env"];
    EXPECT_EQ(env.value("VISLANTO_MCP_TOKEN", ""), given);
    EXPECT_EQ(env.value("VISLANTO_MCP_URL", ""), "http://127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(Screenshot("preferences_mcp_launch_server.png"));
    // Narrower, the tab wraps the note inside the window.
    Input("search --name VISLanto windowsize 800 700");
    EXPECT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width == 800; }, 120s))
        << ReadText(m_dir / "dump" / "windows.txt");
    EXPECT_TRUE(Screenshot("preferences_mcp_launch_server_narrow.png"));
    const nlohmann::json report = vsl::test::RunBridgeSession(
        m_dir / "session", snippet,
        nlohmann::json{{"steps", nlohmann::json::array({nlohmann::json{{"do", "call"}, {"name", "get_status"}}})}});
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    EXPECT_FALSE(report["steps"][0]["ok"].value("isError", true)) << report.dump().substr(0, 2000);
    EXPECT_NE(report["steps"][0].dump().find("\\\"running\\\""), std::string::npos) << report.dump().substr(0, 2000);
    CloseProgram();
    // The launch's token and port were never saved.
    const nlohmann::json kept = nlohmann::json::parse(ReadText(Settings()), nullptr, false);
    EXPECT_EQ(kept.value("mcpToken", ""), saved);
    EXPECT_EQ(kept.value("mcpPort", 0), savedPort);
    EXPECT_EQ(Log().find(given), std::string::npos) << "the token reached the log";
}

// The Ports tab under real input while the machine runs a program that prints as a printer driver
// does (parallel.s, booted as the Kickstart): the capture file's path typed into the tab and applied
// takes what the program prints, byte for byte as its source has it; the status line counts the
// bytes; the settings keep the file. The window is then tried at another size.
TEST_F(PreferencesProgramTest, TheParallelPortPrintsIntoTheFileTypedIntoThePortsTab)
{
    const fs::path roms = m_dir / "roms";
    fs::create_directories(roms);
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "parallel.rom", roms / "kick34005.A500");
    std::string text;
    {
        std::ifstream source(fs::path(VSL_SOURCE_DIR) / "tests" / "amigacore" / "programs" / "parallel.s");
        for (std::string line; std::getline(source, line);)
            if (line.rfind("text:", 0) == 0)
                text = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
        ASSERT_NE(text.find("\\n"), std::string::npos) << text;
        text.replace(text.find("\\n"), 2, "\n");
    }
    std::ofstream(Settings()) << R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
                                 R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false,)"
                                 R"("kickstartRomDir":")"
                              << roms.string() << R"("})";
    StartProgram({"--run"});
    OpenPreferences();
    if (HasFatalFailure()) return;
    SlowClick(kPortsTabX, kRamTabY);
    ASSERT_TRUE(Screenshot("preferences_ports.png"));

    const fs::path printed = m_dir / "printer.prn";
    const auto savedPath = [&] {
        const nlohmann::json root = nlohmann::json::parse(ReadText(Settings()), nullptr, false);
        return root.is_object() ? root.value("parallelOutputPath", "") : std::string();
    };
    for (int attempt = 0; attempt < 3 && savedPath() != printed.string(); ++attempt) {
        SlowClick(kParallelPathX, kParallelPathY);
        Input("keydown ctrl+a");
        std::this_thread::sleep_for(150ms);
        Input("keyup ctrl+a");
        Input("type --delay 40 '" + printed.string() + "'");
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(Screenshot("preferences_ports_typed.png"));
        SlowClick(kParallelApplyX, kParallelApplyY);
        WaitFor([&] { return savedPath() == printed.string(); }, 5s);
    }
    ASSERT_EQ(savedPath(), printed.string()) << ReadText(Settings());
    EXPECT_TRUE(WaitFor([&] { return ReadText(printed) == text; }, 120s)) << "printed: '" << ReadText(printed) << "'";
    SlowMove(900, 900);
    ASSERT_TRUE(Screenshot("preferences_ports_applied.png"));

    // The program's window made larger: the tab is drawn at the new size.
    Input("search --name VISLanto windowsize 1500 1100");
    // Drawn at the new size: the menu bar spans the larger window.
    EXPECT_TRUE(WaitFor([&] { return WindowDrawn(m_dir / "dump", "##MainMenuBar").width == 1500; }, 120s))
        << ReadText(m_dir / "dump" / "windows.txt");
    ASSERT_TRUE(Screenshot("preferences_ports_larger.png"));
    CloseProgram();
}
