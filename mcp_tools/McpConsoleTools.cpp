#include "mcp_tools/McpConsoleTools.h"

#include "mcp_tools/McpCatalogue.h"
#include "mcp_tools/McpConsoleToolTable.h"
#include "mcp_tools/McpToolArgs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace vsl::core {

namespace {

using Json = nlohmann::json;
using mcp::Err;
constexpr int kFirstConsoleToolPlace = 3000;

bool IsHitToken(const std::string& token)
{
    return token.size() == 9 && token[0] == '$' && std::all_of(token.begin() + 1, token.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

// The hits of a memory search, read off the console's output: a line counts only when every
// token on it is "$" and eight hex digits, so summary lines and dumps add nothing.
void AddSearchMatches(Json& answer, const std::string& output)
{
    Json matches = Json::array();
    bool capped = false;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("capped") != std::string::npos) capped = true;
        if (line.rfind("Searched", 0) == 0) answer["searched"] = line;
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string token; words >> token;) tokens.push_back(token);
        if (tokens.empty() || !std::all_of(tokens.begin(), tokens.end(), IsHitToken)) continue;
        for (const std::string& token : tokens) matches.push_back(token.substr(1));
    }
    answer["matches"] = std::move(matches);
    if (capped) answer["capped"] = true;
}

// One number in the console's syntax: hex digits, or "!" and decimal digits, "$" or "0x" and hex digits,
// "%" and binary digits.
bool IsConsoleNumber(const std::string& text)
{
    std::string digits = text;
    int base = 16;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) {
        digits.erase(0, 2);
    } else if (!digits.empty() && (digits[0] == '$' || digits[0] == '!' || digits[0] == '%')) {
        base = digits[0] == '!' ? 10 : digits[0] == '%' ? 2 : 16;
        digits.erase(0, 1);
    }
    if (digits.empty()) return false;
    return std::all_of(digits.begin(), digits.end(), [base](char c) {
        if (base == 2) return c == '0' || c == '1';
        if (base == 10) return std::isdigit(static_cast<unsigned char>(c)) != 0;
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// The refusal of arguments the command does not take; empty when it takes them.
std::string RefuseArguments(const McpConsoleToolSpec& spec, const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::string trimmed = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (spec.takes == McpConsoleArguments::None)
        return fmt::format("{} takes no arguments; \"{}\" was given", spec.name, trimmed);
    if (spec.takes == McpConsoleArguments::Count && !IsConsoleNumber(trimmed))
        return fmt::format("{} takes at most one number (a count), not \"{}\"", spec.name, trimmed);
    return {};
}

// What the console printed as an error for a call's lines makes the answer an error, with the output
// kept beside it; an error of the user's own earlier lines is forgotten before the call's first line.
std::string TakeConsoleError(const McpHost& host)
{
    return host.takeConsoleError ? host.takeConsoleError() : std::string();
}

Json FinishConsoleCall(const McpHost& host, Json answer)
{
    if (host.endConsoleCall) host.endConsoleCall();
    const std::string error = TakeConsoleError(host);
    if (!error.empty() && answer.is_object() && !answer.contains("error")) answer["error"] = error;
    return answer;
}

// The answer of one console-command tool. Every refusal is decided before the first line runs.
Json ConsoleToolAnswer(const McpConsoleToolSpec& spec, const Json& args, const ConsoleRunner& runner);

}  // namespace

void AppendMcpConsoleToolManifest(mcp::McpToolTable& tools, const McpHost& host)
{
    tools
        .Add(
            520, "exec_console",
            R"~(Run an AR5/UAE debugger console command. Returns the captured text output and also echoes it into Vislanto's AR console window.)~",
            Json::object({{"cmd", Json{{"type", "string"}}}}), Json::array({"cmd"}))
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> {
            if (!host.executeConsole) return Err("console unavailable");
            const std::string command = args.is_object() ? args.value("cmd", std::string()) : std::string();
            if (command.empty()) return Err("cmd required");
            TakeConsoleError(host);
            return FinishConsoleCall(host, Json{{"output", host.executeConsole(command)}});
        });
    // The group stands last in the catalogue, in the order of its table.
    int place = kFirstConsoleToolPlace;
    for (const McpConsoleToolSpec& spec : McpConsoleToolSpecs()) {
        place += 10;
        Json properties{
            {"arguments",
             Json{{"type", "string"},
                  {"description", fmt::format("Arguments in the documented console syntax, without the command token. "
                                              "Omit for commands or query forms that take no arguments. {}",
                                              kNumberBaseNote)}}},
            {"input", Json{{"type", "array"},
                           {"items", Json{{"type", "string"}}},
                           {"description", "Optional follow-up lines submitted verbatim to an interactive memory "
                                           "editor or assembler after the initial command."}}}};
        if (spec.commands.size() > 1) {
            Json words = Json::array();
            for (const char* word : spec.commands) words.push_back(word);
            properties["variant"] = Json{{"type", "string"},
                                         {"enum", std::move(words)},
                                         {"default", spec.commands.front()},
                                         {"description", "Console command variant; defaults to the first value."}};
        }
        tools
            .Add(
                place, spec.name,
                fmt::format("{} Uses the same implementation as the AR console. {}", spec.description, kNumberBaseNote),
                std::move(properties), Json::array())
            .Run([&host, &spec](const Json& args, AmigaEmulator*) -> std::optional<Json> {
                TakeConsoleError(host);
                return FinishConsoleCall(host, ConsoleToolAnswer(spec, args, host.executeConsole));
            });
    }
}

namespace {

Json ConsoleToolAnswer(const McpConsoleToolSpec& spec, const Json& args, const ConsoleRunner& runner)
{
    if (!runner) return Err("console unavailable");
    if (!args.is_object()) return Err("arguments must be an object");

    std::string line = spec.commands.front();
    if (const auto variant = args.find("variant"); variant != args.end()) {
        if (!variant->is_string()) return Err("variant must be a string");
        std::string wanted = variant->get<std::string>();
        for (char& c : wanted)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const auto word = std::find_if(spec.commands.begin(), spec.commands.end(),
                                       [&wanted](const char* command) { return wanted == command; });
        if (word == spec.commands.end()) return Err("unsupported variant: " + wanted);
        line = *word;
    }
    const auto arguments = args.find("arguments");
    if (arguments != args.end() && !arguments->is_string()) return Err("arguments must be a string");
    std::vector<std::string> inputs;
    if (const auto input = args.find("input"); input != args.end()) {
        if (!input->is_array()) return Err("input must be an array of strings");
        for (const Json& element : *input) {
            if (!element.is_string()) return Err("input must contain only strings");
            inputs.push_back(element.get<std::string>());
        }
    }
    // Every argument has its type; then what the command's words take.
    if (arguments != args.end()) {
        const std::string& text = arguments->get_ref<const std::string&>();
        if (std::string refusal = RefuseArguments(spec, text); !refusal.empty()) return Err(refusal);
        if (!text.empty()) line += " " + text;
    }

    std::string output = runner(line);
    Json transcript = Json::array({Json{{"line", line}, {"output", output}}});
    for (const std::string& input : inputs) {
        const std::string more = runner(input);
        transcript.push_back(Json{{"line", input}, {"output", more}});
        if (!output.empty() && !more.empty() && output.back() != '\n') output += '\n';
        output += more;
    }
    Json answer{{"command", line}, {"output", output}};
    if (transcript.size() > 1) answer["transcript"] = std::move(transcript);
    if (std::string(spec.name) == "find_memory") AddSearchMatches(answer, answer["output"].get<std::string>());
    return answer;
}

}  // namespace

}  // namespace vsl::core
