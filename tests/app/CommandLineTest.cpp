#include "app/CommandLine.h"
#include "app/services/Logger.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::CommandLine;
using vsl::core::HostDirectoryMount;
using vsl::core::HostMountBacking;
using vsl::core::LaunchOptions;
using vsl::core::StartupActions;

namespace {

// argv with "vislanto" as the program path, kept alive for the call.
struct Args {
    explicit Args(std::vector<std::string> rest) : texts(std::move(rest))
    {
        texts.insert(texts.begin(), "vislanto");
        for (const std::string& t : texts) pointers.push_back(t.c_str());
    }
    int argc() const { return static_cast<int>(pointers.size()); }
    const char* const* argv() const { return pointers.data(); }

    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

LaunchOptions FirstPass(std::vector<std::string> rest)
{
    Args args(std::move(rest));
    LaunchOptions options;
    CommandLine::ReadFirstPass(args.argc(), args.argv(), options);
    return options;
}

StartupActions SecondPass(std::vector<std::string> rest, const fs::path& launchFolder = "/start")
{
    Args args(std::move(rest));
    return CommandLine::ReadSecondPass(args.argc(), args.argv(), launchFolder);
}

// A command line and the option a check names in it (null: none).
struct NamedOption {
    std::vector<std::string> rest;
    const char* named;
};

// Each command line's answer from `check` (UnknownOption, MissingValue) is the option expected.
void ExpectNamed(const std::vector<NamedOption>& cases,
                 std::optional<std::string> (*check)(int argc, const char* const* argv))
{
    for (const NamedOption& c : cases) {
        Args args(c.rest);
        const std::optional<std::string> named = check(args.argc(), args.argv());
        std::string joined;
        for (const std::string& word : c.rest) joined += word + " ";
        if (c.named == nullptr) {
            EXPECT_FALSE(named) << joined << "-> " << named.value_or("");
        } else {
            ASSERT_TRUE(named) << joined;
            EXPECT_EQ(*named, c.named) << joined;
        }
    }
}

TEST(CommandLineTest, HelpSwitchAnywhereAfterTheProgramPath)
{
    EXPECT_TRUE(CommandLine::HasHelpSwitch(Args({"-h"}).argc(), Args({"-h"}).argv()));
    for (auto rest : std::vector<std::vector<std::string>>{
             {"-h"}, {"/?"}, {"--help"}, {"disk.adf", "--run", "--help"}, {"--mcp-token", "-h"}}) {
        Args args(rest);
        EXPECT_TRUE(CommandLine::HasHelpSwitch(args.argc(), args.argv())) << rest.back();
    }
    for (auto rest : std::vector<std::vector<std::string>>{{}, {"-H"}, {"--help=1"}, {"-help"}, {"/?x"}}) {
        Args args(rest);
        EXPECT_FALSE(CommandLine::HasHelpSwitch(args.argc(), args.argv()));
    }
    // The program path itself is never a switch.
    const char* programOnly[] = {"-h"};
    EXPECT_FALSE(CommandLine::HasHelpSwitch(1, programOnly));
}

TEST(CommandLineTest, UsageNamesTheProgramAndEndsWithTheHelpLine)
{
    std::string text = CommandLine::UsageText();
    EXPECT_EQ(text.rfind("Usage: vislanto [options] [filename]\n\nOptions:\n", 0), 0u);
    EXPECT_NE(text.find("  --hidden          Never show the window (MCP and HTTP still work).\n"), std::string::npos);
    EXPECT_NE(text.find("  -ADF=\"path\"    Load an ADF file."), std::string::npos);
    const std::string last = "  -h, --help, /? Show this help message.\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    // The recording options stay out of the usage text.
    EXPECT_EQ(text.find("--record"), std::string::npos);
    EXPECT_NE(text.find("  --private-features  Show the in-house tracker's and demo engine's tools.\n"),
              std::string::npos);

    // Given the machine names, the --model line is followed by them, wrapped within 78 columns.
    const std::string named = CommandLine::UsageText({"A500OG", "A500", "A500+", "A600", "A2000OG", "A2000", "A1200OG",
                                                      "A1200", "A4030", "A4040", "A4040RTG", "CDTV"});
    const std::string model = "  --model ID        Select a machine preset (e.g. A500) before running.\n";
    const size_t at = named.find(model);
    ASSERT_NE(at, std::string::npos);
    const std::string after = named.substr(at + model.size(), named.find("  --minimized") - at - model.size());
    EXPECT_EQ(after, "                    ID, in any case: A500OG, A500, A500+, A600, A2000OG,\n"
                     "                    A2000, A1200OG, A1200, A4030, A4040, A4040RTG, CDTV.\n");
    EXPECT_EQ(named.size(), text.size() + after.size());

    // The models that are listed but cannot run here follow on a line of their own.
    const std::string split = CommandLine::UsageText({"A500", "A1200"}, {"A4030", "CD32"});
    EXPECT_NE(split.find(model + "                    ID, in any case: A500, A1200.\n"
                                 "                    Listed, but not running here: A4030, CD32.\n"
                                 "  --minimized"),
              std::string::npos)
        << split;
}

// An option that takes a value and has none is named, so that nothing starts with its default in
// the value's place: at the end of the line, or followed by one of the program's own options.
TEST(CommandLineTest, OptionsWithoutTheirValueAreNamed)
{
    ExpectNamed(
        {
            {{"--model"}, "--model"},
            {{"disk.adf", "--profile"}, "--profile"},
            {{"--model", "--run"}, "--model"},
            {{"--gdb-port", "--mcp-port", "7000"}, "--gdb-port"},
            {{"--dh0-dir", "--dh0-ro"}, "--dh0-dir"},
            {{"--record-audio", "-ADF=a.adf"}, "--record-audio"},
            {{"--model", "A1200", "--play-scenario"}, "--play-scenario"},
            {{"--mcp-token-file"}, "--mcp-token-file"},
            {{}, nullptr},
            {{"--model", "A1200", "--run"}, nullptr},
            {{"--mcp-token", "-not-an-option"}, nullptr},
            {{"--dh0-dir", "-folder", "--dh1-dir=x"}, nullptr},
            {{"--profile", "p", "--bless-scenario", "s.vlscn", "--exit-after-play"}, nullptr},
        },
        CommandLine::MissingValue);
}

// An option neither pass knows is named, so that the program can refuse it before anything starts;
// an option's value is never taken for one, whatever it looks like, and bare words stay files.
TEST(CommandLineTest, UnknownOptionsAreNamedAndValuesAndFilesAreNot)
{
    ExpectNamed(
        {
            {{"--modle", "A1200"}, "--modle"},
            {{"disk.adf", "--rn"}, "--rn"},
            {{"-x"}, "-x"},
            {{"--model=A1200"}, "--model=A1200"},
            {{"--run=1"}, "--run=1"},
            {{"-"}, "-"},
            {{"--profile", "p", "--silentt"}, "--silentt"},
            {{}, nullptr},
            {{"disk.adf", "other.adf"}, nullptr},
            {{"--model", "A1200", "--run", "game.adf"}, nullptr},
            {{"--mcp-token", "-not-an-option"}, nullptr},
            {{"--dh0-dir", "-folder", "--dh0-ro", "--dh1-dir=x", "--dh1-ro"}, nullptr},
            {{"-ADF=\"a b.adf\"", "--turbo", "--mute", "--silent", "--minimized", "--hidden"}, nullptr},
            {{"--private-features", "--http-port", "7000", "--mcp-port", "7001", "--gdb-port", "7002"}, nullptr},
            {{"--mcp-token-file", "t.txt", "--record-audio", "a.wav", "--record-tap=core", "--record-seconds=2"},
             nullptr},
            {{"--record-audio=b.wav", "--exit-after-record", "--play-scenario", "s.vlscn", "--exit-after-play"},
             nullptr},
            {{"--play-scenario=s.vlscn", "--bless-scenario", "t.vlscn", "--bless-scenario=u.vlscn"}, nullptr},
            // A value option as the last argument has no value to skip.
            {{"--profile"}, nullptr},
        },
        CommandLine::UnknownOption);
}

TEST(CommandLineTest, PortsAreWholeNumbersKeptOnlyInRange)
{
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    } cases[] = {
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"65535", 65535},
        {"1", 1},
        {"80x", std::nullopt},
        {" 7000", std::nullopt},
        {"+7001", std::nullopt},
        {"7000 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x50", std::nullopt},
        {"1234567890123456789012345678901234567890", std::nullopt},
        {"4294967297", std::nullopt},
        {"07000", 7000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandLine::ParsePort(c.text), c.expected) << c.text;
        for (const char* option : {"--http-port", "--mcp-port", "--gdb-port"}) {
            LaunchOptions o = FirstPass({option, c.text});
            const std::optional<int32_t>& field = std::string(option) == "--http-port"  ? o.httpPort
                                                  : std::string(option) == "--mcp-port" ? o.mcpPort
                                                                                        : o.gdbPort;
            EXPECT_EQ(field, c.expected) << option << " " << c.text;
        }
    }
    // A refused value is still consumed and keeps an earlier accepted one; the log says it was refused.
    std::vector<std::string> logged;
    vsl::core::Logger::SetCallback([&logged](vsl::core::LogLevel, const std::string& text) { logged.push_back(text); });
    LaunchOptions o = FirstPass({"--http-port", "7000", "--http-port", "0", "--silent"});
    vsl::core::Logger::SetCallback(nullptr);
    EXPECT_EQ(o.httpPort, 7000);
    EXPECT_TRUE(o.silent);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Startup: --http-port 0 is not a port number (1 to 65535); ignored");
}

