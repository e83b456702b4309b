// Where a launch's MCP token comes from: the option, a private file, the environment or the
// settings, in that order; and every token file that is refused (readable by others, not a regular
// file, a link, empty, too large, missing), each with its reason and no token.

#include "app/McpTokenSource.h"
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using vsl::core::LaunchOptions;
using vsl::core::McpTokenSource;

namespace {

// Gives each test an empty directory of its own, in which File() writes token files with an exact
// mode; the tests pass those paths to McpTokenSource::Choose and compare the choice it returns.
class McpTokenSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share this path, so it is cleared before and after each.
        m_dir = fs::temp_directory_path() / ("vsl_mcp_token_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string File(const std::string& name, const std::string& text, mode_t mode)
    {
        const fs::path path = m_dir / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its mode is set. The mode is set by chmod because the umask would
        // otherwise decide the permissions of a new file.
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), mode);
        return path.string();
    }

    fs::path m_dir;
};

}  // namespace

TEST_F(McpTokenSourceTest, TheFirstSourceGivenWins)
{
    // Only the first line counts, without the spaces around it: the cases below expect the 32 hex
    // digits alone.
    const std::string file = File("token", "  0123456789abcdef0123456789abcdef \nsecond line\n", 0600);
    LaunchOptions option;
    option.mcpToken = "fromoption";
    option.mcpTokenFile = file;
    LaunchOptions fromFile;
    fromFile.mcpTokenFile = file;
    // An option set to an empty string differs from one not set: the last case expects the token
    // "" with given true, not "fromenv".
    LaunchOptions emptyOption;
    emptyOption.mcpToken = "";
    const struct {
        const char* name;
        LaunchOptions options;
        const char* environment;
        const char* token;
        bool given;
        const char* from;
    } cases[] = {
        {"option over everything", option, "fromenv", "fromoption", true, "--mcp-token"},
        {"file over environment", fromFile, "fromenv", "0123456789abcdef0123456789abcdef", true, "--mcp-token-file"},
        {"environment over settings", LaunchOptions{}, " fromenv\n", "fromenv", true, "VISLANTO_MCP_TOKEN"},
        {"settings", LaunchOptions{}, nullptr, "saved", false, "settings"},
        {"an empty option is given", emptyOption, "fromenv", "", true, "--mcp-token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const McpTokenSource::Choice choice = McpTokenSource::Choose(c.options, c.environment, "saved");
        EXPECT_EQ(choice.token, c.token);
        EXPECT_EQ(choice.given, c.given);
        EXPECT_EQ(choice.from, c.from);
        EXPECT_EQ(choice.error, "");
    }

    // The first pass keeps the file's path absolute.
    const char* argv[] = {"vislanto", "--mcp-token-file", "relative/token"};
    LaunchOptions parsed;
    // The relative path is expected back joined to the current directory, so a later change of
    // directory cannot make it name another file.
    vsl::core::CommandLine::ReadFirstPass(3, argv, parsed);
    EXPECT_EQ(parsed.mcpTokenFile, (fs::current_path() / "relative/token").string());
    EXPECT_FALSE(parsed.mcpToken.has_value());
}

TEST_F(McpTokenSourceTest, ATokenFileOthersCouldReadOrThatIsNoTokenIsRefused)
{
    // Private and valid in itself, so the case that reaches it through the link is refused for the
    // link alone.
    const std::string good = File("good", "abc\n", 0600);
    // Mode 0700 gives other users nothing, so the folder is refused for its type and not its
    // permissions.
    fs::create_directories(m_dir / "folder");
    ::chmod((m_dir / "folder").c_str(), 0700);
    fs::create_symlink(good, m_dir / "link");
    const struct {
        const char* name;
        std::string path;
        const char* says;
    } cases[] = {
        {"group readable", File("group", "abc\n", 0640), "can be read by other users; make it private (chmod 600)"},
        {"world readable", File("world", "abc\n", 0604), "can be read by other users"},
        {"empty", File("empty", " \n", 0600), "holds no token"},
        {"too large", File("large", std::string(5000, 'a'), 0600), "is larger than a token"},
        {"a folder", (m_dir / "folder").string(), "is not a regular file"},
        {"a link", (m_dir / "link").string(), "cannot be opened"},
        {"missing", (m_dir / "missing").string(), "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchOptions options;
        options.mcpTokenFile = c.path;
        // Both lower sources hold a token, so falling back to either would show in choice.token.
        const McpTokenSource::Choice choice = McpTokenSource::Choose(options, "fromenv", "saved");
        EXPECT_EQ(choice.token, "") << "no other token stands in for a refused file";
        EXPECT_TRUE(choice.given);
        EXPECT_NE(choice.error.find(c.path), std::string::npos) << choice.error;
        EXPECT_NE(choice.error.find(c.says), std::string::npos) << choice.error;
        // The message includes the path, so this check also relies on no directory or file name
        // containing "abc".
        EXPECT_EQ(choice.error.find("abc"), std::string::npos) << "the error shows no token";
    }
}
