// The tool catalogue as GET "/tools" hands it to an assistant: its length with and without the
// private tools, the form of every entry, and entries whose schemas hold the easily-missed details.

#include "core/settings/PrivateFeaturesFlag.h"
#include "mcp_tools/McpToolHandler.h"

#include <gtest/gtest.h>

#include <set>

using vsl::core::McpHost;
using vsl::core::McpToolHandler;
using Json = nlohmann::json;

namespace {

Json CatalogueWithPrivateFeatures(bool on)
{
    const bool before = vsl::core::PrivateFeaturesFlag();
    vsl::core::PrivateFeaturesFlag() = on;
    McpToolHandler handler{McpHost{}};
    vsl::core::PrivateFeaturesFlag() = before;
    return handler.Manifest();
}

const Json& Entry(const Json& catalogue, const std::string& name)
{
    for (const Json& entry : catalogue)
        if (entry["name"] == name) return entry;
    static const Json none;
    ADD_FAILURE() << "no entry " << name;
    return none;
}

}  // namespace

TEST(McpCatalogue, HoldsEveryCoreToolOnceAndDropsThePrivateOnesWhileThoseFeaturesAreOff)
{
    const Json all = CatalogueWithPrivateFeatures(true);
    const Json shown = CatalogueWithPrivateFeatures(false);
    ASSERT_EQ(all.size(), 96u);
    ASSERT_EQ(shown.size(), 72u);
    std::set<std::string> names;
    for (const Json& entry : all) EXPECT_TRUE(names.insert(entry["name"]).second) << entry["name"];
    // The order of the catalogue: first, last, and the private tools' neighbours.
    EXPECT_EQ(all.front()["name"], "get_status");
    EXPECT_EQ(all[29]["name"], "set_joystick");
    EXPECT_EQ(all[53]["name"], "get_profile");
    EXPECT_EQ(all[81]["name"], "get_drosk_profile");
    EXPECT_EQ(all.back()["name"], "remove_disk_breakpoint");
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
        EXPECT_FALSE(McpToolHandler::IsPrivateTool(shown[i]["name"]));
        if (shown[i]["name"] == "inject_music") {
            EXPECT_EQ(shown[i + 1]["name"], "get_frame_history");
        }
        if (shown[i]["name"] == "get_blitter_log") {
            EXPECT_EQ(shown[i + 1]["name"], "inject_music");
        }
    }
}

TEST(McpCatalogue, EveryEntryHasTheFormAnAssistantReads)
{
    for (const Json& entry : CatalogueWithPrivateFeatures(true)) {
        const std::string name = entry["name"];
        ASSERT_EQ(entry.size(), 3u) << name;
        EXPECT_TRUE(entry["description"].is_string() && !entry["description"].get<std::string>().empty()) << name;
        // Keys come out sorted: the text of an entry begins with its description.
        EXPECT_EQ(entry.dump().rfind("{\"description\":", 0), 0u) << name;
        const Json& schema = entry["inputSchema"];
        EXPECT_EQ(schema["type"], "object") << name;
        ASSERT_TRUE(schema["properties"].is_object()) << name;
        if (schema.contains("required")) {
            ASSERT_FALSE(schema["required"].empty()) << name;
            for (const Json& required : schema["required"])
                EXPECT_TRUE(schema["properties"].contains(required.get<std::string>())) << name << " " << required;
        }
        for (const auto& [argument, argumentSchema] : schema["properties"].items()) {
            EXPECT_TRUE(argumentSchema.contains("type")) << name << "." << argument;
            for (const auto& [key, unused] : argumentSchema.items())
                EXPECT_TRUE(
                    std::set<std::string>({"type", "description", "enum", "items", "minimum", "maximum", "default"})
                        .count(key))
                    << name << "." << argument << " " << key;
        }
    }
}

