#pragma once
// The MCP bridge script driven by the official TypeScript SDK client from npm, started from a
// configuration snippet as an assistant's desktop application starts it (bridge_session.mjs beside
// this file says what a plan holds and what the report says).

#include "tests/app/LoopbackPort.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace vsl::test {

// The bridge the build copies beside the program.
std::filesystem::path BuiltBridgeScript();

// Why the SDK client cannot run here (no node, the SDK not installed by scripts/setup.sh); empty
// when it can. The tests fail on a non-empty answer: a machine without the client is a broken setup.
std::string BridgeClientMissing();

// Runs one session in `folder` (which holds the snippet and plan files afterwards) and answers the
// client's report; a report with "fatal" when the client failed or printed nothing readable.
nlohmann::json RunBridgeSession(const std::filesystem::path& folder, const std::string& snippet,
                                const nlohmann::json& plan);

}  // namespace vsl::test