TEST(CommandLineTest, FirstPassTakesValuesFromTheNextArgumentOnly)
{
    LaunchOptions o = FirstPass({"--mcp-token", "--silent", "--model", "A500", "--minimized", "--hidden",
                                 "--private-features", "--http-port=7000"});
    EXPECT_EQ(o.mcpToken, std::optional<std::string>("--silent"));
    EXPECT_FALSE(o.silent);
    EXPECT_EQ(o.model, "A500");
    EXPECT_TRUE(o.minimized);
    EXPECT_TRUE(o.hidden);
    EXPECT_TRUE(o.privateFeatures);
    EXPECT_FALSE(o.httpPort.has_value());

    EXPECT_EQ(FirstPass({"--mcp-token", ""}).mcpToken, std::optional<std::string>(""));
    EXPECT_FALSE(FirstPass({"--mcp-token"}).mcpToken.has_value());
    EXPECT_FALSE(FirstPass({"--http-port"}).httpPort.has_value());
    EXPECT_EQ(FirstPass({"--model", "A500", "--model", "A1200"}).model, "A1200");
    EXPECT_TRUE(FirstPass({"--profile"}).profileDir.empty());
}

TEST(CommandLineTest, ProfileFolderIsMadeAbsoluteAgainstTheStartFolder)
{
    LaunchOptions o = FirstPass({"--profile", "sub/prof"});
    EXPECT_EQ(o.profileDir, fs::current_path() / "sub/prof");
    EXPECT_EQ(FirstPass({"--profile", "/abs/prof"}).profileDir, fs::path("/abs/prof"));
}

