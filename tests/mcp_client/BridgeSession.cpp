/*
 * Runs the bridge client under node and turns its standard output into a JSON report, after
 * separate checks that name the first missing prerequisite. A session leaves its snippet, its plan
 * and the client's error output in the caller's folder.
 */
#include "tests/mcp_client/BridgeSession.h"

#include "tests/amigacore/CommandOutput.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace vsl::test {

namespace {

fs::path ClientFolder()
{
    return fs::path(VSL_SOURCE_DIR) / "tests" / "mcp_client";
}

}  // namespace

fs::path BuiltBridgeScript()
{
    return fs::path(VSL_BINARY_DIR) / "bin" / "mcp" / "vislanto_mcp_bridge.py";
}

std::string BridgeClientMissing()
{
    // `command -v` prints nothing for a command it can't find, so empty output means it is
    // missing.
    if (vsl::testing::CommandOutput("command -v node").empty()) return "node is not installed (scripts/setup.sh)";
    if (vsl::testing::CommandOutput("command -v python3").empty()) return "python3 is not installed";
    if (!fs::exists(ClientFolder() / "node_modules" / "@modelcontextprotocol" / "sdk" / "package.json"))
        return "the MCP client SDK is not installed in " + ClientFolder().string() + " (run scripts/setup.sh)";
    if (!fs::exists(BuiltBridgeScript()))
        return "the build has not copied the bridge to " + BuiltBridgeScript().string();
    return {};
}

nlohmann::json RunBridgeSession(const fs::path& folder, const std::string& snippet, const nlohmann::json& plan)
{
    fs::create_directories(folder);
    const fs::path snippetFile = folder / "claude_desktop_config.json";
    const fs::path planFile = folder / "plan.json";
    // The snippet holds the token: only this user reads it, as the assistant's own configuration.
    {
        std::ofstream out(snippetFile, std::ios::binary | std::ios::trunc);
        out << snippet;
    }
    fs::permissions(snippetFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    // The temporary stream closes at the end of the statement, so the plan is complete before the
    // client starts.
    std::ofstream(planFile, std::ios::binary | std::ios::trunc) << plan.dump();
    // The `cd` comes first, so `folder` has to be absolute for the client to find its files.
    const std::string out = vsl::testing::CommandOutput(
        "cd '" + ClientFolder().string() + "' && node bridge_session.mjs '" + snippetFile.string() + "' '" +
        planFile.string() + "' 2>'" + (folder / "client.err").string() + "'");
    // With exceptions off, unreadable text gives a discarded value, which is no object either;
    // both cases end in the "fatal" report.
    nlohmann::json report = nlohmann::json::parse(out, nullptr, false);
    if (!report.is_object()) {
        std::ifstream in(folder / "client.err");
        const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {{"fatal", "the client printed no report: " + out.substr(0, 2000) + "\n" + err.substr(0, 4000)}};
    }
    return report;
}

}  // namespace vsl::test