TEST(McpCatalogue, SchemasKeepTheirEasilyMissedDetails)
{
    const Json all = CatalogueWithPrivateFeatures(true);
    const auto properties = [&](const std::string& name) { return Entry(all, name)["inputSchema"]["properties"]; };
    const auto required = [&](const std::string& name) {
        return Entry(all, name)["inputSchema"].value("required", Json());
    };

    EXPECT_EQ(properties("get_status"), Json::object());
    EXPECT_FALSE(Entry(all, "get_status")["inputSchema"].contains("required"));
    EXPECT_EQ(required("read_memory"), Json::array({"addr"}));
    EXPECT_EQ(properties("read_memory")["addr"],
              (Json{{"type", {"integer", "string"}},
                    {"description", R"(address: integer or hex string like "0x1234" / "$1234")"}}));
    EXPECT_EQ(properties("read_memory")["len"],
              (Json{{"type", "integer"}, {"description", "byte count (default 256)"}}));
    EXPECT_EQ(properties("write_custom_register")["value"], properties("write_custom_register")["addr"]);
    EXPECT_EQ(required("set_label"), Json::array({"addr", "text"}));
    EXPECT_EQ(required("load_document_bytes"), Json::array({"name", "data"}));
    EXPECT_EQ(required("start_audio_record"), Json::array({"path"}));
    EXPECT_EQ(required("add_disk_breakpoint"), Json::array({"access"}));
    EXPECT_EQ(required("set_zevrok_key"), Json::array({"track", "value"}));
    EXPECT_TRUE(required("goto_frame").is_null());

    const Json port = properties("set_joystick")["port"];
    EXPECT_EQ(port["enum"], Json::array({0, 1}));
    EXPECT_EQ(port["default"], 1);
    const Json timeout = properties("run_until_frame")["timeoutMs"];
    EXPECT_EQ(timeout["minimum"], 1);
    EXPECT_EQ(timeout["maximum"], 1795000);
    EXPECT_EQ(timeout["default"], 300000);
    EXPECT_FALSE(properties("run_until_frame")["turbo"].contains("default"));
    EXPECT_EQ(properties("run_until_frame")["wait"]["default"], false);
    const std::string runDescription = Entry(all, "run_until_frame")["description"];
    EXPECT_NE(runDescription.find("timeoutMs (default 300 s) ran out"), std::string::npos) << runDescription;
    EXPECT_EQ(properties("type_text")["framesPerKey"]["minimum"], 2);
    EXPECT_FALSE(properties("step")["count"].contains("default"));
    EXPECT_EQ(properties("step")["count"]["maximum"], 65536);
    EXPECT_EQ(properties("load_document")["reload"]["default"], true);
    EXPECT_EQ(properties("get_extended_cpu_registers")["variant"]["enum"], Json::array({"RC", "RF", "RM"}));
    EXPECT_EQ(properties("get_disk_log")["session"]["type"], Json::array({"integer", "string"}));
    const std::string diskLog = Entry(all, "get_disk_log")["description"];
    EXPECT_EQ(std::count(diskLog.begin(), diskLog.end(), '\n'), 3);
    EXPECT_EQ(properties("set_display_masks")["bitplanes"]["type"], Json::array({"integer", "string", "array"}));
    EXPECT_NE(properties("set_display_masks")["sprites"]["description"].get<std::string>().find("(0-7)"),
              std::string::npos);
    const std::string masks = Entry(all, "get_display_masks")["description"];
    EXPECT_NE(masks.find("bitplane/sprite DMA and dual-playfield state. Debug display masking decides"),
              std::string::npos);
    // The place arguments follow a tracker tool's own, except for set_zevrok_keys.
    const Json integer{{"type", "integer"}};
    EXPECT_EQ(properties("seek_zevrok")["row"], integer);
    EXPECT_EQ(properties("seek_zevrok")["bookmark"]["type"], Json::array({"integer", "string"}));
    EXPECT_FALSE(properties("set_zevrok_keys").contains("place"));
    const Json arrayOfText{{"type", "array"}, {"items", {{"type", "string"}}}};
    EXPECT_EQ(properties("remove_annotation")["fields"], arrayOfText);
}