TEST(CommandLineTest, SecondPassCollectsActions)
{
    StartupActions a = SecondPass({"--dh0-dir", "/h0", "--dh1-dir=/h1", "--dh1-ro", "-ADF=/a.adf", "--run", "--turbo",
                                   "--mute", "--record-audio", "/out.wav", "--record-tap=core", "--record-seconds=2.5",
                                   "--play-scenario=/s.vlscn", "--exit-after-record"});
    EXPECT_EQ(a.dh0Dir, "/h0");
    EXPECT_EQ(a.dh1Dir, "/h1");
    EXPECT_FALSE(a.dh0ReadOnly);
    EXPECT_TRUE(a.dh1ReadOnly);
    EXPECT_EQ(a.diskImages, std::vector<std::string>{"/a.adf"});
    EXPECT_TRUE(a.run && a.turbo && a.mute && a.exitAfterRecord);
    EXPECT_EQ(a.audioRecordPath, "/out.wav");
    EXPECT_EQ(a.audioTap, "core");
    EXPECT_DOUBLE_EQ(a.recordSeconds, 2.5);
    EXPECT_EQ(a.scenarioPath, "/s.vlscn");

    StartupActions defaults = SecondPass({});
    EXPECT_EQ(defaults.audioTap, "both");
    EXPECT_DOUBLE_EQ(defaults.recordSeconds, 10.0);
    // A length that is not all of a non-negative number keeps the default.
    for (const char* bad : {"--record-seconds=abc", "--record-seconds=2.5s", "--record-seconds=-1",
                            "--record-seconds=", "--record-seconds=inf", "--record-seconds= 2"})
        EXPECT_DOUBLE_EQ(SecondPass({bad}).recordSeconds, 10.0) << bad;
    EXPECT_DOUBLE_EQ(SecondPass({"--record-seconds=0"}).recordSeconds, 0.0);
    EXPECT_EQ(SecondPass({"--record-tap=Core"}).audioTap, "Core");
    EXPECT_FALSE(a.blessScenario || a.exitAfterPlay);

    // Blessing names the scenario the same two ways, and the run may end when its replay has.
    const StartupActions bless = SecondPass({"--bless-scenario", "b.vlscn", "--exit-after-play"});
    EXPECT_TRUE(bless.blessScenario && bless.exitAfterPlay);
    EXPECT_EQ(bless.scenarioPath, "/start/b.vlscn");
    EXPECT_EQ(SecondPass({"--bless-scenario=/c.vlscn"}).scenarioPath, "/c.vlscn");
}

