#pragma once
// One family's tools, each declared once: its name, its description and input schema as the
// catalogue lists them, where in the catalogue it stands, what the dispatcher must know of it, and
// the function that answers it. A family file builds its table; the tool handler makes one registry
// (McpToolRegistry) of every family's table, and lists and dispatches from it.
//
// Threading: built once on the UI thread, while the tool handler is constructed; read-only afterwards.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core::mcp {

using Json = nlohmann::json;

// Answers one call: the call's arguments (as the client sent them) and the running emulator (null
// when there is none). No answer means the service the tool stands on is missing from this run of
// the program: the call then answers the declaration's unavailable sentence.
using McpToolRun = std::function<std::optional<Json>(const Json& args, AmigaEmulator* emulator)>;

// What the dispatcher must know of a tool before it runs it.
enum McpToolTrait : unsigned {
    // Reads only the machine's state or the debugger's stores and needs no interface frame: it may run
    // between two frames, as its call arrives, and answers there what the next frame's drain would.
    kAnsweredBetweenFrames = 1u << 0,
    // Of those, one that reads the machine itself and no store the frame's harvest fills: it may also
    // run between two of the machine's frames inside one displayed frame.
    kReadsOnlyTheMachine = 1u << 1,
    // Hidden from the catalogue and refused as unknown while private features are off.
    kPrivateFeature = 1u << 2,
};

struct McpToolDeclaration {
    // Where the tool stands in the catalogue: the registry lists by ascending place, which keeps the
    // order assistants know although the families' declarations interleave.
    int place = 0;
    std::string name;
    // The whole text the assistant reads before it calls the tool.
    std::string description;
    // One member per argument, its schema; "required" names the arguments a call must give.
    Json properties = Json::object();
    Json required = Json::array();
    unsigned traits = 0;
    // The error a call answers while the tool's service is missing; empty: the name and " unavailable".
    std::string unavailable;
    McpToolRun run;

    bool Has(McpToolTrait trait) const { return (traits & trait) != 0; }
    std::string UnavailableSentence() const { return unavailable.empty() ? name + " unavailable" : unavailable; }
    // The tool's entry as tools/list gives it: {"name", "description", "inputSchema"}.
    Json CatalogueEntry() const;

    McpToolDeclaration& Traits(unsigned more)
    {
        traits |= more;
        return *this;
    }
    McpToolDeclaration& Run(McpToolRun answer)
    {
        run = std::move(answer);
        return *this;
    }
    McpToolDeclaration& UnavailableAs(std::string sentence)
    {
        unavailable = std::move(sentence);
        return *this;
    }
};

class McpToolTable {
public:
    // Declares one tool; its traits and its answer follow on the declaration returned.
    McpToolDeclaration& Add(int place, std::string name, std::string description, Json properties,
                            const Json& required);

    // The answer of the table's tool of that name (what its run gives), or none for another name: how a
    // family's tests call its tools without the whole handler.
    std::optional<Json> Answer(const std::string& name, const Json& args, AmigaEmulator* emulator) const;

    const std::vector<McpToolDeclaration>& Declarations() const { return m_declarations; }
    std::vector<McpToolDeclaration>& Declarations() { return m_declarations; }

private:
    std::vector<McpToolDeclaration> m_declarations;
};

}  // namespace vsl::core::mcp
