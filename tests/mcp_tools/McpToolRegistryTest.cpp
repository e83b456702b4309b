// The registry every tool is declared in: the faults of a declaration it refuses to be built with,
// and, over the program's own families, that every tool it lists answers by its own declaration and
// that what the dispatcher asks of a tool agrees with the catalogue a client reads.

#include "mcp_tools/McpToolRegistry.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "mcp_tools/McpToolHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using vsl::core::McpHost;
using vsl::core::McpToolHandler;
using vsl::core::mcp::McpToolDeclaration;
using vsl::core::mcp::McpToolRegistry;
using vsl::core::mcp::McpToolTable;
using Json = nlohmann::json;

namespace {

std::optional<Json> AnswersOk(const Json&, vsl::AmigaEmulator*)
{
    return Json{{"ok", true}};
}

// The handler's registry and catalogue with private features on or off for its whole life.
struct RegistryHandler {
    explicit RegistryHandler(bool on) : before(vsl::core::PrivateFeaturesFlag())
    {
        vsl::core::PrivateFeaturesFlag() = on;
        handler = std::make_unique<McpToolHandler>(McpHost{});
    }
    ~RegistryHandler() { vsl::core::PrivateFeaturesFlag() = before; }
    bool before;
    std::unique_ptr<McpToolHandler> handler;
};

}  // namespace

TEST(McpToolRegistry, RefusesADeclarationThatCouldNotBeListedOrAnsweredAndNamesTheTool)
{
    const struct {
        const char* fault;
        std::function<void(McpToolTable&)> declare;
        const char* message;
    } cases[] = {
        {"a name twice",
         [](McpToolTable& tools) {
             tools.Add(10, "twice", "first", Json::object(), Json::array()).Run(AnswersOk);
             tools.Add(20, "twice", "second", Json::object(), Json::array()).Run(AnswersOk);
         },
         "MCP tool twice: declared twice"},
        {"a place twice",
         [](McpToolTable& tools) {
             tools.Add(10, "first", "first", Json::object(), Json::array()).Run(AnswersOk);
             tools.Add(10, "second", "second", Json::object(), Json::array()).Run(AnswersOk);
         },
         "MCP tool second: place 10 is another tool's"},
        {"no answer", [](McpToolTable& tools) { tools.Add(10, "listed_only", "text", Json::object(), Json::array()); },
         "MCP tool listed_only: declared without an answer"},
        {"no description",
         [](McpToolTable& tools) { tools.Add(10, "silent", "", Json::object(), Json::array()).Run(AnswersOk); },
         "MCP tool silent: declared without a description"},
        {"no name",
         [](McpToolTable& tools) { tools.Add(10, "", "text", Json::object(), Json::array()).Run(AnswersOk); },
         "MCP tool (no name): declared without a name"},
        {"a required argument the schema lacks",
         [](McpToolTable& tools) {
             tools.Add(10, "asks", "text", Json{{"addr", Json{{"type", "integer"}}}}, Json::array({"address"}))
                 .Run(AnswersOk);
         },
         "MCP tool asks: requires an argument its schema does not list"},
    };
    for (const auto& c : cases) {
        std::vector<McpToolTable> tables(2);
        c.declare(tables.front());
        try {
            McpToolRegistry registry(std::move(tables));
            ADD_FAILURE() << c.fault << ": built";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.fault;
        }
    }
}

TEST(McpToolRegistry, ListsByPlaceAcrossTablesAndHidesPrivateToolsOnlyWhenAsked)
{
    std::vector<McpToolTable> tables(2);
    tables[0].Add(30, "third", "c", Json{{"x", Json{{"type", "integer"}}}}, Json::array({"x"})).Run(AnswersOk);
    tables[0].Add(10, "first", "a", Json(), Json()).Run(AnswersOk);
    tables[1]
        .Add(20, "second", "b", Json::object(), Json::array())
        .Traits(vsl::core::mcp::kPrivateFeature)
        .Run(AnswersOk);
    const McpToolRegistry registry(std::move(tables));
    const Json all = registry.Catalogue(true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0],
              Json::parse(R"({"name":"first","description":"a","inputSchema":{"type":"object","properties":{}}})"));
    EXPECT_EQ(all[1]["name"], "second");
    EXPECT_EQ(all[2]["inputSchema"],
              Json::parse(R"({"type":"object","properties":{"x":{"type":"integer"}},"required":["x"]})"));
    const Json shown = registry.Catalogue(false);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1]["name"], "third");
    ASSERT_NE(registry.Find("second"), nullptr);
    EXPECT_EQ(registry.Find("second")->UnavailableSentence(), "second unavailable");
    EXPECT_EQ(registry.Find("fourth"), nullptr);
}

// Every tool of the program: listed once, answered by its own declaration (never "unknown tool"),
// and its properties consistent with the catalogue. A new tool's declaration is checked here.
TEST(McpToolRegistry, EveryListedToolOfTheProgramAnswersByItsDeclaration)
{
    for (bool privateFeatures : {false, true}) {
        const RegistryHandler built(privateFeatures);
        McpToolHandler& handler = *built.handler;
        const Json& catalogue = handler.Manifest();
        std::set<std::string> listed;
        for (const Json& entry : catalogue) listed.insert(entry["name"].get<std::string>());
        EXPECT_EQ(listed.size(), catalogue.size());
        size_t declared = 0;
        for (const McpToolDeclaration& tool : handler.Registry().Tools()) {
            const bool hidden = tool.Has(vsl::core::mcp::kPrivateFeature) && !privateFeatures;
            declared += hidden ? 0 : 1;
            EXPECT_EQ(listed.count(tool.name), hidden ? 0u : 1u) << tool.name;
            // A tool that may run inside the machine's frames may run between frames too.
            if (tool.Has(vsl::core::mcp::kReadsOnlyTheMachine)) {
                EXPECT_TRUE(tool.Has(vsl::core::mcp::kAnsweredBetweenFrames)) << tool.name;
            }
            const Json answer = handler.Handle(tool.name, Json::object());
            const std::string error = answer.is_object() ? answer.value("error", std::string()) : std::string();
            EXPECT_EQ(error == "unknown tool: " + tool.name, hidden) << tool.name << ": " << answer.dump();
        }
        EXPECT_EQ(declared, catalogue.size());
    }
}