TEST(CommandLineTest, DiskImagesFromAdfOptionsAndBareArguments)
{
    EXPECT_EQ(SecondPass({"/first.adf", "-ADF=\"/quoted name.adf\"", "/third.adf"}).diskImages,
              (std::vector<std::string>{"/first.adf", "/quoted name.adf", "/third.adf"}));
    // A disk named after the options, as the usage line shows, opens like -ADF= does.
    EXPECT_EQ(SecondPass({"--run", "--profile", "/p", "disk.adf"}).diskImages,
              std::vector<std::string>{"/start/disk.adf"});
    // A lone quote is a one-character path, kept as it is.
    EXPECT_EQ(SecondPass({"-ADF=\""}).diskImages, std::vector<std::string>{"/start/\""});
    EXPECT_EQ(SecondPass({"-ADF="}).diskImages, std::vector<std::string>{""});
    // Values of first-pass options are never mistaken for disks, even when missing.
    EXPECT_EQ(SecondPass({"--profile", "/p", "/x.adf"}).diskImages, std::vector<std::string>{"/x.adf"});
    EXPECT_TRUE(SecondPass({"--profile", "/p.adf"}).diskImages.empty());
    EXPECT_TRUE(SecondPass({"--model"}).diskImages.empty());
    EXPECT_TRUE(SecondPass({"-x.adf"}).diskImages.empty());
}

// Start-up moves the working folder to the program's folder, so relative paths typed by the user
// must already be tied to the folder the program was started from.
TEST(CommandLineTest, RelativePathsResolveAgainstTheLaunchFolder)
{
    StartupActions a = SecondPass({"disks/game.adf", "-ADF=../other.adf", "--dh0-dir", "work", "--dh1-dir=share",
                                   "--record-audio=rec.wav", "--play-scenario", "s.vlscn"},
                                  "/home/user/projects");
    EXPECT_EQ(a.diskImages,
              (std::vector<std::string>{"/home/user/projects/disks/game.adf", "/home/user/projects/../other.adf"}));
    EXPECT_EQ(a.dh0Dir, "/home/user/projects/work");
    EXPECT_EQ(a.dh1Dir, "/home/user/projects/share");
    EXPECT_EQ(a.audioRecordPath, "/home/user/projects/rec.wav");
    EXPECT_EQ(a.scenarioPath, "/home/user/projects/s.vlscn");

    // Absolute paths stay; without a known launch folder nothing is changed.
    EXPECT_EQ(SecondPass({"--dh0-dir=/abs"}, "/home").dh0Dir, "/abs");
    EXPECT_EQ(SecondPass({"rel.adf"}, fs::path()).diskImages, std::vector<std::string>{"rel.adf"});
}

// The folders of --dh0-dir and --dh1-dir over configured mounts that hold a hardfile and a custom
// label: each drive named takes the folder, its drive's label, its --dhN-ro and a boot priority that
// lets DH0 start the machine (0) and keeps DH1 from it (-128); a drive not named keeps its mount.
TEST(CommandLineTest, DriveFoldersBecomeMountsAndOnlyDh0Boots)
{
    std::array<HostDirectoryMount, 2> configured;
    for (size_t i = 0; i < 2; ++i) {
        configured[i].device = i == 0 ? vsl::core::HostMountDevice::DH0 : vsl::core::HostMountDevice::DH1;
        configured[i].backingType = HostMountBacking::Hardfile;
        configured[i].hardfilePath = "/disks/work.hdf";
        configured[i].volumeLabel = "Mine";
        configured[i].bootPriority = 7;
        configured[i].sectors = 63;
    }
    struct Case {
        std::vector<std::string> args;
        bool applied;
        bool set[2];
        bool readOnly[2];
    };
    const Case cases[] = {
        {{"--dh0-dir", "/h0", "--run"}, true, {true, false}, {false, false}},
        {{"--dh1-dir=/h1", "--dh1-ro"}, true, {false, true}, {false, true}},
        {{"--dh0-dir=/h0", "--dh0-ro", "--dh1-dir", "/h1"}, true, {true, true}, {true, false}},
        {{"--run", "--dh0-ro"}, false, {false, false}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::array<HostDirectoryMount, 2> mounts = configured;
        EXPECT_EQ(CommandLine::ApplyDriveFolders(SecondPass(c.args), mounts), c.applied);
        for (size_t i = 0; i < 2; ++i) {
            if (!c.set[i]) {
                EXPECT_EQ(mounts[i], configured[i]) << "DH" << i << " changed without its option";
                continue;
            }
            EXPECT_TRUE(mounts[i].enabled);
            EXPECT_EQ(mounts[i].backingType, HostMountBacking::Directory);
            EXPECT_EQ(mounts[i].path, fs::path(i == 0 ? "/h0" : "/h1"));
            EXPECT_EQ(mounts[i].volumeLabel, i == 0 ? "DH0" : "DH1");
            EXPECT_EQ(mounts[i].readOnly, c.readOnly[i]);
            EXPECT_EQ(mounts[i].bootPriority, i == 0 ? 0 : -128);
            EXPECT_EQ(mounts[i].sectors, 63) << "a field the option does not name changed";
        }
    }
}

}  // namespace
