// Every one of the console-command tools through the tool handler into a real console interpreter:
// each word of each tool runs as a console command (never "unknown command") followed by its input
// line, each bad call is refused before any line runs, and an assembler left open by one call does
// not swallow the next call's line.

#include "mcp_tools/McpConsoleToolTable.h"
#include "console/ArText.h"
#include "mcp_tools/McpToolHandler.h"
#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using vsl::core::ArHost;
using vsl::core::McpHost;
using vsl::core::McpToolHandler;

constexpr const char* kUnknown = "Error: unknown command (type help)";

// Knows NOP only; every address below $2000 disassembles as one.
struct NopAssembler : vsl::core::Assembler {
    bool AssembleOne(const std::string& line, uint32_t, std::vector<uint8_t>& bytes, std::string& error) override
    {
        if (vsl::core::ar::ToUpper(line) != "NOP") {
            error = "SYNTAX ERROR";
            return false;
        }
        bytes = {0x4E, 0x71};
        return true;
    }
};

class ConsoleToolTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_memory.SetBufferRegions({{m_ram.data(), 0, uint32_t(m_ram.size()), "chip", true}});
        ArHost host;
        host.isRunning = [] { return true; };
        host.getHostPortsInfo = [] {
            ArHost::HostPortsInfo info;
            info.available = true;
            return info;
        };
        host.setSerialTarget = [this](const vsl::core::SerialPortTarget& target) {
            m_serial.push_back(target.ToCoreName());
        };
        host.Assembler = std::make_shared<NopAssembler>();
        host.DisassembleOne = [](uint32_t address, vsl::core::Disassembler::Line& line) {
            if (address >= 0x2000) return false;
            line.address = address;
            line.next = address + 2;
            line.bytes = "4E71";
            line.text = "NOP";
            return true;
        };
        m_console.Start(&m_memory, std::move(host));
        McpHost tools;
        tools.executeConsole = [this](const std::string& line) {
            m_ran.push_back(line);
            std::string text;
            for (const std::string& row : m_console.Run(line)) text += (text.empty() ? "" : "\n") + row;
            return text;
        };
        tools.endConsoleCall = [this] { m_console.interpreter->EndAssembleMode(); };
        m_tools = std::make_unique<McpToolHandler>(std::move(tools));
    }

    std::vector<uint8_t> m_ram = std::vector<uint8_t>(0x10000, 0);
    vsl::core::ArMemoryAccess m_memory;
    vsl::test::RecordingConsole m_console;
    std::vector<std::string> m_ran;
    std::vector<std::string> m_serial;  // serial targets the console handed over
    std::unique_ptr<McpToolHandler> m_tools;
};

TEST_F(ConsoleToolTable, EveryWordOfEveryToolRunsAsACommandWithItsInput)
{
    const std::vector<vsl::core::McpConsoleToolSpec>& specs = vsl::core::McpConsoleToolSpecs();
    ASSERT_EQ(specs.size(), 72u);
    std::set<std::string> words;
    for (const vsl::core::McpConsoleToolSpec& spec : specs) {
        for (const char* word : spec.commands) {
            EXPECT_TRUE(words.insert(word).second) << word << " is in two tools";
            Json args{{"input", {"? 2+3"}}};
            // A variant is matched whatever its letter case.
            std::string variant = word;
            for (char& c : variant) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (spec.commands.size() > 1) args["variant"] = variant;
            m_ran.clear();
            const Json answer = m_tools->Handle(spec.name, args);
            ASSERT_FALSE(answer.contains("error")) << spec.name << " " << word << ": " << answer;
            EXPECT_EQ(answer["command"], word) << spec.name;
            EXPECT_EQ(m_ran, (std::vector<std::string>{word, "? 2+3"})) << spec.name;
            ASSERT_EQ(answer["transcript"].size(), 2u) << answer;
            EXPECT_NE(answer["transcript"][0]["output"].get<std::string>().find(kUnknown), 0u)
                << spec.name << " " << word << " is no console command";
            // The input line ran as the console's calculator, whatever the command left behind.
            EXPECT_EQ(answer["transcript"][1]["output"], "= $5 = !5 = %101") << spec.name << " " << word;
            EXPECT_EQ(answer.contains("matches"), std::string(spec.name) == "find_memory") << spec.name;
        }
    }
    EXPECT_EQ(words.size(), 111u);
}

TEST_F(ConsoleToolTable, EveryBadCallOfEveryToolIsRefusedBeforeAnyLineRuns)
{
    for (const vsl::core::McpConsoleToolSpec& spec : vsl::core::McpConsoleToolSpecs()) {
        const bool variants = spec.commands.size() > 1;
        const struct {
            Json args;
            std::string error;
        } bad[] = {
            {Json::array({"M"}), "arguments must be an object"},
            {Json{{"arguments", 5}}, "arguments must be a string"},
            {Json{{"arguments", "1"}, {"input", "x"}}, "input must be an array of strings"},
            {Json{{"input", {"? 1", 2}}}, "input must contain only strings"},
            {Json{{"variant", 7}},
             variants ? "variant must be a string"
                      : std::string("unknown argument `variant` for ") + spec.name + "; it takes: arguments, input"},
            {Json{{"variant", "nope"}},
             variants ? "unsupported variant: NOPE"
                      : std::string("unknown argument `variant` for ") + spec.name + "; it takes: arguments, input"},
            {Json{{"cmd", "M"}}, std::string("unknown argument `cmd` for ") + spec.name +
                                     "; it takes: arguments, input" + (variants ? ", variant" : "")},
        };
        for (const auto& row : bad) {
            m_ran.clear();
            EXPECT_EQ(m_tools->Handle(spec.name, row.args), (Json{{"error", row.error}})) << spec.name << row.args;
            EXPECT_TRUE(m_ran.empty()) << spec.name << " ran " << m_ran.size() << " line(s) for " << row.args;
        }
    }
}

TEST_F(ConsoleToolTable, AnAssemblerLeftOpenEndsWithItsCall)
{
    const Json assembled = m_tools->Handle("assemble", Json{{"arguments", "1000"}, {"input", {"nop", "nop"}}});
    ASSERT_FALSE(assembled.contains("error")) << assembled;
    // Both source lines were taken by the assembler, which stands at $1004 when the call ends.
    ASSERT_EQ(assembled["transcript"].size(), 3u);
    EXPECT_NE(assembled["transcript"][2]["output"].get<std::string>().find("00001004:"), std::string::npos)
        << assembled;
    EXPECT_EQ(m_console.interpreter->State(), vsl::core::ArCommandInterpreter::None);
    // The next call's line is a command again, not source for $1004.
    EXPECT_EQ(m_tools->Handle("calculate", Json{{"arguments", "1+1"}}),
              (Json{{"command", "? 1+1"}, {"output", "= $2 = !2 = %10"}}));
    EXPECT_EQ(m_tools->Handle("exec_console", Json{{"cmd", "A 1004"}})["output"].get<std::string>().find("Error"),
              std::string::npos);
    EXPECT_EQ(m_tools->Handle("exec_console", Json{{"cmd", "? 3"}}), (Json{{"output", "= $3 = !3 = %11"}}));
}

}  // namespace

TEST_F(ConsoleToolTable, ALineTheConsoleRefusesIsAnErrorAnswerWithTheConsolesText)
{
    McpHost tools;
    tools.executeConsole = [this](const std::string& line) {
        std::string text;
        for (const std::string& row : m_console.Run(line)) text += (text.empty() ? "" : "\n") + row;
        return text;
    };
    tools.takeConsoleError = [this] { return m_console.interpreter->TakeFirstError(); };
    McpToolHandler handler{std::move(tools)};
    const struct {
        const char* tool;
        Json args;
        std::string error;  // the first error line; empty: a success
    } cases[] = {
        {"exec_console", Json{{"cmd", "NOSUCHWORD"}}, kUnknown},
        {"exec_console", Json{{"cmd", "? 2+3"}}, ""},
        {"calculate", Json{{"arguments", "2+3"}}, ""},
        {"calculate", Json{{"arguments", "2+"}}, "*"},
        // A failure among the input lines fails the call too.
        {"calculate", Json{{"arguments", "1+1"}, {"input", {"NOSUCHWORD"}}}, kUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
        const Json answer = handler.Handle(c.tool, c.args);
        ASSERT_TRUE(answer.contains("output")) << answer;
        if (c.error.empty()) {
            EXPECT_FALSE(answer.contains("error")) << answer;
            continue;
        }
        ASSERT_TRUE(answer.contains("error")) << answer;
        const std::string error = answer["error"].get<std::string>();
        if (c.error != "*") {
            EXPECT_EQ(error, c.error);
        }
        // The error is a line the console printed.
        EXPECT_NE(answer["output"].get<std::string>().find(error), std::string::npos) << answer;
    }
    // An error of the user's own line typed before a call is not the call's.
    m_console.Run("NOSUCHWORD");
    EXPECT_FALSE(handler.Handle("calculate", Json{{"arguments", "1+2"}}).contains("error"));
}

// The serial tool's description gives the forms the console reads: LISTEN takes one word, [host:]port,
// and the port is decimal whatever the console's other numbers are; the old two-word form is the
// usage line, and a hex-looking port is refused rather than read in another base.
TEST_F(ConsoleToolTable, TheSerialToolTakesTheFormsItsDescriptionGives)
{
    Json description;
    for (const Json& entry : m_tools->Manifest())
        if (entry["name"] == "manage_serial_port") description = entry["description"];
    ASSERT_TRUE(description.is_string());
    const std::string text = description.get<std::string>();
    for (const char* form : {"LISTEN [<host>:]<port>", "LISTEN 1234", "LISTEN 127.0.0.1:1234", "decimal"})
        EXPECT_NE(text.find(form), std::string::npos) << form << " is not in: " << text;
    EXPECT_EQ(text.find("LISTEN (<host>) <port>"), std::string::npos);

    const struct {
        const char* arguments;
        const char* target;  // empty: refused, nothing handed over
    } cases[] = {
        {"LISTEN 1234", "TCP://127.0.0.1:1234"},
        {"LISTEN 127.0.0.1:1234", "TCP://127.0.0.1:1234"},
        {"CONNECT 127.0.0.1:2323", "TCP://127.0.0.1:2323/connect"},
        {"LISTEN 127.0.0.1 1234", ""},
        {"LISTEN $1234", ""},
        {"LISTEN 0x4d2", ""},
    };
    for (const auto& row : cases) {
        m_serial.clear();
        const Json answer = m_tools->Handle("manage_serial_port", Json{{"arguments", row.arguments}});
        ASSERT_TRUE(answer.contains("output")) << answer;
        const std::string output = answer["output"].get<std::string>();
        if (*row.target == 0) {
            EXPECT_TRUE(m_serial.empty()) << row.arguments;
            EXPECT_EQ(output.rfind("Usage: SERIAL", 0), 0u) << row.arguments << ": " << output;
        } else {
            EXPECT_EQ(m_serial, std::vector<std::string>{row.target}) << row.arguments << ": " << output;
        }
    }
}
